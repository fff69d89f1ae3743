// The motion records every instance holds for the world layer above: its path positions, which
// world/splines advances, and its velocities, which world/physics integrates.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

// fraction: 4.12 frames past the key in mode 0; any other mode holds it in 32768ths of the key.
struct SplinePos {
    int16_t key;
    int16_t mode;
    int32_t fraction;
};
static_assert(sizeof(SplinePos) == 8);

// Velocities in world units per 30 Hz step, accelerations per step per step; the velocity is
// clamped to plus or minus the maximum per axis.
struct PhysicsState {
    MathLongVector velocity;
    MathLongVector acceleration;
    MathLongVector maxSpeed;
};
static_assert(sizeof(PhysicsState) == 36);
