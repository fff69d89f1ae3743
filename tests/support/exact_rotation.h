// Exact rotations in doubles, the reference the engine's 4.12 matrices are measured against.
#pragma once

#include "engine/core/fixed_math.h"

#include <array>

using ExactMatrix = std::array<std::array<double, 3>, 3>;

// R_x, R_y or R_z (axis 0, 1, 2) by angle in 4096ths of a turn, as the engine builds them.
ExactMatrix ExactRotation(int axis, int angle);
ExactMatrix operator*(const ExactMatrix& a, const ExactMatrix& b);
// The largest difference of a fixed-point rotation from an exact one, in 4096ths.
double ExactDeviation(const MathMatrix& m, const ExactMatrix& e);
