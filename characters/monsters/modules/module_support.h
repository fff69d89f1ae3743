// What the monster modules share: their tuning record and kind slot list read inside the
// object that carries them, the monster's clock as their timers read it, the frame's
// multiplier.
// Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <cstdint>

struct Instance;
struct MonsterData;
struct Terrain;
struct TerrainFace;

// The kind tuning record when the object holds all its bytes, else null (the module then does
// without it).
const uint8_t* Module_Tuning(const Instance* instance, uint32_t bytes);
int32_t Module_TuningS16(const uint8_t* tuning, uint32_t offset);
int32_t Module_TuningS32(const uint8_t* tuning, uint32_t offset);

// Kind slot n of the attribute's list (its entry, -1 when the list does not hold it), played or
// compared only when the list holds it.
int32_t Module_SlotEntry(const Instance* instance, int32_t slot);
void Module_PlaySlot(Instance* instance, int32_t slot, int32_t mode);
void Module_PlaySlotIfNew(Instance* instance, int32_t slot, int32_t mode);
bool Module_SlotIsCurrent(const Instance* instance, int32_t slot);

// The monster's clock: a timer has passed when the signed difference says so, so that one left
// behind stays passed.
uint32_t Module_Now(const Instance* instance);
bool Module_Passed(const Instance* instance, uint32_t timer);
uint32_t Module_After(const Instance* instance, int32_t ms);

// The frame's multiplier (4096 a 30 Hz step) and a per-step rate scaled by it.
int32_t Module_Multiplier();
int32_t Module_PerFrame(int32_t rate);
// The animation ended or looped this frame.
bool Module_AnimEnded(const Instance* instance);
bool Module_AnimLooped(const Instance* instance);

// The player, or null.
Instance* Module_Player();
// The monster's target instance, or null.
Instance* Module_TargetOf(const MonsterData& data);
// The approximate 3-D distance of two points.
int32_t Module_Distance3D(const MathVector& a, const MathVector& b);
// A coordinate or angle kept within 16 bits.
int16_t Module_Clamp16(int64_t value);
// floor(sqrt(n)) of a 64-bit value; 0 for n <= 0.
int64_t Module_Isqrt64(int64_t n);
// The value of a segment's controller of that type.
void Module_SetController(Instance* instance, int32_t segment, int32_t type, int32_t x, int32_t y, int32_t z);
// The instance's ground plane (its cut plane, on): the face's normal through its first vertex,
// placed by the offset of the tree the instance stands on.
void Module_SetGroundPlane(Instance* instance, const Terrain* terrain, const TerrainFace* face);
// One frame of the monster's velocity and acceleration.
void Module_Integrate(Instance* instance);
