/*
 * Fixed-point rotations, quaternions and segment and plane geometry, with 4096 standing both for
 * one and for a full turn. The order of products, shifts and 16-bit narrowing decides the low bits
 * of each result, so algebraically equal rewrites can change them. Angles pass through the shared
 * sine and cosine and divisions through Hasm_Divide, so functions using them also overwrite unit
 * 1's v0 and a0, or lo and hi. The segment and plane functions build on the same difference, dot
 * product and step along a direction.
 */
#include "engine/core/translated/hasm_geometry.h"

#include "engine/core/fixed_math.h"
#include "engine/core/translated/hasm_frame.h"

#include <array>
#include <utility>

namespace {

using Rows = std::array<std::array<int16_t, 3>, 3>;

// The coprocessor's shifted product of two 4.12 values (GPF): rounded down.
int32_t Mul12(int32_t a, int32_t b)
{
    return (a * b) >> 12;
}

// The product of a rotation row with a vector as MVMVA's MAC gives it: the whole sum, shifted.
int32_t Dot12(const MathVector& a, const MathVector& b)
{
    // One shift after the sum keeps the fractions: three products of 2048 give 6144 >> 12 = 1,
    // where shifting each would give 0.
    return static_cast<int32_t>((int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z) >> 12);
}

// GPF's result register: a 16-bit product, saturated.
int32_t SaturatedMul12(int32_t a, int32_t b)
{
    const int32_t product = (a * b) >> 12;
    return product > 0x7FFF ? 0x7FFF : product < -0x8000 ? -0x8000 : product;
}

// The console's divide of unit 1: its quotient.
int32_t Quotient(int32_t a, int32_t b)
{
    Hasm_Divide(a, b);
    return static_cast<int32_t>(g_HasmRegisters[HASM_UNIT_GEOMETRY].lo);
}

struct SineCosine {
    int32_t s, c;
};
SineCosine Trig(int32_t angle)
{
    // Braces evaluate left to right, so unit 1's v0 and a0 end up as the cosine left them.
    return {Hasm_Sin(angle), Hasm_Cos(angle)};
}

int16_t Short(int32_t v)
{
    // Keeps the low 16 bits without saturating: 32768 becomes -32768.
    return static_cast<int16_t>(v);
}

// p1 - p0 as the coprocessor holds it: 16 bits an axis.
MathVector Difference(const MathVector& p0, const MathVector& p1)
{
    // The endpoints must lie within 32767 units of each other on each axis, or the difference
    // wraps.
    return {Short(p1.x - p0.x), Short(p1.y - p0.y), Short(p1.z - p0.z)};
}

// p + (d x t >> 12) per axis with GPF's saturated products, stored as 16 bits.
MathVector Along(const MathVector& p, const MathVector& d, int32_t t)
{
    const int32_t w = Short(t); // IR0 holds 16 bits
    return {Short(p.x + SaturatedMul12(d.x, w)), Short(p.y + SaturatedMul12(d.y, w)),
            Short(p.z + SaturatedMul12(d.z, w))};
}

} // namespace

// Builds Z x Y x X for column vectors, so the x rotation acts on a vector first.
void Hasm_RotationMatrixFromAngles(const MathVector* angles, MathMatrix* out)
{
    const auto [sx, cx] = Trig(angles->x);
    const auto [sy, cy] = Trig(angles->y);
    const auto [sz, cz] = Trig(angles->z);
    // Three-factor terms take the y sine's product first, each product rounded down on its own.
    const int32_t sysx = Mul12(sy, sx), sycx = Mul12(sy, cx);
    out->m =
        Rows{{{Short(Mul12(cz, cy)), Short(Mul12(cz, sysx) - Mul12(sz, cx)), Short(Mul12(cz, sycx) + Mul12(sz, sx))},
              {Short(Mul12(sz, cy)), Short(Mul12(sz, sysx) + Mul12(cz, cx)), Short(Mul12(sz, sycx) - Mul12(cz, sx))},
              {Short(-sy), Short(Mul12(cy, sx)), Short(Mul12(cy, cx))}}};
}

// The opposite order to the function above: X x Y x Z, so the z rotation acts first.
void Hasm_RotationMatrixFromAnglesAlt(const MathVector* angles, MathMatrix* out)
{
    const auto [sx, cx] = Trig(angles->x);
    const auto [sy, cy] = Trig(angles->y);
    const auto [sz, cz] = Trig(angles->z);
    const int32_t sxsy = Mul12(sx, sy), cxsy = Mul12(cx, sy);
    out->m =
        Rows{{{Short(Mul12(cy, cz)), Short(-Mul12(cy, sz)), Short(sy)},
              {Short(Mul12(cx, sz) + Mul12(sxsy, cz)), Short(Mul12(cx, cz) - Mul12(sxsy, sz)), Short(-Mul12(sx, cy))},
              {Short(Mul12(sx, sz) - Mul12(cxsy, cz)), Short(Mul12(sx, cz) + Mul12(cxsy, sz)), Short(Mul12(cx, cy))}}};
}

// Multiplies the rotation in from the left, which mixes rows 1 and 2 and leaves row 0 alone.
// Rounding error builds up over repeated calls on one matrix.
void Hasm_RotateMatrixX(int32_t angle, MathMatrix* matrix)
{
    const auto [s, c] = Trig(angle);
    auto& m = matrix->m;
    for (int j = 0; j < 3; j++) {
        // Both old values are taken before either row is written, since each new row needs both.
        const int32_t r1 = m[1][j], r2 = m[2][j];
        m[1][j] = Short(Mul12(c, r1) - Mul12(s, r2));
        m[2][j] = Short(Mul12(s, r1) + Mul12(c, r2));
    }
}

void Hasm_RotateMatrixY(int32_t angle, MathMatrix* matrix)
{
    const auto [s, c] = Trig(angle);
    auto& m = matrix->m;
    for (int j = 0; j < 3; j++) {
        const int32_t r0 = m[0][j], r2 = m[2][j];
        m[0][j] = Short(Mul12(c, r0) + Mul12(s, r2));
        // Negating s before the product matters to the rounding: with s = r0 = 1, Mul12(-s, r0) is
        // -1 but -Mul12(s, r0) is 0.
        m[2][j] = Short(Mul12(-s, r0) + Mul12(c, r2));
    }
}

void Hasm_RotateMatrixZ(int32_t angle, MathMatrix* matrix)
{
    const auto [s, c] = Trig(angle);
    auto& m = matrix->m;
    for (int j = 0; j < 3; j++) {
        const int32_t r0 = m[0][j], r1 = m[1][j];
        // At a quarter turn (angle 1024: s = 4096, c = 0) row 0 becomes -r1 and row 1 becomes r0.
        m[0][j] = Short(Mul12(c, r0) - Mul12(s, r1));
        m[1][j] = Short(Mul12(s, r0) + Mul12(c, r1));
    }
}

// Scales column j by factor j, so the scale acts on a vector before the rotation does. A factor of
// 4096 leaves its column unchanged.
void Hasm_ScaleMatrix(MathMatrix* matrix, const MathLongVector* scale)
{
    const int32_t factors[3] = {scale->x, scale->y, scale->z};
    for (auto& row : matrix->m)
        for (int j = 0; j < 3; j++)
            row[j] = Short((row[j] * factors[j]) >> 12); // a 32-bit product, as the console's mult left it
}

// Expects a quaternion of length 4096; (0, 0, 0, 4096) gives 4096 on the diagonal and 0 elsewhere.
void Hasm_QuaternionToMatrix(const Quaternion* q, MathMatrix* out)
{
    // Each doubled product 2ab >> 12.
    const auto p = [](int32_t a, int32_t b) { return (2 * a * b) >> 12; };
    const int32_t xx = p(q->x, q->x), yy = p(q->y, q->y), zz = p(q->z, q->z);
    const int32_t xy = p(q->x, q->y), yz = p(q->y, q->z), zx = p(q->z, q->x);
    const int32_t xw = p(q->x, q->w), yw = p(q->y, q->w), zw = p(q->z, q->w);
    out->m = Rows{{{Short(4096 - (yy + zz)), Short(xy - zw), Short(zx + yw)},
                   {Short(xy + zw), Short(4096 - (xx + zz)), Short(yz - xw)},
                   {Short(zx - yw), Short(yz + xw), Short(4096 - (xx + yy))}}};
}

void Hasm_MatrixToQuaternion(Quaternion* out, const MathMatrix* matrix)
{
    const auto M = [matrix](int row, int col) { return int32_t{matrix->m[row][col]}; };
    const int32_t trace = M(0, 0) + M(1, 1) + M(2, 2);
    if (trace > 0) {
        // s is twice w and f is half its reciprocal, both in 4.12. For the identity the sum is
        // 16384 (4.0), whose root is 8192, so f = 1024 and w = 4096. A positive trace keeps the
        // divisor well away from zero.
        const int32_t s = Math_SqrtFixed(trace + 4096);
        const int32_t f = Quotient(0x800000, s);
        *out = {Short(((M(2, 1) - M(1, 2)) * f) >> 12), Short(((M(0, 2) - M(2, 0)) * f) >> 12),
                Short(((M(1, 0) - M(0, 1)) * f) >> 12), Short(s / 2)};
        return;
    }
    constexpr int NEXT[3] = {1, 2, 0};
    // With w small, the largest diagonal element picks the component to divide by. A half turn
    // about x (4096, -4096, -4096) selects i = 0 and gives s = 8192, so q[0] = 4096.
    int i = 0;
    if (M(1, 1) > M(0, 0))
        i = 1;
    if (M(2, 2) > M(i, i))
        i = 2;
    const int j = NEXT[i], k = NEXT[j];
    const int32_t s = Math_SqrtFixed(M(i, i) - M(j, j) - M(k, k) + 4096);
    const int32_t f = Quotient(0x800000, s);
    int32_t q[3];
    q[i] = s / 2;
    q[j] = ((M(j, i) + M(i, j)) * f) >> 12;
    q[k] = ((M(k, i) + M(i, k)) * f) >> 12;
    *out = {Short(q[0]), Short(q[1]), Short(q[2]), Short(((M(k, j) - M(j, k)) * f) >> 12)};
}

void Hasm_AnglesToQuaternion(Quaternion* out, const EulerAngles* angles)
{
    // Shoemake's order code: bit 0 frame, bit 1 repetition, bit 2 parity, bits 3-4 the first axis.
    constexpr int FIRST_AXIS[4] = {0, 1, 2, 0};
    constexpr int NEXT_AXIS[4] = {1, 2, 0, 1};
    const int order = angles->order;
    const bool repetition = (order >> 1) & 1;
    const int parity = (order >> 2) & 1;
    const int i = FIRST_AXIS[(order >> 3) & 3];
    // Parity swaps the other two axes: from i = 0, parity 0 gives j = 1, k = 2 and parity 1 gives
    // j = 2, k = 1. NEXT_AXIS has a fourth entry because i + 1 can reach 3.
    const int j = NEXT_AXIS[i + parity];
    const int k = NEXT_AXIS[i + 1 - parity];

    int32_t x = angles->x, y = angles->y, z = angles->z;
    if (order & 1)
        std::swap(x, z);
    if (parity)
        y = -y;
    // A quaternion is built from half angles; the shift rounds an odd angle down.
    const auto [si, ci] = Trig(x >> 1);
    const auto [sj, cj] = Trig(y >> 1);
    const auto [sh, ch] = Trig(z >> 1);
    const int32_t cc = Mul12(ci, ch), cs = Mul12(ci, sh), sc = Mul12(si, ch), ss = Mul12(si, sh);

    int32_t q[3], w;
    if (repetition) {
        q[i] = (cj * (cs + sc)) >> 12;
        q[j] = (sj * (cc + ss)) >> 12;
        q[k] = (sj * (cs - sc)) >> 12;
        w = (cj * (cc - ss)) >> 12;
    } else {
        q[i] = (cj * sc - sj * cs) >> 12;
        q[j] = (cj * ss + sj * cc) >> 12;
        q[k] = (cj * cs - sj * sc) >> 12;
        w = (cj * cc + sj * ss) >> 12;
    }
    // Pairs with the negated middle angle above; both are needed for an odd axis order.
    if (parity)
        q[j] = -q[j];
    *out = {Short(q[0]), Short(q[1]), Short(q[2]), Short(w)};
}

// Halving search over the first quarter of the cosine, which falls as e rises, so an entry above v
// moves e up. It stops at the first equal entry: 2896 matches at once and gives 512, -2896 gives
// 1536, and 4096 stops at 8, where the rounded cosine is already 4096.
int32_t Hasm_ArcCos(int32_t value)
{
    const int32_t v = value < 0 ? -value : value;
    int32_t e = 512;
    for (int32_t step = 256; step > 0; step /= 2) {
        const int32_t d = g_HasmSineTable[e + 1024] - v;
        if (d == 0)
            break;
        e += d > 0 ? step : -step;
    }
    return value >= 0 ? e : 2048 - e;
}

// The plane is normal . p = distance, with a normal of length 4096. From z = 0 to z = 100 against
// distance 25 along z, a = 0, b = 100 and t = 1024, so the hit is at z = 25. When it returns 0,
// out is untouched.
int32_t Hasm_IntersectSegmentPlane(MathVector* out, const MathVector* p0, const MathVector* p1,
                                   const MathVector* normal, int32_t distance)
{
    const MathVector d = Difference(*p0, *p1);
    const int32_t a = Dot12(*normal, *p0);
    const int32_t b = Dot12(*normal, d);
    if (b == 0)
        return 0;
    const int32_t t = Quotient((distance - a) * 4096, b);
    // The unsigned comparison also rejects a negative t, a plane behind p0.
    if (static_cast<uint32_t>(t) > 4096)
        return 0;
    *out = Along(*p0, d, t);
    return 1;
}

// Gives t unclamped, though out is clamped to the segment: below 0 the point lies before p0, above
// 4096 past p1. For a segment from 0 to 128 on x and a point at 32, length = 4 and t = 1024, so
// out is at 32.
int32_t Hasm_NearestPointOnSegment(MathVector* out, const MathVector* p0, const MathVector* p1, const MathVector* point)
{
    const MathVector d = Difference(*p0, *p1);
    const int32_t length = Dot12(d, d);
    // A segment shorter than 64 units has no measurable direction: its start is the answer.
    const int32_t t = length == 0 ? 0 : Quotient((Dot12(*point, d) - Dot12(*p0, d)) * 4096, length);
    if (static_cast<uint32_t>(t) <= 4096)
        *out = Along(*p0, d, t);
    else
        *out = t < 0 ? *p0 : *p1;
    return t;
}

// Moves the point along the normal by its signed distance to the plane: at z = 50 over the plane z
// = 0 the step is -50. The normal must have length 4096, and the step must fit in 16 bits.
void Hasm_ProjectPointOntoPlane(MathVector* out, const MathVector* normal, int32_t distance, const MathVector* point)
{
    *out = Along(*point, *normal, distance - Dot12(*normal, *point));
}
