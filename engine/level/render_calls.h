// The calls the level layer makes into render above it: the instances' effects, the object
// tracker's texture fixes and VRAM log, fog and vertex-animation blends of the units, and the
// warp gates' fade. render/ implements them.
#pragma once

#include "engine/core/render_calls.h"
#include "platform/api/gpu.h"

#include <cstdint>

struct FxPrim;
struct FxTracker;
struct GameTracker;
struct Instance;
struct Level;
struct MathVector;
struct Object;
struct TrackedObject;

// The process of an effect primitive (a piece of a shattered model among them), once a step.
using FxPrimProcess = void(FxPrim* prim, FxTracker* tracker);

// Implemented by render/effects/fx_records.cpp.
// Unlinks and frees every effect record of the instance.
void Fx_RemoveInstanceEffects(Instance* instance);
// Implemented by render/effects/rings.cpp.
// The dim pulsing halo that a spawned force object of model 0 wears.
void Fx_AddForceHalo(Instance* force);
// Implemented by render/effects/effect_commands.cpp.
// Runs one 4-byte effect command {kind, a, b, c} on the instance; fromBirthList is 1 for the
// rows of an object's effect list run at birth, which some kinds refuse.
void Fx_RunEffectCommand(Instance* instance, const uint8_t* command, int32_t fromBirthList);
// Implemented by render/effects/fx_tracker.cpp.
// The texture pointers of live effects into [oldAddress, oldAddress + size] move with the block.
void Fx_RelocatePointers(uint32_t oldAddress, uint32_t newObjectAddress, uint32_t size);
// Adds the offset to every live effect's positions (the world's re-origin).
void Fx_ShiftPositions(const MathVector* offset);
// Implemented by render/effects/shatter.cpp.
// The process that the generic death gives the pieces when the object's data asks for it.
void Fx_ProcessDeathShard(FxPrim* prim, FxTracker* tracker);
// Breaks the instance's model into flying pieces, the split chosen by its segment count; vector
// is added to every piece's velocity.
void Fx_ShatterByModel(Instance* instance, int32_t zero, const MathVector* vector, int32_t zero2, Object* effectsObject,
                       void* a, void* b);
// The same with the shatter settings at the console address parameter (0 none), the pieces
// running process (their default one when null), and the call's flags (0x10 no floor, 0x20 the
// small split, 0x40 unlit colours).
void Fx_ShatterInstance(Instance* instance, int32_t zero, void* a, int32_t zero2, int32_t parameter,
                        Object* effectsObject, void* b, FxPrimProcess* process, int32_t flags);

// Implemented by render/instance_effects.cpp.
// The two drawing records attached to an instance lose it, as it is being freed: the blade kept
// for this frame's glow, in the ribbons and in the FX state.
void Draw_ForgetInstance(Instance* instance);

// Implemented by render/effects/water_contact.cpp.
// After a water check that told the instance: the water face its probe crossed becomes the plane
// the instance is cut at and the splash runs there (Fx_WaterContact).
void Fx_TrackGroundPlane(Instance* instance);

// Implemented by render/vram.cpp.
constexpr int32_t VRAM_OBJECT_FILE_X = 512; // object files are authored for a block at (512, 0)
constexpr int32_t VRAM_OBJECT_FILE_Y = 0;   //
// Moves the texture words of every model of the object (Dreamcast models excepted) from a block
// at (oldX, oldY) to one at (newX, newY): coordinates, texture pages and palettes.
void Vram_FixObjectTextureCoords(int32_t oldX, int32_t oldY, int32_t newX, int32_t newY, Object* object);

// Implemented by render/vram_log.cpp.
// Frees the block (Vram_Free); a block of the object area (y >= 256) is logged first, except
// inside a compaction.
void VramLog_Free(VramNode* node);
// Vram_AllocForObject with its line, and the map when it fails. Returns its result.
int32_t VramLog_Get(const GpuRect* textureRect, TrackedObject* owner);

// Implemented by render/fog.cpp.
// The fog record and the level's results from its current fog near and far (nothing when they
// are equal). A far plane past 40958 either way is held there and the fog far rewritten to match.
void Fog_SetFarPlane(Level* level);

// Implemented by render/lighting.cpp.
// At birth: grey 48, or 0 for an object that lights itself.
void Light_DefaultColour(uint8_t* colour, const Instance* instance);

// Implemented by render/models.cpp.
// Runs the model check over every model of the object. When one fails, a line names it and no
// model of the object is marked drawable, so the object is not drawn.
void Model_CheckObjectModels(Object* object);

// Implemented by render/vertex_anim.cpp.
// Blends the unit's group tables from the realm being left toward the one entered (entering 0),
// or settles on the entered realm's table on the shift's last step.
void VertexAnim_BlendUnit(Level* level, int32_t entering);

// Implemented by render/effects/primitives.cpp.
// A semi-transparent flat quad of the given blend mode (0-3), linked at entry; the same result.
uint32_t* Draw_FadeQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        int32_t red, int32_t green, int32_t blue, int32_t mode, PrimPool* pool, PacketTag* entry);
