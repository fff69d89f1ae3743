// The camera: the calls of the stream units into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/fixed_math.h"

#include <cstdint>

struct Level;

// Moves the camera's stored positions with the world; force moves them even while it is locked.
void Camera_ShiftWorld(const MathVector* offset, int32_t force);
// Moves the camera's table entries of kind 5 whose level is this one.
void Camera_ShiftLevelEntries(const Level* level, const MathVector* offset);
// The camera's level references that lie in [old, old + size] move by (new - old).
void Camera_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size);

// What the debug menu reads and sets of the camera.
int32_t Camera_Yaw();              // 12-bit
int32_t* Camera_CentreDelay();     // the centring delay, 0-1024
void Camera_StoreDebugView();      // current position, angles and distance into the saved fields
MathVector Camera_FocusPosition(); // the focus instance's position
int32_t Camera_Tilt();             // 12-bit
int32_t Camera_Distance();
