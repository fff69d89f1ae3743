// What the camera's modules share among themselves.
#pragma once

#include "engine/level/query_ids.h"
#include "world/camera.h"

struct GameTracker;

constexpr int32_t CAMERA_FOCUS_HEIGHT_PLAYER = 352;
constexpr int32_t CAMERA_FOCUS_HEIGHT_OTHER = 512;
// The look-around's distance and focus height; they hold from the start of play, so that a mode 6
// set by a signal or a script before any look-around has them too.
constexpr int32_t CAMERA_OVERRIDE_DISTANCE = 650;
constexpr int32_t CAMERA_OVERRIDE_HEIGHT = 512;
// Geometry (camera_smoothing.cpp).
void Camera_PositionFromAngles(MathVector* out, const MathVector* from, const MathVector* rotation, int32_t distance);
void Camera_AnglesToPoint(MathVector* out, const MathVector* point, const MathVector* camera);
int32_t Camera_YawBetween(const MathVector* a, const MathVector* b);
int32_t Camera_AngleDiff(int32_t a, int32_t b);
// The pitch of a vector turned by -yaw: how far it leans back from straight up, toward the view
// (positive) or away from it.
int32_t Camera_TiltToward(const MathVector* vector, int32_t yaw);
int32_t Camera_Length(int32_t x, int32_t y, int32_t z);
int32_t Camera_DistanceSquared(const MathVector* a, const MathVector* b);
void Camera_TurnTowardScaled(int16_t* angle, int32_t target, int32_t step);
int32_t Camera_Multiplier();

// Follow (camera_follow.cpp).
void Camera_ProcessFollow(CameraState* camera);
void Camera_SmoothFocus(CameraState* camera);
// While the target looks at something: the look distance, blend weight and tilt limit.
void Camera_LookHeight(CameraState* camera);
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

// Collision (camera_collision.cpp): five rays against the terrain of the loaded units.
void Camera_CollisionSegment(CameraState* camera, CameraCollision* record, const MathVector* ideal);
// The face of the nearest hit (with firstHitOnly, of the first), or null.
void* Camera_CollideWorldFull(CameraState* camera, CameraCollision* record, bool firstHitOnly);
// 1 when a collision changed the goal distance or the yaw.
int32_t Camera_CollideWorld(CameraState* camera, const MathVector* ideal, int32_t splineMode);
void Camera_CollideAdjust(CameraState* camera, const CameraCollision* record);
void Camera_CollideFollow(CameraState* camera, const CameraCollision* record);
void Camera_ScanRotations(CameraState* camera, int32_t distance);
void Camera_NoteCollisionDistance(CameraState* camera, int32_t distance);

// The plane a side ray's face edges are cut with: through its camera-side end, spanned by the
// view and the side (normal: the up axis), and the view's yaw the edges' headings are taken from.
struct CameraEdgePlane {
    MathVector point;
    MathLongVector normal;
    int32_t viewYaw;
};
constexpr int32_t CAMERA_NO_CROSSING = -9999;
// The heading of the edge a-b's crossing with the plane, seen from its point, less the view yaw
// (signed 12-bit); max and min take it in. CAMERA_NO_CROSSING when the edge does not cross.
int32_t Camera_TerrainTilt(const CameraEdgePlane* plane, const MathVector* a, const MathVector* b, int32_t* max,
                           int32_t* min);
// For side ray 1 the smallest, for ray 2 the largest heading of the edges of the face it hit,
// cut at point; 0 when no edge crossed or it lies beyond a quarter turn.
int32_t Camera_ProbeRay(const CameraState* camera, const CameraCollision* record, const MathVector* point, int32_t ray);
