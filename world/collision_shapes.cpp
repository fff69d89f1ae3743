/*
 * Does the fixed-point arithmetic behind collision, with 4096 as 1 in normals, matrices and
 * segment parameters. The sphere tests take the centre a move ends at and push it back to about
 * one radius from the contact. The box test builds on the others: it runs the move through the six
 * faces, then falls back on the point test. Contact with edges and points is decided by squares
 * while the push uses an approximate length, so radius and radiusSquared have to agree.
 */
#include "world/collision_shapes.h"

#include "engine/core/fixed_math.h"
#include "world/collision_terrain.h"

#include <algorithm>
#include <cstdlib>

namespace {

int32_t Get(const MathVector& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void Set(MathVector& v, int32_t axis, int32_t value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = int16_t(value);
}

// One 16-bit difference of 65535 squares to 4294836225, too much for int32_t.
int64_t LengthSquared(int32_t x, int32_t y, int32_t z)
{
    return int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
}

// (p - a).n / 4096, without narrowing p - a.
int32_t DistanceFrom(const MathVector& p, const MathVector& a, const MathVector& n)
{
    // The shift rounds down, so a point slightly behind the plane gets -1, where a division would
    // give 0.
    return ((p.x - a.x) * n.x + (p.y - a.y) * n.y + (p.z - a.z) * n.z) >> 12;
}

// Narrowed to 16 bits, so the points must lie within 32767 of each other on each axis.
MathVector Difference(const MathVector& a, const MathVector& b)
{
    return {int16_t(a.x - b.x), int16_t(a.y - b.y), int16_t(a.z - b.z)};
}

// point + d * scale / divisor per axis.
} // namespace

MathVector Collide_Along(const MathVector& point, const MathVector& d, int32_t scale, int32_t divisor)
{
    return {int16_t(point.x + int64_t(d.x) * scale / divisor), int16_t(point.y + int64_t(d.y) * scale / divisor),
            int16_t(point.z + int64_t(d.z) * scale / divisor)};
}

// (300, 400, 0) gives 30 * 400 + 12 * 300 = 15600, that is 487 for a true length of 500.
int32_t Collide_ApproxLength32(int32_t x, int32_t y, int32_t z)
{
    int32_t low = std::abs(x), middle = std::abs(y), high = std::abs(z);
    Math_Sort3(&low, &middle, &high);
    return 30 * high + 12 * middle + 9 * low;
}

MathVector Collide_NearestOnSegment(const MathVector& start, const MathVector& end, const MathVector& point)
{
    const int32_t dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
    const int64_t length = LengthSquared(dx, dy, dz);
    if (length == 0)
        return start;
    // t is the projection times the segment's length, which the squared length divides out below.
    // From (0, 0, 0) to (100, 0, 0), the point (30, 50, 0) gives t = 3000 of 10000 and so x = 30;
    // clamping keeps the result between the ends.
    const int64_t t = std::clamp<int64_t>(
        int64_t(point.x - start.x) * dx + int64_t(point.y - start.y) * dy + int64_t(point.z - start.z) * dz, 0, length);
    return {int16_t(start.x + dx * t / length), int16_t(start.y + dy * t / length), int16_t(start.z + dz * t / length)};
}

int32_t Collide_SphereFace(CollideSphere* sphere, const MathVector* previous, const CollideFace* face,
                           MathVector* contact, int32_t* side)
{
    if (face->flags & FACE_FLAG_NO_SPHERES)
        return 0;
    *side = 1;
    const MathVector& a = *face->corners[0];
    const MathVector& n = face->normal;
    const int32_t r = sphere->radius;
    const int32_t c = DistanceFrom(sphere->centre, a, n);
    const int32_t p = DistanceFrom(*previous, a, n);
    // Refuses a centre whose distance grew, one that stays a radius or more in front, and one that
    // began more than a radius behind.
    if (p < c || c >= r || p < -r)
        return 0;
    MathVector foot;
    if (c >= 0) {
        foot = Collide_Along(sphere->centre, n, -c, 4096);
    } else {
        if (p < 0)
            return 0;
        // The move went through the plane, so foot is where it crossed: from p = 30 to c = -10
        // that is 30 / 40 of the way.
        foot = Collide_Along(*previous, Difference(sphere->centre, *previous), p, p - c);
    }
    if (Collide_PointInTriangle(face->corners[0], face->corners[1], face->corners[2], &foot, &n)) {
        *contact = foot;
        sphere->centre = Collide_Along(foot, n, r, 4096);
        *side = 0;
        return -1;
    }
    // The first edge within reach is taken, not the nearest, so the order of the corners decides
    // where two edges are in reach.
    for (int32_t edge = 0; edge < 3; ++edge) {
        const MathVector e =
            Collide_NearestOnSegment(*face->corners[edge], *face->corners[(edge + 1) % 3], sphere->centre);
        const MathVector d = Difference(sphere->centre, e);
        if (LengthSquared(d.x, d.y, d.z) >= sphere->radiusSquared)
            continue;
        *contact = e;
        const int32_t length = Collide_ApproxLength32(d.x, d.y, d.z);
        // A centre on the edge gives no direction to push in, so the face's normal is used.
        sphere->centre = length == 0 ? Collide_Along(e, n, r, 4096) : Collide_Along(e, d, r * 32, length);
        return 1;
    }
    return 0;
}

int32_t Collide_SpherePoint(CollideSphere* sphere, const MathVector* point, MathVector* normal)
{
    const MathVector d = Difference(sphere->centre, *point);
    if (LengthSquared(d.x, d.y, d.z) >= sphere->radiusSquared)
        return 0;
    const int32_t length32 = Collide_ApproxLength32(d.x, d.y, d.z);
    const int32_t length = length32 / 32;
    if (length == 0)
        return 0;
    *normal = {int16_t(d.x * 4096 / length), int16_t(d.y * 4096 / length), int16_t(d.z * 4096 / length)};
    sphere->centre = Collide_Along(*point, d, sphere->radius * 32, length32);
    return 1;
}

int32_t Collide_SphereBox(const BoxBounds* box, CollideSphere* sphere, const MathVector* previous, MathVector* normal)
{
    const int32_t r = sphere->radius;
    BoxCrossing crossing;
    // Testing the path catches a sphere whose centre passed right through the box in one move.
    if (Collide_SegmentBoxFaces(box, previous, &sphere->centre, &crossing, nullptr)) {
        sphere->centre = Collide_Along(crossing.point, crossing.normal, r, 4096);
        *normal = crossing.normal;
        return 1;
    }
    MathVector clamped;
    bool inside = true;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t value = Get(sphere->centre, axis);
        const int32_t kept = std::clamp(value, Get(box->min, axis), Get(box->max, axis));
        inside = inside && kept == value;
        Set(clamped, axis, kept);
    }
    // A centre that clamping changed is outside, and the clamped point is the box's nearest to it.
    if (!inside)
        return Collide_SpherePoint(sphere, &clamped, normal);
    int32_t d[3];
    for (int32_t axis = 0; axis < 3; ++axis)
        d[axis] = std::abs((Get(box->min, axis) + Get(box->max, axis)) / 2 - Get(sphere->centre, axis));
    const int32_t axis = (d[0] <= d[1] && d[0] <= d[2]) ? 0 : (d[1] <= d[0] && d[1] <= d[2]) ? 1 : 2;
    const int32_t middle = (Get(box->min, axis) + Get(box->max, axis)) / 2;
    *normal = {0, 0, 0};
    if (Get(sphere->centre, axis) > middle) {
        Set(sphere->centre, axis, Get(box->max, axis) + r);
        Set(*normal, axis, 4096);
    } else {
        Set(sphere->centre, axis, Get(box->min, axis) - r);
        Set(*normal, axis, -4096);
    }
    return 1;
}

// Borders count as inside. The axis left out is the one Collide_SegmentBoxPlane has already set to
// the plane.
int32_t Collide_PointInBoxXY(const BoxBounds* box, const MathVector* point)
{
    return point->x >= box->min.x && point->x <= box->max.x && point->y >= box->min.y && point->y <= box->max.y;
}

int32_t Collide_PointInBoxXZ(const BoxBounds* box, const MathVector* point)
{
    return point->x >= box->min.x && point->x <= box->max.x && point->z >= box->min.z && point->z <= box->max.z;
}

int32_t Collide_PointInBoxYZ(const BoxBounds* box, const MathVector* point)
{
    return point->y >= box->min.y && point->y <= box->max.y && point->z >= box->min.z && point->z <= box->max.z;
}

int32_t Collide_SegmentBoxPlane(const BoxBounds* box, int32_t axis, int32_t plane, int32_t sign,
                                const MathVector* start, const MathVector* end, BoxCrossing* out)
{
    const int32_t span = Get(*end, axis) - Get(*start, axis);
    // A segment parallel to the plane counts as no crossing, and its span could not be divided by.
    if (span == 0)
        return 0;
    // From 0 to 200, a plane at 50 gives 50 * 4096 / 200 = 1024, a quarter of the way.
    const int32_t t = (plane - Get(*start, axis)) * 4096 / span;
    if (t < 0 || t > 4096)
        return 0;
    MathVector point = Collide_Along(*start, Difference(*end, *start), t, 4096);
    // Rounding in t can leave the point off the plane, so this coordinate is set exactly.
    Set(point, axis, plane);
    const int32_t inFace = axis == 0   ? Collide_PointInBoxYZ(box, &point)
                           : axis == 1 ? Collide_PointInBoxXZ(box, &point)
                                       : Collide_PointInBoxXY(box, &point);
    if (!inFace)
        return 0;
    out->point = point;
    out->normal = {0, 0, 0};
    Set(out->normal, axis, sign * 4096);
    out->t = t;
    return 1;
}

int32_t Collide_SegmentBoxFaces(const BoxBounds* box, const MathVector* start, const MathVector* end,
                                BoxCrossing* nearest, BoxCrossing* second)
{
    int32_t found = 0;
    BoxCrossing best{}, next{};
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t sign : {-1, 1}) {
            BoxCrossing crossing;
            const int32_t plane = sign < 0 ? Get(box->min, axis) : Get(box->max, axis);
            if (!Collide_SegmentBoxPlane(box, axis, plane, sign, start, end, &crossing))
                continue;
            // found is tested first because best and next start with t = 0, which no crossing
            // could beat. A crossing at 1000 after one at 3000 becomes best, and the one at 3000
            // moves to next.
            if (found == 0 || crossing.t < best.t) {
                next = best;
                best = crossing;
            } else if (found == 1 || crossing.t < next.t) {
                next = crossing;
            }
            ++found;
        }
    }
    if (found > 0)
        *nearest = best;
    if (found > 1 && second)
        *second = next;
    // A segment through an edge or corner can touch more than two faces, yet the result stays at
    // 2.
    return std::min(found, 2);
}

MathVector Collide_RotateToWorld(const MathMatrix* matrix, const MathVector& v)
{
    const auto& m = matrix->m;
    return {int16_t((m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z) >> 12),
            int16_t((m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z) >> 12),
            int16_t((m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z) >> 12)};
}

MathVector Collide_ToWorld(const MathMatrix* matrix, const MathVector& local)
{
    const MathVector r = Collide_RotateToWorld(matrix, local);
    return {int16_t(r.x + matrix->t[0]), int16_t(r.y + matrix->t[1]), int16_t(r.z + matrix->t[2])};
}

// The translation comes off before the turn, the reverse of Collide_ToWorld. The transposed matrix
// undoes a pure rotation; a scale in the matrix would not be undone.
MathVector Collide_ToSegment(const MathMatrix* matrix, const MathVector& world)
{
    const auto& m = matrix->m;
    const int32_t x = world.x - matrix->t[0], y = world.y - matrix->t[1], z = world.z - matrix->t[2];
    return {int16_t((m[0][0] * x + m[1][0] * y + m[2][0] * z) >> 12),
            int16_t((m[0][1] * x + m[1][1] * y + m[2][1] * z) >> 12),
            int16_t((m[0][2] * x + m[1][2] * y + m[2][2] * z) >> 12)};
}
