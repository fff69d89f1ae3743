// Wall, ledge and segment-wall probes, aligning to a wall and sliding a move along the floor.

#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <cstdlib>

namespace {

// Finds walls, ledges and steps around an instance by casting rays between points built from its
// segment matrices, and reports each finding as a word of result bits. A ray's end point is
// replaced by its contact, so the code after a cast measures from the end it passed in. The
// caller's flags choose the side effects: storing normals and contacts, posting a message, or
// moving. A ledge probe can hand its record on to the wall alignment, which reads the normal and
// contact back through the record's pointers. The floor slide instead flattens a wanted move onto
// the floor plane and tests that path.
bool IsFaceOrBox(int16_t kind)
{
    return kind == COLLIDE_MODEL_FACE || kind == COLLIDE_TERRAIN_FACE || kind == COLLIDE_BOX;
}

bool IsTerrainOrBox(int16_t kind)
{
    return kind == COLLIDE_TERRAIN_FACE || kind == COLLIDE_BOX;
}

MathVector Offset(const MathVector& p, int32_t x, int32_t y, int32_t z)
{
    // The sums are narrowed to 16 bits, so a point pushed past that range wraps round instead of
    // stopping at the edge.
    return {int16_t(p.x + x), int16_t(p.y + y), int16_t(p.z + z)};
}

MathVector Translation(const MathMatrix* m)
{
    return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
}

// A probe from start to end; end becomes the contact.
CollideProbe Probe(Instance* instance, MathVector* start, MathVector* end)
{
    CollideProbe probe{};
    probe.start = start;
    probe.end = end;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, &probe);
    return probe;
}

// Components are fixed point with 4096 as one: two equal unit normals give 4096, opposite ones
// -4096. With a unit normal on one side the sum stays well inside 32 bits.
int32_t Dot(const MathVector& a, const MathVector& b)
{
    return (a.x * b.x + a.y * b.y + a.z * b.z) / 4096;
}

// The record's output pointers are optional; a null one is skipped.
void Store(ConsolePtr<MathVector> target, const MathVector& value)
{
    if (target)
        *target = value;
}

// Points in a frame turned by the rotation and added to the origin.
struct Frame {
    MathMatrix rotation;
    MathVector origin;
    // The origin is added apart from the turning, so the rotation can come from one segment and
    // the position from another, as the wall probe needs.
    MathVector At(int32_t x, int32_t y, int32_t z) const
    {
        const MathVector local = {int16_t(x), int16_t(y), int16_t(z)};
        MathVector turned{};
        Hasm_MatrixApplyShort(&rotation, &local, &turned);
        return Offset(origin, turned.x, turned.y, turned.z);
    }
};

} // namespace

// Casts one ray forward and, when it meets a wall nearly head on, a second one upward just behind
// the contact to look for a surface over it. When either segment matrix is absent it returns 0
// before the record is touched.
uint32_t Physics_ProbeWallAhead(Instance* instance, WallCheck* check, uint32_t flags)
{
    const MathMatrix* segment0 = Collide_SegmentMatrix(instance, 0);
    const MathMatrix* segment1 = Collide_SegmentMatrix(instance, 1);
    if (!segment0 || !segment1)
        return 0;
    // Segment 0 gives the direction and segment 1 the place that the ray starts from.
    const Frame frame{*segment0, Translation(segment1)};
    // The forward distance runs along the body's local y as the ledge probe's does: the
    // player's records give it negative, ahead of a body that faces -y.
    MathVector start = frame.origin, end = frame.At(0, check->forward, 0);
    const CollideProbe wall = Probe(instance, &start, &end);
    uint32_t result = 0;
    if (IsFaceOrBox(wall.kind)) {
        MathVector forward{};
        Physics_ForwardOf(instance, &forward);
        const int32_t dot = Dot(wall.normal, forward);
        const bool steep = Physics_HitAttribute(&wall) & FACE_ATTRIBUTE_STEEP_WALL;
        // The normal must point back against the forward direction. -4032 allows about 10 degrees
        // off head on, and a face with the steep attribute gets about 22.5 degrees. A dot of -3900
        // therefore passes for a steep face and fails for another.
        if (dot < -4032 || (steep && dot <= -3784)) {
            if (flags & PHYSICS_STORE) {
                Store(check->wallNormal, wall.normal);
                // The contact's x and y are kept relative to segment 1, but its z stays a world
                // height.
                Store(check->contact, {int16_t(end.x - frame.origin.x), int16_t(end.y - frame.origin.y), end.z});
            }
            // The face stays in the record: a barrier's flash is put on it.
            check->face = wall.what;
            if (steep)
                result |= WALL_STEEP_FACE;
            result |= WALL_FOUND;
            // Goes 16 units on from the contact along the body's forward direction, so the upward
            // ray starts behind the face and not on it. A forward of (0, -4096, 0) moves the point
            // by -16 in y.
            MathVector over = Offset(end, forward.x * 16 / 4096, forward.y * 16 / 4096, 0);
            MathVector top = Offset(over, 0, 0, check->height);
            const CollideProbe upper = Probe(instance, &over, &top);
            if (IsTerrainOrBox(upper.kind)) {
                if (flags & PHYSICS_STORE)
                    Store(check->upperNormal, upper.normal);
                // 2896 is about 4096 times the cosine of 45 degrees: a surface tilted less than
                // that from level counts as floor.
                if (upper.normal.z > 2896)
                    result |= WALL_FLOOR_ABOVE;
            }
            if (flags & PHYSICS_POST)
                Instance_Post(instance, MSG_WALL_AHEAD, ConsoleAddressOf(check));
        }
    }
    check->flags = result;
    return result;
}

// Casts up to four rays in turn: forward at height plus reach, upward to see that the space is
// open, forward at height to find the wall, and down behind that wall to find its top. The result
// is 0 for nothing usable, 2 for a wall or blocker, and 6 when a top fit to stand on was found
// too.
uint32_t Physics_ProbeLedge(Instance* instance, LedgeCheck* check, uint32_t flags)
{
    const MathMatrix* segment0 = Collide_SegmentMatrix(instance, 0);
    if (!segment0)
        return 0;
    Frame frame{*segment0, Translation(segment0)};
    // When the instance answers the query, its angles replace the rotation of segment 0; the
    // origin remains that of the segment.
    if (const uint32_t answer = Instance_Query(instance, QUERY_ROTATION))
        Hasm_RotationMatrixFromAnglesAlt(HostPointerOf<const MathVector>(answer), &frame.rotation);
    const int32_t h = check->height, f = check->forward, r = check->reach;
    if (check->face)
        check->face = nullptr;
    // Counts special faces met by the two forward rays. The grab message at the end needs both, so
    // one alone posts nothing.
    int32_t grabFaces = 0;
    uint32_t result = 0;
    MathVector start = frame.At(0, 0, h + r), end = frame.At(0, f, h + r);
    const CollideProbe first = Probe(instance, &start, &end);
    const bool firstGrab = Physics_IsSpecialFace(&first);
    grabFaces += firstGrab;
    CollideProbe blocker = first;
    MathVector blockerEnd = end;
    // A special face on the upper ray does not end the search, and in that case the upward ray is
    // skipped as well.
    bool search = first.kind == COLLIDE_NONE || firstGrab;
    if (first.kind == COLLIDE_NONE) {
        // The open space must reach 128 above the height of the first ray. A hit here becomes the
        // blocker, and a face or box then gives 2 without a search for a ledge.
        MathVector up0 = frame.At(0, 0, r), up1 = frame.At(0, 0, r + h + 128);
        blocker = Probe(instance, &up0, &up1);
        blockerEnd = up1;
        search = blocker.kind == COLLIDE_NONE;
    }
    if (search) {
        MathVector s3 = frame.At(0, 0, h), e3 = frame.At(0, f, h);
        const CollideProbe third = Probe(instance, &s3, &e3);
        // The lower ray must meet something wall-like. A normal z of 2048 or more is a slope of 60
        // degrees or less from level, which is no wall to hang from.
        if (third.kind == COLLIDE_NONE || third.kind == COLLIDE_SPHERE || Physics_IsClimbableHit(&third) ||
            third.normal.z >= 2048) {
            result = 0;
        } else {
            grabFaces += Physics_IsSpecialFace(&third);
            if (flags & PHYSICS_STORE) {
                Store(check->wallNormal, third.normal);
                // The z is 0 until a top is found; the downward ray fills it in.
                Store(check->contact, {int16_t(e3.x - frame.origin.x), int16_t(e3.y - frame.origin.y), 0});
            }
            // Further forward means along f: with f negative (the player's forward) a step of +16
            // would look behind the contact, in front of the wall, and never find the top.
            const MathVector ahead = frame.At(0, f < 0 ? -16 : 16, 0);
            const MathVector step = {int16_t(ahead.x - frame.origin.x), int16_t(ahead.y - frame.origin.y), 0};
            // The ray drops from reach above the wall contact to the contact's own height, so a
            // top outside that band is not found.
            MathVector s4 = Offset(e3, step.x, step.y, r), e4 = Offset(e3, step.x, step.y, 0);
            const CollideProbe fourth = Probe(instance, &s4, &e4);
            result = 2;
            // 3548 is about 4096 times the cosine of 30 degrees, a stricter limit for the top than
            // the wall probe sets for its floor.
            if (!Physics_IsClimbableHit(&fourth) && IsFaceOrBox(fourth.kind) && fourth.normal.z >= 3548) {
                if (flags & PHYSICS_STORE) {
                    Store(check->upperNormal, fourth.normal);
                    if (check->contact)
                        check->contact->z = int16_t(e4.z - s4.z);
                }
                result = 6;
                if (flags & PHYSICS_POST)
                    Instance_Post(instance, MSG_LEDGE, ConsoleAddressOf(check));
                // The alignment reads the normal and contact through the record, so moving depends
                // on storing in the same call to use this wall's values.
                if (flags & PHYSICS_MOVE)
                    Physics_AlignToWall(instance, check, 0);
            }
        }
    } else if (IsFaceOrBox(blocker.kind)) {
        result = 2;
        if (flags & PHYSICS_STORE) {
            Store(check->wallNormal, blocker.normal);
            Store(check->contact, {int16_t(blockerEnd.x - frame.origin.x), int16_t(blockerEnd.y - frame.origin.y), 0});
        }
    }
    if ((flags & PHYSICS_POST) && grabFaces >= 2)
        Instance_Post(instance, MSG_LEDGE_GRAB_FACE, ConsoleAddressOf(check));
    check->flags = result;
    return result;
}

// Turns the instance upright to face the wall, then shifts it so that its turned offset point
// lands on the contact. A missing normal pointer stands for a wall facing +y, a missing contact
// for no shift.
void Physics_AlignToWall(Instance* instance, WallCheck* check, int32_t snap)
{
    const MathVector normal = check->wallNormal ? *check->wallNormal : MathVector{0, 4096, 0};
    int32_t heading = instance->rotation.z;
    MathVector axis = {normal.x, normal.y, 0};
    // Snapping picks a quarter turn, with 4096 to the full circle. The tests run in order and
    // later ones win: a normal of (2896, 2896, 0) first gives 0 and then -1024, so x decides at a
    // corner. With both components within 512 the old heading stays.
    if (snap) {
        if (normal.y > 512) {
            heading = 0;
            axis = {0, 4096, 0};
        }
        if (normal.y < -512) {
            heading = -2048;
            axis = {0, -4096, 0};
        }
        if (normal.x > 512) {
            heading = -1024;
            axis = {4096, 0, 0};
        }
        if (normal.x < -512) {
            heading = 1024;
            axis = {-4096, 0, 0};
        }
    } else if (const MathMatrix* segment1 = Collide_SegmentMatrix(instance, 1)) {
        MathMatrix aligned{};
        // Works from the current pose of segment 1 with the normal laid flat, and keeps just the z
        // angle of the outcome. Without that matrix the heading does not change.
        Math_AlignMatrixAxis(&aligned, segment1, &axis, 1);
        EulerAngles angles{};
        Math_MatrixToEuler(&aligned, 0, &angles);
        heading = angles.z;
    }
    // The new rotation must be in place before the offset is turned, since the matrix below is
    // built from it.
    instance->rotation = {0, 0, int16_t(heading)};
    check->heading = int16_t(heading);
    MathMatrix rotation{};
    Hasm_RotationMatrixFromAnglesAlt(&instance->rotation, &rotation);
    MathVector turned{};
    Hasm_MatrixApplyShort(&rotation, &check->offset, &turned);
    const MathVector contact = check->contact ? *check->contact : MathVector{};
    // Keeps just the part of the contact that lies along the wall's normal, so aligning does not
    // slide the body sideways. With axis (0, 4096, 0) and contact (50, -200) the shift is (0,
    // -200).
    const int32_t along = (contact.x * axis.x + contact.y * axis.y) / 4096;
    const int32_t px = axis.x * along / 4096, py = axis.y * along / 4096;
    instance->position.x = int16_t(instance->position.x + px - turned.x);
    instance->position.y = int16_t(instance->position.y + py - turned.y);
    // For a ledge this lifts the body to the top: height 300, reach 100 and contact z -30 give
    // 370, less the z of the turned offset.
    instance->position.z = int16_t(instance->position.z + contact.z + check->reach + check->height - turned.z);
}

// Casts a low ray from the chosen segment and a second one raised by the record's height, then
// checks whether the upper wall has a top that can be reached. The low hit is also written to the
// instance as its ground, so this changes ground state even with no flags set.
uint32_t Physics_ProbeSegmentWall(Instance* instance, SegmentWallCheck* check, uint32_t flags)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, check->segment);
    if (!matrix)
        return 0;
    const Frame frame{*matrix, Translation(matrix)};
    uint32_t result = 0;
    // The ray starts at local y 64. For a negative forward that is behind the segment, so a wall
    // that the segment already touches is still crossed.
    MathVector s1 = frame.At(0, 64, 0), e1 = frame.At(0, check->forward, 0);
    const CollideProbe first = Probe(instance, &s1, &e1);
    if (IsTerrainOrBox(first.kind)) {
        instance->lastGrounded = e1;
        if (instance->flags2 & INSTANCE2_RECORDS_GROUND)
            instance->flags |= INSTANCE_GROUNDED_RECORDED;
        result |= WALL_SEGMENT_HIT;
        if (flags & (PHYSICS_STORE | PHYSICS_POST | PHYSICS_MOVE))
            check->normal = first.normal;
        if (flags & PHYSICS_MOVE) {
            // The reach counts along the probe's forward axis, as the forward distance does: the
            // point in front of the contact lies back toward the body, out along the wall's normal.
            const MathVector front =
                Offset(e1, -first.normal.x * check->reach / 4096, -first.normal.y * check->reach / 4096, 0);
            // The angles look from the point in front of the wall to the contact. The offset below
            // is the instance's position relative to that same point, so adding the two gives the
            // position back.
            Math_AnglesToPoint(&front, &e1, &check->angles);
            check->offset = {int16_t(instance->position.x - front.x), int16_t(instance->position.y - front.y),
                             int16_t(instance->position.z - front.z)};
        }
        // The face number is the distance of the hit face from the start of its level's face
        // array, which holds for terrain hits alone. A box leaves the face, tree and unit as they
        // were, yet still replaces the floor normal.
        if (first.kind == COLLIDE_TERRAIN_FACE) {
            const auto* level = static_cast<const Level*>(first.where);
            // The old face must be saved before the next line overwrites it.
            instance->previousFloorFace = instance->floorFace;
            instance->floorFace = int32_t(static_cast<const TerrainFace*>(first.what) - level->terrain->faces.get());
            instance->floorTree = first.index;
            instance->floorUnit = level->unitId;
        }
        instance->floorNormal = first.normal;
    }
    // The raised ray goes half a reach further: forward -200 and reach -100 give -250.
    const int32_t run = check->forward + check->reach / 2;
    MathVector s2 = frame.At(0, 64, check->height), e2 = frame.At(0, run, check->height);
    const CollideProbe second = Probe(instance, &s2, &e2);
    if (IsTerrainOrBox(second.kind)) {
        result |= WALL_FOUND;
        check->normal2 = second.normal;
        if (flags & PHYSICS_MOVE)
            check->angle = int16_t(Math_AngleBetween(&check->normal, &check->normal2));
        // The top is looked for 32 past the contact along the probe's run, just behind the face:
        // a thin wall's top lies there, and the way to it from the body clears the edge.
        const MathVector on = frame.At(0, run < 64 ? -32 : 32, 0);
        const MathVector step = {int16_t(on.x - frame.origin.x), int16_t(on.y - frame.origin.y), 0};
        MathVector point = Offset(e2, step.x, step.y, 0);
        MathVector above = Offset(point, 0, 0, 64);
        const CollideProbe drop = Probe(instance, &above, &point);
        if (IsTerrainOrBox(drop.kind)) {
            // A top counts when the straight way to it, 64 above both the segment and the contact,
            // meets nothing at all.
            MathVector from = Offset(frame.origin, 0, 0, 64), to = Offset(point, 0, 0, 64);
            if (Probe(instance, &from, &to).kind == COLLIDE_NONE)
                result |= WALL_FLOOR_ABOVE;
        }
    }
    // Set before the post, which passes this record's address.
    check->flags = result;
    if (flags & PHYSICS_POST)
        Instance_Post(instance, MSG_SEGMENT_WALL, ConsoleAddressOf(check));
    return result;
}

// Removes the part of the move that goes into or out of the floor, then casts along the rest. An
// open path is followed by a search for ground below its end, a blocked one by a search for a step
// that could be climbed. The record's offset and move are inputs that storing overwrites, so they
// must be set again before it is reused.
uint32_t Physics_SlideAlongFloor(Instance* instance, FloorSlide* slide, uint32_t flags)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, slide->segment);
    const MathVector origin = matrix ? Translation(matrix) : instance->position;
    MathVector normal = {0, 0, 4096};
    // The floor normal is used with a known floor face and when it is not all zero; otherwise the
    // floor is taken as level.
    if (instance->floorFace >= 0 && (instance->floorNormal.x || instance->floorNormal.y || instance->floorNormal.z))
        normal = instance->floorNormal;
    // With a normal of (0, 2896, 2896) and a move of (0, -100, 0) this is -70, and the move
    // becomes (0, -51, 49), which climbs the slope.
    const int32_t g = Dot(slide->move, normal);
    slide->dot = g;
    const MathVector move = {int16_t(slide->move.x - normal.x * g / 4096), int16_t(slide->move.y - normal.y * g / 4096),
                             int16_t(slide->move.z - normal.z * g / 4096)};
    const MathVector raised = Offset(origin, 0, 0, slide->offset);
    MathVector start = raised, end = Offset(raised, move.x, move.y, move.z);
    const CollideProbe ahead = Probe(instance, &start, &end);
    // Stays 0 when the path is open but no ground lies within depth, and when the obstacle is
    // neither terrain nor box.
    uint32_t result = 0;
    // Computed afresh because the cast may have replaced end with a contact; this is the full,
    // uncut destination.
    const MathVector moved = Offset(raised, move.x, move.y, move.z);
    if (ahead.kind == COLLIDE_NONE) {
        MathVector from = moved, down = Offset(moved, 0, 0, -slide->depth);
        const CollideProbe ground = Probe(instance, &from, &down);
        if (IsTerrainOrBox(ground.kind)) {
            result = SLIDE_GROUND;
            if (flags & PHYSICS_STORE) {
                slide->normal = ground.normal;
                // The ground's height relative to the raised start: a level move with ground 40
                // below gives -40.
                slide->offset = int16_t(down.z - raised.z);
            }
        }
    } else if (IsTerrainOrBox(ahead.kind)) {
        if (flags & PHYSICS_STORE) {
            slide->normal = ahead.normal;
            // Cut down to the part travelled before the contact.
            slide->move = {int16_t(end.x - start.x), int16_t(end.y - start.y), int16_t(end.z - start.z)};
        }
        MathVector from = moved, up = Offset(moved, 0, 0, slide->height);
        const CollideProbe over = Probe(instance, &from, &up);
        result = over.kind != COLLIDE_NONE ? SLIDE_BLOCKED | SLIDE_ABOVE_BLOCKED : SLIDE_BLOCKED;
        if (over.kind == COLLIDE_NONE && (flags & PHYSICS_STORE)) {
            // With the space over the destination clear, the ray is cast back down to find the top
            // of the obstacle. After a level move a top 60 above the destination gives an offset
            // of 60.
            MathVector top = Offset(moved, 0, 0, slide->height), floor = moved;
            const CollideProbe surface = Probe(instance, &top, &floor);
            if (surface.kind != COLLIDE_NONE) {
                slide->normal2 = surface.normal;
                slide->offset = int16_t(floor.z - raised.z);
            }
        }
    }
    // Tests straight up from the unraised origin, whatever became of the move.
    MathVector from = origin, up = Offset(origin, 0, 0, slide->height);
    const CollideProbe above = Probe(instance, &from, &up);
    if (above.kind != COLLIDE_NONE) {
        // For these two kinds the hit's place is an instance; for terrain it is a level, so the
        // cast must stay behind this test.
        if ((flags & PHYSICS_STORE) && (above.kind == COLLIDE_BOX || above.kind == COLLIDE_SPHERE))
            slide->instance = static_cast<Instance*>(above.where);
        result |= SLIDE_SOMETHING_ABOVE;
    }
    return result;
}
