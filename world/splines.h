// Key splines: Hermite position (and scale) keys and quaternion rotation keys with a frame count
// between keys; a spline position (key and fraction) is advanced, rewound, set to a frame or
// searched for the point nearest to a given one, and evaluated. The records lie in level and
// object data, relocated at load. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "engine/level/motion_records.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

constexpr uint8_t SPLINE_KIND_ROTATION = 1; // RotationKey; anything else SplineKey
constexpr uint8_t SPLINE_FLAG_WRAP_A = 0x02;
constexpr uint8_t SPLINE_FLAG_WRAP_B = 0x04;
constexpr uint8_t SPLINE_LOOP_BITS = 0x07;

struct SplineKey {
    int16_t frames; // to the next key
    MathVector point;
    MathLongVector out; // shapes the segment to the next key
    MathLongVector in;  // shapes the segment from the previous key
};
static_assert(sizeof(SplineKey) == 32 && offsetof(SplineKey, out) == 8 && offsetof(SplineKey, in) == 20);

struct RotationKey {
    int16_t frames;
    Quaternion q;
};
static_assert(sizeof(RotationKey) == 10);

struct Spline {
    ConsolePtr<void> keys;
    int16_t count;
    uint8_t kind;
    uint8_t flags;
};
static_assert(sizeof(Spline) == 8 && offsetof(Spline, kind) == 6);

bool Spline_Wraps(const Spline* spline);

int32_t Spline_Evaluate(const Spline* spline, SplinePos* pos, MathVector* out);
int32_t Spline_EvaluateRotation(const Spline* spline, SplinePos* pos, Quaternion* out);
const void* Spline_GetFirstValue(const Spline* spline, SplinePos* pos);
int32_t Spline_GetFrame(const Spline* spline, SplinePos* pos);
int32_t Spline_SetFrame(const Spline* spline, SplinePos* pos, uint16_t frame);
// The sum of every key's frames.
int32_t Spline_TotalFrames(const Spline* spline);
const MathVector* Spline_StepForward(const Spline* spline, SplinePos* pos);
int32_t Spline_Advance(const Spline* spline, SplinePos* pos, int32_t amount);
const MathVector* Spline_AdvanceAndEvaluate(const Spline* spline, SplinePos* pos, int32_t amount);
int32_t Spline_Rewind(const Spline* spline, SplinePos* pos, int32_t amount);
const MathVector* Spline_RewindAndEvaluate(const Spline* spline, SplinePos* pos, int32_t amount);
int32_t Spline_StepBackward(const Spline* spline, SplinePos* pos);
const MathVector* Spline_StepBackwardAndEvaluate(const Spline* spline, SplinePos* pos);
const MathVector* Spline_FindNearest(const Spline* spline, const MathVector* point, SplinePos* out);
// Converts the position's fraction into the unit of the mode: 0 is 4096ths of a frame, any other
// mode holds f x F / 32768 (F the current key's frames, at least 1). Every other operation
// brings the position back to mode 0 first.
void Spline_SetFractionMode(const Spline* spline, SplinePos* pos, int16_t mode);
