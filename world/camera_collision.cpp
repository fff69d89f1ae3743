#include "world/camera_local.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t RAY_BACK_OFF = 100;
constexpr int32_t RAY_MIN_DISTANCE = 220;
constexpr int16_t MASK_AFTER_HIT = 30; // rays 1-4
constexpr int16_t MASK_A = 14;         // rays 1, 2, 3
constexpr int16_t MASK_B = 22;         // rays 1, 2, 4

CameraRayTest g_rayTest = nullptr;

bool SideRay(int32_t ray)
{
    return ray == 1 || ray == 2;
}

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

// The segment from the focus to the ideal position.
void CollisionSegment(CameraState* camera, CameraCollision* record, const MathVector* ideal)
{
    record->start = camera->mode == CAMERA_MODE_OVERRIDE ? camera->focusGoal : camera->rawFocus;
    record->end = *ideal;
    camera->spheres[0].centre = record->start;
    camera->spheres[2].centre = record->end;
}

// The rays' widths at the focus side and the camera side.
void SideWidths(const CameraState* camera, const MathLongVector& side, int32_t widths[2][2])
{
    if (Camera_CloseFollow(camera) || (camera->targetState & CAMERA_STATE_CLOSE) ||
        camera->mode == CAMERA_MODE_OVERRIDE) {
        widths[0][0] = widths[1][0] = 32;
        widths[0][1] = widths[1][1] = 290;
        return;
    }
    const int32_t s = (camera->targetMove.x * side.x + camera->targetMove.y * side.y) / 4096;
    int32_t g = 0;
    if (camera->manualControl == 1 || camera->rotationPending) {
        const int32_t direction = camera->manualControl == 1
                                      ? camera->rotateDirection
                                      : Math_AngleDiff(camera->goalRotation.z, camera->targetYaw);
        g = direction > 0 ? 72 : direction < 0 ? -72 : 0;
        if ((g > 0 && s > 0) || (g < 0 && s < 0))
            g = g > 0 ? std::max(0, g - s) : std::min(0, g - s);
    }
    const auto fiveAndHalf = [](int32_t v) { return 5 * v + v / 2; };
    widths[0][0] = s <= 0 ? 32 - 2 * s : s + 32;
    widths[0][1] = s <= 0 ? 290 : 290 + fiveAndHalf(s);
    if (g > 0)
        widths[0][1] += 5 * g;
    widths[1][0] = s < 0 ? 32 - s : 2 * s + 32;
    widths[1][1] = s < 0 ? 290 + fiveAndHalf(-s) : 290;
    if (g < 0)
        widths[1][1] += 5 * -g;
}

// The five-ray test; the face of the nearest hit.
void* CollideWorldFull(CameraState* camera, CameraCollision* record, bool firstHitOnly)
{
    const Instance* target = camera->target;
    StreamUnit* own = target ? Stream_FindUnitRow(target->currentUnit) : nullptr;
    record->hitMask = 0;
    record->hits = 0;
    record->nearestRay = -1;
    record->distance = camera->targetDistance;
    record->face = {};
    record->terrain = {};
    if (!own || own->state != STREAM_LOADED || !own->level || !g_rayTest)
        return nullptr;
    if (Camera_CloseFollow(camera))
        record->start = {int16_t(record->start.x + (record->end.x - record->start.x) / 32),
                         int16_t(record->start.y + (record->end.y - record->start.y) / 32),
                         int16_t(record->start.z + (record->end.z - record->start.z) / 32)};
    const MathVector& a = record->start;
    const MathVector& b = record->end;
    const int32_t yaw = (Gte_Atan2(a.y - b.y, a.x - b.x) + 1024) & 0xFFF;
    const int32_t planar = Camera_Length(a.x - b.x, a.y - b.y, 0);
    const int32_t pitch = Gte_Atan2(a.z - b.z, planar) & 0xFFF;
    // (0, 1, 0) turned by the yaw + 1024 about z, and by the pitch + 1024 about x then the yaw.
    const MathLongVector sideAxis = UnitY({0, 0, int16_t((yaw + 1024) & 0xFFF)});
    const MathLongVector upAxis = UnitY({int16_t((pitch + 1024) & 0xFFF), 0, int16_t(yaw)});
    int32_t widths[2][2];
    SideWidths(camera, sideAxis, widths);
    MathLongVector view = {b.x - a.x, b.y - a.y, b.z - a.z};
    Camera_NormaliseVector(&view);
    void* nearestFace = nullptr;
    for (int32_t ray = 0; ray < CAMERA_RAYS; ++ray) {
        if (!(record->testMask & (1 << ray)))
            continue;
        MathVector start = a, end = b;
        if (ray == 1 || ray == 2) {
            const int32_t sign = ray == 1 ? 1 : -1;
            start = Offset(a, sideAxis, sign * widths[ray - 1][0]);
            end = Offset(b, sideAxis, sign * widths[ray - 1][1]);
        } else if (ray == 3 || ray == 4) {
            const int32_t sign = ray == 3 ? 1 : -1;
            start = Offset(a, upAxis, sign * 32);
            end = Offset(b, upAxis, sign * 180);
        }
        CameraRayHit hit{};
        void* face = nullptr;
        void* terrain = nullptr;
        const auto test = [&](StreamUnit* row) {
            MathVector probeEnd = end;
            if (!row->level || !g_rayTest(row->level->terrain, &start, &probeEnd, SideRay(ray) ? 1 : 0, &hit))
                return false;
            face = hit.face;
            terrain = row->level->terrain;
            end = probeEnd;
            return true;
        };
        bool found = test(own);
        StreamUnit* rows = Stream_Units();
        for (int32_t i = 0; !found && i < STREAM_UNIT_COUNT; ++i)
            if (&rows[i] != own && rows[i].state == STREAM_LOADED && !(rows[i].flags & 0x1))
                found = test(&rows[i]);
        if (!found)
            continue;
        const int32_t along =
            ((end.x - start.x) * view.x + (end.y - start.y) * view.y + (end.z - start.z) * view.z) >> 12;
        if (hit.fromBehind && along < RAY_BACK_OFF)
            continue;
        const int32_t distance = std::max(RAY_MIN_DISTANCE, along - RAY_BACK_OFF);
        record->face[size_t(ray)] = face;
        record->terrain[size_t(ray)] = terrain;
        record->rayDistance[size_t(ray)] = distance;
        record->hitMask = int16_t(record->hitMask | (1 << ray));
        ++record->hits;
        if (record->nearestRay < 0 || distance < record->distance) {
            record->distance = distance;
            record->nearestRay = int16_t(ray);
            nearestFace = face;
        }
        if (firstHitOnly)
            return face;
    }
    return nearestFace;
}

void CollideFollow(CameraState* camera, const CameraCollision* record)
{
    const bool left = record->hitMask & 0x2, right = record->hitMask & 0x4;
    const int32_t sideMove = camera->targetSpeed;
    if (record->hits >= 2 && SideRay(record->nearestRay) && left && right && record->rayDistance[1] > 120 &&
        record->rayDistance[2] > 120 && std::abs(record->rayDistance[1] - record->rayDistance[2]) <= 600) {
        Camera_NoteCollisionDistance(camera, record->distance);
        if (camera->mode == CAMERA_MODE_FOLLOW_CLOSE && sideMove > 10)
            camera->yawGoal = camera->targetYaw;
        return;
    }
    if ((record->hitMask & ~0x18) == 0) {
        Camera_NoteCollisionDistance(camera, record->distance);
        return;
    }
    if (left != right) {
        // Turn away from the blocked side rather than pull in.
        const int32_t push = left ? 64 : -64;
        camera->sidePush = int16_t(push);
        camera->yawGoal = int16_t((camera->yawGoal + push) & 0xFFF);
        return;
    }
    Camera_NoteCollisionDistance(camera, record->distance);
}

void CollideAdjust(CameraState* camera, const CameraCollision* record)
{
    if (Camera_CloseFollow(camera) || (camera->targetState & 0x24000000) || (camera->flags & CAMERA_FLAG_VARIANT) ||
        camera->yawState == 3 || camera->rotationPending) {
        if (camera->commandFlags & CAMERA_HOLD_DISTANCE)
            return;
        if (!Camera_CloseFollow(camera))
            camera->goalDistance = int16_t(record->distance);
        else if (record->nearestRay == 3 || record->nearestRay == 4)
            camera->goalDistance = int16_t(std::max(400, record->distance - 150));
        else
            CollideFollow(camera, record);
        return;
    }
    if (camera->manualControl == 1 || camera->previousManualControl == 1) {
        camera->goalDistance = int16_t(record->distance);
        return;
    }
    CollideFollow(camera, record);
}

void ScanRotations(CameraState* camera)
{
    int32_t bestYaw = -1, bestDistance = camera->collisionDistance;
    for (int32_t sign : {1, -1}) {
        int32_t free = 0;
        for (int32_t step = 128; step <= 1920 && free < 3; step += 128) {
            const int32_t yaw = (camera->yawGoal + sign * step) & 0xFFF;
            const MathVector rotation = {camera->goalRotation.x, 0, int16_t(yaw)};
            MathVector trial{};
            Camera_PositionFromAngles(&trial, &camera->focus, &rotation, camera->targetDistance);
            CameraCollision record{};
            record.testMask = MASK_AFTER_HIT;
            CollisionSegment(camera, &record, &trial);
            CollideWorldFull(camera, &record, false);
            if (record.hits == 0) {
                ++free;
                if (bestDistance < camera->targetDistance) {
                    bestDistance = camera->targetDistance;
                    bestYaw = yaw;
                }
            } else if (record.distance > bestDistance) {
                bestDistance = record.distance;
                bestYaw = yaw;
            }
        }
    }
    if (bestYaw < 0) {
        camera->scanDone = 1;
        return;
    }
    camera->targetYaw = camera->yawGoal = camera->yawCommand = int16_t(bestYaw);
    camera->rotationPending = 1;
    camera->yawState = 3;
    camera->lock = -112;
}

} // namespace

void Camera_SetRayTest(CameraRayTest test)
{
    g_rayTest = test;
}

void Camera_NoteCollisionDistance(CameraState* camera, int32_t distance)
{
    if ((camera->targetState & CAMERA_STATE_LOOKING) && distance < 600 && camera->lookWeight < 4040)
        return;
    if (++camera->noteFrames >= 3)
        camera->goalDistance = int16_t(distance);
}

int32_t Camera_CollideWorld(CameraState* camera, const MathVector* ideal, int32_t splineMode)
{
    CameraCollision record{};
    record.testMask = camera->collisionDistance ? MASK_AFTER_HIT : (camera->collisionTests & 1) ? MASK_B : MASK_A;
    ++camera->collisionTests;
    CollisionSegment(camera, &record, ideal);
    CollideWorldFull(camera, &record, false);
    if (record.hits && !Camera_CloseFollow(camera) && std::abs(camera->rawFocus.z - camera->focusGoal.z) > 4) {
        record.start = camera->focusGoal;
        CollideWorldFull(camera, &record, false);
    }
    camera->collisionDistance = record.hits ? record.distance : 0;
    const bool hit = record.hits > 0;
    // A target standing still behind a near wall: look for a free yaw, once.
    const bool still = !camera->targetMove.x && !camera->targetMove.y && !camera->targetMove.z;
    const bool cameraStill = camera->position.x == camera->previousPosition.x &&
                             camera->position.y == camera->previousPosition.y &&
                             camera->position.z == camera->previousPosition.z;
    camera->previousPosition = camera->position;
    if (!(camera->flags & (0x10000 | CAMERA_FLAG_VARIANT)) && still && !camera->rotationPending &&
        camera->manualControl != 1 && hit && record.distance < 400 && (record.hits == 4 || cameraStill)) {
        ++camera->stuckFrames;
    } else {
        camera->stuckFrames = 0;
        if (!still)
            camera->scanDone = 0;
    }
    const int32_t stuckLimit = (Game_GetTracker()->pads[0].held & 0x1) ? 10 : 1;
    if (camera->stuckFrames > stuckLimit && !camera->scanDone)
        ScanRotations(camera);
    if (splineMode) {
        if (hit)
            camera->goalDistance = int16_t(record.distance);
        return hit ? 1 : 0;
    }
    if (hit) {
        CollideAdjust(camera, &record);
        camera->holdFrames = 30;
        return 1;
    }
    camera->sidePush = 0;
    camera->goalDistance = camera->targetDistance;
    if (camera->holdFrames > 0)
        --camera->holdFrames;
    else
        Camera_TurnTowardScaled(&camera->yawGoal, camera->targetYaw, 64);
    return 0;
}
