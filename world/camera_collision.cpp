/*
 * Casts a fan of rays from the focus to the wanted camera place and answers a hit with a shorter
 * distance goal or a yaw goal turned round the obstacle. Camera_CollideWorld drives it: it builds
 * a CameraCollision through Camera_CollisionSegment and Camera_CollideWorldFull, then passes it to
 * Camera_CollideAdjust, which may go on to Camera_CollideFollow. The segment and the test mask
 * must be set before the rays run, because clearing the results keeps them. The outcome is written
 * as goals into CameraState, and Camera_ProcessFollow smooths the distance and yaw toward them.
 * Hold, stuck and side-push values live in CameraState and carry over between calls.
 */
#include "world/camera_local.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "world/collision_local.h"
#include "world/collision_probe.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Taken off a hit's distance so that the camera stops short of the face. A face met from behind
// nearer than this is ignored.
constexpr int32_t RAY_BACK_OFF = 100;
// Floor of a stored ray distance: a hit 500 along the view gives 400, one at 250 gives 220 rather
// than 150.
constexpr int32_t RAY_MIN_DISTANCE = 220;
constexpr uint32_t RAY_IGNORED_FACES = 0xD0; // unless the face also has RAY_ACCEPTED_FACES
constexpr uint32_t RAY_ACCEPTED_FACES = 0x20;
// Bit n of a mask stands for ray n, so 30 is 2 + 4 + 8 + 16. Rays 1 and 2 lie on either side of
// the view, 3 and 4 on either side along the up axis.
constexpr int16_t MASK_AFTER_HIT = 30; // rays 1-4
constexpr int16_t MASK_A = 14;         // rays 1, 2, 3
constexpr int16_t MASK_B = 22;         // rays 1, 2, 4
constexpr int16_t MASK_SIDES = 0x6;
constexpr int16_t MASK_ABOVE_BELOW = 0x18;
constexpr int32_t HOLD_FRAMES = 30;
constexpr int32_t NEAR_LOOK = 600;   // a hit nearer than this while looking raises the look weight
constexpr int32_t FREE_BY = 800;     // a ray this much farther than the nearest counts as free
constexpr int32_t STUCK_NEAR = 400;  // a hit nearer than this may start the free-yaw search
constexpr int32_t EDGE_LIMIT = 1024; // a face edge farther round than this is no way past
constexpr uint32_t STATE_OWN_RESPONSE = 0x24000000;
constexpr uint32_t PAD_SLOW_SCAN = 0x1;

bool SideRay(int32_t ray)
{
    return ray == 1 || ray == 2;
}

// The axis is 4096 long, which makes amount a count of world units. The result is cut to 16 bits.
MathVector Offset(const MathVector& v, const MathLongVector& axis, int32_t amount)
{
    return {int16_t(v.x + axis.x * amount / 4096), int16_t(v.y + axis.y * amount / 4096),
            int16_t(v.z + axis.z * amount / 4096)};
}

// (0, 4096, 0) turned by the angles, x first.
MathLongVector UnitY(const MathVector& rotation)
{
    const MathVector origin = {0, 0, 0};
    MathVector point{};
    Camera_PositionFromAngles(&point, &origin, &rotation, -4096);
    return {point.x, point.y, point.z};
}

// The view's yaw (from the camera end toward the focus end) and the rays' axes.
struct RayAxes {
    int32_t yaw;
    MathLongVector side, up, view; // view: start to end, 4096 long
};

// Reads the record's start and end as they stand, so any shift of the start must come before this
// call. Angles count 4096 to the full turn.
RayAxes AxesOf(const CameraCollision* record)
{
    const MathVector& a = record->start;
    const MathVector& b = record->end;
    RayAxes axes{};
    axes.yaw = (Gte_Atan2(a.y - b.y, a.x - b.x) + 1024) & 0xFFF;
    const int32_t planar = Camera_Length(a.x - b.x, a.y - b.y, 0);
    const int32_t pitch = Gte_Atan2(a.z - b.z, planar) & 0xFFF;
    // (0, 1, 0) turned by the yaw + 1024 about z, and by the pitch + 1024 about x then the yaw.
    axes.side = UnitY({0, 0, int16_t((axes.yaw + 1024) & 0xFFF)});
    axes.up = UnitY({int16_t((pitch + 1024) & 0xFFF), 0, int16_t(axes.yaw)});
    // Scaled to 4096 so that a dot product with it, shifted right by 12, is a distance along the
    // view.
    axes.view = {b.x - a.x, b.y - a.y, b.z - a.z};
    Camera_NormaliseVector(&axes.view);
    return axes;
}

// The rays' widths at the focus side and the camera side; s is the target's sideways move.
void SideWidths(const CameraState* camera, int32_t s, int32_t widths[2][2])
{
    // Here neither the sideways move nor a turn shapes the fan: both side rays get 32 at the focus
    // and 290 at the camera.
    if (Camera_CloseFollow(camera) || (camera->targetState & CAMERA_STATE_CLOSE) ||
        camera->mode == CAMERA_MODE_OVERRIDE) {
        widths[0][0] = widths[1][0] = 32;
        widths[0][1] = widths[1][1] = 290;
        return;
    }
    int32_t g = 0;
    if (camera->manualControl == 1 || camera->rotationPending) {
        // The pad's direction counts while it turns the camera; during a pending rotation it is
        // the sign of the way still to go to targetYaw.
        const int32_t direction = camera->manualControl == 1
                                      ? camera->rotateDirection
                                      : Math_AngleDiff(camera->goalRotation.z, camera->targetYaw);
        g = direction > 0 ? 72 : direction < 0 ? -72 : 0;
        // A bias the way the target moves anyway is reduced by that move, never reversed.
        if (g > 0 && s > 0)
            g = std::max(0, g - s);
        else if (g < 0 && s < 0)
            g = std::min(0, g - s);
    }
    const auto fiveAndHalf = [](int32_t v) { return 5 * v + v / 2; };
    // The first index is the ray less one, the second the end. Moving with s = 10 gives ray 1 the
    // widths 42 and 345 and ray 2 the widths 52 and 290: the side moved toward widens at the
    // camera, the other one at the focus. s = -10 mirrors this. A full bias of 72 adds 360 at the
    // camera end, so a turn sees a wall before it gets there.
    widths[0][0] = s <= 0 ? 32 - 2 * s : s + 32;
    widths[0][1] = s <= 0 ? 290 : 290 + fiveAndHalf(s);
    if (g > 0)
        widths[0][1] += 5 * g;
    widths[1][0] = s < 0 ? 32 - s : 2 * s + 32;
    widths[1][1] = s < 0 ? 290 + fiveAndHalf(-s) : 290;
    if (g < 0)
        widths[1][1] += 5 * -g;
}

// One ray against one terrain: the face it meets first (end moves onto it).
const TerrainFace* RayTerrain(const Terrain* terrain, MathVector start, MathVector* end, int32_t ray,
                              int16_t* fromBehind, TerrainHit* hit)
{
    if (!terrain)
        return nullptr;
    // The probe holds pointers, so a hit moves the caller's end point.
    CollideProbe probe{};
    probe.start = &start;
    probe.end = end;
    *fromBehind = 0;
    return Collide_SegmentTerrain(terrain, &probe, SideRay(ray) ? 1 : 0, fromBehind, RAY_IGNORED_FACES,
                                  RAY_ACCEPTED_FACES, hit);
}

// Start, end and testMask are kept, so one record can be run again with a new start. The distance
// begins at the target distance, which is what a record without hits reports.
void ClearResults(CameraState* camera, CameraCollision* record)
{
    record->hitMask = 0;
    record->hits = 0;
    record->nearestRay = -1;
    record->distance = camera->targetDistance;
    record->face = {};
    record->terrain = {};
    record->rayDistance = {};
    record->sideAngles = {};
}

// A blocked side turns the yaw goal through the side push: smoothed toward the request, at
// least 32 a frame while the request is.
void PushSideways(CameraState* camera, int32_t request)
{
    Camera_SmoothValue(1, &camera->sidePush, request, &camera->sidePushSpeed, nullptr, 1024);
    // The floor replaces a small push whatever its sign: with a request of 64, a push still at -20
    // jumps to 32. One at -40 is left to the smoothing.
    if (std::abs(request) >= 32 && std::abs(camera->sidePush) < 32)
        camera->sidePush = int16_t(request > 0 ? 32 : -32);
    camera->yawGoal = int16_t((camera->yawGoal + camera->sidePush) & 0xFFF);
}

// Unlike PushSideways this leaves yawGoal alone; it lets the stored push die away so that the next
// obstacle does not start with the old one.
void DecaySidePush(CameraState* camera)
{
    Camera_SmoothValue(1, &camera->sidePush, 0, &camera->sidePushSpeed, nullptr, 1024);
}

// Ray 1 lies on the positive side axis, so a positive sideways move goes toward it. Moves of 10 or
// less count as neither side.
bool MovesTowardSide(const CameraCollision* record, int32_t ray)
{
    return ray == 1 ? record->sideMove > 10 : record->sideMove < -10;
}

} // namespace

// Run before Camera_CollideWorldFull, which reads the segment from the record. The two sphere
// centres are set to the same points.
void Camera_CollisionSegment(CameraState* camera, CameraCollision* record, const MathVector* ideal)
{
    record->start = camera->mode == CAMERA_MODE_OVERRIDE ? camera->focusGoal : camera->rawFocus;
    record->end = *ideal;
    camera->spheres[0].centre = record->start;
    camera->spheres[2].centre = record->end;
}

// Finds where the edge from a to b cuts the plane and returns the signed angle from the view yaw
// to that point, seen from the plane's point. max and min gather the results over several edges,
// so the caller sets their starting values.
int32_t Camera_TerrainTilt(const CameraEdgePlane* plane, const MathVector* a, const MathVector* b, int32_t* max,
                           int32_t* min)
{
    const MathVector& p = plane->point;
    const MathLongVector& n = plane->normal;
    const int64_t da = int64_t(a->x - p.x) * n.x + int64_t(a->y - p.y) * n.y + int64_t(a->z - p.z) * n.z;
    const int64_t db = int64_t(b->x - p.x) * n.x + int64_t(b->y - p.y) * n.y + int64_t(b->z - p.z) * n.z;
    // Both ends on one side means no cut. Equal values cover an edge parallel to or inside the
    // plane, and keep the span below from being zero. A single end lying on the plane does count.
    if ((da > 0 && db > 0) || (da < 0 && db < 0) || da == db)
        return CAMERA_NO_CROSSING;
    // da = 4096 and db = -12288 give a span of 16384, a cut a quarter of the way from a. The
    // products need 64 bits: 1000 units times a t of 4096000 already exceeds 32.
    const int64_t t = da, span = da - db;
    const int32_t x = int32_t(a->x + (b->x - a->x) * t / span);
    const int32_t y = int32_t(a->y + (b->y - a->y) * t / span);
    // The same quarter turn is added as in AxesOf, so that the heading and viewYaw can be
    // compared.
    const int32_t heading = (Gte_Atan2(y - p.y, x - p.x) + 1024) & 0xFFF;
    const int32_t difference = Math_AngleDiff(plane->viewYaw, heading);
    *max = std::max(*max, difference);
    *min = std::min(*min, difference);
    return difference;
}

// Measures how far round the blocking face reaches from the ray's unblocked end. The answer is 0
// for a ray that is not a side ray, for one without a face, and when no edge is found within
// EDGE_LIMIT.
int32_t Camera_ProbeRay(const CameraState*, const CameraCollision* record, const MathVector* point, int32_t ray)
{
    const auto* terrain = static_cast<const Terrain*>(record->terrain[size_t(ray)].get());
    const auto* face = static_cast<const TerrainFace*>(record->face[size_t(ray)].get());
    if (!terrain || !face || !SideRay(ray) || record->treeIndex < 0 || record->treeIndex >= terrain->bspCount)
        return 0;
    // Corners are stored relative to their tree, so the tree's offset brings them into the world
    // coordinates of the point.
    const MathVector& offset = terrain->bsps.get()[record->treeIndex].offset;
    const MathVector* corners[3];
    Collide_FaceCorners(terrain, face, corners);
    MathVector world[3];
    for (int32_t i = 0; i < 3; ++i)
        world[i] = {int16_t(corners[i]->x + offset.x), int16_t(corners[i]->y + offset.y),
                    int16_t(corners[i]->z + offset.z)};
    // The plane through the point spanned by the view and the side: its normal is the up axis.
    const RayAxes axes = AxesOf(record);
    const CameraEdgePlane plane = {*point, axes.up, axes.yaw};
    // Both start just outside EDGE_LIMIT. If the edges seen by ray 2 all lie at -1500, max stays
    // at -1025 and the result is 0.
    int32_t max = -EDGE_LIMIT - 1, min = EDGE_LIMIT + 1;
    bool crossed = false;
    for (int32_t i = 0; i < 3; ++i)
        crossed |= Camera_TerrainTilt(&plane, &world[i], &world[(i + 1) % 3], &max, &min) != CAMERA_NO_CROSSING;
    const int32_t result = ray == 2 ? max : min;
    return crossed && std::abs(result) <= EDGE_LIMIT ? result : 0;
}

// Runs the rays of testMask and returns the nearest face, or null. Without a level for the target
// the record stays cleared, which callers read as a free view.
void* Camera_CollideWorldFull(CameraState* camera, CameraCollision* record, bool firstHitOnly)
{
    ClearResults(camera, record);
    Level* ownLevel = camera->target ? Collide_UnitLevel(camera->target) : nullptr;
    if (!ownLevel)
        return nullptr;
    // The shift is written into the record, so a second run on it in close follow would move the
    // start again.
    if (Camera_CloseFollow(camera))
        record->start = {int16_t(record->start.x + (record->end.x - record->start.x) / 32),
                         int16_t(record->start.y + (record->end.y - record->start.y) / 32),
                         int16_t(record->start.z + (record->end.z - record->start.z) / 32)};
    const MathVector& a = record->start;
    const MathVector& b = record->end;
    const RayAxes axes = AxesOf(record);
    // The side axis is turned about z alone and has no height, so x and y are enough.
    record->sideMove = (camera->targetMove.x * axes.side.x + camera->targetMove.y * axes.side.y) / 4096;
    int32_t widths[2][2];
    SideWidths(camera, record->sideMove, widths);
    StreamUnit* rows = Stream_Units();
    void* nearestFace = nullptr;
    for (int32_t ray = 0; ray < CAMERA_RAYS; ++ray) {
        if (!(record->testMask & (1 << ray)))
            continue;
        // Ray 0 would run straight down the middle. The test masks used here do not select it.
        MathVector start = a, end = b;
        if (SideRay(ray)) {
            const int32_t sign = ray == 1 ? 1 : -1;
            start = Offset(a, axes.side, sign * widths[ray - 1][0]);
            end = Offset(b, axes.side, sign * widths[ray - 1][1]);
        } else if (ray == 3 || ray == 4) {
            const int32_t sign = ray == 3 ? 1 : -1;
            start = Offset(a, axes.up, sign * 32);
            end = Offset(b, axes.up, sign * 180);
        }
        // The hit moves end onto the face, but Camera_ProbeRay needs the place the ray was meant
        // to reach.
        const MathVector rayEnd = end;
        int16_t fromBehind = 0;
        TerrainHit hit{};
        const TerrainFace* face = RayTerrain(ownLevel->terrain, start, &end, ray, &fromBehind, &hit);
        // The other units are tried in row order until one gives a face, and only if the target's
        // own unit gave none. A face in its own unit therefore wins even over a nearer one
        // elsewhere.
        for (int32_t i = 0; !face && i < STREAM_UNIT_COUNT; ++i)
            if (Collide_IsOtherUnit(rows[i], ownLevel))
                face = RayTerrain(rows[i].level->terrain, start, &end, ray, &fromBehind, &hit);
        if (!face)
            continue;
        // Measured along the view and not along the slanted ray, so that distances of different
        // rays can be compared.
        const int32_t along =
            ((end.x - start.x) * axes.view.x + (end.y - start.y) * axes.view.y + (end.z - start.z) * axes.view.z) >> 12;
        if (fromBehind && along < RAY_BACK_OFF)
            continue;
        const int32_t distance = std::max(RAY_MIN_DISTANCE, along - RAY_BACK_OFF);
        record->face[size_t(ray)] = const_cast<TerrainFace*>(face);
        record->terrain[size_t(ray)] = const_cast<Terrain*>(hit.terrain);
        record->treeIndex = hit.treeIndex;
        record->rayDistance[size_t(ray)] = distance;
        record->hitMask = int16_t(record->hitMask | (1 << ray));
        ++record->hits;
        // The face, terrain and tree index must be stored by now, as Camera_ProbeRay reads them.
        // The record has one tree index for all rays, so this cannot wait until after the loop.
        if (SideRay(ray))
            record->sideAngles[size_t(ray - 1)] = int16_t(Camera_ProbeRay(camera, record, &rayEnd, ray));
        // The first hit is taken whatever its distance; after that a tie keeps the earlier ray.
        if (record->nearestRay < 0 || distance < record->distance) {
            record->distance = distance;
            record->nearestRay = int16_t(ray);
            nearestFace = const_cast<TerrainFace*>(face);
        }
        if (firstHitOnly)
            return const_cast<TerrainFace*>(face);
    }
    return nearestFace;
}

// Chooses between pulling in, through Camera_NoteCollisionDistance, and turning round an obstacle
// that blocks one side. It expects a record with at least one hit.
void Camera_CollideFollow(CameraState* camera, const CameraCollision* record)
{
    const bool nearestSide = SideRay(record->nearestRay);
    bool left = record->hitMask & 0x2, right = record->hitMask & 0x4;
    const bool mode13 = camera->mode == CAMERA_MODE_FOLLOW_CLOSE;
    // Walls on both sides at similar distances: turning would only run into the other one, so the
    // camera pulls in.
    if (record->hits >= 2 && nearestSide && left && right && record->rayDistance[1] > 120 &&
        record->rayDistance[2] > 120 && std::abs(record->rayDistance[1] - record->rayDistance[2]) <= 600) {
        Camera_NoteCollisionDistance(camera, record->distance);
        if (mode13 && std::abs(record->sideMove) > 10)
            camera->yawGoal = camera->targetYaw;
        return;
    }
    // With ray 1 nearest at 300, a ray 2 at 1100 or without a hit counts as free, and only side 1
    // is treated as blocked. With the other tested rays at 1000 none is free and none is near, so
    // the camera pulls in.
    if (nearestSide) {
        bool otherFree = false, othersFar = true;
        for (int32_t ray = 0; ray < CAMERA_RAYS; ++ray) {
            if (ray == record->nearestRay || !(record->testMask & (1 << ray)))
                continue;
            const bool hit = record->hitMask & (1 << ray);
            if (!hit || record->rayDistance[size_t(ray)] - record->distance >= FREE_BY)
                otherFree = true;
            if (hit && record->rayDistance[size_t(ray)] <= FREE_BY)
                othersFar = false;
        }
        if (otherFree) {
            left = record->nearestRay == 1;
            right = record->nearestRay == 2;
        } else if (othersFar) {
            Camera_NoteCollisionDistance(camera, record->distance);
            return;
        }
    }
    if (!(record->hitMask & ~MASK_ABOVE_BELOW)) {
        Camera_NoteCollisionDistance(camera, record->distance);
        return;
    }
    if (left != right) {
        // Turn round the blocked side's face rather than pull in.
        const int32_t ray = left ? 1 : 2;
        // The target itself is moving toward the blocked side, so the yaw goes back to its target
        // instead of being pushed.
        if (mode13 && MovesTowardSide(record, ray)) {
            camera->yawGoal = camera->targetYaw;
            return;
        }
        const int32_t angle = record->sideAngles[size_t(ray - 1)];
        const bool littleSideways = std::abs(record->sideMove) <= 10;
        int32_t request = 0;
        // For ray 1 an angle of 200 asks for 64 while the target hardly moves sideways, and for
        // 204 otherwise. An angle of 0, also the answer when no edge was found, asks for 4. Ray 2
        // is the mirror image.
        if (ray == 1)
            request = angle >= 64 && littleSideways ? 64 : angle + 4;
        else
            request = angle <= -64 && littleSideways ? -64 : angle - 4;
        PushSideways(camera, request);
        return;
    }
    Camera_NoteCollisionDistance(camera, record->distance);
}

// Decides how directly a hit acts: the first group takes the distance at once, while ordinary
// following goes through Camera_CollideFollow and may turn instead.
void Camera_CollideAdjust(CameraState* camera, const CameraCollision* record)
{
    const bool close = Camera_CloseFollow(camera);
    if (close || (camera->targetState & STATE_OWN_RESPONSE) || (camera->flags & CAMERA_FLAG_VARIANT) ||
        camera->yawState == 3 || camera->rotationPending) {
        if (camera->commandFlags & CAMERA_HOLD_DISTANCE)
            return;
        if (!close)
            camera->goalDistance = int16_t(record->distance);
        else if (record->nearestRay == 3 || record->nearestRay == 4)
            camera->goalDistance = int16_t(std::max(400, record->distance - 150));
        else
            Camera_CollideFollow(camera, record);
        return;
    }
    // While the pad turns the camera, and for one frame after, the yaw is left to the player and
    // the distance alone reacts.
    if (camera->manualControl == 1 || camera->previousManualControl == 1) {
        camera->goalDistance = int16_t(record->distance);
        return;
    }
    Camera_CollideFollow(camera, record);
}

// Tries yaws on both sides of yawGoal in steps of 128, up to 15 a side with four rays each, and
// turns to the one with the longest view. A side ends after three free trials in total, not
// necessarily in a row.
void Camera_ScanRotations(CameraState* camera, int32_t distance)
{
    int32_t bestYaw = -1, bestDistance = distance;
    for (int32_t sign : {1, -1}) {
        int32_t free = 0;
        for (int32_t step = 128; step <= 1920 && free < 3; step += 128) {
            const int32_t yaw = (camera->yawGoal + sign * step) & 0xFFF;
            const MathVector rotation = {camera->goalRotation.x, 0, int16_t(yaw)};
            MathVector trial{};
            Camera_PositionFromAngles(&trial, &camera->focus, &rotation, camera->targetDistance);
            CameraCollision record{};
            record.testMask = MASK_AFTER_HIT;
            Camera_CollisionSegment(camera, &record, &trial);
            Camera_CollideWorldFull(camera, &record, false);
            const int32_t found = record.hits ? record.distance : camera->targetDistance;
            if (!record.hits)
                ++free;
            // Starting from the present distance, a yaw must be strictly better. On a tie the
            // earlier trial stays, which is the smaller turn on the same side.
            if (found > bestDistance) {
                bestDistance = found;
                bestYaw = yaw;
            }
        }
    }
    if (bestYaw < 0) {
        // Stops further scans until the target moves, since the same place would give the same
        // answer.
        camera->scanDone = 1;
        return;
    }
    camera->targetYaw = camera->yawGoal = camera->yawCommand = int16_t(bestYaw);
    // While this is set Camera_CollideWorld counts no stuck frames, and Camera_ProcessFollow turns
    // with the negated lock, 112, as its limit.
    camera->rotationPending = 1;
    camera->yawState = 3;
    camera->lock = -112;
}

void Camera_NoteCollisionDistance(CameraState* camera, int32_t distance)
{
    // While looking, a near wall is first answered by the look weight, and the distance stays
    // until that is nearly full.
    if ((camera->targetState & CAMERA_STATE_LOOKING) && distance < NEAR_LOOK && camera->lookWeight < 4040)
        return;
    // The first two notes only count, so a brief contact does not pull the camera in.
    if (++camera->noteFrames >= 3)
        camera->goalDistance = int16_t(distance);
}

// Tests the wanted place, updates the goals and returns 1 on a hit. It must run before the
// distance and yaw are smoothed for the frame.
int32_t Camera_CollideWorld(CameraState* camera, const MathVector* ideal, int32_t splineMode)
{
    CameraCollision record{};
    // After a hit all four outer rays run. In free view the sides are tested at each call and rays
    // 3 and 4 take turns, which saves one ray.
    record.testMask = camera->collisionDistance ? MASK_AFTER_HIT : (camera->collisionTests & 1) ? MASK_B : MASK_A;
    ++camera->collisionTests;
    Camera_CollisionSegment(camera, &record, ideal);
    Camera_CollideWorldFull(camera, &record, false);
    const bool close = Camera_CloseFollow(camera);
    // The second run clears the first one's results, so the view from focusGoal is what counts.
    if (record.hits && !close && std::abs(camera->rawFocus.z - camera->focusGoal.z) > 4) {
        record.start = camera->focusGoal;
        Camera_CollideWorldFull(camera, &record, false);
    }
    camera->collisionDistance = record.hits ? record.distance : 0;
    const bool hit = record.hits > 0;
    const bool sideHit = record.hitMask & MASK_SIDES;

    // Looking at something near a wall: the focus moves toward the looker before the camera does.
    if ((camera->targetState & CAMERA_STATE_LOOKING) && hit && record.distance < NEAR_LOOK) {
        camera->snapBehind = 0;
        const int16_t before = camera->lookWeight;
        if (!(record.hits == 1 && SideRay(record.nearestRay)))
            camera->lookWeight = int16_t(std::min(4096, camera->lookWeight + 144));
        // Distance and yaw stay as they are until the weight is high. From 2048, thirteen raises
        // of 144 reach 3920, leaving aside what Camera_LookHeight changes.
        if (before < 3900)
            return 1;
    }

    // A target standing still behind a near wall: look for a free yaw, once.
    const bool still = !camera->targetMove.x && !camera->targetMove.y && !camera->targetMove.z;
    const bool cameraStill = camera->position.x == camera->previousPosition.x &&
                             camera->position.y == camera->previousPosition.y &&
                             camera->position.z == camera->previousPosition.z;
    camera->previousPosition = camera->position;
    if (!(camera->flags & (CAMERA_FLAG_CLOSE_FOLLOW | CAMERA_FLAG_VARIANT)) && still &&
        std::abs(camera->focus.z - camera->focusGoal.z) <= 4 && !camera->rotationPending && !camera->manualControl &&
        hit && record.distance < STUCK_NEAR && (record.hits == 4 || cameraStill)) {
        ++camera->stuckFrames;
    } else {
        camera->stuckFrames = 0;
        if (!still)
            camera->scanDone = 0;
    }
    // The scan starts on the second stuck call in a row, or on the eleventh while the button is
    // held.
    const int32_t stuckLimit = (Game_GetTracker()->pads[0].held & PAD_SLOW_SCAN) ? 10 : 1;
    if (camera->stuckFrames > stuckLimit && !camera->scanDone)
        Camera_ScanRotations(camera, record.distance);

    if (splineMode) {
        if (hit)
            camera->goalDistance = int16_t(record.distance);
        return hit ? 1 : 0;
    }
    const int32_t mode = camera->mode;
    const bool followMode =
        mode == CAMERA_MODE_FOLLOW || mode == CAMERA_MODE_FOLLOW_MIDDLE || mode == CAMERA_MODE_FOLLOW_CLOSE;
    const bool looking = camera->targetState & CAMERA_STATE_LOOKING;
    if (followMode && !close && !(camera->targetState & STATE_OWN_RESPONSE) &&
        (!(camera->flags & CAMERA_FLAG_VARIANT) || looking) && !camera->rotationPending) {
        if (hit) {
            Camera_CollideAdjust(camera, &record);
            // Camera_ProcessFollow turns the view toward targetYaw, so a side push takes effect
            // through this copy.
            camera->targetYaw = camera->yawGoal;
            camera->holdFrames = HOLD_FRAMES;
            return 1;
        }
        DecaySidePush(camera);
        const int32_t toTarget = Math_AngleDiff(camera->goalRotation.z, camera->targetYaw);
        const int32_t toGoal = Math_AngleDiff(camera->goalRotation.z, camera->yawGoal);
        // If yawGoal lies between the present yaw and targetYaw, or within 4 of the latter, it can
        // jump there without turning the camera back.
        if (mode == CAMERA_MODE_FOLLOW_CLOSE && camera->targetSpeed &&
            (((toTarget > 0) == (toGoal > 0) && std::abs(toTarget) > std::abs(toGoal)) ||
             Camera_AngleDiff(camera->yawGoal, camera->targetYaw) <= 4)) {
            camera->yawGoal = camera->targetYaw;
        } else if (camera->holdFrames > 0) {
            --camera->holdFrames;
        } else {
            Camera_TurnTowardScaled(&camera->yawGoal, camera->targetYaw, 64);
        }
        camera->goalDistance = looking && camera->lookDistance ? camera->lookDistance : camera->targetDistance;
        return 0;
    }
    if (hit) {
        Camera_CollideAdjust(camera, &record);
        camera->holdFrames = HOLD_FRAMES;
    } else {
        camera->goalDistance = camera->targetDistance;
    }
    if (!close) {
        Camera_TurnTowardScaled(&camera->yawGoal, camera->targetYaw, 64);
    } else {
        const int32_t difference = Camera_AngleDiff(camera->yawGoal, camera->targetYaw);
        // A difference of 320 turns by 20. At 1024 or more the step is 64, but a blocked side
        // keeps it at 32.
        const int32_t step = difference >= 1024 && !sideHit ? 64 : std::clamp(difference / 16, 8, 32);
        Camera_TurnTowardScaled(&camera->yawGoal, camera->targetYaw, step);
    }
    if (!sideHit)
        DecaySidePush(camera);
    return hit ? 1 : 0;
}
