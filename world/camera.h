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

// What event scripts ask of the camera. camera is the camera record (Camera_Get).
void* Camera_Get();
void Camera_Shake(void* camera, int32_t strength, int32_t time);
void Camera_SetRotation(void* camera, int32_t angle);
void Camera_SetTilt(void* camera, int32_t angle);
void Camera_SetMode(void* camera, int32_t mode);
void Camera_Lock(void* camera, int32_t lock);
void Camera_SetDistance(void* camera, int32_t distance);
void Camera_PopMode(void* camera);
void Camera_SetTarget(void* camera, struct Instance* instance);
void Camera_SetRoll(void* camera, int32_t angle, int32_t frames);
// 1 while a script holds the camera.
int32_t Camera_IsScriptLocked(void* camera);
// The camera's first (0) or second (1) script intro word.
void Camera_SetScriptIntro(void* camera, int32_t which, uint32_t word);
