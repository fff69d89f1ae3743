#include "world/splines.h"

#include "engine/core/not_built.h"

void* Spline_FindInstanceSpline(Instance*)
{
    NOT_BUILT_YET("Spline_FindInstanceSpline");
    return {};
}

int32_t Spline_GetInstanceFrameCount(Instance*)
{
    NOT_BUILT_YET("Spline_GetInstanceFrameCount");
    return {};
}

int32_t Spline_GetInstanceFrame(Instance*)
{
    NOT_BUILT_YET("Spline_GetInstanceFrame");
    return {};
}

void Spline_SetInstanceFrame(Instance*, int32_t)
{
    NOT_BUILT_YET("Spline_SetInstanceFrame");
}

void Spline_InitInstance(Instance*)
{
    NOT_BUILT_YET("Spline_InitInstance");
}

int32_t Spline_MultiAtEnd(Instance*)
{
    NOT_BUILT_YET("Spline_MultiAtEnd");
    return {};
}

int32_t Spline_StepInstanceDefault(Instance*, int32_t)
{
    NOT_BUILT_YET("Spline_StepInstanceDefault");
    return {};
}

int32_t Spline_IsLooping(Instance*)
{
    NOT_BUILT_YET("Spline_IsLooping");
    return {};
}

void Spline_SetLoopMode(Instance*, int32_t)
{
    NOT_BUILT_YET("Spline_SetLoopMode");
}
