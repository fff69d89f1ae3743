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
