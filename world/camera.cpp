/*
 * Keeps the single global camera: whom it follows, where it stands and which mode moves it.
 * Camera_Process reads the target, copies queued distance, tilt and yaw commands into their
 * targets, runs the active mode's routine, then clears one-frame flags and adds shake.
 * Camera_SetMode undoes the old mode, pushing it on a small stack where needed, and Camera_PopMode
 * brings it back. The distance, tilt and yaw setters act at once on an unlocked camera and only
 * queue on a locked one. Camera_Init must run first, as it sets the matrices, tables and empty
 * stacks.
 */
#include "world/camera.h"

#include "engine/core/held_pointers.h"
#include "engine/core/memory_pool.h"
#include "engine/core/engine_log.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/random.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera_local.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Angles here have 4096 units to the turn, so 4039 is 57 units short of a full turn, about -5
// degrees.
constexpr int32_t DEFAULT_TILT = 4039;
constexpr int32_t DEFAULT_DISTANCE = 2250;
constexpr int32_t SPHERE_RADIUS = 280;
constexpr int32_t PROJECTION = 320;
constexpr int32_t FAR_DISTANCE = 12000;
constexpr int32_t NEAR_DISTANCE = 50;
constexpr int32_t PARAM_MIN_DISTANCE = 0;
constexpr int32_t PARAM_MAX_DISTANCE = 1;
// The two follow tables lie flat in the parameters, three rows of three each: distances take 12 to
// 20 and tilts 21 to 29, just below PARAM_NO_VIBRATION at 30.
constexpr int32_t PARAM_DISTANCE_TABLE = 12;
constexpr int32_t PARAM_TILT_TABLE = 21;
constexpr int32_t PARAM_NO_VIBRATION = 30;
constexpr uint32_t GAME_FLAG_FOLLOW_ROW = 0x40;
// Row 1 is FOLLOW_MIDDLE, row 2 FOLLOW_CLOSE and row 0 serves the other modes, as DistanceRow
// picks them; distanceColumn picks the column.
constexpr std::array<std::array<int32_t, 3>, 3> FOLLOW_DISTANCES = {
    {{1500, 2250, 3200}, {1500, 2000, 2600}, {1200, 1600, 2000}}};

// Lives in static data: console records may point at it and its matrices.
CameraState g_camera;
// Kept outside the state, so clearing the state in Camera_Init drops only the pointers to these,
// which it then sets again.
MathMatrix g_cameraMatrices[3];
std::array<MathVector, CAMERA_SHAKE_STEPS> g_shakeTable;

// Plain CAMERA_MODE_FOLLOW is left out; callers that want it as well test for it themselves.
bool IsFollowMode(int32_t mode)
{
    return mode == CAMERA_MODE_FOLLOW_MIDDLE || mode == CAMERA_MODE_FOLLOW_CLOSE || mode == CAMERA_MODE_FOLLOW_VARIANT;
}

// Besides choosing the entry code, this decides which pushed modes get a snapshot, so
// Camera_PushMode and Camera_PopMode must agree on it.
bool IsSplineMode(int32_t mode)
{
    return mode == CAMERA_MODE_SPLINE_NEAREST || mode == CAMERA_MODE_SPLINE_FOCUS || mode == CAMERA_MODE_CINEMATIC;
}

// A negative lock is the free-yaw search's turn limit, not a lock.
bool Locked(const CameraState* camera)
{
    return camera->lock > 0;
}

// The minimum parameter must not exceed the maximum, since std::clamp has no defined result then.
// Camera_Init sets them to 512 and 4096.
int32_t ClampDistance(const CameraState* camera, int32_t distance)
{
    return std::clamp(distance, camera->parameters[PARAM_MIN_DISTANCE], camera->parameters[PARAM_MAX_DISTANCE]);
}

int32_t DistanceRow(int32_t mode)
{
    return mode == CAMERA_MODE_FOLLOW_MIDDLE ? 1 : mode == CAMERA_MODE_FOLLOW_CLOSE ? 2 : 0;
}

// The values are matched by position, so their order must follow the fields of CameraSnapshot.
void TakeSnapshot(CameraState* camera, CameraSnapshot* s)
{
    *s = {camera->position,       camera->focus,       camera->ideal,        camera->focusGoal,    camera->distance,
          camera->targetDistance, camera->targetTilt,  camera->targetYaw,    camera->goalRotation, camera->tiltSpeed,
          camera->yawSpeed,       camera->followSpeed, camera->cameraSpline, camera->focusSpline,  camera->target};
}

// distanceTop is the index of the newest entry, or -1 when empty. A full stack drops its oldest
// entry: with a size of 3 and top 2, the entries move down, top becomes 1, and the new value lands
// at 2.
void PushDistance(CameraState* camera, int32_t distance)
{
    if (camera->distanceTop >= CAMERA_STACK_SIZE - 1) {
        std::copy(camera->distances.begin() + 1, camera->distances.end(), camera->distances.begin());
        camera->distanceTop = CAMERA_STACK_SIZE - 2;
    }
    camera->distances[++camera->distanceTop] = distance;
}

// On an empty stack it returns false and leaves the output untouched, so callers must check before
// using the distance.
bool PopDistance(CameraState* camera, int32_t* distance)
{
    if (camera->distanceTop < 0)
        return false;
    *distance = camera->distances[camera->distanceTop--];
    return true;
}

// Tilt and yaw have one slot each, not a stack like the distance, so a second save replaces the
// first.
void SaveTiltAndYaw(CameraState* camera)
{
    camera->savedTilt = camera->targetTilt;
    camera->savedYaw = camera->goalRotation.z;
}

// The focus mirrored from the ideal position through the camera.
void MirrorFocus(CameraState* camera)
{
    // For example, a position of 100 and an ideal of 80 on one axis give a focus of 120.
    camera->focus = {int16_t(2 * camera->position.x - camera->ideal.x),
                     int16_t(2 * camera->position.y - camera->ideal.y),
                     int16_t(2 * camera->position.z - camera->ideal.z)};
}

// The links set by Camera_SetLink are used up here. A link that was not set replaces the old
// spline with null, and clearing both keeps the next spline mode from picking up the same records
// again.
void TakeLinks(CameraState* camera)
{
    camera->cameraSpline = camera->links[0];
    camera->focusSpline = camera->links[1];
    camera->links = {};
    // The records keep their own playing position, so it goes back to zero for a spline that has
    // run before.
    for (ConsolePtr<MultiSpline> record : {camera->cameraSpline, camera->focusSpline})
        if (record)
            record->positionPos = {0, 0, 0};
}

// Must run while camera->mode still holds the old mode, because the pushes read it and a spline
// push also copies the state.
void LeaveMode(CameraState* camera, int32_t next)
{
    switch (camera->mode) {
    case CAMERA_MODE_SPLINE_NEAREST:
    case CAMERA_MODE_SPLINE_FOCUS:
        Camera_PushMode(camera->mode);
        break;
    case CAMERA_MODE_CINEMATIC:
        // A cinematic that follows another pushes nothing, so a chain of them adds no entries of
        // its own to the stack.
        if (next != CAMERA_MODE_CINEMATIC) {
            Camera_PushMode(camera->mode);
            // The goals take over the angles and distance the cinematic ended with, so the next
            // mode starts from the view on screen and not from goals set before it.
            camera->goalRotation = camera->rotation;
            camera->targetTilt = camera->rotation.x;
            camera->targetRoll = camera->rotation.y;
            camera->targetYaw = camera->rotation.z;
            camera->distance = int16_t(Math_Distance(&camera->position, &camera->focus));
        }
        break;
    case CAMERA_MODE_OVERRIDE:
        Camera_EndOverride(camera);
        Camera_PushMode(camera->mode);
        if (next == CAMERA_MODE_CINEMATIC) {
            // Saved for the way back: Camera_PopMode takes this distance off again when it returns
            // from the cinematic to this mode.
            PushDistance(camera, camera->targetDistance);
            SaveTiltAndYaw(camera);
        }
        break;
    // FOLLOW_VARIANT needs no case of its own, as EnterFollowMode stores it as FOLLOW_MIDDLE plus
    // a flag.
    case CAMERA_MODE_FOLLOW_MIDDLE:
    case CAMERA_MODE_FOLLOW_CLOSE:
        Camera_PushMode(camera->mode);
        if (next == CAMERA_MODE_CINEMATIC) {
            PushDistance(camera, camera->targetDistance);
            SaveTiltAndYaw(camera);
        }
        MirrorFocus(camera);
        break;
    default: // the other modes leave nothing to undo
        break;
    }
}

void EnterSplineMode(CameraState* camera, int32_t mode)
{
    Camera_SetProjection(PROJECTION);
    // Must come before the splines are read below, since it replaces them with the newly linked
    // ones.
    TakeLinks(camera);
    const Spline* spline = camera->cameraSpline ? camera->cameraSpline->position.get() : nullptr;
    if (spline && mode != CAMERA_MODE_CINEMATIC) {
        SplinePos pos{};
        // The point on the spline closest to the present position becomes the ideal position, so
        // the camera joins the path where it is and not at its start.
        if (const MathVector* nearest = Spline_FindNearest(spline, &camera->position, &pos)) {
            camera->ideal = *nearest;
            camera->cameraKey = pos.key;
        }
        // A second search starts from the place the target tilt, goal yaw and target distance give
        // around focusGoal. Its nearest key becomes targetKey, while cameraKey marks where the
        // camera is now.
        MathVector opposite{};
        const MathVector rotation = {camera->targetTilt, 0, camera->goalRotation.z};
        Camera_PositionFromAngles(&opposite, &camera->focusGoal, &rotation, camera->targetDistance);
        if (Spline_FindNearest(spline, &opposite, &pos))
            camera->targetKey = pos.key;
    } else if (spline) {
        // A cinematic starts at the first value of the path, wherever the camera stood; if there
        // is none, the ideal position stays as it was.
        SplinePos pos{};
        if (const auto* first = static_cast<const MathVector*>(Spline_GetFirstValue(spline, &pos)))
            camera->ideal = *first;
    }
    if (camera->focusSpline && camera->focusSpline->position) {
        SplinePos pos{};
        if (const auto* first =
                static_cast<const MathVector*>(Spline_GetFirstValue(camera->focusSpline->position, &pos)))
            camera->focus = *first;
    }
    if (mode == CAMERA_MODE_CINEMATIC)
        camera->easeState = 3;
    camera->tiltCopy = camera->rotation.x;
    camera->popYaw = camera->rotation.z;
    camera->flags &= ~CAMERA_FLAG_VARIANT;
}

// Unlike EnterSplineMode, this sets camera->mode itself, because FOLLOW_VARIANT is turned into
// FOLLOW_MIDDLE and told apart only by CAMERA_FLAG_VARIANT.
void EnterFollowMode(CameraState* camera, int32_t mode, int32_t previous)
{
    GameTracker* tracker = Game_GetTracker();
    Camera_SetProjection(PROJECTION);
    camera->rememberedFollowMode = int16_t(mode == CAMERA_MODE_FOLLOW_VARIANT ? CAMERA_MODE_FOLLOW_MIDDLE : mode);
    if (mode == CAMERA_MODE_FOLLOW_VARIANT)
        camera->flags |= CAMERA_FLAG_VARIANT;
    else
        camera->flags &= ~CAMERA_FLAG_VARIANT;
    tracker->gameFlags &= ~GAME_FLAG_FOLLOW_ROW;
    camera->mode = camera->rememberedFollowMode;
    // Reads the row of the mode stored just above, so the two lines must keep this order.
    camera->targetDistance = int16_t(Camera_TableDistance(camera, camera->mode));
    camera->followSpeed = 8;
    camera->idleTimer = INT32_MIN;
    // After a cinematic the focus goes straight to its goal, or it would set out from the last
    // point the cinematic looked at.
    if (previous == CAMERA_MODE_CINEMATIC && camera->target)
        camera->focus = camera->focusGoal;
}

// Fog depends on the projection distance as well as on each level's near and far values, so it is
// set again for the loaded levels whenever the projection changes.
void RebuildFogs()
{
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i)
        if (rows[i].state == STREAM_LOADED && rows[i].level)
            Gte_SetFogNearFar(rows[i].level->fogNear, rows[i].level->fogFar, g_camera.projectionDistance);
}

// Each edge normal is the cross product of two adjacent corner directions, made 4096 long.
void Camera_BuildFrustum(CameraState* camera)
{
    // Corners are measured from the screen centre at 160, 120. The factor 16 applies to all three
    // axes and so cancels when the normals are scaled to length.
    const int32_t d = camera->projectionDistance * 16;
    const int32_t l = (camera->screenLeft - 160) * 16, r = (camera->screenRight - 160) * 16;
    const int32_t t = (camera->screenTop - 120) * 16, b = (camera->screenBottom - 120) * 16;
    // The corners go round the screen, so the edges come out as top, right, bottom and left in
    // viewVectors 1 to 4, with the forward axis in 0. This order also makes the normals point into
    // the view.
    const int32_t corners[4][3] = {{l, t, d}, {r, t, d}, {r, b, d}, {l, b, d}};
    camera->viewVectors[0] = {0, 0, 4096, 0};
    for (int e = 0; e < 4; ++e) {
        const int32_t* a = corners[e];
        const int32_t* c = corners[(e + 1) % 4];
        int64_t n[3] = {int64_t(a[1]) * c[2] - int64_t(a[2]) * c[1], int64_t(a[2]) * c[0] - int64_t(a[0]) * c[2],
                        int64_t(a[0]) * c[1] - int64_t(a[1]) * c[0]};
        // With the full 320 by 240 screen and projection 320, the top edge gives 0, 26214400,
        // 9830400 before scaling and 0, 3835, 1438 after it.
        int64_t sum = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        int64_t length = 0;
        // Integer square root, one binary digit of the root per step: sum holds the remainder and
        // length grows into the root. For a sum of 10, bit 4 leaves 6 with length 4, then bit 1
        // leaves 1 with length 3.
        for (int64_t bit = int64_t(1) << 62; bit; bit >>= 2)
            if (sum >= length + bit) {
                sum -= length + bit;
                length = (length >> 1) + bit;
            } else {
                length >>= 1;
            }
        // Two equal corners give a cross product of zero; the normal is then zero and the division
        // is skipped.
        for (int i = 0; i < 3; ++i)
            camera->viewVectors[e + 1][i] = int16_t(length ? n[i] * 4096 / length : 0);
        camera->viewVectors[e + 1][3] = 0;
    }
}

// Turns the normals from Camera_BuildFrustum into world space and works out their plane distances.
// It uses the present matrix and position, so it has to run again after either changes or the
// frustum is rebuilt.
void RotateViewVectors(CameraState* camera)
{
    const MathMatrix* rotation = camera->drawMatrices[1];
    if (!rotation)
        return;
    for (int n = 0; n < 5; ++n) {
        const auto& v = camera->viewVectors[n];
        MathVector out{};
        int16_t* outAxes[3] = {&out.x, &out.y, &out.z};
        for (int row = 0; row < 3; ++row)
            *outAxes[row] =
                int16_t((rotation->m[row][0] * v[0] + rotation->m[row][1] * v[1] + rotation->m[row][2] * v[2]) >> 12);
        // Five normals are split over two arrays, three and then two, and the distances likewise;
        // Camera_ViewNormal reads them with the same split.
        MathVector* target = n < 3 ? &camera->viewNormals[n] : &camera->moreViewNormals[n - 3];
        *target = out;
        // These planes pass through the camera position, so its dot product with the normal is the
        // plane distance: a normal of 0, 0, 4096 and a z of 500 give 500.
        const int32_t dot =
            (out.x * camera->position.x + out.y * camera->position.y + out.z * camera->position.z) >> 12;
        if (n < 3)
            camera->planeDistances[n] = dot;
        else
            camera->morePlaneDistances[n - 3] = dot;
    }
    // The sixth plane distance is the far plane's, along the forward axis.
    camera->morePlaneDistances[2] = camera->planeDistances[0] + camera->farDistance;
}

// Moves an address that lies in the old block by the same offset into the new one and leaves null
// and outside addresses alone. With old 0x1000, new 0x3000 and size 0x200, 0x1100 becomes 0x3100.
void Relocate(uint32_t* address, uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    if (*address && *address >= oldAddress && *address - oldAddress <= size)
        *address = *address - oldAddress + newAddress;
}

void Shift(MathVector* v, const MathVector* offset)
{
    *v = {int16_t(v->x + offset->x), int16_t(v->y + offset->y), int16_t(v->z + offset->z)};
}

// Transitions of the commands: a state-3 value is kept as the target until reached.
void Camera_ApplyPendingRotation(CameraState* camera)
{
    // The target is written again each frame, so whatever else changes it is overruled until the
    // goal is within 3 units of the command, about a quarter of a degree. Manual control gives the
    // yaw command up early.
    if (camera->yawState == 3) {
        if (camera->manualControl == 1 || Camera_AngleDiff(camera->goalRotation.z, camera->yawCommand) < 4)
            camera->yawState = 0;
        else
            camera->targetYaw = camera->yawCommand;
    }
    if (camera->tiltState == 3) {
        if (Camera_AngleDiff(camera->goalRotation.x, camera->tiltCommand) < 4)
            camera->tiltState = 0;
        else
            camera->targetTilt = camera->tiltCommand;
    }
    // The distance is judged by its present value, whereas yaw and tilt are judged by their goals.
    if (camera->distanceState == 3) {
        if (std::abs(camera->distance - camera->distanceCommand) < 4)
            camera->distanceState = 0;
        else
            camera->targetDistance = camera->distanceCommand;
    }
}

void UpdateTarget(CameraState* camera)
{
    Instance* target = camera->target;
    GameTracker* tracker = Game_GetTracker();
    // The old values must be taken before the new ones overwrite them; the height correction and
    // targetMove below both rely on this.
    camera->targetOldPosition = camera->targetPosition;
    camera->targetPosition = target->position;
    camera->targetOldRotation = camera->targetRotation;
    camera->targetRotation = target->rotation;
    // The difference is zero while the target's own previous position agrees with the one
    // remembered here. If the target was moved in between, the focus height shifts by that jump.
    camera->focusHeight = int16_t(camera->focusHeight + (target->oldPosition.z - camera->targetOldPosition.z));
    camera->previousTargetState = camera->targetState;
    uint32_t state = Instance_Query(target, QUERY_MODE);
    // The looking state counts only for the player; for another target the bit is removed.
    if (target != tracker->player)
        state &= ~CAMERA_STATE_LOOKING;
    else if ((camera->lookHeld || !(camera->previousTargetState & CAMERA_STATE_LOOKING)) &&
             !(state & CAMERA_STATE_LOOKING))
        camera->lookHeld = 0;
    else if (!(state & CAMERA_STATE_LOOKING)) {
        // Held for one more frame after it drops.
        state |= CAMERA_STATE_LOOKING;
        // On the next frame without the bit, this mark leads to the branch above, which clears it
        // and lets the bit drop.
        camera->lookHeld = 1;
    }
    if (Warp_IsGateBusy())
        state |= CAMERA_STATE_WARP;
    camera->targetState = state;
    camera->targetMove = {int16_t(camera->targetPosition.x - camera->targetOldPosition.x),
                          int16_t(camera->targetPosition.y - camera->targetOldPosition.y),
                          int16_t(camera->targetPosition.z - camera->targetOldPosition.z)};
    camera->previousTargetSpeed = camera->targetSpeed;
    // Height is passed as zero, so jumping or falling does not count as speed.
    camera->targetSpeed = Camera_Length(camera->targetMove.x, camera->targetMove.y, 0);
}

// A strength of 4096 applies a table offset in full; a strength of 512 turns an offset of 64 into
// 8. The index wraps round the table, so a shake may last longer than the table has steps.
void Shake(CameraState* camera)
{
    if (camera->shakeTime <= 0)
        return;
    const MathVector& offset = g_shakeTable[camera->shakeIndex % CAMERA_SHAKE_STEPS];
    camera->position = {int16_t(camera->position.x + camera->shakeStrength * offset.x / 4096),
                        int16_t(camera->position.y + camera->shakeStrength * offset.y / 4096),
                        int16_t(camera->position.z + camera->shakeStrength * offset.z / 4096)};
    camera->shakeTime = std::max(0, camera->shakeTime - Camera_Multiplier());
    ++camera->shakeIndex;
}

} // namespace

CameraState* Camera_GetState()
{
    return &g_camera;
}

// The same object as Camera_GetState returns, so changes made through one are seen through the
// other.
CameraView* Camera_GetView()
{
    return &g_camera;
}

// Index 0 is the forward axis and 1 to 4 are the top, right, bottom and left edges. The pointer
// leads into the live state, whose values change with the next update.
const MathVector* Camera_ViewNormal(const CameraView* camera, int32_t n)
{
    return n < 3 ? &camera->viewNormals[n] : &camera->moreViewNormals[n - 3];
}

bool Camera_CloseFollow(const CameraState* camera)
{
    return (camera->flags & CAMERA_FLAG_CLOSE_FOLLOW) != 0;
}

// With FOLLOW_CLOSE and column 1 this reads parameter 12 + 3 * 2 + 1 = 19, which Camera_Init sets
// to 1600.
int32_t Camera_TableDistance(const CameraState* camera, int32_t mode)
{
    return camera->parameters[PARAM_DISTANCE_TABLE + 3 * DistanceRow(mode) + camera->distanceColumn];
}

// Clears everything except the target, which is held in a local over the clear. An active override
// is ended first, while the state it works on still exists.
void Camera_Init()
{
    CameraState* camera = &g_camera;
    Instance* target = camera->target;
    if (target && camera->mode == CAMERA_MODE_OVERRIDE)
        Camera_EndOverride(camera);
    *camera = {};
    for (MathVector& offset : g_shakeTable)
        offset = {int16_t(Random_Next() % 256 - 128), int16_t(Random_Next() % 256 - 128),
                  int16_t(Random_Next() % 256 - 128)};
    for (MathMatrix& matrix : g_cameraMatrices)
        Math_SetIdentity(&matrix);
    camera->matrix = &g_cameraMatrices[0];
    camera->drawMatrices[0] = &g_cameraMatrices[1];
    camera->drawMatrices[1] = &g_cameraMatrices[2];
    camera->target = target;
    camera->rowScales = {4096, 4096, 4096};
    camera->targetTilt = camera->goalRotation.x = camera->tiltGoal = camera->tiltCopy = camera->lookRotation.x =
        DEFAULT_TILT;
    camera->rotation.x = DEFAULT_TILT;
    camera->distance = camera->targetDistance = camera->goalDistance = DEFAULT_DISTANCE;
    for (CameraSphere& sphere : camera->spheres)
        sphere = {{0, 0, 0}, SPHERE_RADIUS, SPHERE_RADIUS * SPHERE_RADIUS};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column) {
            camera->parameters[PARAM_DISTANCE_TABLE + 3 * row + column] = FOLLOW_DISTANCES[row][column];
            camera->parameters[PARAM_TILT_TABLE + 3 * row + column] = DEFAULT_TILT;
        }
    camera->parameters[7] = 0;
    camera->parameters[8] = 3000;
    camera->parameters[PARAM_MIN_DISTANCE] = 512;
    camera->parameters[PARAM_MAX_DISTANCE] = 4096;
    camera->flags = CAMERA_FLAG_TAKE_AT_ONCE;
    // For the first 16 processed frames, unless the lock is changed sooner, distance, tilt and yaw
    // commands set only targets and do not jump.
    camera->lock = 16;
    camera->followSpeed = 200;
    camera->farDistance = FAR_DISTANCE;
    camera->projectionDistance = PROJECTION;
    camera->nearDistance = NEAR_DISTANCE;
    // The left and top edges stay 0 from the clear. The clip must be set before Camera_SetMode
    // below, since entering a follow mode already builds the frustum from it.
    camera->screenRight = 320;
    camera->screenBottom = 240;
    camera->distanceColumn = 1;
    camera->lookWeight = 2048;
    camera->overrideDistance = CAMERA_OVERRIDE_DISTANCE;
    camera->overrideDistanceMax = CAMERA_OVERRIDE_HEIGHT;
    camera->focusOffset = {0, 0, int16_t(CAMERA_FOCUS_HEIGHT_PLAYER)};
    // A starting mode with nothing to undo, and different from the one asked for next, so
    // Camera_SetMode neither returns early nor pushes an entry.
    camera->mode = CAMERA_MODE_FOLLOW;
    // The distance table and column must be filled by now. Entering the mode replaces
    // targetDistance with 1600 and followSpeed with 8, while distance and goalDistance stay at
    // 2250.
    Camera_SetMode(CAMERA_MODE_FOLLOW_CLOSE);
    camera->flags |= CAMERA_FLAG_STARTED;
    // An empty stack is -1; the zero left by the clear would count as one entry.
    camera->modeTop = -1;
    camera->distanceTop = -1;
    Camera_SetProjection(PROJECTION);
}

// Without a target the whole frame is skipped, so the lock and the shake do not count down either.
void Camera_Process()
{
    CameraState* camera = &g_camera;
    if (!camera->target)
        return;
    const MathVector before = camera->position;
    UpdateTarget(camera);
    // During an override the queued commands wait untouched and take effect once another mode
    // runs.
    if (camera->mode != CAMERA_MODE_OVERRIDE)
        Camera_ApplyPendingRotation(camera);
    const int32_t notes = camera->noteFrames;
    switch (camera->mode) {
    case CAMERA_MODE_FOLLOW:
    case CAMERA_MODE_FOLLOW_MIDDLE:
    case CAMERA_MODE_FOLLOW_CLOSE:
    case CAMERA_MODE_FOLLOW_VARIANT:
        Camera_ProcessFollow(camera);
        break;
    case CAMERA_MODE_SPLINE_NEAREST:
    case CAMERA_MODE_SPLINE_FOCUS:
        Camera_ProcessSpline(camera);
        break;
    case CAMERA_MODE_CINEMATIC:
        Camera_ProcessCinematic(camera);
        break;
    case CAMERA_MODE_OVERRIDE:
        Camera_ProcessOverride(camera);
        break;
    case CAMERA_MODE_FROZEN:
    case CAMERA_MODE_FROZEN_B:
        // Frozen modes still follow the target's data but skip the steps below: the lock, the
        // one-frame flags and the shake stay as they are.
        return;
    default:
        EngineLog_UnknownCode(LOG_CAMERA, "camera mode", camera->mode, "the camera only keeps its place");
        break;
    }
    // A frame without a noted collision distance starts the count again.
    if (camera->noteFrames == notes)
        camera->noteFrames = 0;
    if (camera->lock > 0)
        --camera->lock;
    // The free-yaw search's turn limit lasts as long as the turn it started.
    if (camera->lock < 0 && !camera->rotationPending)
        camera->lock = 0;
    // These flags last for one processed frame, so they may be cleared only after the mode's
    // routine has had its chance to read them.
    camera->flags &= ~(CAMERA_FLAG_TAKE_AT_ONCE | CAMERA_FLAG_RESTORE_YAW);
    // Comes after the mode's routine, which sets the position, and before positionChange, which
    // therefore includes the shake.
    Shake(camera);
    camera->positionChange = {int16_t(camera->position.x - before.x), int16_t(camera->position.y - before.y),
                              int16_t(camera->position.z - before.z)};
}

void Camera_SetMode(int32_t mode)
{
    CameraState* camera = &g_camera;
    const int32_t previous = camera->mode;
    // Asking again for the same follow mode does nothing. Spline modes are not stopped here, since
    // asking again is how they take up new links.
    if (mode == previous && (mode == CAMERA_MODE_FOLLOW_MIDDLE || mode == CAMERA_MODE_FOLLOW_CLOSE))
        return;
    // Must come before the entry code: a spline mode's snapshot has to hold the old splines, which
    // EnterSplineMode replaces.
    LeaveMode(camera, mode);
    if (IsSplineMode(mode)) {
        EnterSplineMode(camera, mode);
        camera->mode = mode;
    } else if (IsFollowMode(mode)) {
        EnterFollowMode(camera, mode, previous);
    } else if (mode != CAMERA_MODE_FOLLOW && mode != CAMERA_MODE_NEVER_A && mode != CAMERA_MODE_NEVER_B) {
        // Modes without entry work, such as the override and the frozen ones, are stored as given.
        camera->mode = mode;
    }
    camera->goalDistance = camera->distance;
    camera->tiltCopy = camera->rotation.x;
    camera->popYaw = camera->rotation.z;
}

// Modes and snapshots share one index, so they are moved down together when the oldest entry is
// dropped. For modes without a spline the snapshot slot keeps old data, which Camera_PopMode does
// not read.
void Camera_PushMode(int32_t mode)
{
    CameraState* camera = &g_camera;
    if (camera->modeTop >= CAMERA_STACK_SIZE - 1) {
        std::copy(camera->modes.begin() + 1, camera->modes.end(), camera->modes.begin());
        std::copy(camera->snapshots.begin() + 1, camera->snapshots.end(), camera->snapshots.begin());
        camera->modeTop = CAMERA_STACK_SIZE - 2;
    }
    ++camera->modeTop;
    camera->modes[camera->modeTop] = mode;
    if (IsSplineMode(mode))
        TakeSnapshot(camera, &camera->snapshots[camera->modeTop]);
}

void Camera_PopMode()
{
    CameraState* camera = &g_camera;
    if (camera->modeTop < 0)
        return;
    const int32_t current = camera->mode;
    const int32_t popped = camera->modes[camera->modeTop];
    const CameraSnapshot& snapshot = camera->snapshots[camera->modeTop];
    // Coming out of a cinematic, a lock still running is replaced by one of 8 frames; without a
    // lock, the next processed frame is told to restore the yaw.
    if (current == CAMERA_MODE_CINEMATIC) {
        if (Locked(camera))
            camera->lock = 8;
        else
            camera->flags |= CAMERA_FLAG_RESTORE_YAW;
    }
    GameTracker* tracker = Game_GetTracker();
    if (popped == CAMERA_MODE_FOLLOW || IsFollowMode(popped)) {
        Camera_SetProjection(PROJECTION);
        // The player becomes the target again, and the values LeaveMode saved are queued directly,
        // not through the setters, which would jump to them on an unlocked camera.
        if (current == CAMERA_MODE_CINEMATIC) {
            camera->target = tracker->player;
            camera->focusOffset = {0, 0, int16_t(CAMERA_FOCUS_HEIGHT_PLAYER)};
            int32_t distance = 0;
            if (PopDistance(camera, &distance)) {
                camera->distanceCommand = int16_t(distance);
                camera->distanceState = 3;
            }
            camera->tiltCommand = camera->savedTilt;
            camera->yawCommand = camera->savedYaw;
            camera->tiltState = camera->yawState = 3;
        }
        camera->mode = popped == CAMERA_MODE_FOLLOW_VARIANT ? CAMERA_MODE_FOLLOW_MIDDLE : popped;
        camera->rememberedFollowMode = int16_t(camera->mode);
        if (camera->mode == CAMERA_MODE_FOLLOW_MIDDLE)
            tracker->gameFlags &= ~GAME_FLAG_FOLLOW_ROW;
        else
            tracker->gameFlags |= GAME_FLAG_FOLLOW_ROW;
        // A distance queued above still wins: Camera_ApplyPendingRotation writes it over this one
        // on the next frame unless the camera is already within 3 units of it.
        camera->targetDistance = int16_t(Camera_TableDistance(camera, camera->mode));
        camera->idleTimer = INT32_MIN;
    } else if (IsSplineMode(popped)) {
        Camera_SetProjection(PROJECTION);
        camera->position = snapshot.position;
        camera->focus = snapshot.focus;
        camera->ideal = snapshot.ideal;
        camera->focusGoal = snapshot.focusGoal;
        camera->targetDistance = snapshot.targetDistance;
        camera->targetTilt = snapshot.targetTilt;
        camera->targetYaw = snapshot.targetYaw;
        camera->tiltSpeed = snapshot.tiltSpeed;
        camera->yawSpeed = snapshot.yawSpeed;
        camera->followSpeed = snapshot.followSpeed;
        // The splines come back from the snapshot and not through TakeLinks, so waiting links are
        // kept and the records are not rewound.
        camera->cameraSpline = snapshot.cameraSpline;
        camera->focusSpline = snapshot.focusSpline;
        camera->target = snapshot.target;
        // Under a lock, or after an override, the present distance and goal angles are kept and
        // the turn is marked as pending, so the view does not jump to the saved one.
        if (!Locked(camera) && current != CAMERA_MODE_OVERRIDE) {
            camera->distance = snapshot.distance;
            camera->goalRotation = snapshot.goalRotation;
        } else {
            camera->rotationPending = 1;
        }
        camera->mode = popped;
        if (camera->target && (Instance_Query(camera->target, QUERY_WATER) & 0x50))
            Camera_StartCloseFollow(camera, camera->target);
    } else if (popped == CAMERA_MODE_OVERRIDE) {
        int32_t distance = 0;
        if (IsSplineMode(current) && PopDistance(camera, &distance)) {
            camera->distance = camera->targetDistance = int16_t(distance);
            camera->flags |= CAMERA_FLAG_TAKE_AT_ONCE;
        }
        camera->mode = popped;
        camera->lookState = 4;
        // Replaces the target distance just popped; only the present distance keeps the saved
        // value.
        camera->targetDistance = 2000;
    } else {
        camera->mode = popped;
    }
    // Lowered last, so that the entry read above is still the top one while its values are used.
    --camera->modeTop;
}

// With the limits from Camera_Init, 5000 becomes 4096. An unlocked camera gets the value
// everywhere at once; under a lock only the command is stored, and Camera_Process turns it into
// the target.
void Camera_SetDistance(int32_t distance)
{
    CameraState* camera = &g_camera;
    camera->distanceCommand = int16_t(ClampDistance(camera, distance));
    camera->distanceState = 3;
    if (!Locked(camera))
        camera->distance = camera->targetDistance = camera->goalDistance = camera->distanceCommand;
}

void Camera_SetTilt(int32_t tilt)
{
    CameraState* camera = &g_camera;
    // The mask brings the angle into 0 to 4095, so -57 becomes 4039.
    camera->tiltCommand = int16_t(tilt & 0xFFF);
    camera->tiltState = 3;
    if (!Locked(camera)) {
        camera->targetTilt = camera->lookRotation.x = camera->goalRotation.x = camera->tiltGoal = camera->tiltCopy =
            camera->tiltCommand;
        camera->tiltOffset = 0;
    }
}

void Camera_SetRotation(int32_t angle)
{
    CameraState* camera = &g_camera;
    angle &= 0xFFF;
    // An angle that is already the target changes nothing, not even a pending command or manual
    // control.
    if (Camera_AngleDiff(angle, camera->targetYaw) == 0)
        return;
    camera->yawCommand = int16_t(angle);
    camera->yawState = 3;
    // Needed for the command to last, since Camera_ApplyPendingRotation drops a yaw command under
    // manual control.
    camera->manualControl = 0;
    camera->rotationPending = 1;
    if (!Locked(camera))
        camera->targetYaw = camera->goalRotation.z = camera->popYaw = camera->yawGoal = int16_t(angle);
    camera->yawCommandFrame = int32_t(Game_GetTracker()->frameCounter);
}

void Camera_SetMarker(uint32_t marker)
{
    g_camera.marker = ConsolePtr<CameraMarker>::FromAddress(marker);
}

// Bits 1, 2 and 4 choose distance, tilt and yaw, as in Camera_SaveCurrent and Camera_RestoreSaved.
// The result concerns yaw alone and is 0 when bit 4 is not given.
int32_t Camera_ApplyMarker(int32_t flags)
{
    CameraState* camera = &g_camera;
    const CameraMarker* marker = camera->marker;
    if (!marker)
        return 0;
    int32_t result = 0;
    if (flags & 1)
        Camera_SetDistance(ClampDistance(camera, Math_Distance(&marker->a, &marker->b)));
    if (flags & 2)
        Camera_SetTilt(marker->tilt);
    if (flags & 4) {
        const int16_t before = camera->targetYaw;
        Camera_SetRotation(marker->yaw);
        // On a locked camera the target yaw has not moved yet, so a pending command also counts as
        // a change.
        result = camera->targetYaw != before || camera->yawState == 3 ? 1 : 0;
    }
    return result;
}

// Tilt is saved from its target but yaw from its goal, the same pair LeaveMode saves; the distance
// goes on its stack, and 0x100 adds the mode.
void Camera_SaveCurrent(int32_t flags)
{
    CameraState* camera = &g_camera;
    if (flags & 1)
        PushDistance(camera, camera->targetDistance);
    if (flags & 2)
        camera->savedTilt = camera->targetTilt;
    if (flags & 4)
        camera->savedYaw = camera->goalRotation.z;
    if (flags & 0x100)
        Camera_PushMode(camera->mode);
}

void Camera_SaveAll(int32_t)
{
    // 0x107 is 0x100 for the mode plus 4, 2 and 1 for yaw, tilt and distance; the argument plays
    // no part.
    Camera_SaveCurrent(0x107);
}

// Queues the saved values even on an unlocked camera, so they arrive through Camera_Process and
// not at once. An empty distance stack leaves the distance alone.
void Camera_RestoreSaved(int32_t flags)
{
    CameraState* camera = &g_camera;
    int32_t distance = 0;
    if ((flags & 1) && PopDistance(camera, &distance)) {
        camera->distanceCommand = int16_t(distance);
        camera->distanceState = 3;
    }
    if (flags & 2) {
        camera->tiltCommand = camera->savedTilt;
        camera->tiltState = 3;
    }
    if (flags & 4) {
        camera->yawCommand = camera->popYaw = camera->savedYaw;
        camera->yawState = 3;
        camera->manualControl = 0;
        camera->rotationPending = 1;
    }
    // Popping last is harmless to the commands above: targets it writes from a snapshot or table
    // are overruled by the commands still pending.
    if (flags & 0x100)
        Camera_PopMode();
}

void Camera_Lock(int32_t frames)
{
    CameraState* camera = &g_camera;
    camera->lock = int16_t(frames);
    // Unlocking a follow mode puts the focus on its goal at once, so it does not trail in from
    // where the lock held it.
    if (frames == 0 && IsFollowMode(camera->mode))
        camera->focus = camera->focusGoal;
}

// Indexes out of range are ignored. After any accepted change the current targets are fitted to
// the tables again, as the change may have moved the limits.
void Camera_SetParameter(int32_t index, int32_t value)
{
    CameraState* camera = &g_camera;
    if (index < 0 || index >= CAMERA_PARAMETER_COUNT)
        return;
    camera->parameters[index] = value;
    if (index == PARAM_NO_VIBRATION) {
        GameTracker* tracker = Game_GetTracker();
        tracker->gameFlags =
            value ? tracker->gameFlags | GAME_FLAG_NO_VIBRATION : tracker->gameFlags & ~GAME_FLAG_NO_VIBRATION;
    }
    const int32_t mode = camera->mode;
    int32_t minDistance = 0, maxDistance = 16000, minTilt = -4096, maxTilt = 4096;
    if (mode == CAMERA_MODE_FOLLOW || mode == CAMERA_MODE_FOLLOW_MIDDLE || mode == CAMERA_MODE_FOLLOW_CLOSE) {
        const int32_t row = DistanceRow(mode);
        const auto* distances = &camera->parameters[PARAM_DISTANCE_TABLE + 3 * row];
        const auto* tilts = &camera->parameters[PARAM_TILT_TABLE + 3 * row];
        // The limits are the smallest and largest of the row, so its columns need no order. Row 2
        // starts as 1200, 1600, 2000, which brings a target of 2500 down to 2000.
        minDistance = *std::min_element(distances, distances + 3);
        maxDistance = *std::max_element(distances, distances + 3);
        minTilt = *std::min_element(tilts, tilts + 3);
        maxTilt = *std::max_element(tilts, tilts + 3);
    }
    camera->targetDistance = int16_t(std::clamp<int32_t>(camera->targetDistance, minDistance, maxDistance));
    // While a row's three tilts are equal, as after Camera_Init, this sets the target tilt to
    // exactly that value in the follow modes.
    camera->targetTilt = int16_t(std::clamp<int32_t>(camera->targetTilt, minTilt, maxTilt));
}

// These bits live in commandFlags, apart from flags, whose one-frame bits Camera_Process clears.
void Camera_SetFlags(uint32_t bits)
{
    g_camera.commandFlags |= bits;
}

void Camera_ClearFlags(uint32_t bits)
{
    g_camera.commandFlags &= ~bits;
}

void Camera_Shake(int32_t time, int32_t strength)
{
    CameraState* camera = &g_camera;
    // Time is kept with 12 fraction bits, so 10 becomes 40960, and Shake takes Camera_Multiplier
    // off it each frame.
    const int32_t frames = (time & 0xFFFFFF) << 12;
    if (camera->shakeTime > 0) {
        // Overlapping shakes do not add up: the longer time and the greater strength win, even if
        // they come from different calls.
        camera->shakeTime = std::max(camera->shakeTime, frames);
        camera->shakeStrength = int16_t(std::max<int32_t>(camera->shakeStrength, strength));
    } else {
        camera->shakeTime = frames;
        camera->shakeStrength = int16_t(strength);
    }
    camera->shakeIndex = 0;
    // The motor runs at half the strength, reaching its cap of 255 from a strength of 510, and for
    // at least 4 frames even when the shake is shorter.
    Gamepad_SetLargeMotor(std::min(255, strength / 2), std::max(frames, 4 << 12));
}

// Index 0 is the camera's path and 1 the focus path. The link only waits here until a spline mode
// is entered and TakeLinks collects it.
void Camera_SetLink(int32_t index, uint32_t record)
{
    if (index == 0 || index == 1)
        g_camera.links[size_t(index)] = ConsolePtr<MultiSpline>::FromAddress(record);
}

void Camera_SetScriptIntro(int32_t which, uint32_t word)
{
    Camera_SetLink(which, word);
}

// Gives 1 only for a positive lock; a negative one, the turn limit, counts as unlocked.
int32_t Camera_IsScriptLocked()
{
    return Locked(&g_camera) ? 1 : 0;
}

// A null target is allowed and stops Camera_Process until another is set.
void Camera_SetTarget(Instance* instance)
{
    CameraState* camera = &g_camera;
    camera->flags |= CAMERA_FLAG_TAKE_AT_ONCE;
    camera->target = instance;
    if (!instance)
        return;
    // Both positions start at the new target, so the next frame does not see the gap between two
    // targets as movement.
    camera->targetPosition = camera->targetOldPosition = instance->position;
    if (instance->object)
        camera->focusOffset = {
            0, 0,
            int16_t(instance == Game_GetTracker()->player ? CAMERA_FOCUS_HEIGHT_PLAYER : CAMERA_FOCUS_HEIGHT_OTHER)};
}

void Camera_SetRoll(int32_t angle, int32_t frames)
{
    CameraState* camera = &g_camera;
    camera->rollTarget = int16_t(angle & 0xFFF);
    // Zero frames means at once, which also keeps the division below from dividing by zero.
    if (frames == 0) {
        camera->rotation.y = camera->rollTarget;
        camera->rollStep = 0;
        return;
    }
    camera->rollFraction = (camera->rotation.y & 0xFFF) << 12;
    // The step has 12 fraction bits: a turn of 512 over 32 frames gives 65536, or 16 units a
    // frame. The minimum of 1 keeps a small turn over many frames from standing still. Only the
    // size is kept, not the direction.
    camera->rollStep = std::max(1, std::abs(int32_t(Math_AngleDiff(camera->rotation.y, angle))) * 4096 / frames);
}

// Hardware projection, frustum and fog all depend on this distance, so it should be changed only
// through here. The world-space normals stay old until Camera_UpdateViewVectors or
// Camera_UpdateFrustum runs.
void Camera_SetProjection(int32_t distance)
{
    CameraState* camera = &g_camera;
    camera->projectionDistance = distance;
    Hasm_SetProjection(distance);
    Camera_BuildFrustum(camera);
    RebuildFogs();
}

// Both target positions move along, so the next frame's targetMove shows no jump, provided the
// target itself was shifted by the same offset. A cinematic keeps its place unless forced.
void Camera_ShiftWorld(const MathVector* offset, int32_t force)
{
    CameraState* camera = &g_camera;
    if (camera->mode == CAMERA_MODE_CINEMATIC && !force)
        return;
    for (MathVector* v : {&camera->position, &camera->focus, &camera->ideal, &camera->focusGoal,
                          &camera->targetPosition, &camera->targetOldPosition})
        Shift(v, offset);
}

// Called when level data changes its address. A new pointer into level data must be added here and
// in Camera_VisitHeldPointers. Snapshot slots are covered whether or not they are in use, as null
// addresses are skipped.
void Camera_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    CameraState* camera = &g_camera;
    uint32_t* references[] = {&camera->links[0].address, &camera->links[1].address, &camera->cameraSpline.address,
                              &camera->focusSpline.address, &camera->marker.address};
    for (uint32_t* reference : references)
        Relocate(reference, oldAddress, newAddress, size);
    for (CameraSnapshot& snapshot : camera->snapshots) {
        Relocate(&snapshot.cameraSpline.address, oldAddress, newAddress, size);
        Relocate(&snapshot.focusSpline.address, oldAddress, newAddress, size);
    }
}

// Reports addresses and changes nothing. The target goes with MEM_TYPE_GAME_LOOP, unlike the level
// pointers, and is not among those Camera_RelocateLevel moves.
void Camera_VisitHeldPointers(const HeldPointerVisitor& visit)
{
    const CameraState* camera = &g_camera;
    visit("camera link", 0, camera->links[0].address);
    visit("camera link", 1, camera->links[1].address);
    visit("camera spline", 0, camera->cameraSpline.address);
    visit("camera focus spline", 0, camera->focusSpline.address);
    visit("camera marker", 0, camera->marker.address);
    visit("camera target", 0, camera->target.address, MEM_TYPE_GAME_LOOP);
    for (size_t s = 0; s < std::size(camera->snapshots); ++s) {
        visit("camera saved spline", int32_t(s), camera->snapshots[s].cameraSpline.address);
        visit("camera saved focus spline", int32_t(s), camera->snapshots[s].focusSpline.address);
    }
}

void Camera_UpdateViewVectors()
{
    RotateViewVectors(&g_camera);
}

// The order matters: the rotation works on the normals that the build has just made.
void Camera_UpdateFrustum()
{
    Camera_BuildFrustum(&g_camera);
    RotateViewVectors(&g_camera);
}

int32_t Camera_GetMode()
{
    return g_camera.mode;
}

// Returns the instance being followed, not the point looked at, and null when there is none.
Instance* Camera_Focus()
{
    return g_camera.target;
}

// The address returned is that of the camera spline record, or 0 without one.
uint32_t Camera_UnitAddress()
{
    return g_camera.cameraSpline.address;
}

void Camera_SetHeightFlag()
{
    g_camera.heightFlag = 1;
}

// The centre stays at 160, 120 whatever the clip, so a window off the centre gives a lopsided
// frustum and not a shifted one.
void Camera_SetScreenClip(int32_t x, int32_t y, int32_t xEnd, int32_t yEnd)
{
    g_camera.screenLeft = x;
    g_camera.screenTop = y;
    g_camera.screenRight = xEnd;
    g_camera.screenBottom = yEnd;
    Camera_UpdateFrustum();
}

void Camera_LoadMatrix()
{
    if (const MathMatrix* matrix = g_camera.matrix) {
        Hasm_SetRotationMatrix(matrix);
        Hasm_SetTranslation(matrix);
    }
}

void Camera_ResetColourScales()
{
    g_camera.rowScales = {4096, 4096, 4096};
}

// Returns the old distance so that a caller can put it back. The far plane itself moves only when
// the view vectors are next updated.
int32_t Camera_SetFarPlane(int32_t farPlane)
{
    const int32_t previous = g_camera.farDistance;
    g_camera.farDistance = farPlane;
    return previous;
}

// Gives 1 when, in the looking state, the portal leads to a loaded unit that holds the player or
// the player's lock-on target; a missing portal, unit or player gives 0.
int32_t Camera_PortalOverride(const Portal* portal)
{
    const CameraState* camera = &g_camera;
    if (!(camera->targetState & CAMERA_STATE_LOOKING) || !portal)
        return 0;
    const StreamUnit* far = portal->attached;
    if (!far || far->state != STREAM_LOADED)
        return 0;
    Instance* player = Game_GetTracker()->player;
    if (!player)
        return 0;
    if (far->unitId == player->currentUnit)
        return 1;
    const Instance* seen = HostPointerOf<Instance>(Instance_Query(player, QUERY_LOCK_ON_TARGET));
    return seen && far->unitId == seen->currentUnit ? 1 : 0;
}

// The stored angle may lie outside one turn, so it is masked: -1 reads as 4095.
int32_t Camera_Yaw()
{
    return g_camera.rotation.z & 0xFFF;
}

// Hands out the live field, so writing through the pointer changes the camera.
int32_t* Camera_CentreDelay()
{
    return &g_camera.centreDelay;
}

void Camera_StoreDebugView()
{
    g_camera.debugPosition = g_camera.position;
    g_camera.debugRotation = g_camera.rotation;
    g_camera.debugDistance = g_camera.distance;
}

// The target's own position, not camera->focus; without a target it is the origin.
MathVector Camera_FocusPosition()
{
    const Instance* target = g_camera.target;
    return target ? target->position : MathVector{};
}

int32_t Camera_Tilt()
{
    return g_camera.rotation.x & 0xFFF;
}

int32_t Camera_Distance()
{
    return g_camera.distance;
}

void Camera_SetOverrideLimits(CameraState* camera, int32_t tilt, int32_t yawOffset)
{
    camera->overrideTilt = int16_t(tilt);
    camera->overrideYaw = int16_t(yawOffset);
}

// The point is cut to 16 bits per axis, so it must lie within -32768 to 32767 to keep its place,
// and so must the distance.
void Camera_SetOverrideFocus(CameraState* camera, const MathLongVector* point, int32_t distance)
{
    camera->focusGoal = {int16_t(point->x), int16_t(point->y), int16_t(point->z)};
    camera->overrideDistance = int16_t(distance);
}
