/*
 * Moves instances by their velocity and acceleration, and casts segments from them into the world.
 * The motion setters write the velocity and acceleration in instance->physics, and the integrators
 * later spend them through one per-axis step. Probes funnel into Physics_Probe, which needs the
 * level of the instance's current unit and hides the instance's own tree while the segment is
 * tested. A probe refers to its start and end by pointer, so those points must outlive it. The
 * classifiers at the end read a finished probe, where the kind decides what its other pointers
 * refer to.
 */
#include "world/physics.h"

#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "platform/api/console_arithmetic.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"

#include <algorithm>

namespace {

// The sign of the limit is ignored: 300 and -300 both allow -300 to 300. A limit of 0 holds the
// velocity at 0.
int32_t Clamp(int32_t value, int32_t limit)
{
    return std::clamp(value, -std::abs(limit), std::abs(limit));
}

// One axis: the position change, and the velocity after the step.
int32_t Step(int32_t* velocity, int32_t acceleration, int32_t maxSpeed, int32_t t)
{
    // Half the gained velocity goes into this move, the rest of it counts from the next step on.
    // With t 4096, velocity 200 and acceleration -100, da is -100, the move is -50 + 200 = 150 and
    // the velocity becomes 100.
    const int32_t da = t * acceleration / 4096;
    // The old velocity is used as it stands, so a speed set above maxSpeed still carries the body
    // for one step before the clamp takes it down.
    const int32_t move = t * da / 8192 + t * *velocity / 4096;
    *velocity = Clamp(*velocity + da, maxSpeed);
    return move;
}

// World coordinates are 16-bit: a body that moves past their end (a long fall into the void) stays
// at the end instead of coming back from the other side of the world.
int16_t Moved(int16_t at, int32_t move)
{
    return int16_t(std::clamp<int32_t>(at + move, INT16_MIN, INT16_MAX));
}

// Unlike Moved, this wraps past the 16-bit range, so callers keep their offsets within the world.
MathVector Add(const MathVector& a, int32_t x, int32_t y, int32_t z)
{
    return {int16_t(a.x + x), int16_t(a.y + y), int16_t(a.z + z)};
}

void Rotation(const MathVector& angles, MathMatrix* out)
{
    Hasm_RotationMatrixFromAnglesAlt(&angles, out);
}

} // namespace

// The position may be one other than the instance's own, but the velocity written back is the
// instance's, so each call uses up a step of its acceleration.
void Physics_Integrate(Instance* instance, MathVector* position, int32_t t)
{
    PhysicsState& p = instance->physics;
    position->x = Moved(position->x, Step(&p.velocity.x, p.acceleration.x, p.maxSpeed.x, t));
    position->y = Moved(position->y, Step(&p.velocity.y, p.acceleration.y, p.maxSpeed.y, t));
    position->z = Moved(position->z, Step(&p.velocity.z, p.acceleration.z, p.maxSpeed.z, t));
}

// Velocity is read in the segment's frame, with y negated so that a positive y speed goes along
// local -y, the forward direction. Without a matrix the move is applied unturned.
void Physics_IntegrateRotated(Instance* instance, int32_t segment, int32_t t, int32_t keepHeight)
{
    PhysicsState& p = instance->physics;
    const MathVector move = {int16_t(Step(&p.velocity.x, p.acceleration.x, p.maxSpeed.x, t)),
                             int16_t(-Step(&p.velocity.y, p.acceleration.y, p.maxSpeed.y, t)),
                             int16_t(Step(&p.velocity.z, p.acceleration.z, p.maxSpeed.z, t))};
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, segment);
    MathVector turned = move;
    if (matrix)
        Hasm_MatrixApplyShort(matrix, &move, &turned);
    instance->position.x = Moved(instance->position.x, turned.x);
    instance->position.y = Moved(instance->position.y, turned.y);
    // keepHeight drops only the z of the turned move. The z velocity has already been stepped
    // above and goes on changing.
    if (!keepHeight)
        instance->position.z = Moved(instance->position.z, turned.z);
}

// Ends an acceleration once its target speed is reached, axis by axis. With acceleration -50 and
// target 100, a velocity of 120 is left alone, while 90 is set to 100 and the acceleration to 0.
// An axis without acceleration is not touched, whatever its speed.
void Physics_StopAtSpeed(Instance* instance, int32_t x, int32_t y, int32_t z)
{
    PhysicsState& p = instance->physics;
    int32_t* velocity[3] = {&p.velocity.x, &p.velocity.y, &p.velocity.z};
    int32_t* acceleration[3] = {&p.acceleration.x, &p.acceleration.y, &p.acceleration.z};
    const int32_t target[3] = {x, y, z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t a = *acceleration[axis], v = *velocity[axis];
        if ((a > 0 && v >= target[axis]) || (a < 0 && v <= target[axis])) {
            *acceleration[axis] = 0;
            *velocity[axis] = target[axis];
        }
    }
}

// The result has length 4096, which stands for 1, so users multiply by a speed and shift right by
// 12.
void Physics_ForwardOf(const Instance* instance, MathVector* out)
{
    MathMatrix rotation{};
    Rotation(instance->rotation, &rotation);
    const MathVector local = {0, -4096, 0};
    Hasm_MatrixApplyShort(&rotation, &local, out);
}

// Replaces all three axes of both velocity and acceleration, so a fall in progress is lost.
// Unrotated, a speed of 100 gives the velocity 0, -100, 0.
void Physics_SetForwardMotion(Instance* instance, int32_t speed, int32_t accel)
{
    MathVector forward{};
    Physics_ForwardOf(instance, &forward);
    PhysicsState& p = instance->physics;
    p.velocity = {forward.x * speed >> 12, forward.y * speed >> 12, forward.z * speed >> 12};
    p.acceleration = {forward.x * accel >> 12, forward.y * accel >> 12, forward.z * accel >> 12};
}

// Same as Physics_SetForwardMotion for the velocity, but the acceleration stays and keeps acting
// on it.
void Physics_SetForwardSpeed(Instance* instance, int32_t speed)
{
    MathVector forward{};
    Physics_ForwardOf(instance, &forward);
    instance->physics.velocity = {forward.x * speed >> 12, forward.y * speed >> 12, forward.z * speed >> 12};
}

// Writes x and y only: the z velocity and the acceleration carry on, so a falling body can be
// steered without stopping its fall.
void Physics_SetHeadingSpeed(Instance* instance, int32_t heading, int32_t speed)
{
    instance->physics.velocity.x = speed * Hasm_Cos(heading - 1024) >> 12;
    instance->physics.velocity.y = speed * Hasm_Sin(heading - 1024) >> 12;
}

// The acceleration that covers d from rest in t, where t counts whole steps and not 4096ths. For d
// 800 and t 10: 800 x 8192 / 100 is 65536, and divided by 4096 it gives 16. Only the low 19 bits
// of d count, so d must lie between 0 and 524287.
int32_t Physics_AccelForDistance(int32_t d, int32_t t)
{
    if (t == 0)
        return 0;
    // (d & 0x7FFFF) x 8192 needs 32 + 19 bits: the product is taken in 64 bits and the quotient
    // narrowed, as 2d / t squared is for every d in range.
    const int64_t square = int64_t(t) * t;
    return int32_t(int64_t(d & 0x7FFFF) * 8192 / square / 4096);
}

// The speed reached after accelerating by one argument over the other as distance, the root of
// 2ab: 16 over 800 gives 160. The doubled product must fit in 32 bits and not be negative.
int32_t Physics_SpeedForDistance(int32_t a, int32_t b)
{
    const int32_t product = a * b * 2;
    return product == 0 ? 0 : Math_Isqrt(product);
}

void Physics_SetVector(int32_t x, int32_t y, int32_t z, MathVector* out)
{
    *out = {int16_t(x), int16_t(y), int16_t(z)};
}

// Children are included, so that something the instance carries does not block its own probe.
void Physics_MarkTree(Instance* instance)
{
    instance->flags |= INSTANCE_PROBE_IGNORED;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling)
        Physics_MarkTree(child);
}

// No count is kept: the flag ends up clear on the whole tree even where it was set before the
// marking.
void Physics_UnmarkTree(Instance* instance)
{
    instance->flags &= ~INSTANCE_PROBE_IGNORED;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling)
        Physics_UnmarkTree(child);
}

// Without a loaded level the probe reports no hit and its points stay as given. Otherwise the
// marks must come off right after the test, or other instances' probes would pass through this
// tree.
void Physics_Probe(Instance* instance, CollideProbe* probe)
{
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    if (!level) {
        probe->kind = COLLIDE_NONE;
        return;
    }
    probe->instance = instance;
    Physics_MarkTree(instance);
    Collide_Probe(probe, level);
    Physics_UnmarkTree(instance);
}

// Clears the whole probe first, so nothing from an earlier use remains. The points stay the
// caller's, and ground checks read the contact from the end point afterwards.
void Physics_ProbeAll(Instance* instance, MathVector* start, MathVector* end, CollideProbe* out)
{
    *out = {};
    out->start = start;
    out->end = end;
    out->flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, out);
}

// Probes copies, as the caller's points are const and a probe works on writable ones. An instance
// whose unit is not loaded gets a clear segment.
int32_t Physics_IsSegmentClear(Instance* instance, const MathVector* a, const MathVector* b)
{
    MathVector start = *a, end = *b;
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    return probe.kind == COLLIDE_NONE;
}

// The start and end come in as local offsets and are overwritten with world points, so they must
// be filled again before another call. The turn comes from one matrix and the translation from the
// other, which lets a caller combine two frames.
void Physics_ProbeSegmentOffsets(Instance* instance, const MathMatrix* position, const MathMatrix* rotation,
                                 CollideProbe* probe)
{
    MathVector start{}, end{};
    Hasm_MatrixApplyShort(rotation, probe->start, &start);
    Hasm_MatrixApplyShort(rotation, probe->end, &end);
    *probe->start = Add(start, position->t[0], position->t[1], position->t[2]);
    *probe->end = Add(end, position->t[0], position->t[1], position->t[2]);
    Physics_Probe(instance, probe);
}

namespace {

// The returned probe still points at start and end, which is why the caller supplies their
// storage: locals here would be gone by the time it is read.
CollideProbe FromSegment(Instance* instance, const MathVector* from, const MathVector* to, int32_t segment,
                         uint32_t flags, MathVector* start, MathVector* end)
{
    CollideProbe probe{};
    *start = *from;
    *end = *to;
    probe.start = start;
    probe.end = end;
    probe.flags = flags;
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, segment);
    if (!matrix) {
        probe.kind = COLLIDE_NONE;
        return probe;
    }
    Physics_ProbeSegmentOffsets(instance, matrix, matrix, &probe);
    return probe;
}

} // namespace

// Returns 0 for no hit or a sphere, 3 for a terrain face with the grab attribute and 2 for any
// other hit, models and boxes included.
int32_t Physics_ProbeFromSegment(Instance* instance, const MathVector* start, const MathVector* end, int32_t segment)
{
    MathVector a{}, b{};
    const CollideProbe probe = FromSegment(instance, start, end, segment, PHYSICS_PROBE_ALL, &a, &b);
    if (probe.kind == COLLIDE_NONE || probe.kind == COLLIDE_SPHERE)
        return 0;
    return Physics_IsSpecialFace(&probe) ? 3 : 2;
}

// The flags leave out the terrain bit, and any hit counts, spheres too.
int32_t Physics_ProbeInstancesFromSegment(Instance* instance, const MathVector* start, const MathVector* end,
                                          int32_t segment)
{
    MathVector a{}, b{};
    return FromSegment(instance, start, end, segment, PHYSICS_PROBE_INSTANCES, &a, &b).kind != COLLIDE_NONE;
}

int32_t Physics_ProbeTerrainFromSegment(Instance* instance, const MathVector* start, const MathVector* end,
                                        int32_t segment)
{
    MathVector a{}, b{};
    return FromSegment(instance, start, end, segment, PHYSICS_PROBE_TERRAIN, &a, &b).kind == COLLIDE_TERRAIN_FACE;
}

// The kind must be tested before the casts: only for a terrain face is where a level and what one
// of its faces.
uint16_t Physics_HitAttribute(const CollideProbe* probe)
{
    if (probe->kind != COLLIDE_TERRAIN_FACE || !probe->where || !probe->what)
        return 0;
    const auto* level = static_cast<const Level*>(probe->where);
    return Collide_FaceAttributeFlags(level->terrain, static_cast<const TerrainFace*>(probe->what));
}

// Terrain is climbable by its face or by its whole BSP tree, a model by its face's own flag, and a
// box only when it belongs to a physical object whose object flags have bit 0 clear. Spheres never
// are.
int32_t Physics_IsClimbableHit(const CollideProbe* probe)
{
    switch (probe->kind) {
    case COLLIDE_TERRAIN_FACE: {
        if (Physics_HitAttribute(probe) & FACE_ATTRIBUTE_CLIMBABLE)
            return 1;
        const auto* level = static_cast<const Level*>(probe->where);
        const Terrain* terrain = level ? level->terrain.get() : nullptr;
        return terrain && probe->index >= 0 && probe->index < terrain->bspCount &&
               (terrain->bsps.get()[probe->index].drawFlags & 0x8000);
    }
    case COLLIDE_MODEL_FACE:
        return probe->what && (static_cast<const HitFace*>(probe->what)->flags & 0x80);
    case COLLIDE_BOX: {
        auto* other = static_cast<Instance*>(probe->where);
        return other && (Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL) && !(Instance_Query(other, QUERY_OBJECT_FLAGS) & 1);
    }
    default:
        return 0;
    }
}

int32_t Physics_IsSpecialFace(const CollideProbe* probe)
{
    return (Physics_HitAttribute(probe) & FACE_ATTRIBUTE_GRAB) != 0;
}

// Looks for terrain from above the position to below it without moving the instance or filling
// check->offset. At height 1000 with above 100 and below 200 it tests from 1100 down to 800.
int32_t Physics_UpdateFloorFace(Instance* instance, const GroundCheck* check)
{
    MathVector start = Add(instance->position, 0, 0, check->above);
    MathVector end = Add(instance->position, 0, 0, -check->below);
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, &probe);
    // Done on each call, even when the face stays the same, so the two fields compare this call
    // with the last one.
    instance->previousFloorFace = instance->floorFace;
    if (probe.kind != COLLIDE_TERRAIN_FACE) {
        // The tree and unit keep their old values here, so they mean something only while
        // floorFace is not -1.
        instance->floorFace = -1;
        return 0;
    }
    const auto* level = static_cast<const Level*>(probe.where);
    // Faces are stored as an index into their level's array, which names a face only together with
    // the unit.
    instance->floorFace = int32_t(static_cast<const TerrainFace*>(probe.what) - level->terrain->faces.get());
    instance->floorTree = probe.index;
    instance->floorUnit = level->unitId;
    return 1;
}
