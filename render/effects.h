// Effects and particles: the calls of instances and objects into them.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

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

// The process of a piece of a shattered model.
using FxPrimProcess = void(FxPrim* prim, GameTracker* tracker);

void Fx_RemoveInstanceEffects(Instance* instance);
void Fx_RunEffectCommand(Instance* instance, const uint8_t* command, int32_t flag);
void Fx_ShatterByModel(Instance* instance, int32_t zero, const MathVector* vector, int32_t zero2, Object* effectsObject,
                       void* a, void* b);
// Its pieces run process (their default one when null).
void Fx_ShatterInstance(Instance* instance, int32_t zero, void* a, int32_t zero2, int32_t parameter,
                        Object* effectsObject, void* b, FxPrimProcess* process, int32_t flags);
// The process that the generic death gives the pieces when the object's data asks for it.
void Fx_ProcessDeathShard(FxPrim* prim, GameTracker* tracker);
void Fx_RelocateParticleObject(Object* object, int32_t distance);
void Fx_RelocatePointers(uint32_t oldAddress, uint32_t newObjectAddress, uint32_t size);
void Fx_ShiftPositions(const MathVector* offset);

// Weather: how fast it changes and how much of it there is, as scripts set them.
void Fx_SetWeatherRate(int32_t rate);
void Fx_SetWeatherAmount(int32_t amount);

// The frame's effect processing and drawing.
void Fx_ProcessAll(GameTracker* tracker);
void Fx_DrawShiftRing();
void Fx_DrawPrims(GameTracker* tracker, uint32_t* table);
void Fx_DrawBladeEffect(uint32_t* table);
