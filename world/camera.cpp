#include "world/camera.h"

#include "engine/not_built.h"

void Camera_ShiftWorld(const MathVector*, int32_t)
{
    NOT_BUILT_YET("Camera_ShiftWorld");
}

void Camera_ShiftLevelEntries(const Level*, const MathVector*)
{
    NOT_BUILT_YET("Camera_ShiftLevelEntries");
}

void Camera_RelocateLevel(uint32_t, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Camera_RelocateLevel");
}

void* Camera_Get()
{
    NOT_BUILT_YET("Camera_Get");
    return nullptr;
}

void Camera_Shake(void*, int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_Shake");
}

void Camera_SetRotation(void*, int32_t)
{
    NOT_BUILT_YET("Camera_SetRotation");
}

void Camera_SetTilt(void*, int32_t)
{
    NOT_BUILT_YET("Camera_SetTilt");
}

void Camera_SetMode(void*, int32_t)
{
    NOT_BUILT_YET("Camera_SetMode");
}

void Camera_Lock(void*, int32_t)
{
    NOT_BUILT_YET("Camera_Lock");
}

void Camera_SetDistance(void*, int32_t)
{
    NOT_BUILT_YET("Camera_SetDistance");
}

void Camera_PopMode(void*)
{
    NOT_BUILT_YET("Camera_PopMode");
}

void Camera_SetTarget(void*, Instance*)
{
    NOT_BUILT_YET("Camera_SetTarget");
}

void Camera_SetRoll(void*, int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_SetRoll");
}

int32_t Camera_IsScriptLocked(void*)
{
    NOT_BUILT_YET("Camera_IsScriptLocked");
    return 0;
}

void Camera_SetScriptIntro(void*, int32_t, uint32_t)
{
    NOT_BUILT_YET("Camera_SetScriptIntro");
}
