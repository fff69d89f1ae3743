// Instances moving along authored paths: a multi-spline (position, rotation and scale splines)
// from the instance's intro, or else from its object's first model, played either in the
// multi-spline's own positions (shared) or in the instance's private ones. The playback loop of
// the instance pass and the event scripts decide when to play; these place and step. Main thread.
#pragma once

#include "engine/level/level.h"
#include "engine/level/world_calls.h"
#include "world/splines.h"

#include <cstddef>
#include <cstdint>

struct Instance;

struct MultiSpline {
    ConsolePtr<Spline> position; // Hermite keys
    ConsolePtr<Spline> rotation; // rotation keys
    ConsolePtr<Spline> scale;    // Hermite keys in 4.12
    uint32_t unused12;
    SplinePos positionPos; // shared playback
    SplinePos rotationPos;
    SplinePos scalePos;
    uint8_t unused40[8];
    MathMatrix matrix; // the rotation while it is matrix-driven
};
static_assert(sizeof(MultiSpline) == 80 && offsetof(MultiSpline, positionPos) == 16 &&
              offsetof(MultiSpline, matrix) == 48);
static_assert(sizeof(MultiSpline) == LEVEL_PATH_SIZE && offsetof(MultiSpline, position) == LEVEL_PATH_POSITION &&
              offsetof(MultiSpline, rotation) == LEVEL_PATH_ROTATION &&
              offsetof(MultiSpline, scale) == LEVEL_PATH_SCALE && sizeof(Spline) == LEVEL_SPLINE_SIZE &&
              offsetof(Spline, keys) == LEVEL_SPLINE_KEYS);

constexpr uint32_t INSTANCE_MATRIX_ROTATION = 0x1; // the rotation is the multi-spline's matrix

// The position-spline position the instance plays with: its own when played privately or along
// its model's path, else the multi-spline's; null without a path.
SplinePos* Spline_GetInstanceDefs(Instance* instance, MultiSpline* multi, int32_t isPrivate, int32_t modelBased);
int32_t Spline_GetCurrentFrame(Instance* instance, SplinePos* pos);
int32_t Spline_StepInstance(Instance* instance, MultiSpline* multi, SplinePos* position, SplinePos* rotation,
                            SplinePos* scale, int32_t direction, int32_t relative);
void Spline_ApplyOffset(Instance* instance, const MathVector* offset);
void Spline_CombineRotation(MathVector* out, const MathVector* rotation, const MathVector* introRotation);
