// The camera: its record's leading fields, which portal culling reads, and the calls of the
// stream units and terrain signals into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/fixed_math.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct Level;
struct Portal;

// The one camera. The view normals (4.12, rotated into world space) all pass through the
// position; the plane distances are their dot products with it.
struct CameraState {
    MathVector position;
    MathVector viewNormals[3];
    int32_t planeDistances[3];
    uint16_t unused36;
    MathVector moreViewNormals[2]; // 32 bytes after the first three
    uint16_t unused50;
    int32_t morePlaneDistances[3];
    ConsolePtr<MathMatrix> matrix; // world to view: rotation and translation
    int32_t farDistance;           // 12000
    int32_t projectionDistance;    // 320
    int32_t nearDistance;          // 50
    ConsolePtr<MathMatrix> drawMatrices[2];
};
static_assert(offsetof(CameraState, viewNormals) == 6 && offsetof(CameraState, moreViewNormals) == 38 &&
              offsetof(CameraState, matrix) == 64 && offsetof(CameraState, projectionDistance) == 72);

CameraState* Camera_GetState();
// The camera's record as a level starts.
void Camera_Init();
// The view normal n (0-4) of the five.
const MathVector* Camera_ViewNormal(const CameraState* camera, int32_t n);

// Moves the camera's stored positions with the world; force moves them even while it is locked.
void Camera_ShiftWorld(const MathVector* offset, int32_t force);
// Moves the camera's table entries of kind 5 whose level is this one.
void Camera_ShiftLevelEntries(const Level* level, const MathVector* offset);
// The camera's level references that lie in [old, old + size] move by (new - old).
void Camera_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size);

// Commands of the terrain signals and event scripts.
void Camera_ApplyMarker(int32_t flags);
void Camera_SetMode(int32_t mode);
void Camera_SetMarker(uint32_t marker); // a camera key in a level
void Camera_SaveAll(int32_t value);
void Camera_Lock(int32_t value);
void Camera_SetParameter(int32_t index, int32_t value);
void Camera_SetFlags(uint32_t bits);
void Camera_ClearFlags(uint32_t bits);
void Camera_SaveCurrent(int32_t flags);
void Camera_RestoreSaved(int32_t flags);
void Camera_Shake(int32_t time, int32_t strength);
void Camera_SetLink(int32_t index, uint32_t record); // 0 camera spline, 1 focus spline
void Camera_SetTilt(int32_t tilt);                   // 12-bit angle
void Camera_SetDistance(int32_t distance);
void Camera_SetRotation(int32_t angle);
void Camera_PopMode();
void Camera_SetTarget(struct Instance* instance);
void Camera_SetRoll(int32_t angle, int32_t frames);
// 1 while a script holds the camera.
int32_t Camera_IsScriptLocked();
// The camera's first (0) or second (1) script intro word.
void Camera_SetScriptIntro(int32_t which, uint32_t word);

// What the debug menu reads and sets of the camera.
int32_t Camera_Yaw();              // 12-bit
int32_t* Camera_CentreDelay();     // the centring delay, 0-1024
void Camera_StoreDebugView();      // current position, angles and distance into the saved fields
MathVector Camera_FocusPosition(); // the focus instance's position
int32_t Camera_Tilt();             // 12-bit
int32_t Camera_Distance();

// The frame's calls into the camera.
void Camera_Process();
void Camera_UpdateViewVectors();
constexpr int32_t CAMERA_MODE_CINEMATIC = 5;
int32_t Camera_GetMode();
// The camera's focus instance; until the camera is built, the player.
Instance* Camera_Focus();
// The unit record a cinematic camera stands in.
uint32_t Camera_UnitAddress();
// The height keys' camera flag word becomes 1.
void Camera_SetHeightFlag();
// Then Camera_UpdateFrustum.
void Camera_SetScreenClip(int32_t x, int32_t y, int32_t xEnd, int32_t yEnd);
// The camera matrix into the geometry engine.
void Camera_LoadMatrix();
// The camera's three colour scales become 4096.
void Camera_ResetColourScales();
// Returns the previous far plane.
int32_t Camera_SetFarPlane(int32_t farPlane);
// Camera flag 0x2000000 with the portal's far side the player's unit.
int32_t Camera_PortalOverride(const Portal* portal);
