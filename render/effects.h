// Effects and particles as the engine calls them: the FX start, step and drawing, the blade glow,
// the spiral gauge and weather. The calls of the level layer (an instance's effects, shatter, the
// re-origin and relocation) are declared in engine/level/render_calls.h. The effects themselves
// are in render/effects/, one file an effect.
#pragma once

#include "engine/level/render_calls.h"
#include "render/effects/fx_tracker.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct Object;
struct MathVector;

// Empties the effects tracker at the start of a level.
void Fx_Init(GameTracker* tracker);
// The particle object's relocation hook: its seven table addresses move with the block
// (render/effects/effect_commands.cpp).
void Fx_RelocateParticleObject(Object* object, int32_t distance);

// Weather: how fast it changes and how much of it there is, as scripts set them.
void Fx_SetWeatherRate(int32_t rate);
void Fx_SetWeatherAmount(int32_t amount);

// The frame's effect processing and drawing: the tracker's steps; the gauge into the current
// pool and table; the primitives and records of the unit drawn; the blade glow of that unit.
void Fx_ProcessAll(GameTracker* tracker);
void Fx_DrawShiftRing();
void Fx_DrawPrims(GameTracker* tracker, uint32_t* table);
void Fx_DrawBladeEffect(uint32_t* table);
