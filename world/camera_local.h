// What the camera's modules share among themselves.
#pragma once

#include "world/camera.h"

struct GameTracker;

constexpr int32_t CAMERA_FOCUS_HEIGHT_PLAYER = 352;
constexpr int32_t CAMERA_FOCUS_HEIGHT_OTHER = 512;

// Geometry (camera_smoothing.cpp).
void Camera_PositionFromAngles(MathVector* out, const MathVector* from, const MathVector* rotation, int32_t distance);
void Camera_AnglesToPoint(MathVector* out, const MathVector* point, const MathVector* camera);
int32_t Camera_YawBetween(const MathVector* a, const MathVector* b);
int32_t Camera_AngleDiff(int32_t a, int32_t b);
int32_t Camera_Length(int32_t x, int32_t y, int32_t z);
int32_t Camera_DistanceSquared(const MathVector* a, const MathVector* b);
void Camera_TurnTowardScaled(int16_t* angle, int32_t target, int32_t step);
int32_t Camera_Multiplier();

// Follow (camera_follow.cpp).
void Camera_ProcessFollow(CameraState* camera);
void Camera_SmoothFocus(CameraState* camera);
void Camera_AimAtTarget(CameraState* camera);
void Camera_TurnLag(CameraState* camera);
void Camera_UpdateRoll(CameraState* camera);
void Camera_SnapBehind(CameraState* camera);
bool Camera_CloseFollow(const CameraState* camera);
int32_t Camera_TableDistance(const CameraState* camera, int32_t mode);

// Spline, cinematic and override modes (camera_paths.cpp).
void Camera_ProcessSpline(CameraState* camera);
void Camera_ProcessCinematic(CameraState* camera);
void Camera_ProcessOverride(CameraState* camera);
void Camera_EnterOverride(CameraState* camera);
int32_t Camera_SetAnglesFromPoint(CameraState* camera, const MathVector* point);
const MathVector* Camera_SplinePosition(MultiSpline* record);
int32_t Camera_SplineNearest(const Spline* spline, const MathVector* ideal, int32_t* key, MathVector* out);

// Collision (camera_collision.cpp).
int32_t Camera_CollideWorld(CameraState* camera, const MathVector* ideal, int32_t splineMode);
void Camera_NoteCollisionDistance(CameraState* camera, int32_t distance);

// One ray against one terrain: the nearest face crossed (also from behind with sides 1) moves
// end onto it. The terrain test of the collision probes stands behind it; tests give their own.
struct CameraRayHit {
    void* face;
    int16_t fromBehind;
};
using CameraRayTest = int32_t (*)(void* terrain, const MathVector* start, MathVector* end, int32_t sides,
                                  CameraRayHit* out);
void Camera_SetRayTest(CameraRayTest test);
