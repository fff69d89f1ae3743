/*
 * Builds rotation matrices in double precision, multiplies them and measures how far a fixed-point
 * matrix strays from the result.
 */
#include "tests/support/exact_rotation.h"

#include <algorithm>
#include <cmath>

ExactMatrix ExactRotation(int axis, int angle)
{
    // Angle 1024 is a quarter turn, so s is 1 and c is 0 but for rounding.
    const double c = std::cos(angle * 2 * M_PI / 4096), s = std::sin(angle * 2 * M_PI / 4096);
    if (axis == 0)
        return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 1)
        return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

ExactMatrix operator*(const ExactMatrix& a, const ExactMatrix& b)
{
    // The products are added up in place, so the matrix has to start at zero.
    ExactMatrix out{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                out[i][j] += a[i][k] * b[k][j];
    return out;
}

double ExactDeviation(const MathMatrix& m, const ExactMatrix& e)
{
    // An exact 1.0 corresponds to 4096 in the fixed-point matrix.
    double worst = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            worst = std::max(worst, std::abs(m.m[i][j] - e[i][j] * 4096));
    return worst;
}
