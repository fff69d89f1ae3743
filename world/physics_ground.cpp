// The ground check, platform riding, the probe for ground below a point and the drop check.

#include "engine/level/query_ids.h"
#include "world/character_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <algorithm>

namespace {

// Spheres do not count as ground, so a probe that ends on one is treated like a miss.
bool IsStandable(int16_t kind)
{
    return kind == COLLIDE_MODEL_FACE || kind == COLLIDE_TERRAIN_FACE || kind == COLLIDE_BOX;
}

// The height wraps at 16 bits: 200 below -32700 becomes 32636. Physics_CheckGround compares start
// and end to catch this.
MathVector Raised(const MathVector& p, int32_t dz)
{
    return {p.x, p.y, int16_t(p.z + dz)};
}

// The cached floor face alone, when its unit is loaded: a hit fills the probe as a full probe would.
bool ProbeCachedFace(Instance* instance, CollideProbe* probe)
{
    // A cached index of -1 means the last ground was not terrain, or there was none. Instances are
    // not tested on this path at all, only the one face.
    if (instance->cachedFloorFace < 0)
        return false;
    Level* level = Stream_GetLevelOfUnit(instance->cachedFloorUnit);
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    // The indices were stored on an earlier check, so they are tested against the terrain loaded
    // now before they are used.
    if (!terrain || instance->cachedFloorFace >= terrain->faceCount || instance->cachedFloorTree < 0 ||
        instance->cachedFloorTree >= terrain->bspCount)
        return false;
    const TerrainFace* face = &terrain->faces.get()[instance->cachedFloorFace];
    const BspTree* tree = &terrain->bsps.get()[instance->cachedFloorTree];
    if (!Collide_SegmentFaceTerrain(terrain, tree, probe->end, probe->start, face, 0, 0))
        return false;
    probe->kind = COLLIDE_TERRAIN_FACE;
    probe->what = const_cast<TerrainFace*>(face);
    probe->where = level;
    probe->index = instance->cachedFloorTree;
    // The slope test in Physics_CheckGround reads this normal, so the shortcut has to supply it as
    // well.
    Collide_TerrainFaceNormal(terrain, face, Collide_PlaneMode(Game_GetTracker()), &probe->normal);
    return true;
}

// Called twice in a row, this makes the previous face -1 too, so the last real face is remembered
// for one check only.
void ClearFloorFace(Instance* instance)
{
    instance->previousFloorFace = instance->floorFace;
    instance->floorFace = -1;
}

// The platform is looked up by id because it may have been removed since. An id of 0 means no
// platform.
void LeavePlatform(Instance* instance)
{
    if (instance->platformId != 0)
        if (Instance* old = Instance_FindById(instance->platformId))
            old->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
    instance->platformId = 0;
}

bool IsPlatformObject(const Instance* instance)
{
    const Object* object = instance ? instance->object.get() : nullptr;
    return object && (object->flags & OBJECT_PLATFORM);
}

} // namespace

// Finds the ground by the cached face or a full probe, retries downhill when it is too steep, then
// reports, moves and records in that order. Returns 0 without ground, otherwise GROUND_ON with
// further bits. The flags select posting and moving, but the cached face, floor face, normal and
// platform fields are updated regardless.
uint32_t Physics_CheckGround(Instance* instance, GroundCheck* check, uint32_t flags)
{
    MathVector position = instance->position;
    MathVector start = Raised(position, check->above);
    MathVector end = Raised(position, -check->below);
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PHYSICS_PROBE_ALL;
    probe.instance = instance;
    // If the end height wrapped below the world's lowest point, it lies above the start and
    // neither probe runs. The full probe is run only when the cached face is missed.
    if (start.z >= end.z && !ProbeCachedFace(instance, &probe)) {
        // Cleared first so that a crossing left from an earlier probe is not taken for one of this
        // probe.
        instance->waterCrossing.face = nullptr;
        Physics_ProbeRecordingWater(instance, &probe);
    }
    bool sliding = false;
    const int16_t limit = check->slopeLimit;
    // A normal z of exactly the limit is standable, and a limit of 0 turns the slope handling off.
    if (IsStandable(probe.kind) && probe.normal.z > 0 && probe.normal.z < limit) {
        // Too steep: try again further downhill.
        const int32_t s =
            instance->physics.velocity.z < -PHYSICS_SLIDE_STEP ? -instance->physics.velocity.z : PHYSICS_SLIDE_STEP;
        const MathVector n = probe.normal;
        // The straight-down direction laid into the slope's plane and scaled by s. For a 45 degree
        // face with normal 2896, 0, 2896 and s 48, the first products are 2047, which gives dx 23,
        // dy 0 and dz -24.
        const int32_t dx = (n.z * n.x / 4096) * s / 4096, dy = (n.z * n.y / 4096) * s / 4096;
        const int32_t dz = (n.z * n.z / 4096 - 4096) * s / 4096;
        const MathVector point = {int16_t(end.x + dx), int16_t(end.y + dy), int16_t(end.z + dz)};
        const CollideProbe first = probe;
        const MathVector firstEnd = end;
        MathVector start2 = Raised(point, check->above), end2 = Raised(point, -check->below);
        CollideProbe second{};
        second.start = &start2;
        second.end = &end2;
        second.flags = PHYSICS_PROBE_ALL;
        // Starts from the contact of the first probe plus the downhill step. It bypasses the
        // cached face, which would be the steep one again.
        Physics_Probe(instance, &second);
        if (IsStandable(second.kind) && second.normal.z > 0 && second.normal.z < limit) {
            // Still steep further down: the slide goes on, and the offset will lead to this second
            // contact.
            sliding = true;
            probe = second;
            end = end2;
        } else if (IsStandable(second.kind)) {
            // The retry left the slope, so the instance is put over the new ground at once, even
            // without PHYSICS_MOVE. Only the height is then left for the offset.
            probe = second;
            end = end2;
            instance->position.x = end2.x;
            instance->position.y = end2.y;
        } else {
            // Nothing to stand on further down: the first contact is kept as the ground, but as a
            // sliding one.
            probe = first;
            end = firstEnd;
            sliding = true;
        }
    }
    position = instance->position;
    if (probe.kind == COLLIDE_TERRAIN_FACE) {
        const auto* level = static_cast<const Level*>(probe.where);
        // Steep faces are cached as well. The next check tries this face before anything else.
        instance->cachedFloorFace = int32_t(static_cast<const TerrainFace*>(probe.what) - level->terrain->faces.get());
        instance->cachedFloorTree = probe.index;
        instance->cachedFloorUnit = level->unitId;
    } else {
        // Ground on an instance can move, so it is not cached and the next check runs the full
        // probe.
        instance->cachedFloorFace = -1;
    }
    // Without ground the function ends here: check->offset keeps its old content and the floor
    // normal stays that of the last ground.
    if (!IsStandable(probe.kind)) {
        ClearFloorFace(instance);
        instance->platformId = 0;
        if (flags & PHYSICS_POST)
            Instance_Post(instance, MSG_GROUND_NONE, ConsoleAddressOf(check));
        return 0;
    }
    uint32_t result = GROUND_ON;
    // A standing body is corrected in height only. With the position at 1000 and the contact at
    // 990 the offset is 0, 0, -10.
    const MathVector offset = {int16_t(sliding ? end.x - position.x : 0), int16_t(sliding ? end.y - position.y : 0),
                               int16_t(end.z - position.z)};
    if (flags & (PHYSICS_STORE | PHYSICS_POST | PHYSICS_MOVE))
        check->offset = offset;
    // The message carries the address of the check and not a copy, so the offset must be stored
    // before posting. GROUND_SLIDING is added to the result only when PHYSICS_POST is set; other
    // callers get GROUND_ON for a slide too.
    if (flags & PHYSICS_POST) {
        Instance_Post(instance, sliding ? MSG_GROUND_SLIDING : MSG_GROUND_LANDED, ConsoleAddressOf(check));
        if (sliding)
            result |= GROUND_SLIDING;
    }
    const MathVector beforeMove = instance->position;
    if (flags & PHYSICS_MOVE) {
        // A glyph object already on a platform skips the step onto the contact and is moved by the
        // ride alone.
        const bool heldOnPlatform = PhysObj_IsType(instance, PHYSOBJ_GLYPH) && instance->platformId != 0;
        if (!heldOnPlatform) {
            int32_t rise = offset.z;
            if (instance == Game_GetTracker()->player)
                rise = std::min(rise, PHYSICS_PLAYER_STEP);
            instance->position.x = int16_t(instance->position.x + offset.x);
            instance->position.y = int16_t(instance->position.y + offset.y);
            instance->position.z = int16_t(instance->position.z + rise);
        }
    }
    instance->floorNormal = probe.normal;
    // For terrain the probe's where is a level, so it may be read as an instance only for the
    // other kinds.
    auto* hitInstance = probe.kind != COLLIDE_TERRAIN_FACE ? static_cast<Instance*>(probe.where) : nullptr;
    if (hitInstance && IsPlatformObject(hitInstance)) {
        // The ride places a rider that stays on the same platform: the step onto the contact
        // would count twice, once as the rider's own move.
        if (hitInstance->id == instance->platformId && probe.index == instance->platformSegment)
            instance->position = beforeMove;
        // The index of an instance hit serves as the platform segment. With PHYSICS_POST the ride
        // posts a landed message of its own, with the platform arguments, after the one posted
        // above.
        auto* args = HostPointerOf<PlatformArgs>(State_MakePlatformArgs(hitInstance, probe.index, nullptr, nullptr));
        result |= Physics_RidePlatform(instance, args, flags);
    } else {
        LeavePlatform(instance);
    }
    // Comes after the ride, so the recorded spot includes the platform's movement.
    if (instance->flags2 & INSTANCE2_RECORDS_GROUND) {
        instance->lastGrounded = instance->position;
        instance->flags |= INSTANCE_GROUNDED_RECORDED;
    }
    if (probe.kind == COLLIDE_TERRAIN_FACE) {
        const auto* level = static_cast<const Level*>(probe.where);
        const int32_t face = int32_t(static_cast<const TerrainFace*>(probe.what) - level->terrain->faces.get());
        // Face indices repeat from unit to unit, so the unit is compared as well. Staying on a
        // face changes nothing, which keeps previousFloorFace at the last different one, unlike in
        // Physics_UpdateFloorFace.
        if (face != instance->floorFace || level->unitId != instance->floorUnit) {
            instance->previousFloorFace = instance->floorFace;
            instance->floorFace = face;
            instance->floorUnit = level->unitId;
            instance->floorTree = probe.index;
            // Reported only on the check in which the face changes, and only for the first tree.
            if (probe.index == 0)
                result |= GROUND_NEW_FACE_TREE0;
        }
    } else {
        ClearFloorFace(instance);
    }
    return result;
}

// Keeps the rider's place in the platform segment's frame and turns it back into world space on
// later calls, so the rider follows both moves and turns. The first call on a platform only
// records that place. The move and turn are returned through args and applied only with
// PHYSICS_MOVE.
uint32_t Physics_RidePlatform(Instance* instance, PlatformArgs* args, uint32_t flags)
{
    Instance* platform = args->platform;
    const MathMatrix* m = platform ? Collide_SegmentMatrix(platform, args->segment) : nullptr;
    const MathMatrix* own = Collide_SegmentMatrix(instance, 0);
    if (!m || !own) {
        // Forgetting the platform makes the next successful call start over as a first contact,
        // with a fresh placement.
        instance->platformId = 0;
        return 0;
    }
    MathMatrix transposed{};
    // The transpose of a rotation is its inverse, so this takes world directions into the
    // segment's frame.
    Hasm_TransposeMatrix(m, &transposed);
    args->move = {};
    args->turn = {};
    // Another segment of the same platform counts as a new ride, because the placement is relative
    // to one segment.
    if (platform->id != instance->platformId || args->segment != instance->platformSegment) {
        LeavePlatform(instance);
        platform->flags2 |= INSTANCE2_PLATFORM_RIDDEN;
        instance->platformId = platform->id;
        instance->platformSegment = args->segment;
        // Landing ends the fall. Later calls on the same segment leave the velocity alone.
        instance->physics.velocity.z = 0;
        instance->physics.acceleration.z = 0;
        // The translation is taken off before turning, as the transposed matrix undoes the
        // rotation only.
        const MathVector relative = {int16_t(instance->position.x - m->t[0]), int16_t(instance->position.y - m->t[1]),
                                     int16_t(instance->position.z - m->t[2])};
        MathVector local{};
        Hasm_MatrixApplyShort(&transposed, &relative, &local);
        Hasm_MatrixMultiply(&transposed, own, &instance->platformPlacement);
        instance->platformPlacement.t = {local.x, local.y, local.z};
    } else {
        MathMatrix& placement = instance->platformPlacement;
        // Held aside because the placement may be rebuilt next, and the translation continues from
        // the old one.
        const MathLongVector keep = {placement.t[0], placement.t[1], placement.t[2]};
        // The relative turn is refreshed only when the rider turned by itself. Refreshing it each
        // time would make the result equal the rider's present orientation and so lose the
        // platform's turn.
        if (instance->rotation.x != instance->oldRotation.x || instance->rotation.y != instance->oldRotation.y ||
            instance->rotation.z != instance->oldRotation.z)
            Hasm_MatrixMultiply(&transposed, own, &placement);
        // The rider's own step since the last frame is added to its place on the platform, so
        // walking on it works. If an unturned platform moves 10 in x while the rider walks 5 in y,
        // the place shifts by 5 in y, and the move below comes out as 10, 0, 0.
        const MathVector moved = {int16_t(instance->position.x - instance->oldPosition.x),
                                  int16_t(instance->position.y - instance->oldPosition.y),
                                  int16_t(instance->position.z - instance->oldPosition.z)};
        MathVector localMove{};
        Hasm_MatrixApplyShort(&transposed, &moved, &localMove);
        placement.t = {keep.x + localMove.x, keep.y + localMove.y, keep.z + localMove.z};
        const MathVector local = {int16_t(placement.t[0]), int16_t(placement.t[1]), int16_t(placement.t[2])};
        MathVector world{};
        Hasm_MatrixApplyShort(m, &local, &world);
        MathMatrix rotation{};
        Hasm_MatrixMultiply(m, &placement, &rotation);
        EulerAngles angles{};
        Math_MatrixToEuler(&rotation, EULER_ORDER_XYZ_ROTATING, &angles);
        // Measured from the present position, which already contains the rider's own step, so only
        // the platform's share remains.
        args->move = {int16_t(world.x + m->t[0] - instance->position.x),
                      int16_t(world.y + m->t[1] - instance->position.y),
                      int16_t(world.z + m->t[2] - instance->position.z)};
        args->turn = {int16_t(angles.x - instance->oldRotation.x), int16_t(angles.y - instance->oldRotation.y),
                      int16_t(angles.z - instance->oldRotation.z)};
    }
    if (flags & PHYSICS_MOVE) {
        instance->position.x = int16_t(instance->position.x + args->move.x);
        instance->position.y = int16_t(instance->position.y + args->move.y);
        instance->position.z = int16_t(instance->position.z + args->move.z);
        // The segment matrices were built for the old position, and shifting them keeps the hit
        // primitives with the rider. PHYSICS_KEEP_PRIMS is for callers that do not want this.
        if (!(flags & PHYSICS_KEEP_PRIMS))
            Collide_OffsetMatrices(instance, &args->move);
        // Only the turn about z is applied. Turns about x and y are left in args for its reader.
        instance->rotation.z = int16_t(instance->rotation.z + args->turn.z);
    }
    // Sent on each call while riding, not just on the first contact.
    if (flags & PHYSICS_POST)
        Instance_Post(instance, MSG_GROUND_LANDED, ConsoleAddressOf(args));
    // Set even when PHYSICS_MOVE is absent and the move was only computed. Nothing here clears it
    // again.
    if (args->move.x || args->move.y || args->move.z || args->turn.x || args->turn.y || args->turn.z)
        instance->flags2 |= INSTANCE2_RIDER_MOVED;
    return GROUND_RIDING;
}

namespace {

// Segment 0's matrix times the rotation of the angles the instance answers to query 8, when it does.
bool FrameOf(Instance* instance, MathMatrix* out)
{
    const MathMatrix* segment0 = Collide_SegmentMatrix(instance, 0);
    // The callers then go on with the unturned vector.
    if (!segment0)
        return false;
    *out = *segment0;
    // The answer is the address of a vector of angles, with 0 for an instance that has none.
    if (const uint32_t answer = Instance_Query(instance, QUERY_FRAME_ANGLES)) {
        MathMatrix turn{};
        Hasm_RotationMatrixFromAnglesAlt(HostPointerOf<const MathVector>(answer), &turn);
        Hasm_MatrixMultiply(segment0, &turn, out);
    }
    return true;
}

} // namespace

// Returns 1 for ground, 16 when the search was cut at the water surface and met no ground above
// it, and 0 for neither. The point is a world position unless a flag makes it an offset; the
// relative flag wins over the rotated one.
int32_t Physics_ProbeGroundBelow(Instance* instance, GroundBelow* request, int32_t mode)
{
    MathVector point = request->point;
    if (request->flags & GROUND_BELOW_RELATIVE) {
        point = {int16_t(instance->position.x + point.x), int16_t(instance->position.y + point.y),
                 int16_t(instance->position.z + point.z)};
    } else if (request->flags & GROUND_BELOW_ROTATED) {
        MathMatrix frame{};
        MathVector turned = point;
        if (FrameOf(instance, &frame))
            Hasm_MatrixApplyShort(&frame, &request->point, &turned);
        point = {int16_t(instance->position.x + turned.x), int16_t(instance->position.y + turned.y),
                 int16_t(instance->position.z + turned.z)};
    }
    MathVector start = point, end = Raised(point, -request->depth);
    int32_t result = 0;
    if (request->flags & GROUND_BELOW_WATER) {
        const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
        const int32_t water = level ? Stream_GetWaterLevel(level, instance) : WATER_NONE;
        // With the point at 500, depth 300 and water at 400, the end rises from 200 to 399, so a
        // floor under the water is not found. With water at 600 the end would be 599, above the
        // start: the point is submerged and no probe is needed.
        if (water != WATER_NONE && water > end.z) {
            end.z = int16_t(water - 1);
            result = 16;
            if (end.z >= start.z)
                return result;
        }
    }
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, &probe);
    // The normal's z must exceed 3200 of 4096, a slope of up to about 38 degrees. A steeper hit
    // counts as no ground and does not start a second search.
    if (probe.kind == COLLIDE_NONE || probe.normal.z <= 3200)
        return result;
    // The results are written only in mode 1 and only when ground was found; otherwise the request
    // keeps its old values. With the point at 500 and ground at 420 the height change is -80.
    if (mode == 1) {
        const bool terrain = probe.kind == COLLIDE_TERRAIN_FACE;
        request->face = terrain ? static_cast<const TerrainFace*>(probe.what) : nullptr;
        request->treeIndex = terrain ? probe.index : int16_t(-1);
        request->heightChange = int16_t(end.z - point.z);
        request->contactZ = end.z;
    }
    return 1;
}

// Returns 8 for a drop and 0 otherwise. The same findings are posted as messages when PHYSICS_POST
// is set.
int32_t Physics_ProbeDropAhead(Instance* instance, DropCheck* check, uint32_t flags)
{
    const MathVector ahead = {check->x, check->y, 0};
    MathVector turned = ahead;
    MathMatrix frame{};
    if (FrameOf(instance, &frame))
        Hasm_MatrixApplyShort(&frame, &ahead, &turned);
    // The turned z is left out, so a tilted instance still probes from its own height.
    const MathVector point = {int16_t(instance->position.x + turned.x), int16_t(instance->position.y + turned.y),
                              instance->position.z};
    MathVector start = Raised(point, check->above), end = Raised(point, -check->depth);
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, &probe);
    const bool post = flags & PHYSICS_POST;
    if (probe.kind == COLLIDE_NONE) {
        if (post)
            Instance_Post(instance, MSG_DROP_AHEAD, 0);
        return 8;
    }
    // A sphere is neither floor nor drop, so it ends the check without a message.
    if (probe.kind == COLLIDE_SPHERE)
        return 0;
    int32_t result = 0;
    // The slope is judged only when posting: without PHYSICS_POST any hit returns 0, however
    // steep. The limit itself is not standable here, unlike in Physics_CheckGround.
    if (post) {
        const bool standable = probe.normal.z > check->slopeLimit;
        Instance_Post(instance, MSG_DROP_AHEAD, standable ? 1 : 0);
        result = standable ? 0 : 8;
    }
    // A steep face that rises above the instance's height is announced in addition to the drop
    // message, and the result stays 8.
    if (post && probe.normal.z > 0 && probe.normal.z < check->slopeLimit && end.z > instance->position.z)
        Instance_Post(instance, MSG_STEP_AHEAD, 0);
    return result;
}
