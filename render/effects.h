// Effects and particles as the engine calls them: the FX start, step and drawing, the blade glow,
// the spiral gauge, shatter, weather, and the effect records of instances. The effects themselves
// are in render/effects/, one file an effect.
#pragma once

#include "render/effects/fx_tracker.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct Object;
struct MathVector;

// Empties the effects tracker at the start of a level.
void Fx_Init(GameTracker* tracker);
// Builds the static glow-ring table at the start of a level.
// Not built yet: says so once.
void Draw_BuildGlowRing();

// Unlinks and frees every effect record of the instance.
void Fx_RemoveInstanceEffects(Instance* instance);
// One effect command {kind, a, b, c} of an object on the instance. Not built yet: says so once.
void Fx_RunEffectCommand(Instance* instance, const uint8_t* command, int32_t flag);
// Breaks the instance's model into flying pieces, the split chosen by its segment count; vector
// is added to every piece's velocity.
void Fx_ShatterByModel(Instance* instance, int32_t zero, const MathVector* vector, int32_t zero2, Object* effectsObject,
                       void* a, void* b);
// The same with the shatter settings at the console address parameter (0 none), the pieces
// running process (their default one when null), and the call's flags (ShatterFlag).
void Fx_ShatterInstance(Instance* instance, int32_t zero, void* a, int32_t zero2, int32_t parameter,
                        Object* effectsObject, void* b, FxPrimProcess* process, int32_t flags);
// The process that the generic death gives the pieces when the object's data asks for it.
void Fx_ProcessDeathShard(FxPrim* prim, FxTracker* tracker);
// The particle object's relocation hook. Not built yet: says so once.
void Fx_RelocateParticleObject(Object* object, int32_t distance);
void Fx_RelocatePointers(uint32_t oldAddress, uint32_t newObjectAddress, uint32_t size);
void Fx_ShiftPositions(const MathVector* offset);

// Weather: how fast it changes and how much of it there is, as scripts set them.
void Fx_SetWeatherRate(int32_t rate);
void Fx_SetWeatherAmount(int32_t amount);

// The frame's effect processing and drawing: the tracker's steps; the gauge into the current
// pool and table; the primitives and records of the unit drawn; the blade glow of that unit.
void Fx_ProcessAll(GameTracker* tracker);
void Fx_DrawShiftRing();
void Fx_DrawPrims(GameTracker* tracker, uint32_t* table);
void Fx_DrawBladeEffect(uint32_t* table);
