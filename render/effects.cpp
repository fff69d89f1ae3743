#include "render/effects.h"

#include "engine/core/not_built.h"

void Fx_RemoveInstanceEffects(Instance*)
{
    NOT_BUILT_YET("Fx_RemoveInstanceEffects");
}

void Fx_RunEffectCommand(Instance*, const uint8_t*, int32_t)
{
    NOT_BUILT_YET("Fx_RunEffectCommand");
}

void Fx_ShatterByModel(Instance*, int32_t, const MathVector*, int32_t, Object*, void*, void*)
{
    NOT_BUILT_YET("Fx_ShatterByModel");
}

void Fx_ShatterInstance(Instance*, int32_t, void*, int32_t, int32_t, Object*, void*, FxPrimProcess*, int32_t)
{
    NOT_BUILT_YET("Fx_ShatterInstance");
}

void Fx_ProcessDeathShard(FxPrim*, GameTracker*)
{
    NOT_BUILT_YET("Fx_ProcessDeathShard");
}

void Fx_RelocateParticleObject(Object*, int32_t)
{
    NOT_BUILT_YET("Fx_RelocateParticleObject");
}

void Fx_RelocatePointers(uint32_t, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Fx_RelocatePointers");
}

void Fx_ShiftPositions(const MathVector*)
{
    NOT_BUILT_YET("Fx_ShiftPositions");
}

void Fx_SetWeatherRate(int32_t)
{
    NOT_BUILT_YET("Fx_SetWeatherRate");
}

void Fx_SetWeatherAmount(int32_t)
{
    NOT_BUILT_YET("Fx_SetWeatherAmount");
}

void Fx_Init(GameTracker*)
{
    NOT_BUILT_YET("Fx_Init");
}

void Draw_BuildGlowRing()
{
    NOT_BUILT_YET("Draw_BuildGlowRing");
}

void Fx_ProcessAll(GameTracker*)
{
    NOT_BUILT_YET("Fx_ProcessAll");
}

void Fx_DrawShiftRing()
{
    NOT_BUILT_YET("Fx_DrawShiftRing");
}

void Fx_DrawPrims(GameTracker*, uint32_t*)
{
    NOT_BUILT_YET("Fx_DrawPrims");
}

void Fx_DrawBladeEffect(uint32_t*)
{
    NOT_BUILT_YET("Fx_DrawBladeEffect");
}
