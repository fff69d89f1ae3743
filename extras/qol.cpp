#include "extras/qol.h"

#include "engine/core/not_built.h"

void Qol_OnChargerLoad(Intro*)
{
    NOT_BUILT_YET("Qol_OnChargerLoad");
}

void Qol_UpdateChargers()
{
    NOT_BUILT_YET("Qol_UpdateChargers");
}
