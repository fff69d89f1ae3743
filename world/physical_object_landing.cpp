// Where a released object comes down and how it settles: the landing search under the holder,
// the fit of the object's segments to uneven ground and the turn onto the ground's lie.

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physical_objects_local.h"
#include "world/physics.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr int32_t LANDING_ABOVE = 100;
// 6000 / 4096 is about 1.46, so the probe line runs nearly half as far again past the segment: a
// target 400 units from the holder in x gives an end 585 units away.
constexpr int32_t LANDING_REACH = 6000; // 4.12 of the way to the segment
constexpr int16_t LANDING_STEEP = 3801;
constexpr int16_t LANDING_RISE = 20;
// The lean of 10 in x keeps the cross product in PhysObj_FindLanding from vanishing when the
// object already points straight up or down.
constexpr MathVector LANDING_UP = {10, 0, 4096};
constexpr int32_t FIT_ABOVE = 300;
constexpr int32_t FIT_SPREAD = 100;
constexpr int32_t ALIGN_STEP = 50; // per 30 Hz step
constexpr int32_t ALIGN_DONE = 20;
constexpr int32_t FIT_MAX_POINTS = 32;

MathVector Sub(const MathVector& a, const MathVector& b)
{
    return {int16_t(a.x - b.x), int16_t(a.y - b.y), int16_t(a.z - b.z)};
}

// The rotation AlignToVectors makes this frame, and its angle.
int32_t AlignRotation(const MathVector* from, const MathVector* to, MathMatrix* out)
{
    MathVector a = *from, b = *to;
    PhysObj_NormaliseVector(&a);
    PhysObj_NormaliseVector(&b);
    MathVector axis{};
    Math_CrossProduct(&axis, &a, &b);
    // The step follows the frame time: 50 at a multiplier of 4096, 100 at 8192.
    const int32_t limit = ALIGN_STEP * Game_GetTracker()->frameTimeMultiplier / 4096;
    // Both vectors are scaled by 4096, so the shift takes one scale out again. The clamp stops
    // rounding from pushing the cosine out of the arc cosine's range.
    const int32_t dot = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) >> 12, -4096, 4096);
    // A quaternion turns by twice the angle it is built from, hence the halving. A gap of 60 units
    // gives 30 and closes in one call; a gap of 300 gives 150, is cut to 50 at a multiplier of
    // 4096 and turns the object by 100. The value returned is this half angle.
    const int32_t angle = std::clamp(Hasm_ArcCos(dot) / 2, -limit, limit);
    // Parallel, opposite or zero vectors have no axis to turn about. The 0 returned here counts as
    // aligned for the callers.
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) {
        Math_SetIdentity(out);
        return 0;
    }
    PhysObj_NormaliseVector(&axis);
    const int32_t s = Hasm_Sin(angle), c = Hasm_Cos(angle);
    const Quaternion q = {int16_t(axis.x * s >> 12), int16_t(axis.y * s >> 12), int16_t(axis.z * s >> 12), int16_t(c)};
    Math_SetIdentity(out);
    Hasm_QuaternionToMatrix(&q, out);
    return angle;
}

// The rotation (order 21) of the segment-0 matrix turned by the rotation.
void ApplyRotation(Instance* instance, const MathMatrix* rotation)
{
    const MathMatrix* segment0 = Collide_SegmentMatrix(instance, 0);
    if (!segment0)
        return;
    MathMatrix turned{};
    Hasm_MatrixMultiply(rotation, segment0, &turned);
    EulerAngles angles{};
    Math_MatrixToEuler(&turned, 21, &angles);
    // Only the angles are written; the segment matrices keep their present turn.
    instance->rotation = {angles.x, angles.y, angles.z};
}

// Where the probe finds ground below the point, or false.
bool GroundUnder(Instance* instance, const MathVector& point, int32_t depth, MathVector* contact)
{
    // Starting 300 above the point finds ground that the point has already sunk into. A negative
    // depth carries the line below the point, and the probe pulls the end back to the hit.
    MathVector start = {point.x, point.y, int16_t(point.z + FIT_ABOVE)};
    MathVector end = {point.x, point.y, int16_t(point.z + depth)};
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    if (probe.kind == COLLIDE_NONE)
        return false;
    *contact = end;
    return true;
}

// Spreads one axis of two probe points that lie close together, so that their ground gives a lie.
int16_t Spread(int32_t a, int32_t b)
{
    // With a at 100, b at 110 becomes 260 (16 times the gap), b at 150 becomes 300 (4 times) and b
    // at 100 becomes 164.
    const int32_t d = b - a;
    if (d == 0)
        return int16_t(a + 64);
    return int16_t(a + d * (std::abs(d) < FIT_SPREAD / 4 ? 16 : 4));
}

} // namespace

int32_t PhysObj_AlignToVectors(Instance* instance, const MathVector* from, const MathVector* to)
{
    MathMatrix rotation{};
    const int32_t angle = AlignRotation(from, to, &rotation);
    ApplyRotation(instance, &rotation);
    return std::abs(angle) < ALIGN_DONE;
}

// Looks from the holder towards segments 0 and 2 for a steep surface in the way. If one is hit,
// the object is stood upright at the holder's position; if not, it stays where segment 0 is.
// Without a holder or matrices nothing changes.
void PhysObj_FindLanding(Instance* object, Instance* holder)
{
    if (!holder || !object->matrices)
        return;
    // Kept so that the matrices can be shifted at the end by the whole move, whichever way the
    // position was reached.
    const MathVector before = object->position;
    object->position = PhysObj_SegmentPosition(object, 0);
    const MathVector segment0 = object->position;
    const MathVector segment2 = PhysObj_SegmentPosition(object, 2);
    bool found = false;
    Physics_MarkTree(holder);
    for (const MathVector& target : {segment0, segment2}) {
        // The line starts 100 above the target and ends about 46 below it, since it overshoots in
        // height as well.
        MathVector start = {holder->position.x, holder->position.y, int16_t(target.z + LANDING_ABOVE)};
        MathVector end = {int16_t(start.x + (target.x - start.x) * LANDING_REACH / 4096),
                          int16_t(start.y + (target.y - start.y) * LANDING_REACH / 4096),
                          int16_t(start.z + (target.z - start.z) * LANDING_REACH / 4096)};
        CollideProbe probe;
        Physics_ProbeAll(object, &start, &end, &probe);
        // Flatter surfaces do not count as obstacles. The loop is left with a break, not a return,
        // so that the holder's tree is unmarked again.
        if (probe.kind != COLLIDE_NONE && probe.normal.z < LANDING_STEEP) {
            found = true;
            break;
        }
    }
    Physics_UnmarkTree(holder);
    if (found) {
        MathVector direction = Sub(segment2, segment0);
        PhysObj_NormaliseVector(&direction);
        MathVector up = LANDING_UP;
        PhysObj_NormaliseVector(&up);
        MathVector axis{};
        Math_CrossProduct(&axis, &direction, &up);
        if (const MathMatrix* matrix = Collide_SegmentMatrix(object, 0); matrix && (axis.x || axis.y || axis.z)) {
            PhysObj_NormaliseVector(&axis);
            MathMatrix turned = *matrix;
            Math_RotateAboutAxis(&axis, &turned, Math_AngleBetween(&direction, &up));
            EulerAngles angles{};
            Math_MatrixToEuler(&turned, 0, &angles);
            object->rotation = {angles.x, angles.y, angles.z};
        }
        // The move to the holder happens even when no axis or matrix allowed the turn.
        object->position = holder->position;
    }
    object->position.z = int16_t(object->position.z + LANDING_RISE);
    PhysObj_MoveMatrices(object, Sub(object->position, before));
}

// Makes one frame's correction of height and lie, and returns 1 once neither is needed or there is
// nothing to fit. PhysObj_Process calls it repeatedly while the object settles.
int32_t PhysObj_FitToTerrain(Instance* instance, int32_t depth)
{
    if (!instance->matrices)
        return 1;
    // Segment 0 and every segment that has hit primitives.
    std::array<int32_t, FIT_MAX_POINTS> segments{};
    int32_t count = 0;
    // Segment 0 comes first because it is the pivot of the turn below. With no other segment only
    // the height is fitted.
    segments[size_t(count++)] = 0;
    int32_t primCount = 0;
    const HitPrim* prims = Collide_CurrentPrims(instance, &primCount);
    for (int32_t i = 0; prims && i < primCount && count < FIT_MAX_POINTS; ++i)
        if (std::find(segments.begin(), segments.begin() + count, prims[i].segment) == segments.begin() + count)
            segments[size_t(count++)] = prims[i].segment;
    std::array<MathVector, FIT_MAX_POINTS> points{};
    for (int32_t i = 0; i < count; ++i)
        points[size_t(i)] = PhysObj_SegmentPosition(instance, segments[size_t(i)]);
    if (count >= 2 && Math_ApproxDistance2D(points[1].x - points[0].x, points[1].y - points[0].y) < FIT_SPREAD)
        points[1] = {Spread(points[0].x, points[1].x), Spread(points[0].y, points[1].y), points[1].z};
    bool any = false;
    int32_t rise = 0;
    std::array<MathVector, 2> lie{};
    int32_t lieCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        MathVector contact{};
        if (!GroundUnder(instance, points[size_t(i)], depth, &contact))
            continue;
        const int32_t r = contact.z - points[size_t(i)].z;
        // The largest rise wins, so the point deepest in the ground decides: rises of -40 and 10
        // lift the object by 10. The first hit is taken as it is, which lets the object move down
        // too.
        rise = any ? std::max(rise, r) : r;
        any = true;
        if (lieCount < 2 && (lieCount == 0 || i > 0))
            lie[size_t(lieCount++)] = contact;
    }
    if (!any)
        return 1;
    if (rise != 0) {
        instance->position.z = int16_t(instance->position.z + rise);
        // The turn test below reads segment positions, so the matrices must follow the new height
        // first.
        PhysObj_MoveMatrices(instance, {0, 0, int16_t(rise)});
    }
    instance->physics.velocity.z = 0;
    instance->physics.acceleration.z = 0;
    bool done = true;
    if (lieCount == 2 && count >= 2) {
        // The object's own line between its first two points is turned onto the ground's.
        const MathVector from = Sub(points[1], points[0]);
        const MathVector to = Sub(lie[1], lie[0]);
        MathMatrix rotation{};
        const int32_t angle = AlignRotation(&from, &to, &rotation);
        done = std::abs(angle) < ALIGN_DONE;
        bool blocked = false;
        const MathVector centre = PhysObj_SegmentPosition(instance, 0);
        // Each segment's path from its present place to its turned place must be clear. One
        // blocked path cancels the whole turn, while the result still reports the angle that was
        // left.
        for (int32_t i = 1; i < count && !blocked; ++i) {
            const MathVector now = PhysObj_SegmentPosition(instance, segments[size_t(i)]);
            const MathVector offset = Sub(now, centre);
            MathVector turned{};
            Hasm_MatrixApplyShort(&rotation, &offset, &turned);
            const MathVector moved = {int16_t(centre.x + turned.x), int16_t(centre.y + turned.y),
                                      int16_t(centre.z + turned.z)};
            blocked = !Physics_IsSegmentClear(instance, &now, &moved);
        }
        if (!blocked)
            ApplyRotation(instance, &rotation);
    }
    return done && rise == 0;
}
