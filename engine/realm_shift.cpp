/*
 * Both entry points print their notice once and leave their argument untouched.
 */
#include "engine/realm_shift.h"

#include "engine/not_built.h"

void Morph_UpdateInstancePlane(Instance*)
{
    NOT_BUILT_YET("Morph_UpdateInstancePlane");
}

void Morph_SetUnitSpectral(Level*)
{
    NOT_BUILT_YET("Morph_SetUnitSpectral");
}
