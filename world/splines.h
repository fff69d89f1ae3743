// Instance spline motion: what the instance passes ask of it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void* Spline_FindInstanceSpline(Instance* instance);
int32_t Spline_GetInstanceFrameCount(Instance* instance);
int32_t Spline_GetInstanceFrame(Instance* instance);
void Spline_SetInstanceFrame(Instance* instance, int32_t frame);
void Spline_InitInstance(Instance* instance);
int32_t Spline_MultiAtEnd(Instance* instance);
int32_t Spline_StepInstanceDefault(Instance* instance, int32_t direction);
int32_t Spline_IsLooping(Instance* instance);
void Spline_SetLoopMode(Instance* instance, int32_t mode);
