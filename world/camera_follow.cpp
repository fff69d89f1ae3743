#include "world/camera_local.h"

#include "world/character_calls.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/warp_gates.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t IDLE_FRAMES = 10 * 30;
constexpr uint32_t PAD_ROTATE_LEFT = 0x400;
constexpr uint32_t PAD_ROTATE_RIGHT = 0x800;
constexpr uint32_t STATE_FALLING_BITS = 0x1038;
constexpr uint32_t STATE_HOLD_HEIGHT = 0x2038;

bool PadControls(const CameraState* camera)
{
    return camera->manualControl != 0;
}

void SpeedFromDistance(CameraState* camera)
{
    int32_t e = std::max(20, camera->distance / 100);
    if (PadControls(camera))
        e *= 5;
    const int32_t f = Math_Distance(&camera->focus, &camera->focusGoal);
    camera->followSpeed = int16_t(std::max(1, camera->followSpeed + ((f + e - camera->followSpeed) >> 2)));
}

// Behind the target: its facing half a turn round.
int32_t Behind(const CameraState* camera)
{
    return (camera->targetRotation.z + 2048) & 0xFFF;
}

void AutoRotate(CameraState* camera)
{
    Camera_TurnTowardScaled(&camera->targetYaw, Behind(camera), camera->autoRotateSpeed);
}

void SlopeTilt(CameraState* camera)
{
    int32_t limit = 24;
    if (!(camera->targetState & 0x38)) {
        camera->desiredTiltOffset = 0;
        if ((camera->targetState & 0x2000) && camera->focus.z < camera->focusHeight) {
            camera->desiredTiltOffset = -384;
            limit = 12;
        }
    }
    Camera_SmoothValue(1, &camera->tiltOffset, camera->desiredTiltOffset, &camera->tiltOffsetSpeed, nullptr, limit);
    int32_t goal = (camera->debugTilt + camera->targetTilt + camera->tiltOffset) & 0xFFF;
    if (goal > 768 && goal < 2048)
        goal = 768;
    else if (goal >= 2048 && goal < 3328)
        goal = 3328;
    camera->tiltGoal = int16_t(goal);
}

// Going down follows at once unless the target is falling; going up waits for 5 units.
void SmoothFocusHeight(CameraState* camera)
{
    const int32_t gap = camera->focusGoal.z - camera->focus.z;
    int32_t step = gap / 4;
    int32_t limit = 0;
    if (gap < 0) {
        limit =
            (camera->targetState & STATE_FALLING_BITS) && camera->focus.z >= camera->focusHeight ? -gap / 6 : -gap * 2;
    } else {
        if (gap <= 5)
            return;
        limit = gap / 6;
        if (camera->targetState & 0x100)
            limit = std::max(limit, 50);
        limit = std::min(limit, gap);
    }
    if (std::abs(step) > limit)
        step = (step > 0 ? limit : -limit) * Camera_Multiplier() / 4096;
    camera->focus.z = int16_t(camera->focus.z + step);
}

void IdleDrift(CameraState* camera)
{
    const bool moved = camera->targetMove.x || camera->targetMove.y || camera->targetMove.z ||
                       camera->targetRotation.z != camera->targetOldRotation.z;
    if (moved) {
        camera->idleTimer = -(IDLE_FRAMES << 12);
        camera->padTurned = 0;
    } else if (camera->idleTimer != INT32_MIN && !(Game_GetTracker()->gameFlags & GAME_FLAG_FROZEN_FRAME)) {
        camera->idleTimer += Camera_Multiplier();
    }
    if (camera->collided)
        camera->idleTimer = INT32_MIN;
    if (camera->idleTimer > 0) {
        Camera_TurnTowardScaled(&camera->targetYaw, Behind(camera), 32);
        camera->yawGoal = camera->targetYaw;
        Camera_SmoothAngle(1, &camera->goalRotation.z, camera->yawGoal, &camera->yawSpeed, nullptr, 32);
        camera->manualControl = 1;
    }
}

} // namespace

void Camera_SmoothFocus(CameraState* camera)
{
    const Instance* target = camera->target;
    MathVector offset = camera->focusOffset;
    if (camera->targetState & CAMERA_STATE_WARP)
        offset.z = int16_t(offset.z + 256);
    camera->focusGoal = {int16_t(target->position.x + offset.x), int16_t(target->position.y + offset.y),
                         int16_t(target->position.z + offset.z)};
    camera->rawFocus = camera->focusGoal;
    const bool rose = camera->targetMove.z > 70;
    if (!(camera->targetState & STATE_HOLD_HEIGHT) || ((camera->targetState & 0x2000) && rose))
        camera->focusHeight = camera->focusGoal.z;
}

void Camera_ProcessFollow(CameraState* camera)
{
    const bool close = Camera_CloseFollow(camera) || (camera->targetState & CAMERA_STATE_CLOSE);
    if (close)
        camera->autoRotateSpeed = 64;
    if (!(camera->targetState & CAMERA_STATE_LOOKING))
        camera->lookWeight = 2048;
    SpeedFromDistance(camera);
    Camera_SmoothFocus(camera);
    SlopeTilt(camera);
    if (camera->mode == CAMERA_MODE_FOLLOW_CLOSE && camera->targetSpeed && !camera->rotationPending &&
        camera->yawState != 3 && !(camera->targetState & 0x82002400)) {
        const int32_t toCamera = Camera_YawBetween(&camera->focusGoal, &camera->position);
        const int32_t diff = Math_AngleDiff(camera->goalRotation.z, toCamera);
        camera->targetYaw =
            int16_t((camera->goalRotation.z + diff * ((camera->targetState & 0x2) ? 2 : 3) / 4) & 0xFFF);
    }
    if (camera->targetState & CAMERA_STATE_WARP) {
        Instance* gate = Player_SensedInstance(14);
        const int32_t yaw = gate ? gate->rotation.z & 0xFFF : 0;
        camera->targetYaw = camera->yawGoal = int16_t(yaw > 1024 && yaw < 3072 ? 0 : 2048);
        camera->tiltGoal = 3988;
        camera->autoRotateSpeed = 64;
        camera->lock = 8;
    } else if (((camera->flags & CAMERA_FLAG_VARIANT) ||
                ((camera->targetState & 0x20000000) && !(camera->targetState & CAMERA_STATE_LOOKING))) ||
               close) {
        AutoRotate(camera);
    } else {
        if ((camera->targetState & 0x400) && !(camera->previousTargetState & 0x400)) {
            const int32_t quarter = ((camera->targetYaw + 512) & 0xC00);
            if (Camera_AngleDiff(camera->rotation.z, quarter) > 128)
                camera->targetYaw = int16_t(quarter);
        }
        IdleDrift(camera);
    }
    if (!(camera->flags & (CAMERA_FLAG_TAKE_AT_ONCE | CAMERA_FLAG_RESTORE_YAW))) {
        const int32_t look = (camera->targetState & CAMERA_STATE_LOOKING) && camera->lookDistance
                                 ? camera->lookDistance
                                 : camera->targetDistance;
        Camera_PositionFromAngles(&camera->ideal, &camera->focus, &camera->goalRotation, look);
        camera->collided = Camera_CollideWorld(camera, &camera->ideal, 0);
    }
    if (camera->targetState & CAMERA_STATE_WARP)
        camera->goalDistance = 2000;
    if (camera->manualControl != 2 && !(camera->commandFlags & CAMERA_HOLD_DISTANCE)) {
        if (!(camera->targetState & 0x82000000))
            camera->goalDistance = std::min(camera->goalDistance, camera->targetDistance);
        int16_t speed = 0;
        if (camera->goalDistance >= camera->distance)
            Camera_SmoothValue(6, &camera->distance, camera->goalDistance, &speed, nullptr, 64);
        else if (camera->goalDistance < camera->targetDistance)
            Camera_SmoothValue(5, &camera->distance, camera->goalDistance, &speed, nullptr, 512);
        else
            Camera_SmoothValue(1, &camera->distance, camera->goalDistance, &speed, nullptr, 128);
    }
    if (camera->flags & (CAMERA_FLAG_TAKE_AT_ONCE | CAMERA_FLAG_RESTORE_YAW))
        camera->goalRotation.x = camera->tiltGoal;
    else if (camera->manualControl == 3 || (camera->commandFlags & CAMERA_HOLD_TILT))
        camera->goalRotation.x = camera->targetTilt;
    else
        Camera_SmoothAngle(1, &camera->goalRotation.x, camera->tiltGoal, &camera->tiltSpeed, nullptr, 32);
    if (camera->commandFlags & CAMERA_HOLD_YAW) {
        camera->goalRotation.z = camera->targetYaw;
    } else if (camera->manualControl != 1) {
        if (!camera->rotationPending)
            Camera_SmoothAngle(Camera_CloseFollow(camera) ? 1 : 5, &camera->goalRotation.z, camera->targetYaw,
                               &camera->yawSpeed, nullptr, Camera_CloseFollow(camera) ? 128 : 160);
        else
            Camera_SmoothAngle(1, &camera->goalRotation.z, camera->targetYaw, &camera->yawSpeed, nullptr,
                               camera->lock ? -camera->lock : 0);
        if (camera->rotationPending && Camera_AngleDiff(camera->goalRotation.z, camera->targetYaw) < 4)
            camera->rotationPending = 0;
    }
    if (camera->flags & (CAMERA_FLAG_TAKE_AT_ONCE | CAMERA_FLAG_RESTORE_YAW)) {
        camera->focus = camera->focusGoal;
        camera->distance = camera->targetDistance;
        if (camera->flags & CAMERA_FLAG_RESTORE_YAW)
            camera->goalRotation.z = camera->targetYaw = camera->yawGoal = camera->popYaw;
    } else {
        MathVector goal = camera->focusGoal;
        if (!Camera_CloseFollow(camera))
            goal.z = camera->focus.z;
        Camera_SmoothVector(1, &camera->focus, &goal, &camera->focusSpeed, nullptr, camera->followSpeed);
        if (!Camera_CloseFollow(camera))
            SmoothFocusHeight(camera);
    }
    Camera_AimAtTarget(camera);
    Camera_TurnLag(camera);
    Camera_UpdateRoll(camera);
}

void Camera_AimAtTarget(CameraState* camera)
{
    Camera_PositionFromAngles(&camera->ideal, &camera->focus, &camera->goalRotation, camera->distance);
    camera->position = camera->ideal;
    const int16_t roll = camera->rotation.y;
    const int16_t tilt = camera->rotation.x;
    camera->rotation = camera->goalRotation;
    camera->rotation.y = roll;
    if (Camera_CloseFollow(camera) || camera->mode == CAMERA_MODE_CINEMATIC) {
        camera->rotation.x = camera->goalRotation.x;
        return;
    }
    MathVector look{};
    Camera_AnglesToPoint(&look, &camera->rawFocus, &camera->ideal);
    camera->rotation.x = tilt;
    if (Camera_AngleDiff(tilt, look.x) < 4) {
        camera->rotation.x = camera->goalRotation.x;
        return;
    }
    int16_t speed = 0;
    Camera_SmoothAngle(1, &camera->rotation.x, look.x, &speed, nullptr, 24);
}

void Camera_TurnLag(CameraState* camera)
{
    int16_t speed = 0;
    if (Camera_CloseFollow(camera) || camera->mode == CAMERA_MODE_OVERRIDE || (camera->targetState & 0x3002043)) {
        Camera_SmoothValue(1, &camera->turnLag, 0, &speed, nullptr, 3);
    } else {
        const int32_t away = Camera_AngleDiff(camera->rotation.z, Behind(camera));
        int32_t goal = 0;
        if (camera->targetSpeed > 22 && away > 400 && away < 1600) {
            camera->turnLagCounter = int16_t(camera->turnLagCounter + 1);
            const int32_t n = camera->turnLagCounter;
            goal = std::min(80, n < 36 ? n : 3 * n - 70);
            if (Math_AngleDiff(camera->rotation.z, Behind(camera)) < 0)
                goal = -goal;
        } else {
            camera->turnLagCounter = 0;
        }
        Camera_SmoothValue(1, &camera->turnLag, goal, &speed, nullptr, std::abs(goal - camera->turnLag) > 80 ? 12 : 8);
    }
    camera->rotation.z = int16_t((camera->rotation.z + camera->turnLag) & 0xFFF);
    camera->viewYaw = camera->rotation.z;
}

void Camera_UpdateRoll(CameraState* camera)
{
    if (camera->rollStep == 0)
        return;
    const int32_t step = camera->rollStep * Camera_Multiplier() / 4096;
    const int32_t target = camera->rollTarget << 12;
    const int32_t diff = Math_AngleDiff(camera->rollFraction >> 12, camera->rollTarget) * 4096;
    if (std::abs(diff) <= step) {
        camera->rollFraction = target;
        camera->rollStep = 0;
    } else {
        camera->rollFraction += diff > 0 ? step : -step;
    }
    camera->rotation.y = int16_t((camera->rollFraction >> 12) & 0xFFF);
}

void Camera_SnapBehind(CameraState* camera)
{
    int32_t yaw = Behind(camera);
    if (camera->targetState & CAMERA_STATE_LOOKING) {
        const int32_t left = (camera->targetRotation.z + 1024) & 0xFFF,
                      right = (camera->targetRotation.z - 1024) & 0xFFF;
        yaw = Camera_AngleDiff(camera->goalRotation.z, left) < Camera_AngleDiff(camera->goalRotation.z, right) ? left
                                                                                                               : right;
    }
    camera->snapBehind = 1;
    camera->snapYaw = int16_t(yaw);
}

void Camera_PadRotate(CameraState* camera, Instance* instance)
{
    GameTracker* tracker = Game_GetTracker();
    if (camera->mode == CAMERA_MODE_FROZEN || Warp_IsGateBusy() || (tracker->gameFlags & GAME_FLAG_FROZEN_FRAME))
        return;
    camera->previousManualControl = camera->manualControl;
    if (camera->snapBehind) {
        Camera_SmoothAngle(1, &camera->yawGoal, camera->snapYaw, &camera->yawSpeed, nullptr, 144);
        camera->targetYaw = camera->yawGoal;
        if (Camera_AngleDiff(camera->yawGoal, camera->snapYaw) < 7)
            camera->snapBehind = 0;
    }
    const uint32_t held = tracker->pads[0].held;
    const bool left = held & PAD_ROTATE_LEFT, right = held & PAD_ROTATE_RIGHT;
    const bool both = left && right;
    const int32_t mode = camera->mode;
    const bool turning = mode == CAMERA_MODE_FOLLOW || mode == CAMERA_MODE_SPLINE_FOCUS ||
                         mode == CAMERA_MODE_FOLLOW_MIDDLE || mode == CAMERA_MODE_FOLLOW_CLOSE;
    if (turning && !(instance->flags & 0x100) && !both) {
        int16_t& hold = left ? camera->padHoldLeft : camera->padHoldRight;
        if (left || right) {
            ++hold;
            if (hold >= 3 && !(camera->commandFlags & CAMERA_HOLD_YAW)) {
                const int32_t turn = (left ? -1 : 1) * Camera_Multiplier() / 128;
                camera->goalRotation.z = int16_t((camera->goalRotation.z + turn) & 0xFFF);
                camera->yawGoal = camera->targetYaw = camera->goalRotation.z;
                camera->manualControl = 1;
                camera->idleTimer = INT32_MIN;
                camera->padTurned = 1;
            }
        } else {
            for (int16_t* h : {&camera->padHoldLeft, &camera->padHoldRight}) {
                if (*h > 0 && *h <= 3)
                    Camera_SnapBehind(camera);
                *h = 0;
            }
            if (camera->manualControl == 1)
                camera->manualControl = 0;
        }
    }
    if (both || camera->lookRequest) {
        ++camera->padHoldBoth;
        if (camera->padHoldBoth == 2 && camera->mode != CAMERA_MODE_OVERRIDE &&
            !(camera->commandFlags & CAMERA_LOOK_OFF) && Player_ApiTestState(instance)) {
            Camera_EnterOverride(camera);
            Player_ApiLookOn(instance);
            camera->lookState = 2;
        } else if (camera->mode == CAMERA_MODE_OVERRIDE) {
            Player_ApiTurnHead(instance, &camera->overrideTilt, &camera->overrideYaw, tracker);
        }
    }
    if ((!both && !camera->lookRequest) || (instance->flags & 0x100)) {
        camera->padHoldBoth = 0;
        camera->flags |= CAMERA_FLAG_LOOK_ARMED;
        Camera_EndOverride(camera);
    }
}

void Camera_StartCloseFollow(CameraState* camera, Instance* instance)
{
    if (instance != camera->target)
        return;
    if (camera->mode == CAMERA_MODE_SPLINE_FOCUS || camera->mode == CAMERA_MODE_CINEMATIC) {
        camera->flags |= CAMERA_FLAG_CLOSE_FOLLOW;
        if (camera->mode == CAMERA_MODE_CINEMATIC)
            Camera_PushMode(CAMERA_MODE_FOLLOW_CLOSE);
        return;
    }
    if (camera->mode == CAMERA_MODE_FOLLOW_CLOSE)
        camera->focus = {int16_t(2 * camera->position.x - camera->ideal.x),
                         int16_t(2 * camera->position.y - camera->ideal.y),
                         int16_t(2 * camera->position.z - camera->ideal.z)};
    else
        Camera_SetMode(CAMERA_MODE_FOLLOW_CLOSE);
    camera->lock = 8;
    camera->targetDistance = camera->goalDistance = camera->distanceCommand = 1600;
    camera->autoRotateSpeed = 32;
    camera->flags |= CAMERA_FLAG_CLOSE_FOLLOW;
    camera->rotationPending = 0;
}

void Camera_EndCloseFollow(CameraState* camera, Instance* instance)
{
    if (instance != camera->target)
        return;
    if (camera->mode == CAMERA_MODE_CINEMATIC) {
        Camera_PushMode(CAMERA_MODE_FOLLOW_CLOSE);
    } else {
        camera->mode = CAMERA_MODE_FOLLOW;
        Camera_SetMode(CAMERA_MODE_FOLLOW_CLOSE);
        camera->lock = 8;
        camera->tiltCopy = camera->rotation.x;
        camera->popYaw = camera->rotation.z;
    }
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    camera->autoRotateSpeed = 0;
    camera->idleTimer = INT32_MIN;
}
