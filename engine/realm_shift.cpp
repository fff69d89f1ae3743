#include "engine/realm_shift.h"

#include "engine/not_built.h"

void Morph_UpdateInstancePlane(Instance*)
{
    NOT_BUILT_YET("Morph_UpdateInstancePlane");
}
