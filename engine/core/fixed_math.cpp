/*
 * Does the engine's integer geometry, with 4096 units to a full turn and 4096 standing for 1.0.
 * Products are wrapped to 32 bits and shifted down by 12 where the console's results must be
 * matched. The aiming functions rest on the roots and arctangents here, while the matrix and
 * quaternion ones hand the actual rotations to the Hasm routines and the vector unit. The index
 * pools at the end stand apart: a pool must be created before it is used, and its stack of free
 * indexes is the only record of which elements are taken.
 */
#include "engine/core/fixed_math.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "platform/api/gte.h"
#include "platform/api/console_arithmetic.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t GTE_SQR_UNSHIFTED = 0xA00428;  // MAC = IR x IR
constexpr uint32_t GTE_GPF_UNSHIFTED = 0x190003D; // MAC = IR x IR0
constexpr uint32_t GTE_GPL_UNSHIFTED = 0x1A0003E; // MAC += IR x IR0

// |v| as a 32-bit register gives it: INT32_MIN stays itself.
int32_t Abs32(int32_t v)
{
    return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

// floor(sqrt(n)) for n below 2^53: the hardware's correctly rounded root of a double holds
// every such n exactly and lands within one of the floor, and one step each way makes it exact
// (tools/isqrt_check compares it with the bit-by-bit method over every 32-bit input).
int64_t ExactSqrt(int64_t n)
{
    // Signed conversions both ways: the unsigned ones cost a test and a branch each.
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    if (root * root > n)
        --root;
    else if ((root + 1) * (root + 1) <= n)
        ++root;
    return root;
}

// a x b >> 12 of two s16 values with a 32-bit register's wrap, as the console multiplied.
int32_t MulShift(int32_t a, int32_t b)
{
    return Console_Wrap32(int64_t{a} * b) >> 12;
}

// p q - r s in a 32-bit register: one component of a cross product before its scaling.
int32_t CrossTerm(int32_t p, int32_t q, int32_t r, int32_t s)
{
    return Console_Wrap32(int64_t{p} * q - int64_t{r} * s);
}

void LoadIr(int32_t ir0, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(static_cast<uint32_t>(ir0), GTE_IR0);
    Gte_WriteData(static_cast<uint32_t>(x), GTE_IR1);
    Gte_WriteData(static_cast<uint32_t>(y), GTE_IR2);
    Gte_WriteData(static_cast<uint32_t>(z), GTE_IR3);
}

// Entries of the stack from taken up to capacity hold the free indexes, so an index found there is
// not taken. With capacity 4 and taken 2, slots 2 and 3 are searched. An address below the
// elements wraps to a huge offset and fails the index test.
bool IsTakenElement(const IndexPool* pool, uint32_t offset)
{
    if (pool->taken == 0 || pool->elementSize == 0 || offset % pool->elementSize != 0)
        return false;
    const uint32_t index = offset / pool->elementSize;
    if (index >= pool->capacity)
        return false;
    const uint16_t* stack = pool->freeStack;
    return std::find(stack + pool->taken, stack + pool->capacity, index) == stack + pool->capacity;
}

} // namespace

// Gives the shorter way from a to b, from -2047 to 2048; an exact half turn counts as positive.
// From 4000 to 100 is 196, and from 100 to 4000 is -196.
int16_t Math_AngleDiff(int32_t a, int32_t b)
{
    const int32_t c = (b - a) & 0xFFF;
    return static_cast<int16_t>(c <= 2048 ? c : c - 4096);
}

// Turns the shorter way and lands on the target instead of overshooting. From 4090 toward 20 by
// 16, the gap is 26, so the angle wraps to 10 and 26 is returned; the next call finds a gap of 10
// and sets 20. The result is the gap before the step, except on landing, when it is the target
// angle itself.
int32_t Math_TurnToward(int16_t* angle, int32_t target, int32_t step)
{
    const int32_t s = Math_AngleDiff(*angle, target);
    const int32_t distance = Abs32(s);
    if (s == 0 || distance < step) {
        *angle = static_cast<int16_t>(target);
        return target;
    }
    *angle = static_cast<int16_t>((*angle + (s > 0 ? step : -step)) & 0xFFF);
    return distance;
}

// Taking off a quarter turn makes heading 0 point along negative y: with b 100 below a in y, the
// arctangent is 1024 and the result 0.
int32_t Math_HeadingTo(const MathVector* a, const MathVector* b)
{
    return (Gte_Atan2(a->y - b->y, a->x - b->x) - 1024) & 0xFFF;
}

// Measures the rise against the horizontal distance. The sign is turned before the mask, so a
// point above gives a large angle: 100 up and 100 away is -512, returned as 3584.
int32_t Math_PitchTo(const MathVector* a, const MathVector* b)
{
    const int32_t dx = a->x - b->x;
    const int32_t dy = a->y - b->y;
    const auto h = static_cast<int16_t>(Math_Isqrt(Console_Wrap32(int64_t{dx} * dx + int64_t{dy} * dy)));
    return -Gte_Atan2(b->z - a->z, h) & 0xFFF;
}

void Math_AnglesToPoint(const MathVector* a, const MathVector* b, MathVector* out)
{
    out->x = static_cast<int16_t>(Math_PitchTo(a, b));
    out->y = 0;
    out->z = static_cast<int16_t>(Math_HeadingTo(a, b));
}

// Expects vectors of length 4096. The cosine is the rounded dot product, and the sine follows as
// the root of 4096 squared less its square; the clamp keeps that difference from going negative
// when rounding pushes the cosine past 1.0. Perpendicular vectors give sine 4096, cosine 0 and so
// 1024.
int32_t Math_AngleBetween(const MathVector* u, const MathVector* v)
{
    if (u->x == v->x && u->y == v->y && u->z == v->z)
        return 0;
    const int32_t dot = u->x * v->x + u->y * v->y + u->z * v->z;
    const int32_t d = std::clamp((dot + 2048) >> 12, -4096, 4096);
    return Gte_Atan2(Math_Isqrt(0x1000000 - d * d), d);
}

// Yaw is measured from negative y, the same zero as Math_HeadingTo, and pitch from the horizontal.
// Absolute values fold both sides together, so a limit is half the cone's width, itself excluded.
bool Math_InCone(const MathVector* direction, int32_t yawLimit, int32_t pitchLimit)
{
    if (Math_Atan2Fast(Abs32(direction->x), -direction->y) >= yawLimit)
        return false;
    return Math_Atan2Fast(Abs32(direction->z), Math_ApproxDistance2D(direction->x, direction->y)) < pitchLimit;
}

// Replaces the curve by a straight line within each eighth of a turn: a 1 and b 2 give 256, where
// the true angle is about 302. The result is not masked, so a tiny negative a with positive b
// gives 4096, not 0.
int32_t Math_Atan2Fast(int32_t a, int32_t b)
{
    if (a == 0)
        return b < 0 ? 2048 : 0;
    // Avoids the division by zero; the quarter turn still comes out exact once the size of a
    // passes 512.
    if (b == 0)
        b = 1;
    const int32_t A = Abs32(a);
    const int32_t B = Abs32(b);
    // A and B are never 0 here, so no division by zero.
    if (b > 0) {
        if (a > 0)
            return B < A ? 1024 - (B * 512) / A : (A * 512) / B;
        return A < B ? 4096 - (A * 512) / B : (B * 512) / A + 3072;
    }
    if (a > 0)
        return B < A ? (B * 512) / A + 1024 : 2048 - (A * 512) / B;
    return A < B ? (A * 512) / B + 2048 : 3072 - (B * 512) / A;
}

// Input and result both count 4096 as 1.0: 1024, a quarter, gives 2048, a half. Negative input
// gives 0.
int32_t Math_SqrtFixed(int32_t n)
{
    // Six more result bits: the root of n x 4096.
    return n <= 0 ? 0 : static_cast<int32_t>(ExactSqrt(int64_t{n} << 12));
}

int32_t Math_LengthSquared(int32_t x, int32_t y, int32_t z)
{
    LoadIr(0, x, y, z);
    Gte_Execute(GTE_SQR_UNSHIFTED);
    return static_cast<int32_t>(Gte_ReadData(GTE_MAC1) + Gte_ReadData(GTE_MAC2) + Gte_ReadData(GTE_MAC3));
}

// Differences are cut to 16 bits before squaring, so points more than 32767 apart on an axis wrap
// round.
int32_t Math_Distance(const MathVector* a, const MathVector* b)
{
    return Math_Isqrt(Math_LengthSquared(static_cast<int16_t>(b->x - a->x), static_cast<int16_t>(b->y - a->y),
                                         static_cast<int16_t>(b->z - a->z)));
}

// Weighs the larger side by 15/16 and the smaller by 6/16, with no root: 300 and 400 give 487
// instead of 500.
int32_t Math_ApproxDistance2D(int32_t a, int32_t b)
{
    const int32_t large = std::max(Abs32(a), Abs32(b));
    const int32_t small = std::min(Abs32(a), Abs32(b));
    return (6 * small + 16 * large - large) * 2 / 32;
}

// A closer fit made of shifts, about 0.96 of the larger side plus 0.4 of the smaller: 300 and 400
// give 504.
int32_t Math_ApproxLength2D(int32_t a, int32_t b)
{
    const int32_t large = std::max(Abs32(a), Abs32(b));
    const int32_t small = std::min(Abs32(a), Abs32(b));
    const int32_t t = small + (small >> 1);
    return (t >> 2) + (t >> 6) + large - (large >> 7) - (large >> 5);
}

// The weights belong to the sizes, not the axes, hence the sort: 100, 200, 200 gives 290 for a
// true 300.
int32_t Math_ApproxDistance3D(int32_t a, int32_t b, int32_t c)
{
    int32_t low = Abs32(a), middle = Abs32(b), high = Abs32(c);
    Math_Sort3(&low, &middle, &high);
    return (30 * high + 12 * middle + 9 * low) / 32;
}

// The approximate length makes the result only roughly 4096 long: (300, 0, 0) measures 281 and
// becomes about 4373. A vector measuring 0 stays unchanged, which includes tiny ones such as (1,
// 0, 0). The factor 4 on both sides cancels out.
void Math_NormaliseApprox(MathVector* v)
{
    const int32_t length = Math_ApproxDistance3D(v->x, v->y, v->z) * 4;
    if (length == 0)
        return;
    v->x = static_cast<int16_t>(Div_Signed(v->x * 16384, length));
    v->y = static_cast<int16_t>(Div_Signed(v->y * 16384, length));
    v->z = static_cast<int16_t>(Div_Signed(v->z * 16384, length));
}

// The result must not share storage with a or b, because x is written before the y and z terms
// read the inputs' x. Shifting y before negating matters for small values: a term of 1 gives 0,
// but negated first it would give -1.
void Math_CrossProduct(MathVector* out, const MathVector* a, const MathVector* b)
{
    out->x = static_cast<int16_t>(CrossTerm(a->y, b->z, a->z, b->y) >> 12);
    // The y term is shifted before it is negated, as the console's code did.
    out->y = static_cast<int16_t>(-(CrossTerm(a->x, b->z, b->x, a->z) >> 12));
    out->z = static_cast<int16_t>(CrossTerm(a->x, b->y, b->x, a->y) >> 12);
}

void Math_SetIdentity(MathMatrix* matrix)
{
    matrix->m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
}

// The first two swaps bring the largest to c, and the third orders the rest: 3, 2, 1 becomes 2, 3,
// 1, then 2, 1, 3, then 1, 2, 3.
void Math_Sort3(int32_t* a, int32_t* b, int32_t* c)
{
    if (*a > *b)
        std::swap(*a, *b);
    if (*b > *c)
        std::swap(*b, *c);
    if (*a > *b)
        std::swap(*a, *b);
}

void Math_RotateAboutAxis(const MathVector* axis, MathMatrix* matrix, int32_t angle)
{
    if (angle == 0)
        return;
    // R turns z onto the axis: about y first, then about x.
    const int32_t root = Math_Isqrt(axis->y * axis->y + axis->z * axis->z + 2048);
    const MathVector angles = {static_cast<int16_t>(-Gte_Atan2(axis->y, axis->z)),
                               static_cast<int16_t>(Gte_Atan2(axis->x, root)), 0};
    MathMatrix r{}, inverse{}, work{};
    Hasm_RotationMatrixFromAnglesAlt(&angles, &r);
    // For a pure rotation the transpose is the inverse. It takes the matrix into a frame where the
    // axis is z, the turn happens there, and R brings the result back.
    Hasm_TransposeMatrix(&r, &inverse);
    Hasm_MatrixMultiply(&inverse, matrix, &work);
    Hasm_RotateMatrixZ(angle, &work);
    Hasm_MatrixMultiply(&r, &work, matrix);
}

// Turns the matrix so that one of its columns points along the target. Indexes 0 to 2 choose a
// column and 3 to 5 the same columns reversed, so 4 is column 1 negated. The cross product of that
// axis and the target is the axis to turn about.
void Math_AlignMatrixAxis(MathMatrix* out, const MathMatrix* matrix, const MathVector* target, int32_t axisIndex)
{
    const int column = axisIndex % 3;
    const int32_t sign = axisIndex >= 3 ? -1 : 1;
    const int32_t ax = sign * matrix->m[0][column];
    const int32_t ay = sign * matrix->m[1][column];
    const int32_t az = sign * matrix->m[2][column];
    const int32_t nx = CrossTerm(ay, target->z, az, target->y) / 4096;
    const int32_t ny = CrossTerm(az, target->x, ax, target->z) / 4096;
    const int32_t nz = CrossTerm(ax, target->y, ay, target->x) / 4096;
    const int32_t theta = Hasm_ArcCos((ax * target->x + ay * target->y + az * target->z) / 4096);
    // Parallel vectors have no cross product; 4096 stands in for its length so that the divisions
    // below yield 0 rather than divide by zero.
    const int32_t length = (nx == 0 && ny == 0 && nz == 0) ? 4096 : Math_Isqrt(nx * nx + ny * ny + nz * nz);
    // A quaternion holds half the angle: for a quarter turn, 1024, the sine and cosine of 512 are
    // both about 2896.
    const int32_t halfSine = Hasm_Sin(theta / 2);
    const Quaternion q = {static_cast<int16_t>(Div_Signed(nx * halfSine, length)),
                          static_cast<int16_t>(Div_Signed(ny * halfSine, length)),
                          static_cast<int16_t>(Div_Signed(nz * halfSine, length)),
                          static_cast<int16_t>(Hasm_Cos(theta / 2))};
    MathMatrix rotation{};
    Hasm_QuaternionToMatrix(&q, &rotation);
    Hasm_MatrixMultiply(matrix, &rotation, out);
}

int32_t Math_MatrixToEuler(const MathMatrix* matrix, int32_t order, EulerAngles* out)
{
    // Shoemake's Euler angle conversion: the order code gives the first axis i, and j and k follow
    // it in the order's parity.
    constexpr int FIRST_AXIS[4] = {0, 1, 2, 0};
    // Four entries are needed because i plus the parity can reach 3.
    constexpr int NEXT_AXIS[4] = {1, 2, 0, 1};
    // Bit 0 selects the rotating frame, bit 1 a repeated first axis, bit 2 the parity, and bits 3
    // and 4 the first axis. Order 12 has parity 1 and first axis 1, so i, j, k are 1, 0, 2.
    const bool rotatingFrame = order & 1;
    const bool repetition = (order >> 1) & 1;
    const int parity = (order >> 2) & 1;
    const int i = FIRST_AXIS[(order >> 3) & 3];
    const int j = NEXT_AXIS[i + parity];
    const int k = NEXT_AXIS[i + 1 - parity];
    const auto M = [matrix](int row, int col) { return int32_t{matrix->m[row][col]}; };
    const auto squares = [](int32_t a, int32_t b) { return Console_Wrap32(int64_t{a} * a + int64_t{b} * b) >> 12; };

    int32_t x, y, z;
    if (repetition) {
        const int32_t s = Math_SqrtFixed(squares(M(i, j), M(i, k)));
        y = Gte_Atan2(s, M(i, i));
        // With a sine this near 0 the first and last axes coincide and their angles cannot be told
        // apart, so the whole turn goes to x and z is 0.
        if (s > 16) {
            x = Gte_Atan2(M(i, j), M(i, k));
            z = Gte_Atan2(M(j, i), -M(k, i));
        } else {
            x = Gte_Atan2(-M(j, k), M(j, j));
            z = 0;
        }
    } else {
        const int32_t c = Math_SqrtFixed(squares(M(i, i), M(j, i)));
        y = Gte_Atan2(-M(k, i), c);
        // The same case without repetition, met when the middle angle nears a quarter turn and its
        // cosine vanishes.
        if (c > 16) {
            x = Gte_Atan2(M(k, j), M(k, k));
            z = Gte_Atan2(M(j, i), M(i, i));
        } else {
            x = Gte_Atan2(-M(j, k), M(j, j));
            z = 0;
        }
    }
    if (parity) {
        x = -x;
        y = -y;
        z = -z;
    }
    // The swap comes after the sign change and before the return, so the value returned is the
    // third angle as stored.
    if (rotatingFrame)
        std::swap(x, z);
    *out = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), static_cast<int16_t>(order)};
    return z;
}

int32_t Math_QuatToEuler(const Quaternion* q, EulerAngles* out, int32_t order)
{
    MathMatrix matrix{};
    Hasm_QuaternionToMatrix(q, &matrix);
    return Math_MatrixToEuler(&matrix, order, out);
}

void Math_ConvertEulerOrder(EulerAngles* angles)
{
    // Copied first, since the conversion writes its result, order code included, over the input.
    const MathVector v = {angles->x, angles->y, angles->z};
    MathMatrix matrix{};
    Hasm_RotationMatrixFromAngles(&v, &matrix);
    Math_MatrixToEuler(&matrix, EULER_ORDER_XYZ_ROTATING, angles);
}

// Blends two rotations by t, from 0 for q0 to 4096 for q1, weighting each by a sine of its share
// of the angle between them, then restores unit length.
void Math_Slerp(int32_t t, const Quaternion* q0, const Quaternion* q1, Quaternion* out, int32_t spins)
{
    const int64_t dot = int64_t{q0->x} * q1->x + int64_t{q0->y} * q1->y + int64_t{q0->z} * q1->z;
    const int32_t c = ((q0->w * q1->w) >> 12) + static_cast<int32_t>(dot >> 12);
    const auto closeness = static_cast<int16_t>(Abs32(c));
    int32_t w0, w1;
    // Nearly equal rotations have a sine near 0, which cannot be divided by, so plain linear
    // weights serve; spins has no effect here.
    if (closeness > 4095) {
        w0 = 4096 - t;
        w1 = t;
    } else {
        const int32_t theta = Hasm_ArcCos(closeness);
        const int32_t sine = Hasm_Sin(theta);
        // Each spin adds a full turn on the way, and the cut to 16 bits makes 8 to 15 negative: 15
        // with an angle of 100 gives 100 - 4096, one turn backwards. At t 4096 the sines match
        // those without spins, so q1 is still reached.
        const int32_t p = t * static_cast<int16_t>(theta + (spins & 15) * 4096);
        w0 = Div_Signed(Hasm_Sin(theta - (p >> 12)) * 4096, sine);
        w1 = Div_Signed(Hasm_Sin(p >> 12) * 4096, sine);
    }
    // A quaternion and its negative are the same rotation, so flipping the second weight takes the
    // shorter arc.
    if (c < 0)
        w1 = -w1;

    // The weights pass through IR0, which keeps their low 16 bits.
    LoadIr(w0, q0->x, q0->y, q0->z);
    Gte_Execute(GTE_GPF_UNSHIFTED);
    LoadIr(w1, q1->x, q1->y, q1->z);
    Gte_Execute(GTE_GPL_UNSHIFTED);
    const auto x = static_cast<int16_t>(static_cast<int32_t>(Gte_ReadData(GTE_MAC1)) >> 12);
    const auto y = static_cast<int16_t>(static_cast<int32_t>(Gte_ReadData(GTE_MAC2)) >> 12);
    const auto z = static_cast<int16_t>(static_cast<int32_t>(Gte_ReadData(GTE_MAC3)) >> 12);
    const auto w = static_cast<int16_t>(MulShift(w0, q0->w) + MulShift(w1, q1->w));

    const uint32_t sumOfSquares = static_cast<uint32_t>(x * x) + static_cast<uint32_t>(z * z) +
                                  static_cast<uint32_t>(w * w) + static_cast<uint32_t>(y * y) + 2048;
    // Scales back to length 4096: a length of 2048 gives a root of 2048 and a factor of 8192,
    // which doubles each part.
    const int32_t factor = Div_Signed(0x1000000, Math_SqrtFixed(static_cast<int32_t>(sumOfSquares) >> 12));
    *out = {static_cast<int16_t>(MulShift(x, factor)), static_cast<int16_t>(MulShift(y, factor)),
            static_cast<int16_t>(MulShift(z, factor)), static_cast<int16_t>(MulShift(w, factor))};
}

// The frame's time step in percent: 4096 gives 100 and 8192 gives 200. A multiplier of 0 counts as
// 100, and small ones are raised to 1 so that the step never vanishes.
int16_t Game_GetTimeStep100()
{
    const int32_t multiplier = Game_GetTracker()->frameTimeMultiplier;
    if (multiplier == 0)
        return 100;
    return std::max<int16_t>(static_cast<int16_t>((multiplier * 25) >> 10), 1);
}

// Indexes and capacity are 16 bits wide, so count must not exceed 65535.
void List_IndexPoolCreate(IndexPool* pool, int32_t count, int32_t elementSize)
{
    pool->elements = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(count * elementSize), MEM_TYPE_SMALL_TABLES));
    pool->freeStack = static_cast<uint16_t*>(Mem_Alloc(static_cast<uint32_t>(count * 2), MEM_TYPE_SMALL_TABLES));
    pool->capacity = static_cast<uint16_t>(count);
    pool->elementSize = static_cast<uint16_t>(elementSize);
    List_IndexPoolReset(pool);
}

// Makes every element free again without touching its contents; pointers handed out earlier must
// no longer be used.
void List_IndexPoolReset(IndexPool* pool)
{
    pool->taken = 0;
    uint16_t* stack = pool->freeStack;
    for (uint16_t i = 0; i < pool->capacity; i++)
        stack[i] = i;
}

// Takes the index at the stack's top, or returns null when none is left. The element keeps
// whatever it held before, so the caller must fill it.
void* List_IndexPoolAlloc(IndexPool* pool)
{
    if (pool->taken >= pool->capacity)
        return nullptr;
    const uint16_t index = pool->freeStack[pool->taken];
    pool->taken++;
    return pool->elements + index * pool->elementSize;
}

void List_IndexPoolFree(IndexPool* pool, void* element)
{
    // Freeing into an empty pool or freeing twice would hand one element out twice (or write
    // before the stack): such frees are refused.
    const uint32_t address = ConsoleAddressOf(element);
    const uint32_t offset = address - pool->elements.address;
    if (!IsTakenElement(pool, offset)) {
        EngineLog_Error(LOG_GENERAL, "List_IndexPoolFree: 0x%08X is not a taken element of its pool, ignored", address);
        return;
    }
    // The freed index goes back on top and is the next one handed out: after taking 0 and 1,
    // freeing 0 writes it to slot 1, where the next allocation reads it.
    pool->taken--;
    pool->freeStack[pool->taken] = static_cast<uint16_t>(offset / pool->elementSize);
}
