// The engine's maths records: 4.12 vectors, matrices and quaternions (4096 = 1.0) and Euler
// angles, in the layouts the data stores them. Apart from the maths functions, so that the
// translated routines and the records that embed them need not include those.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct MathVector {
    int16_t x, y, z;
};
static_assert(sizeof(MathVector) == 6);

// Three s32: translations and vectors beyond 16 bits.
struct MathLongVector {
    int32_t x, y, z;
};
static_assert(sizeof(MathLongVector) == 12);

// The engine's matrix: a 4.12 rotation row by row, the scaled flag (1 when the rotation carries a
// scale other than 4096) and a translation in world units. These functions use the rotation only.
struct MathMatrix {
    std::array<std::array<int16_t, 3>, 3> m;
    int16_t scaled;
    std::array<int32_t, 3> t;
};
static_assert(sizeof(MathMatrix) == 32);
static_assert(offsetof(MathMatrix, scaled) == 18);
static_assert(offsetof(MathMatrix, t) == 20);

struct Quaternion {
    int16_t x, y, z, w;
};
static_assert(sizeof(Quaternion) == 8);

// Three 12-bit angles and the axis-order code they were taken in: bit 0 rotating frame, bit 1
// repetition, bit 2 odd parity, bits 3-4 the first axis.
struct EulerAngles {
    int16_t x, y, z, order;
};
static_assert(sizeof(EulerAngles) == 8);
