// The motion and ground records that physics keeps in every instance.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

// Velocities in world units per 30 Hz step, accelerations per step per step; the velocity is
// clamped to plus or minus the maximum per axis.
struct PhysicsState {
    MathLongVector velocity;
    MathLongVector acceleration;
    MathLongVector maxSpeed;
};
static_assert(sizeof(PhysicsState) == 36);
