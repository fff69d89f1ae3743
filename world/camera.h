// The camera: its record's leading fields, which portal culling reads, and the calls of the
// stream units and terrain signals into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/core/fixed_math.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct Level;
struct Portal;

// The camera's record as a level starts.
void Camera_Init();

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
