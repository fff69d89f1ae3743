/*
 * Places the camera behind the character it follows, once a frame, and handles the pad's turning
 * and the switch to and from close follow. Camera_ProcessFollow is the main path: it sets the
 * focus, tilt and yaw goals, has Camera_CollideWorld correct them, smooths the present values
 * toward them and then builds position and view angles. goalRotation is the smoothed orbit round
 * the focus, while rotation is the view derived from it, with its own tilt, lag and roll.
 * Camera_PadRotate feeds that path by writing yaw goals and manualControl, which also decide how
 * collisions are answered.
 */
#include "world/camera_local.h"

#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "platform/api/gte.h"
#include "world/character_calls.h"
#include "world/collision_local.h"
#include "world/collision_probe.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Counted in idleTimer with 12 fraction bits, where a frame adds Camera_Multiplier.
constexpr int32_t IDLE_FRAMES = 10 * 30;
constexpr uint32_t PAD_ROTATE_LEFT = 0x400;
constexpr uint32_t PAD_ROTATE_RIGHT = 0x800;
constexpr uint32_t STATE_FALLING_BITS = 0x1038;
constexpr uint32_t STATE_HOLD_HEIGHT = 0x2038;
constexpr uint32_t GTE_RTPS = 0x180001;
// The slope rule: faces whose attribute flags have bit 15, below this steepness (normal z), while
// the camera is nearer than SLOPE_FAR (in full up to SLOPE_FULL).
constexpr uint16_t SLOPE_FACE = 0x8000;
constexpr int32_t SLOPE_STEEP = 3950;
constexpr int32_t SLOPE_FAR = 2912;
constexpr int32_t SLOPE_FULL = 2400;

bool PadControls(const CameraState* camera)
{
    return camera->manualControl != 0;
}

// Sets the limit for this frame's focus smoothing from how far the focus lags. With a lag of 100,
// a distance of 1600 and a speed of 40, the aim is 120 and the speed becomes 60. It runs before
// Camera_SmoothFocus, so the lag is measured against the previous goal.
void Camera_SpeedFromDistance(CameraState* camera)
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

void Camera_AutoRotate(CameraState* camera)
{
    Camera_TurnTowardScaled(&camera->targetYaw, Behind(camera), camera->autoRotateSpeed);
}

// The face the target stands on: its attribute flags and normal; false when it stands on none.
bool FloorFace(const Instance* target, uint16_t* flags, MathVector* normal)
{
    if (target->floorFace < 0)
        return false;
    // The face index means something only within its own unit's terrain, so that unit must still
    // be loaded and the index in range.
    const StreamUnit* row = Stream_FindUnitRow(target->floorUnit);
    if (!row || row->state != STREAM_LOADED || !row->level || !row->level->terrain)
        return false;
    const Terrain* terrain = row->level->terrain;
    if (target->floorFace >= terrain->faceCount)
        return false;
    const TerrainFace* face = terrain->faces.get() + target->floorFace;
    *flags = Collide_FaceAttributeFlags(terrain, face);
    Collide_TerrainFaceNormal(terrain, face, Collide_PlaneMode(Game_GetTracker()), normal);
    return true;
}

// Turns a 12-bit angle into -2048 to 2047: 3988 becomes -108.
int32_t Signed(int32_t angle)
{
    return int16_t(angle << 4) >> 4;
}

// The tilt goal from the target tilt and the smoothed offset, kept within +-768 (and within the
// look-height limit while the target looks at something).
void TiltGoalFromOffset(CameraState* camera)
{
    int32_t goal = (camera->debugTilt + camera->targetTilt + camera->tiltOffset) & 0xFFF;
    // Values from 2048 up are negative tilts, so the two ends are clamped apart: 900 becomes 768,
    // and 3000, which is -1096, becomes 3328, which is -768.
    if (goal > 768 && goal < 2048)
        goal = 768;
    else if (goal >= 2048 && goal < 3328)
        goal = 3328;
    if ((camera->targetState & CAMERA_STATE_LOOKING) && Signed(goal) > camera->lookTiltLimit)
        goal = camera->lookTiltLimit & 0xFFF;
    camera->tiltGoal = int16_t(goal);
}

// A positive tilt lowers the camera: on a marked slope it looks along the rise.
void Camera_SlopeTilt(CameraState* camera)
{
    uint16_t attribute = 0;
    MathVector normal{};
    const int32_t distance = camera->targetDistance;
    if (FloorFace(camera->target, &attribute, &normal) && (attribute & SLOPE_FACE) && distance < SLOPE_FAR &&
        normal.z < SLOPE_STEEP) {
        int32_t desired = std::clamp(Camera_TiltToward(&normal, camera->goalRotation.z) * 9 / 16, -256, 256);
        // Fades the slope's effect out with distance: an offset of 200 is 100 at a distance of
        // 2656 and reaches 0 at 2912. At 2400 the factor is exactly 1, so there is no jump.
        if (distance > SLOPE_FULL)
            desired = desired * (SLOPE_FAR - distance) / 512;
        camera->desiredTiltOffset = int16_t(desired);
        Camera_SmoothValue(1, &camera->tiltOffset, desired, &camera->tiltOffsetSpeed, nullptr, 8);
    } else {
        int32_t limit = 24;
        // While any of these bits is set the last desired offset stays, so the tilt does not swing
        // back in the middle of such a state.
        if (!(camera->targetState & 0x38)) {
            camera->desiredTiltOffset = 0;
            if ((camera->targetState & 0x2000) && camera->focus.z < camera->focusHeight) {
                camera->desiredTiltOffset = -384;
                limit = 12;
            }
        }
        Camera_SmoothValue(1, &camera->tiltOffset, camera->desiredTiltOffset, &camera->tiltOffsetSpeed, nullptr, limit);
    }
    TiltGoalFromOffset(camera);
}

// The highest tilt that keeps the camera, at the current distance, 160 above the water of the
// target's unit; INT32_MAX without water.
int32_t WaterTiltLimit(const CameraState* camera)
{
    Instance* target = camera->target;
    const Level* level = Collide_UnitLevel(target);
    if (!level)
        return INT32_MAX;
    const int32_t water = Stream_GetWaterLevel(level, target);
    if (water == WATER_NONE || water == WATER_ALL || camera->distance <= 0)
        return INT32_MAX;
    // The camera stands sin(tilt) x distance below the focus.
    const int32_t d = camera->distance;
    // The clamp keeps the root's argument from going negative. With d = 1600 and the focus 960
    // above the water the gap is 800, half of d, so the limit is 30 degrees, about 341. A focus
    // below the line gives a negative limit, which puts the camera above it.
    const int32_t gap = std::clamp(camera->focus.z - (water + 160), -d, d);
    return Gte_Atan2(gap, Math_Isqrt(d * d - gap * gap));
}

// Close follow and the close states: the tilt follows the target's own pose.
void Camera_AutoRotateByState(CameraState* camera)
{
    Instance* target = camera->target;
    int32_t desired = camera->desiredTiltOffset;
    if (camera->targetState & CAMERA_STATE_CLOSE) {
        // Cancels the target tilt that TiltGoalFromOffset adds later.
        desired = -Signed(camera->targetTilt);
    } else if (Instance_Query(target, QUERY_WATER) & 0x40) {
        desired = -171;
    } else if (const MathMatrix* segment = Collide_SegmentMatrix(target, 1)) {
        // Its forward axis is local -y.
        const int32_t fx = -segment->m[0][1], fy = -segment->m[1][1], fz = -segment->m[2][1];
        const int32_t pitch = Gte_Atan2(fz, Camera_Length(fx, fy, 0));
        // Moves a sixteenth of the way toward 896 - pitch, by at most 32: a difference of 896
        // moves 32, one of 160 moves 10, and below 16 it rests. Without a segment matrix the last
        // offset stays.
        const int32_t difference = 896 - pitch - desired;
        const int32_t step = std::min(32, std::abs(difference) / 16);
        desired += std::clamp(difference, -step, step);
    }
    const int32_t water = WaterTiltLimit(camera);
    // The water limit is for the whole tilt, so the target's part is taken off before it is
    // compared with an offset.
    if (water != INT32_MAX)
        desired = std::min(desired, water - Signed(camera->targetTilt));
    camera->desiredTiltOffset = int16_t(desired);
    Camera_SmoothValue(Camera_CloseFollow(camera) ? 5 : 1, &camera->tiltOffset, desired, &camera->tiltOffsetSpeed,
                       nullptr, 32);
    TiltGoalFromOffset(camera);
}

struct ScreenPoint {
    int32_t x, y, z;
};

// A world point through the camera matrix and the projection as the geometry engine gives it.
ScreenPoint Project(const MathVector& p)
{
    // The matrix is saved here and restored below, so callers keep the one they had loaded.
    Gte_PushMatrix();
    Camera_LoadMatrix();
    // x and y share one register. Going through 16 bits first keeps the sign bits of a negative x
    // out of y's half.
    Gte_WriteData(uint32_t(uint16_t(p.x)) | uint32_t(uint16_t(p.y)) << 16, GTE_VXY0);
    Gte_WriteData(uint32_t(p.z), GTE_VZ0);
    Gte_Execute(GTE_RTPS);
    const uint32_t xy = Gte_ReadData(GTE_SXY2);
    const ScreenPoint out = {int16_t(xy & 0xFFFF), int16_t(xy >> 16), int32_t(Gte_ReadData(GTE_SZ3) & 0xFFFF)};
    Gte_PopMatrix();
    return out;
}

// Going down follows at once unless the target is falling; going up waits for 5 units.
void Camera_SmoothDistance(CameraState* camera)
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
    // Only a step cut to the limit is scaled by the frame multiplier.
    if (std::abs(step) > limit)
        step = (step > 0 ? limit : -limit) * Camera_Multiplier() / 4096;
    camera->focus.z = int16_t(camera->focus.z + step);
}

// Turns the camera slowly behind a target that has stood still long enough. INT32_MIN in idleTimer
// means switched off until the target moves or turns.
void IdleDrift(CameraState* camera)
{
    const bool moved = camera->targetMove.x || camera->targetMove.y || camera->targetMove.z ||
                       camera->targetRotation.z != camera->targetOldRotation.z;
    if (moved) {
        // Starts at -1228800, so at 4096 a frame it takes 300 frames to reach zero, and the drift
        // begins on the next one.
        camera->idleTimer = -(IDLE_FRAMES << 12);
        camera->padTurned = 0;
    } else if (camera->idleTimer != INT32_MIN && !(Game_GetTracker()->gameFlags & GAME_FLAG_FROZEN_FRAME)) {
        camera->idleTimer += Camera_Multiplier();
    }
    // The collision of the last placing is kept for this read: the camera collides after the
    // drift has turned it.
    if (camera->collided)
        camera->idleTimer = INT32_MIN;
    camera->collided = 0;
    if (camera->idleTimer > 0) {
        Camera_TurnTowardScaled(&camera->targetYaw, Behind(camera), 32);
        camera->yawGoal = camera->targetYaw;
        Camera_SmoothAngle(1, &camera->goalRotation.z, camera->yawGoal, &camera->yawSpeed, nullptr, 32);
        // Makes Camera_ProcessFollow skip its own yaw smoothing, as the yaw was just turned here,
        // and makes a collision act on the distance alone.
        camera->manualControl = 1;
    }
}

} // namespace

// Works out where the focus should be; the focus itself is moved later, in Camera_ProcessFollow.
// While the target looks at something, Camera_LookHeight must have run first, since it supplies
// the point and the weight.
void Camera_SmoothFocus(CameraState* camera)
{
    Instance* target = camera->target;
    const bool closeState = camera->targetState & CAMERA_STATE_CLOSE;
    MathVector base = target->position;
    MathVector offset = camera->focusOffset;
    const MathMatrix* turn = Collide_SegmentMatrix(target, 0);
    if (Camera_CloseFollow(camera) || closeState) {
        // Close follow turns the offset with segment 1. A close state without it gets no matrix
        // and adds the offset unturned.
        turn = Camera_CloseFollow(camera) ? Collide_SegmentMatrix(target, 1) : nullptr;
        if (Instance_Query(target, QUERY_WATER) & 0x40)
            offset.z = int16_t(offset.z + 192);
    } else {
        if ((camera->targetState & CAMERA_STATE_LOOKING) && camera->hasLookPoint &&
            (camera->mode == CAMERA_MODE_FOLLOW_MIDDLE || camera->mode == CAMERA_MODE_FOLLOW_CLOSE)) {
            // The look weight is the target's share; the rest goes to what it looks at.
            const int32_t w = camera->lookWeight;
            const MathVector& p = camera->lookPoint;
            base = {int16_t((base.x * w + p.x * (4096 - w)) >> 12), int16_t((base.y * w + p.y * (4096 - w)) >> 12),
                    int16_t((base.z * w + p.z * (4096 - w)) >> 12)};
        }
        if (camera->targetState & CAMERA_STATE_WARP)
            offset.z = int16_t(offset.z + 256);
    }
    MathVector turned = offset;
    if (turn)
        Hasm_MatrixApplyShort(turn, &offset, &turned);
    camera->focusGoal = {int16_t(base.x + turned.x), int16_t(base.y + turned.y), int16_t(base.z + turned.z)};
    camera->rawFocus = camera->focusGoal;
    const bool rose = camera->targetMove.z > 70;
    // Remembers the height from before these states began; the falling and tilt rules compare the
    // focus with it. Under bit 0x2000 a rise of more than 70 still updates it.
    if (!(camera->targetState & STATE_HOLD_HEIGHT) || ((camera->targetState & 0x2000) && rose))
        camera->focusHeight = camera->focusGoal.z;
}

// Prepares the look: the point, the share of the target in the focus, the distance and the tilt
// limit. Both are judged by where they appear on the screen.
void Camera_LookHeight(CameraState* camera)
{
    Instance* target = camera->target;
    const Instance* point = HostPointerOf<Instance>(Instance_Query(target, QUERY_LOCK_ON_TARGET));
    camera->hasLookPoint = point ? 1 : 0;
    if (!point) {
        camera->lookWeight = 4096;
        camera->lookDistance = camera->targetDistance;
        return;
    }
    camera->lookPoint = point->position;
    const ScreenPoint at = Project(target->position);
    // The farther the target is from column 256, the farther back the camera goes: 128 columns off
    // gives the target's own depth, 64 off gives half of it. The result lies between
    // targetDistance and 3000, unless targetDistance is larger.
    const int32_t look = std::min(3000, std::abs(at.z * (at.x - 256) / 128));
    camera->lookDistance = int16_t(std::max<int32_t>(look, camera->targetDistance));
    // A target low on the screen gains weight and a high one loses it, down to 2048. Between rows
    // 210 and 240 nothing changes, so the weight settles instead of swinging.
    if (at.y > 240) {
        camera->lookWeight = int16_t(std::min(4096, camera->lookWeight + 48));
    } else if (at.y < 210) {
        camera->lookWeight = int16_t(camera->lookWeight - 48);
        if (camera->lookWeight < 2096)
            camera->lookWeight = 2048;
    }
    // The farther round the screen the point lies from the target, the steeper the camera looks down.
    const ScreenPoint seen = Project(point->position);
    // Folds the angle to its distance from the horizontal, 0 to 1024. Points level with each other
    // give a limit of -170, one straight above the other gives -298.
    const int32_t a = std::abs(Gte_Atan2(seen.y - at.y, seen.x - at.x));
    camera->lookTiltLimit = int16_t(std::min(a, 2048 - a) / -8 - 170);
}

// The order matters: goals first, then the collision that may change them, then the smoothing, and
// last the view built from the smoothed values.
void Camera_ProcessFollow(CameraState* camera)
{
    const bool close = Camera_CloseFollow(camera) || (camera->targetState & CAMERA_STATE_CLOSE);
    if (close)
        camera->autoRotateSpeed = 64;
    // Each frame without a look resets the weight, so that a new look starts from the middle.
    if (!(camera->targetState & CAMERA_STATE_LOOKING))
        camera->lookWeight = 2048;
    else
        Camera_LookHeight(camera);
    Camera_SpeedFromDistance(camera);
    Camera_SmoothFocus(camera);
    if (close)
        Camera_AutoRotateByState(camera);
    else
        Camera_SlopeTilt(camera);
    // Lets the camera trail a moving target: the yaw goes three quarters of the way, or half with
    // state bit 0x2, toward where the camera stands as seen from the new focus goal. A difference
    // of 80 gives 60 or 40.
    if (camera->mode == CAMERA_MODE_FOLLOW_CLOSE && camera->targetSpeed && !camera->rotationPending &&
        camera->yawState != 3 && !(camera->targetState & 0x82002400)) {
        const int32_t toCamera = Camera_YawBetween(&camera->focusGoal, &camera->position);
        const int32_t diff = Math_AngleDiff(camera->goalRotation.z, toCamera);
        camera->targetYaw =
            int16_t((camera->goalRotation.z + diff * ((camera->targetState & 0x2) ? 2 : 3) / 4) & 0xFFF);
    }
    // At a gate the yaw is one of two fixed values, so a gate facing 0 gives 2048 and one facing
    // 2048 gives 0. This comes after the tilt functions because it replaces their goal.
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
        Camera_AutoRotate(camera);
    } else {
        if ((camera->targetState & 0x400) && !(camera->previousTargetState & 0x400)) {
            // Rounds to the nearest quarter turn: 700 gives 1024, and 3700 wraps to 0. This
            // happens on the frame the state bit appears, not while it lasts.
            const int32_t quarter = ((camera->targetYaw + 512) & 0xC00);
            if (Camera_AngleDiff(camera->rotation.z, quarter) > 128)
                camera->targetYaw = int16_t(quarter);
        }
        IdleDrift(camera);
    }
    // The place is tested at the full wanted distance and not the present one; otherwise a camera
    // already pulled in could not tell that the way out is free. IdleDrift reads the result on the
    // next frame.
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
        // Outside these states the goal may not exceed targetDistance, even when the look distance
        // asks for more.
        if (!(camera->targetState & 0x82000000))
            camera->goalDistance = std::min(camera->goalDistance, camera->targetDistance);
        int16_t speed = 0;
        // Moving out is limited to 64. Moving in is limited to 512 when something has shortened
        // the goal below targetDistance, so that a wall is answered quickly, and to 128 when
        // targetDistance itself became smaller.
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
        // Ends the rotation that Camera_ScanRotations began, which lets ordinary collision
        // handling and a new scan take over again.
        if (camera->rotationPending && Camera_AngleDiff(camera->goalRotation.z, camera->targetYaw) < 4)
            camera->rotationPending = 0;
    }
    // These flags skip the smoothing: focus and distance are put on their goals, as they were
    // neither tested nor moved above.
    if (camera->flags & (CAMERA_FLAG_TAKE_AT_ONCE | CAMERA_FLAG_RESTORE_YAW)) {
        camera->focus = camera->focusGoal;
        camera->distance = camera->targetDistance;
        if (camera->flags & CAMERA_FLAG_RESTORE_YAW)
            camera->goalRotation.z = camera->targetYaw = camera->yawGoal = camera->popYaw;
    } else {
        MathVector goal = camera->focusGoal;
        // Takes the height out of this smoothing and leaves it to Camera_SmoothDistance. Close
        // follow smooths all three axes together.
        if (!Camera_CloseFollow(camera))
            goal.z = camera->focus.z;
        Camera_SmoothVector(1, &camera->focus, &goal, &camera->focusSpeed, nullptr, camera->followSpeed);
        if (!Camera_CloseFollow(camera))
            Camera_SmoothDistance(camera);
    }
    // Aiming rebuilds the view angles, so the lag and the roll have to be applied after it.
    Camera_AimAtTarget(camera);
    Camera_TurnLag(camera);
    Camera_UpdateRoll(camera);
}

void Camera_AimAtTarget(CameraState* camera)
{
    Camera_PositionFromAngles(&camera->ideal, &camera->focus, &camera->goalRotation, camera->distance);
    camera->position = camera->ideal;
    // Copying goalRotation overwrites both. The roll is put back at once, and the old tilt below,
    // as the start of this frame's tilt smoothing.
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
    const Instance* target = camera->target;
    const int32_t reference = target->savedZ[0];
    if ((camera->targetState & STATE_FALLING_BITS) && reference != target->position.z) {
        // Not falling: the view tilt stays. Falling: the aim dips below the focus and comes back,
        // never below the reference height; the dip may only lower the aim at the focus, so that
        // a fall below that height (into the void) is still followed down.
        if (camera->targetMove.z >= 0)
            return;
        const int32_t dz = target->position.z - reference;
        // The dip deepens down to a fall of 260 and is gone again at 520: a dz of -100 gives -200,
        // -260 gives -520, -400 gives -240, and -520 gives 0.
        const int32_t dip = dz >= -260 ? 2 * dz : dz >= -520 ? 2 * (-dz - 520) : 0;
        MathVector aim = camera->rawFocus;
        aim.z = int16_t(std::max(aim.z + dip, reference + CAMERA_FOCUS_HEIGHT_PLAYER));
        MathVector dipped{};
        Camera_AnglesToPoint(&dipped, &aim, &camera->ideal);
        if (Signed(dipped.x) < Signed(look.x))
            look.x = dipped.x;
    }
    const int32_t gap = Camera_AngleDiff(tilt, look.x);
    // Within 4 of the aim the view takes the goal tilt, when that agrees with the aim: above a
    // falling target the camera's focus lags, and its goal tilt looks over the target.
    if (gap < 4 && Camera_AngleDiff(camera->goalRotation.x, look.x) < 4) {
        camera->rotation.x = camera->goalRotation.x;
        return;
    }
    int32_t limit = 24;
    // Under this bit small gaps close at 4 a frame and larger ones faster: a gap of 110 allows 10,
    // and from 152 on the full 24.
    if (camera->targetState & 0x2000)
        limit = gap <= 80 ? 4 : std::clamp((gap - 80) / 3, 4, 24);
    int16_t speed = 0;
    Camera_SmoothAngle(1, &camera->rotation.x, look.x, &speed, nullptr, limit);
}

// Adds a small sideways lead to the view while the target runs across it. The lag goes into
// rotation and not goalRotation; Camera_AimAtTarget rebuilds rotation first, so the lag does not
// add up over the frames.
void Camera_TurnLag(CameraState* camera)
{
    int16_t speed = 0;
    if (Camera_CloseFollow(camera) || camera->mode == CAMERA_MODE_OVERRIDE || (camera->targetState & 0x3002043)) {
        Camera_SmoothValue(1, &camera->turnLag, 0, &speed, nullptr, 3);
    } else {
        const int32_t away = Camera_AngleDiff(camera->rotation.z, Behind(camera));
        int32_t goal = 0;
        // Counts while the target runs faster than 22 and the view is neither nearly behind it nor
        // nearly in front. Leaving that range starts the count again.
        if (camera->targetSpeed > 22 && away > 400 && away < 1600) {
            camera->turnLagCounter = int16_t(camera->turnLagCounter + 1);
            const int32_t n = camera->turnLagCounter;
            // Grows by 1 a frame up to 35, then by 3: frame 36 gives 38, and frame 50 reaches the
            // cap of 80.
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

// Turns the roll the shorter way to rollTarget in fractions of 1/4096. rollStep gives the size and
// the difference the direction. On arrival the step becomes zero, which ends the turn, and
// rotation.y then keeps its value.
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

// Only records the yaw; Camera_PadRotate does the turning. While the target looks at something the
// camera goes to its side, the one nearer to the present yaw, instead of behind it.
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
    // Lets Camera_CollideAdjust treat the frame after a release still as a manual one.
    camera->previousManualControl = camera->manualControl;
    // targetYaw is moved along with yawGoal because the orbit follows it. Within 7 of the wanted
    // yaw the snap counts as finished.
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
            // The first two frames of a hold do not turn, which leaves room for a tap. At a
            // multiplier of 4096 the turn is 32 a frame.
            if (hold >= 3 && !(camera->commandFlags & CAMERA_HOLD_YAW)) {
                camera->rotateDirection = int16_t(left ? -1 : 1);
                const int32_t turn = camera->rotateDirection * Camera_Multiplier() / 128;
                camera->goalRotation.z = int16_t((camera->goalRotation.z + turn) & 0xFFF);
                // The goals move with the yaw, so nothing pulls the camera back when the button is
                // released.
                camera->yawGoal = camera->targetYaw = camera->goalRotation.z;
                camera->manualControl = 1;
                camera->idleTimer = INT32_MIN;
                camera->padTurned = 1;
            }
        } else {
            for (int16_t* h : {&camera->padHoldLeft, &camera->padHoldRight}) {
                // A release after one to three frames counts as a tap and snaps the camera; a
                // longer hold just ends.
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
        // Tested on the second frame alone: if the look-around is refused then, the buttons must
        // be released before it is tried again.
        if (camera->padHoldBoth == 2 && camera->mode != CAMERA_MODE_OVERRIDE &&
            !(camera->commandFlags & CAMERA_LOOK_OFF) && Player_ApiTestState(instance)) {
            Camera_EnterOverride(camera);
            Player_ApiLookOn(instance);
            camera->lookState = 2;
        } else if (camera->mode == CAMERA_MODE_OVERRIDE) {
            Player_ApiTurnHead(instance, &camera->overrideTilt, &camera->overrideYaw, tracker);
        }
    }
    // Runs on each frame without a request, not just on release, so Camera_EndOverride is called
    // in whatever mode the camera has.
    if ((!both && !camera->lookRequest) || (instance->flags & 0x100)) {
        camera->padHoldBoth = 0;
        camera->flags |= CAMERA_FLAG_LOOK_ARMED;
        Camera_EndOverride(camera);
    }
}

// Ignores instances other than the one followed. In the spline and cinematic modes the view is
// left alone and the flag is set, with the close mode pushed as well in a cinematic.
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
    // Already in this mode, the focus becomes ideal mirrored through position: 1000 and 900 give
    // 1100. Where the two are equal it is the camera's own position.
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
        // Camera_SetMode is thus called from the plain follow mode rather than from the mode it is
        // asked to set.
        camera->mode = CAMERA_MODE_FOLLOW;
        Camera_SetMode(CAMERA_MODE_FOLLOW_CLOSE);
        camera->lock = 8;
        camera->tiltCopy = camera->rotation.x;
        // Camera_ProcessFollow goes back to this yaw when CAMERA_FLAG_RESTORE_YAW is set.
        camera->popYaw = camera->rotation.z;
    }
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    camera->autoRotateSpeed = 0;
    // Keeps the idle drift off until the target moves again.
    camera->idleTimer = INT32_MIN;
}
