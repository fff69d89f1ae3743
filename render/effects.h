// Effects and particles: the calls of instances and objects into them.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/render_calls.h"

#include <cstdint>

struct FxPrim;
struct GameTracker;
struct Instance;
struct Object;
struct MathVector;

// Empties the effects tracker at the start of a level.
void Fx_Init(GameTracker* tracker);
// Builds the static glow-ring table at the start of a level.
void Draw_BuildGlowRing();

void Fx_RelocateParticleObject(Object* object, int32_t distance);

// Weather: how fast it changes and how much of it there is, as scripts set them.
void Fx_SetWeatherRate(int32_t rate);
void Fx_SetWeatherAmount(int32_t amount);

// The frame's effect processing and drawing.
void Fx_ProcessAll(GameTracker* tracker);
void Fx_DrawShiftRing();
void Fx_DrawPrims(GameTracker* tracker, uint32_t* table);
void Fx_DrawBladeEffect(uint32_t* table);
