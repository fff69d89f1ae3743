// What the physical objects' own files share: reading the definition's loose bytes, the
// instance's property word, segment positions and the small state changes several hooks make.
#pragma once

#include "engine/core/math_types.h"
#include "world/physical_objects.h"

#include <cstdint>
#include <cstring>

struct Instance;
struct Object;
struct PhysObjVariant;

// Bytes of the definition that no field names (all lie within its 44 checked bytes).
inline uint8_t PhysObj_DefByte(const PhysObjDef* def, uint32_t offset)
{
    return reinterpret_cast<const uint8_t*>(def)[offset];
}
inline int16_t PhysObj_DefWord(const PhysObjDef* def, uint32_t offset)
{
    int16_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(def) + offset, sizeof(value));
    return value;
}
inline int32_t PhysObj_DefLong(const PhysObjDef* def, uint32_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(def) + offset, sizeof(value));
    return value;
}

// The property word: type 3's own copy, else the definition's.
uint32_t PhysObj_Properties(const Instance* instance);
// Riders are tracked: the definition's flag, type 3 its own copy's.
bool PhysObj_TracksRiders(const Instance* instance);
// A variant row of a breakable object, checked within the object, or null.
const PhysObjVariant* PhysObj_VariantRow(const Object* object, int32_t variant);
// The current variant row of a breakable instance, or null.
const PhysObjVariant* PhysObj_GetVariant(const Instance* instance);
// Every hit primitive of the current model on or off.
void PhysObj_SwitchModelPrims(Instance* instance, bool on);

// The position of a segment's current (or previous) matrix; the instance's position without one.
MathVector PhysObj_SegmentPosition(const Instance* instance, int32_t segment, bool previous = false);
void PhysObj_ClearMotion(Instance* instance);
// Moves the current segment matrices (and so the hit primitives) by the offset.
void PhysObj_MoveMatrices(Instance* instance, const MathVector& offset);
// Moves the instance and its current hit primitives by the offset.
void PhysObj_MoveBy(Instance* instance, const MathVector& offset);
// Plays an animation on section 0 in a mode (0 paused, 1 once, 2 looping).
void PhysObj_PlayAnimation(Instance* instance, int32_t animation, int32_t mode, int32_t startFrame = 0);
// Whether the height lies below the water surface of the instance's unit (false without one).
bool PhysObj_BelowWater(const Instance* instance, int32_t z);
// The breakable's hit animation (once, flags 0x81001) unless it already runs; without one the
// object is removed.
void PhysObj_PlayHitAnimation(Instance* instance);
// Shatters a shattering object that is not held, outside a realm shift in the material plane; true
// when it did (the object is then removed).
bool PhysObj_TryShatter(Instance* instance);
