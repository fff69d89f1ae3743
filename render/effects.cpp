/*
 * Gives two effect entry points bodies that only pass their names to NOT_BUILT_YET.
 */
#include "render/effects.h"

#include "engine/core/not_built.h"

void Fx_RunEffectCommand(Instance*, const uint8_t*, int32_t)
{
    NOT_BUILT_YET("Fx_RunEffectCommand");
}

void Fx_RelocateParticleObject(Object*, int32_t)
{
    NOT_BUILT_YET("Fx_RelocateParticleObject");
}
