// The one camera: its record, the commands of the terrain signals, event scripts and debug
// menu, its modes (follow, camera splines, cinematic, override), the per-frame update and the
// view vectors the drawing and portal culling read. Main thread only.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/core/fixed_math.h"
#include "platform/console_ptr.h"
#include "world/spline_motion.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct Instance;
struct Level;
struct Portal;

enum CameraMode : int32_t {
    CAMERA_MODE_FOLLOW = 0,
    CAMERA_MODE_SPLINE_NEAREST = 2,
    CAMERA_MODE_SPLINE_FOCUS = 4,
    CAMERA_MODE_CINEMATIC = 5,
    CAMERA_MODE_OVERRIDE = 6,
    CAMERA_MODE_FROZEN = 8,
    CAMERA_MODE_NEVER_A = 10,
    CAMERA_MODE_NEVER_B = 11,
    CAMERA_MODE_FOLLOW_MIDDLE = 12,
    CAMERA_MODE_FOLLOW_CLOSE = 13,
    CAMERA_MODE_FROZEN_B = 15,
    CAMERA_MODE_FOLLOW_VARIANT = 16,
};

// Camera flags.
constexpr uint32_t CAMERA_FLAG_TAKE_AT_ONCE = 0x800;
constexpr uint32_t CAMERA_FLAG_RESTORE_YAW = 0x1000;
constexpr uint32_t CAMERA_FLAG_VARIANT = 0x2000;
constexpr uint32_t CAMERA_FLAG_STARTED = 0x8000;
constexpr uint32_t CAMERA_FLAG_CLOSE_FOLLOW = 0x10000;
constexpr uint32_t CAMERA_FLAG_LOOK_ARMED = 0x20000;
// Command flags.
constexpr uint32_t CAMERA_HOLD_DISTANCE = 0x1;
constexpr uint32_t CAMERA_HOLD_TILT = 0x2;
constexpr uint32_t CAMERA_HOLD_YAW = 0x4;
constexpr uint32_t CAMERA_LOOK_OFF = 0x200;
// Target state bits (its answer to query 10) that the camera reads.
constexpr uint32_t CAMERA_STATE_LOOKING = 0x2000000;
constexpr uint32_t CAMERA_STATE_CLOSE = 0x4000000;
constexpr uint32_t CAMERA_STATE_WARP = 0x80000000;

constexpr int32_t CAMERA_STACK_SIZE = 3;
constexpr int32_t CAMERA_PARAMETER_COUNT = 31;
constexpr int32_t CAMERA_SHAKE_STEPS = 16;
constexpr int32_t CAMERA_RAYS = 5;

struct CameraSphere {
    MathVector centre;
    int16_t radius;
    int32_t radiusSquared;
};
static_assert(sizeof(CameraSphere) == 12);

// A point a mode's entry saves and its pop restores.
struct CameraSnapshot {
    MathVector position, focus, ideal, focusGoal;
    int16_t distance, targetDistance, targetTilt, targetYaw;
    MathVector goalRotation;
    int16_t tiltSpeed, yawSpeed;
    int16_t followSpeed;
    ConsolePtr<MultiSpline> cameraSpline;
    ConsolePtr<MultiSpline> focusSpline;
    ConsolePtr<Instance> target;
};

// What one collision test found.
struct CameraCollision {
    std::array<ConsolePtr<void>, CAMERA_RAYS> face;
    std::array<ConsolePtr<void>, CAMERA_RAYS> terrain;
    int16_t treeIndex;
    int16_t hitMask;
    int16_t nearestRay; // -1 none
    int16_t hits;
    int32_t distance;
    std::array<int32_t, CAMERA_RAYS> rayDistance;
    MathVector start, end;
    int16_t testMask;
    int16_t sideMove;                  // the target's move this frame along the side axis
    std::array<int16_t, 2> sideAngles; // rays 1 and 2: the turn past the face they hit (0 none)
};

// A camera marker in a level.
struct CameraMarker {
    MathVector a;
    int16_t unused6;
    uint16_t tilt;
    int16_t unused10;
    uint16_t yaw;
    int16_t unused14;
    MathVector b;
};
static_assert(sizeof(CameraMarker) == 22 && offsetof(CameraMarker, yaw) == 12 && offsetof(CameraMarker, b) == 16);

// The one camera. It begins with the view that portal culling and drawing read
// (engine/level/world_calls.h).
struct CameraState : CameraView {
    // The forward axis and the four frustum edge normals in view space (x, y, z, pad).
    std::array<std::array<int16_t, 4>, 5> viewVectors;
    int32_t screenLeft, screenRight, screenTop, screenBottom;
    MathVector rotation;              // tilt, roll, yaw
    std::array<int16_t, 3> rowScales; // 4.12, multiplied into the drawing matrix
    int32_t shakeTime;                // 4.12 frames
    uint16_t shakeIndex;
    int16_t shakeStrength;
    uint32_t flags;        // CAMERA_FLAG_*
    uint32_t commandFlags; // CAMERA_HOLD_*, CAMERA_LOOK_OFF
    int32_t mode;          // CameraMode
    int16_t easeState, yawState, tiltState, distanceState;
    int16_t viewYaw;
    int16_t tiltOffset;
    MathVector focus;
    int16_t distance;
    ConsolePtr<Instance> target;
    MathVector targetOldPosition, targetPosition;
    MathVector targetOldRotation, targetRotation;
    MathVector targetMove;
    MathVector focusOffset;
    MathVector goalRotation;
    int16_t tiltOffsetSpeed;
    MathVector cinematicSpeed, cinematicFocusSpeed, focusSpeed;
    int16_t tiltSpeed, yawSpeed;
    int16_t autoRotateSpeed;
    int16_t followSpeed;
    MathVector ideal;
    int16_t desiredTiltOffset;
    MathVector lookRotation;
    int16_t targetDistance;
    MathVector focusGoal;
    int16_t goalDistance;
    int16_t targetTilt, targetRoll, targetYaw;
    int16_t tiltGoal, yawGoal;
    int16_t lock;
    std::array<CameraSphere, 3> spheres;
    int32_t distanceColumn;
    std::array<int32_t, CAMERA_PARAMETER_COUNT> parameters;
    int32_t modeTop;
    std::array<int32_t, CAMERA_STACK_SIZE> modes;
    int32_t distanceTop;
    std::array<int32_t, CAMERA_STACK_SIZE> distances;
    int16_t overrideSavedDistance, overrideSavedTilt, overrideSavedYaw, overrideSavedYawGoal;
    std::array<CameraSnapshot, CAMERA_STACK_SIZE> snapshots;
    int16_t savedTilt, savedYaw;
    int16_t tiltCommand, yawCommand, distanceCommand;
    int16_t manualControl, previousManualControl, rotateDirection;
    int32_t yawCommandFrame;
    int16_t overrideTilt, overrideYaw;
    ConsolePtr<CameraMarker> marker;
    std::array<ConsolePtr<MultiSpline>, 2> links; // camera spline, focus spline for the next spline mode
    ConsolePtr<MultiSpline> cameraSpline;
    ConsolePtr<MultiSpline> focusSpline;
    MathVector heldPoint;
    int16_t holdPoint;
    int16_t splineFinished;
    int32_t cameraKey, targetKey;
    int32_t idleTimer;
    int32_t collided;
    int32_t countdown;
    int16_t popYaw;
    int16_t debugTilt;
    int16_t padHoldLeft, padHoldRight, padHoldBoth;
    uint32_t targetState, previousTargetState;
    int16_t lookHeld; // the looking bit is being held a frame past its drop
    int32_t targetSpeed, previousTargetSpeed;
    MathVector rawFocus;
    int16_t rotationPending;
    int16_t tiltCopy;
    int16_t yawDelta;
    int16_t focusHeight;
    int16_t turnLag, turnLagSpeed, turnLagCounter;
    // The rest of the follow camera's per-frame memories.
    int16_t rollTarget;
    int32_t rollStep;     // 4.12 angle units per 30 Hz frame; 0 none
    int32_t rollFraction; // the roll in 4.12
    int16_t lookState;    // look-around: 0 none, 1 armed, 2 started, 4 popped
    int16_t lookRequest;
    int16_t snapBehind, snapYaw;
    int16_t lookWeight; // 0-4096
    int16_t lookDistance, lookTiltLimit;
    int16_t overrideDistance, overrideDistanceMax;
    int16_t sidePush, sidePushSpeed;
    int16_t holdFrames;
    int16_t noteFrames;
    int16_t stuckFrames;
    int16_t scanDone;
    int16_t padTurned; // the pad turned the camera since the target last moved
    int16_t collisionTests;
    int32_t collisionDistance;
    MathVector previousPosition;
    int16_t rememberedFollowMode;
    int16_t heightFlag; // set by the debug height keys
    int32_t centreDelay;
    MathVector debugPosition, debugRotation; // the free camera's saved view
    int16_t debugDistance;
    MathVector positionChange; // this frame's move
    MathVector lookPoint;      // what the target looks at (its query-34 instance), while hasLookPoint
    int16_t hasLookPoint;
    MathVector drawSavedPosition; // the position the debug camera's drawing stands in for
};

CameraState* Camera_GetState();
// The camera's record as a level starts.
void Camera_Init();

void Camera_SetRotation(int32_t angle);
void Camera_PushMode(int32_t mode);
void Camera_PopMode();
void Camera_SetTarget(Instance* instance);
void Camera_SetRoll(int32_t angle, int32_t frames);
void Camera_SetProjection(int32_t distance);
// 1 while a lock holds the camera's commands.
int32_t Camera_IsScriptLocked();
// The camera's first (0) or second (1) link from a script: an intro's multi-spline word.
void Camera_SetScriptIntro(int32_t which, uint32_t word);

// What the debug menu and the statistics read and set of the camera.
int32_t Camera_Yaw();              // 12-bit
int32_t* Camera_CentreDelay();     // 0-1024
void Camera_StoreDebugView();      // current position, angles and distance into the saved fields
MathVector Camera_FocusPosition(); // the target's position
int32_t Camera_Tilt();             // 12-bit
int32_t Camera_Distance();

// The frame's calls into the camera.
void Camera_Process();
// Reports the pointers that the camera state holds into the pool: its links, splines, marker,
// target and saved splines.
void Camera_VisitHeldPointers(const struct HeldPointerVisitor& visit);
void Camera_UpdateViewVectors();
void Camera_UpdateFrustum();
int32_t Camera_GetMode();
// The instance the camera follows.
Instance* Camera_Focus();
// An address inside the level a cinematic camera plays in (its camera spline), 0 without one.
uint32_t Camera_UnitAddress();
void Camera_SetHeightFlag();
// The screen window, then Camera_UpdateFrustum.
void Camera_SetScreenClip(int32_t x, int32_t y, int32_t xEnd, int32_t yEnd);
// The camera matrix into the geometry engine.
void Camera_LoadMatrix();
void Camera_ResetColourScales();
// Returns the previous far plane.
int32_t Camera_SetFarPlane(int32_t farPlane);
// While the target looks around, a portal to the player's unit (or to the unit of what it looks
// at) counts as seen.
int32_t Camera_PortalOverride(const Portal* portal);

// Called by the characters.
void Camera_PadRotate(CameraState* camera, Instance* instance);
void Camera_StartCloseFollow(CameraState* camera, Instance* instance);
void Camera_EndCloseFollow(CameraState* camera, Instance* instance);
void Camera_StartOverride(CameraState* camera);
void Camera_EndOverride(CameraState* camera);
void Camera_EndOverrideFromState(CameraState* camera);
void Camera_EndOverrideAndUnlock(CameraState* camera);
void Camera_SetOverrideLimits(CameraState* camera, int32_t tilt, int32_t yawOffset);
void Camera_SetOverrideFocus(CameraState* camera, const MathLongVector* point, int32_t distance);

// The smoothing steps that every mode (and the glyph ring) use. kind: 0 spring, 1 a quarter,
// 5 a half, 6 an eighth of the gap a step; a negative limit L means 4096 / -L.
void Camera_SmoothValue(int32_t kind, int16_t* value, int32_t target, int16_t* speed, int32_t* step, int32_t limit);
void Camera_SmoothAngle(int32_t kind, int16_t* value, int32_t target, int16_t* speed, int32_t* step, int32_t limit);
void Camera_SmoothVector(int32_t kind, MathVector* vector, const MathVector* target, MathVector* speed,
                         MathVector* step, int32_t limit);
void Camera_NormaliseVector(MathLongVector* vector); // to length 4096
