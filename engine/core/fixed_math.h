// The engine's shared integer maths: 12-bit angles (4096 a turn, masked with 0xFFF), 4.12 vectors,
// matrices and quaternions (4096 = 1.0), square roots, fast approximate lengths and arctangents,
// Euler angles, quaternion interpolation, the frame time step and fixed-size index pools.
// Divisions truncate toward zero and shifts are arithmetic, as the console's code did them.
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

constexpr int32_t EULER_ORDER_XYZ_ROTATING = 21; // first axis z, odd parity, no repetition, rotating

// Equal elements with a stack of free 16-bit indices: stack[taken..capacity) are the free ones.
struct IndexPool {
    uint16_t elementSize; // bytes
    uint16_t taken;
    uint16_t capacity;
    ConsolePtr<uint16_t> freeStack; // capacity entries
    ConsolePtr<uint8_t> elements;   // capacity x elementSize bytes
};
static_assert(sizeof(IndexPool) == 16);
static_assert(offsetof(IndexPool, freeStack) == 8);
static_assert(offsetof(IndexPool, elements) == 12);

// Angles.
int16_t Math_AngleDiff(int32_t a, int32_t b); // b - a in -2047..2048
// Turns *angle toward target by step the shorter way, or onto it when closer than step; gives the
// remaining difference (the target itself when it landed).
int32_t Math_TurnToward(int16_t* angle, int32_t target, int32_t step);
int32_t Math_HeadingTo(const MathVector* a, const MathVector* b);
int32_t Math_PitchTo(const MathVector* a, const MathVector* b);
void Math_AnglesToPoint(const MathVector* a, const MathVector* b, MathVector* out); // pitch, 0, heading
int32_t Math_AngleBetween(const MathVector* u, const MathVector* v);                // unit vectors
bool Math_InCone(const MathVector* direction, int32_t yawLimit, int32_t pitchLimit);
// atan2(a, b), linear within each octant: 0 along +b, 1024 along +a, 2048 along -b, 3072 along -a.
int32_t Math_Atan2Fast(int32_t a, int32_t b);

// Roots and lengths.
// floor(sqrt(n)); 0 for n <= 0. Inline, as the proximity pass takes one for every pair in range:
// a float holds n to within 2^-24 of itself, so its root lands within 0.005 of the true one, and
// one step either way makes it exact (tools/isqrt_check compares it with the bit-by-bit method
// over every input).
inline int32_t Math_Isqrt(int32_t n)
{
    if (n <= 0)
        return 0;
    auto root = static_cast<int64_t>(std::sqrt(static_cast<float>(n)));
    const int64_t wide = n;
    if (root * root > wide)
        --root;
    else if ((root + 1) * (root + 1) <= wide)
        ++root;
    return static_cast<int32_t>(root);
}
int32_t Math_SqrtFixed(int32_t n);                           // floor(sqrt(n) x 64): the 4.12 root of a 4.12 value
int32_t Math_LengthSquared(int32_t x, int32_t y, int32_t z); // through the GTE
int32_t Math_Distance(const MathVector* a, const MathVector* b);
int32_t Math_ApproxDistance2D(int32_t a, int32_t b);
int32_t Math_ApproxLength2D(int32_t a, int32_t b);
int32_t Math_ApproxDistance3D(int32_t a, int32_t b, int32_t c);
void Math_NormaliseApprox(MathVector* v); // to a length of about 4096

// Vectors and matrices.
void Math_CrossProduct(MathVector* out, const MathVector* a, const MathVector* b);
void Math_SetIdentity(MathMatrix* matrix);
void Math_Sort3(int32_t* a, int32_t* b, int32_t* c);
void Math_RotateAboutAxis(const MathVector* axis, MathMatrix* matrix, int32_t angle);
// out = matrix turned so that its column axisIndex (0-2; 3-5 that column negated) points at target.
void Math_AlignMatrixAxis(MathMatrix* out, const MathMatrix* matrix, const MathVector* target, int32_t axisIndex);

// Euler angles of a rotation for an order code; gives the final z.
int32_t Math_MatrixToEuler(const MathMatrix* matrix, int32_t order, EulerAngles* out);
int32_t Math_QuatToEuler(const Quaternion* q, EulerAngles* out, int32_t order);
// Angles of the engine's default order (x applied first) rewritten in EULER_ORDER_XYZ_ROTATING.
void Math_ConvertEulerOrder(EulerAngles* angles);
// Interpolates q0 to q1 by t (4.12), with spins (0-15) extra turns; the result is normalised.
void Math_Slerp(int32_t t, const Quaternion* q0, const Quaternion* q1, Quaternion* out, int32_t spins);

// The frame time in hundredths of a 30 Hz frame, at least 1.
int16_t Game_GetTimeStep100();

// Index pools over the memory pool.
void List_IndexPoolCreate(IndexPool* pool, int32_t count, int32_t elementSize);
void List_IndexPoolReset(IndexPool* pool);
void* List_IndexPoolAlloc(IndexPool* pool); // null when all are taken
// An element that is not taken from this pool is refused with a log line.
void List_IndexPoolFree(IndexPool* pool, void* element);
