/*
 * Places the camera in the spline, cinematic and override modes, one step per call, all through
 * the shared CameraState. Spline modes turn an ideal point round the focus into a point on the
 * spline, take yaw and distance from it and ease toward them; cinematic mode eases to a start and
 * then plays the splines. Override orbits the target at its own angles, and must be entered and
 * left in pairs, since entering saves the mode and goals that leaving restores. Angles are 12-bit,
 * 4096 to the turn, so adding 2048 reverses a heading and & 0xFFF wraps it.
 */
#include "world/camera_local.h"

#include "engine/core/translated/hasm_geometry.h"
#include "engine/level/instances.h"
#include "world/character_calls.h"

#include <algorithm>
#include <cstdlib>

namespace {

const SplineKey* Keys(const Spline* spline)
{
    return static_cast<const SplineKey*>(spline->keys.get());
}

// True when the first and last keys coincide within 4 units on each axis. Camera_SplineNearest
// then lets its search wrap from one end to the other.
bool Closed(const Spline* spline)
{
    const MathVector& a = Keys(spline)[0].point;
    const MathVector& b = Keys(spline)[spline->count - 1].point;
    return std::abs(a.x - b.x) <= 4 && std::abs(a.y - b.y) <= 4 && std::abs(a.z - b.z) <= 4;
}

// Reads key segment + 1 as well, so segment must stay below count - 1. The result is a squared
// distance, good only for comparing.
int32_t NearestOnSegment(const Spline* spline, int32_t segment, const MathVector* ideal, MathVector* out)
{
    Hasm_NearestPointOnSegment(out, &Keys(spline)[segment].point, &Keys(spline)[segment + 1].point, ideal);
    return Camera_DistanceSquared(out, ideal);
}

// The crossings of a segment's line with the sphere, kept within its box widened by 20.
int32_t Camera_ClipSegment(const MathVector* centre, const MathVector* a, const MathVector* b, int32_t radiusSquared,
                           MathVector* out)
{
    // The foot of the perpendicular on the segment's line.
    const int32_t dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    // Two keys at the same point have no direction, and the divisions by length below would fail.
    const int32_t length = Camera_Length(dx, dy, dz);
    if (length == 0)
        return 0;
    // Distance from a to the foot, in world units; the products are summed in 64 bits because they
    // can outgrow 32. With a = (0,0,0), b = (100,0,0), centre = (30,40,0) and radiusSquared 2500,
    // along is 30 and the foot (30,0,0). Then footSquared is 1600, half is 30, and the crossings
    // are x = 60 and x = 0.
    const int64_t along =
        (int64_t(centre->x - a->x) * dx + int64_t(centre->y - a->y) * dy + int64_t(centre->z - a->z) * dz) / length;
    const MathVector foot = {int16_t(a->x + along * dx / length), int16_t(a->y + along * dy / length),
                             int16_t(a->z + along * dz / length)};
    const int32_t footSquared = Camera_DistanceSquared(&foot, centre);
    // The whole line passes outside the sphere. Leaving here also keeps the square root's argument
    // from going negative.
    if (footSquared > radiusSquared)
        return 0;
    const int32_t half = Math_Isqrt(radiusSquared - footSquared);
    int32_t kept = 0;
    for (int32_t sign : {1, -1}) {
        const MathVector p = {int16_t(foot.x + sign * half * dx / length), int16_t(foot.y + sign * half * dy / length),
                              int16_t(foot.z + sign * half * dz / length)};
        // The crossings belong to the endless line, so those beyond the segment are dropped. The
        // margin of 20 keeps a crossing that rounding pushed off an axis where the segment has no
        // extent.
        if (p.x < std::min(a->x, b->x) - 20 || p.x > std::max(a->x, b->x) + 20 || p.y < std::min(a->y, b->y) - 20 ||
            p.y > std::max(a->y, b->y) + 20 || p.z < std::min(a->z, b->z) - 20 || p.z > std::max(a->z, b->z) + 20)
            continue;
        out[kept++] = p;
    }
    return kept;
}

// Finds the spline point that lies targetDistance from focusGoal and is nearest to ideal, testing
// each segment. Without a crossing it returns false and leaves out untouched, so a caller can
// preload a fallback.
bool Camera_SplineConstrain(CameraState* camera, const Spline* spline, const MathVector* ideal, MathVector* out)
{
    const int32_t radiusSquared = camera->targetDistance * camera->targetDistance;
    bool found = false;
    int32_t best = 0;
    for (int32_t s = 0; s + 1 < spline->count; ++s) {
        MathVector points[2];
        const int32_t n = Camera_ClipSegment(&camera->focusGoal, &Keys(spline)[s].point, &Keys(spline)[s + 1].point,
                                             radiusSquared, points);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t d = Camera_DistanceSquared(&points[i], ideal);
            // The strict comparison keeps the earlier segment on a tie, as where two segments
            // share a key.
            if (!found || d < best) {
                found = true;
                best = d;
                *out = points[i];
                camera->cameraKey = s;
            }
        }
    }
    return found;
}

// Bends the view's yaw toward a point on the focus spline, but only while the camera looks from
// roughly behind the target: within 400, about 35 degrees.
void Camera_SplineFocus(CameraState* camera)
{
    const int32_t behind = (camera->targetRotation.z + 2048) & 0xFFF;
    if (Camera_AngleDiff(behind, camera->lookRotation.z) >= 400 || !camera->focusSpline ||
        !camera->focusSpline->position)
        return;
    MathVector point{};
    if (!Camera_SplineConstrain(camera, camera->focusSpline->position, &camera->focusGoal, &point))
        return;
    const int32_t toward = Camera_YawBetween(&camera->position, &point);
    const int32_t correction = Math_AngleDiff(camera->rotation.z, toward);
    // Applies about 65 percent of the correction, so 400 becomes 259. Corrections of 900 (about 79
    // degrees) or more are ignored rather than swinging the view round.
    if (Camera_AngleDiff(camera->targetRotation.z, (camera->rotation.z + 2048) & 0xFFF) < 900 &&
        std::abs(correction) < 900)
        camera->rotation.z = int16_t((camera->rotation.z + correction * 1331 / 2048) & 0xFFF);
}

// Derives the view from position and focus, so both must be final before the call. Roll does not
// follow from two points, so it is carried over.
void LookFromPosition(CameraState* camera)
{
    Camera_AnglesToPoint(&camera->lookRotation, &camera->focus, &camera->position);
    camera->goalRotation = camera->lookRotation;
    const int16_t roll = camera->rotation.y;
    camera->rotation = camera->lookRotation;
    camera->rotation.y = roll;
}

} // namespace

// Walks from segment *key to a neighbour as long as that brings the point closer, and stores where
// it stopped. This finds a local minimum near the last key, so the camera does not jump to a
// distant part of the spline that happens to pass closer. Returns the squared distance.
int32_t Camera_SplineNearest(const Spline* spline, const MathVector* ideal, int32_t* key, MathVector* out)
{
    const int32_t segments = spline->count - 1;
    if (segments < 1) {
        *out = Keys(spline)[0].point;
        return 0;
    }
    const bool closed = Closed(spline);
    // The key may be left over from a spline with more segments.
    int32_t current = std::clamp(*key, 0, segments - 1);
    int32_t best = NearestOnSegment(spline, current, ideal, out);
    for (int32_t moves = 0; moves < spline->count; ++moves) {
        int32_t next = current + 1, previous = current - 1;
        // With 5 segments, the one after 4 is 0 and the one before 0 is (-1 + 5) % 5 = 4. On an
        // open spline the range test below rejects those neighbours instead.
        if (closed) {
            next %= segments;
            previous = (previous + segments) % segments;
        }
        MathVector point{};
        bool moved = false;
        for (int32_t candidate : {next, previous}) {
            if (candidate < 0 || candidate >= segments || candidate == current)
                continue;
            const int32_t d = NearestOnSegment(spline, candidate, ideal, &point);
            if (d < best) {
                best = d;
                *out = point;
                current = candidate;
                moved = true;
                // The first neighbour that improves is taken, next before previous; the other is
                // not compared in this round.
                break;
            }
        }
        if (!moved)
            break;
    }
    *key = current;
    return best;
}

void Camera_ProcessSpline(CameraState* camera)
{
    Camera_SmoothFocus(camera);
    const Spline* spline = camera->cameraSpline ? camera->cameraSpline->position.get() : nullptr;
    if (!spline || spline->count <= 0 || !spline->keys)
        return;
    const MathVector rotation = {camera->targetTilt, 0, camera->targetYaw};
    Camera_PositionFromAngles(&camera->ideal, &camera->focusGoal, &rotation, camera->targetDistance);
    // Fallback for the focus mode: when no spline point lies at targetDistance, yaw and distance
    // are taken from where the camera already is.
    MathVector point = camera->position;
    if (camera->mode == CAMERA_MODE_SPLINE_FOCUS) {
        Camera_SplineConstrain(camera, spline, &camera->ideal, &point);
    } else {
        Camera_SplineNearest(spline, &camera->ideal, &camera->cameraKey, &point);
    }
    camera->followSpeed = 512;
    MathVector speed{};
    Camera_SmoothVector(5, &camera->focus, &camera->focusGoal, &speed, nullptr, 512);
    int32_t look = camera->targetDistance;
    // While the pad turns the camera, or in yawState 3, the yaw goal already set is kept and the
    // spline point is not used. Otherwise the yaw written here also shapes the next call's ideal
    // point.
    if (!camera->padTurned && camera->yawState != 3) {
        camera->targetYaw = int16_t((Camera_YawBetween(&point, &camera->focus) + 2048) & 0xFFF);
        look = Math_Distance(&camera->focus, &point);
    }
    Camera_SmoothAngle(1, &camera->goalRotation.x, camera->targetTilt, &camera->tiltSpeed, nullptr, 64);
    Camera_SmoothAngle(5, &camera->goalRotation.z, camera->targetYaw, &camera->yawSpeed, nullptr,
                       camera->rotationPending ? 64 : 80);
    // Collision is tested only when the camera may leave its spline; a camera following the spline
    // keeps the spline's distance.
    if (camera->manualControl == 1 || camera->rotationPending || camera->padTurned) {
        Camera_PositionFromAngles(&camera->ideal, &camera->focus, &camera->goalRotation, camera->targetDistance);
        if (Camera_CollideWorld(camera, &camera->ideal, 1))
            look = camera->goalDistance;
    }
    // Closes half the gap per call, up to a limit scaled by the multiplier (4096 is one). From 400
    // toward 500 it steps 50; toward 1000 half would be 300, so it steps 64, or 128 during a
    // pending turn.
    const int32_t gap = (look - camera->distance) / 2;
    const int32_t limit = camera->rotationPending ? 128 : 64;
    camera->distance = int16_t(camera->distance +
                               (std::abs(gap) > limit ? (gap > 0 ? limit : -limit) * Camera_Multiplier() / 4096 : gap));
    // The turn counts as done within 32 units, and clearing yawState hands the yaw back to the
    // spline.
    if (Camera_AngleDiff(camera->goalRotation.z, camera->targetYaw) < 32) {
        camera->rotationPending = 0;
        camera->yawState = 0;
    }
    Camera_AimAtTarget(camera);
    if (camera->mode == CAMERA_MODE_SPLINE_FOCUS && !Camera_CloseFollow(camera))
        Camera_SplineFocus(camera);
    Camera_TurnLag(camera);
}

// Advances the spline as it reads it, so call it once per step. The result sits in one static
// buffer that the next call overwrites: copy it before asking for another spline. Null means no
// spline or no further point.
const MathVector* Camera_SplinePosition(MultiSpline* record)
{
    static MathVector point;
    if (!record || !record->position)
        return nullptr;
    const MathVector* value = Spline_AdvanceAndEvaluate(record->position, &record->positionPos, Camera_Multiplier());
    if (!value)
        return nullptr;
    point = *value;
    return &point;
}

// Sets the target angles and the three distances to match the current position, so that easing in
// another mode starts from the present view without a jump.
int32_t Camera_SetAnglesFromPoint(CameraState* camera, const MathVector* point)
{
    MathVector angles{};
    Camera_AnglesToPoint(&angles, point, &camera->position);
    camera->targetTilt = angles.x;
    camera->targetYaw = angles.z;
    const int32_t distance = Math_Distance(&camera->position, point);
    camera->distance = camera->targetDistance = camera->goalDistance = int16_t(distance);
    return distance;
}

void Camera_ProcessCinematic(CameraState* camera)
{
    MultiSpline* path = camera->cameraSpline;
    MultiSpline* focusPath = camera->focusSpline;
    // The splines do not advance during this approach; they start once the camera has arrived.
    if (camera->easeState) {
        const int32_t limit = camera->lock ? -camera->lock : 0;
        Camera_SmoothVector(4, &camera->position, &camera->ideal, &camera->cinematicSpeed, nullptr, limit);
        if (!focusPath)
            camera->focusGoal = {camera->targetPosition.x, camera->targetPosition.y,
                                 int16_t(camera->targetPosition.z + camera->focusOffset.z)};
        Camera_SmoothVector(4, &camera->focus, &camera->focusGoal, &camera->cinematicFocusSpeed, nullptr, limit);
        Camera_SetAnglesFromPoint(camera, &camera->focus);
        // Without a focus spline the focus chases a target that may keep moving, so only the
        // camera's own arrival is tested; with one, both must be within 8 units on each axis.
        const MathVector& watch = focusPath ? camera->focus : camera->position;
        const MathVector& goal = focusPath ? camera->focusGoal : camera->ideal;
        if (std::abs(watch.x - goal.x) <= 8 && std::abs(watch.y - goal.y) <= 8 && std::abs(watch.z - goal.z) <= 8 &&
            std::abs(camera->position.x - camera->ideal.x) <= 8 &&
            std::abs(camera->position.y - camera->ideal.y) <= 8 && std::abs(camera->position.z - camera->ideal.z) <= 8)
            camera->easeState = 0;
    } else {
        const MathVector* point = Camera_SplinePosition(path);
        if (point) {
            // The camera stays one point behind the spline: when the spline yields P3, the
            // position is P2 and P3 is held for the next call. Target angles and distance then
            // point along the path, while the view itself still comes from the focus.
            if (camera->holdPoint) {
                camera->position = camera->heldPoint;
                Camera_SetAnglesFromPoint(camera, point);
                camera->heldPoint = *point;
            } else {
                camera->position = *point;
            }
        }
        // This call overwrites what point refers to; from here on point is only tested for null.
        const MathVector* focusPoint = focusPath ? Camera_SplinePosition(focusPath) : nullptr;
        if (focusPoint) {
            camera->focusGoal = *focusPoint;
            camera->focus = *focusPoint;
        } else if (!focusPath) {
            const MathVector goal = {camera->targetPosition.x, camera->targetPosition.y,
                                     int16_t(camera->targetPosition.z + camera->focusOffset.z)};
            camera->focusGoal = goal;
            Camera_SmoothVector(1, &camera->focus, &goal, &camera->focusSpeed, nullptr, 2 * camera->followSpeed);
        }
        // With two splines the longer one decides the end. Without a focus spline, the camera's
        // alone does.
        if (!point && !focusPoint)
            camera->splineFinished = 1;
    }
    LookFromPosition(camera);
    Camera_UpdateRoll(camera);
}

// Saves the mode and goals before overwriting them; entering twice without leaving would save the
// override's own values. Zero tilt and yaw place the camera level behind the target.
void Camera_EnterOverride(CameraState* camera)
{
    camera->overrideDistanceMax = CAMERA_OVERRIDE_HEIGHT;
    camera->overrideDistance = CAMERA_OVERRIDE_DISTANCE;
    Camera_PushMode(camera->mode);
    camera->mode = CAMERA_MODE_OVERRIDE;
    camera->overrideSavedDistance = camera->targetDistance;
    camera->overrideSavedTilt = camera->targetTilt;
    camera->overrideSavedYaw = camera->targetYaw;
    camera->overrideSavedYawGoal = camera->yawGoal;
    camera->overrideTilt = camera->overrideYaw = 0;
    camera->targetDistance = CAMERA_OVERRIDE_DISTANCE;
    camera->focusGoal = {camera->targetPosition.x, camera->targetPosition.y,
                         int16_t(camera->targetPosition.z + CAMERA_OVERRIDE_HEIGHT)};
}

void Camera_StartOverride(CameraState* camera)
{
    camera->lookRequest = 1;
    Camera_EnterOverride(camera);
    if (camera->target)
        Player_ApiLookOn(camera->target);
    // Camera_EndOverride restores the saved state only from a lookState above 1.
    camera->lookState = 2;
}

void Camera_ProcessOverride(CameraState* camera)
{
    // Moves the goal by the target's own displacement, which keeps the height given on entry.
    camera->focusGoal = {int16_t(camera->focusGoal.x + camera->targetMove.x),
                         int16_t(camera->focusGoal.y + camera->targetMove.y),
                         int16_t(camera->focusGoal.z + camera->targetMove.z)};
    // Probes out to the longer of wanted and current distance, so an obstacle is still found while
    // the camera is drawing in.
    Camera_PositionFromAngles(&camera->ideal, &camera->focus, &camera->goalRotation,
                              std::max<int32_t>(camera->overrideDistance, camera->distance));
    const int32_t collided = Camera_CollideWorld(camera, &camera->ideal, 1);
    int32_t goal = camera->overrideDistance;
    int16_t speed = 0;
    if (camera->targetState & 0x20000)
        goal = std::max(goal, 550);
    if (collided && camera->goalDistance < goal) {
        Camera_SmoothValue(5, &camera->distance, camera->goalDistance, &speed, nullptr, 512);
    } else {
        Camera_SmoothValue(1, &camera->distance, goal, &speed, nullptr, 128);
    }
    // Skips the easing of distance and focus. With a goal of 550 and a collision at 300, the
    // distance becomes 300 at once.
    if (camera->flags & CAMERA_FLAG_TAKE_AT_ONCE) {
        camera->distance = int16_t(collided ? std::min<int32_t>(goal, camera->goalDistance) : goal);
        camera->focus = camera->focusGoal;
    } else {
        Camera_SmoothVector(0, &camera->focus, &camera->focusGoal, &camera->focusSpeed, nullptr, camera->followSpeed);
    }
    camera->targetTilt = camera->overrideTilt;
    // The override yaw is relative to the target's back: 100 with a target heading of 1000 gives
    // -948, wrapped to 3148.
    camera->targetYaw = int16_t((camera->overrideYaw + camera->targetRotation.z - 2048) & 0xFFF);
    Camera_SmoothAngle(1, &camera->goalRotation.x, camera->targetTilt, &camera->tiltSpeed, nullptr, 64);
    Camera_SmoothAngle(1, &camera->goalRotation.z, camera->targetYaw, &camera->yawSpeed, nullptr, 64);
    Camera_PositionFromAngles(&camera->position, &camera->focus, &camera->goalRotation, camera->distance);
    const int16_t roll = camera->rotation.y;
    camera->rotation = camera->lookRotation = camera->goalRotation;
    camera->rotation.y = roll;
    camera->distanceState = 0;
    Camera_TurnLag(camera);
}

void Camera_EndOverride(CameraState* camera)
{
    // Does nothing but clear lookState when no look-around is active, so a repeated call is
    // harmless.
    if (camera->lookState > 1 && camera->mode == CAMERA_MODE_OVERRIDE) {
        Camera_PopMode();
        camera->targetYaw = camera->overrideSavedYaw;
        camera->yawGoal = camera->overrideSavedYawGoal;
        camera->lock = 8;
        camera->targetDistance = camera->overrideSavedDistance;
        camera->targetTilt = camera->overrideSavedTilt;
        // The mode tested here is the one just restored. Outside the spline modes the saved yaw is
        // replaced, because the target may have turned during the look-around.
        if (camera->mode != CAMERA_MODE_SPLINE_NEAREST && camera->mode != CAMERA_MODE_SPLINE_FOCUS) {
            camera->targetYaw = int16_t((camera->targetRotation.z + 2048) & 0xFFF);
            Camera_SnapBehind(camera);
        }
        // Lets a spline mode return with wider distance steps and collision tests until the yaw
        // has arrived.
        camera->rotationPending = 1;
        camera->yawGoal = camera->targetYaw;
        if (!Camera_CloseFollow(camera))
            camera->tiltCopy = camera->rotation.x;
        if (camera->target)
            Player_ApiLookOff(camera->target);
    }
    camera->lookState = 0;
}

void Camera_EndOverrideFromState(CameraState* camera)
{
    camera->lookRequest = 0;
    Camera_EndOverride(camera);
}

void Camera_EndOverrideAndUnlock(CameraState* camera)
{
    Camera_EndOverride(camera);
    camera->flags &= ~CAMERA_FLAG_LOOK_ARMED;
}
