/*
 * Checks fixed-point rotation matrices, quaternions, an arc cosine and segment and plane helpers,
 * where 4096 stands for 1.0 in matrix elements, quaternion components and unit normals, and for a
 * full turn in angles. Hand-worked cases pin the exact integers, including which way a fraction
 * rounds, while sweeps compare many inputs with floating-point rotations and limit the largest
 * error. Inputs are mostly built with Matrix, whose translation and flag then show whether a
 * routine wrote more than the rotation. The tests share only constants and helpers, so they can
 * run in any order.
 */
#include "engine/core/translated/hasm_geometry.h"

#include "engine/core/translated/hasm_frame.h"
#include "tests/support/exact_rotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// These serve as axis arguments of ExactRotation and as loop bounds in the single-axis sweep, so
// they must stay consecutive and ascending.
constexpr int X = 0, Y = 1, Z = 2;

// The translation and the flag get distinct non-zero values on purpose: a routine that should
// touch only the rotation gives itself away by changing 11, 22, 33 or 1.
MathMatrix Matrix(std::array<std::array<int16_t, 3>, 3> rows)
{
    MathMatrix m{};
    m.m = rows;
    m.scaled = 1;
    m.t = {11, 22, 33};
    return m;
}

void ExpectRows(const MathMatrix& m, std::array<std::array<int16_t, 3>, 3> rows, const char* what)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m.m[i][j], rows[i][j]) << what << " m" << i << j;
}

const std::array<std::array<int16_t, 3>, 3> IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

TEST(HasmGeometry, AQuarterTurnAboutZIsExactInBothOrders)
{
    // 1024 units are a quarter turn, where the sine is 4096 and the cosine 0, so no product leaves
    // a fraction. With x and y at zero both orders must also give the same matrix.
    const MathVector angles = {0, 0, 1024};
    MathMatrix out = Matrix({});
    Hasm_RotationMatrixFromAngles(&angles, &out);
    ExpectRows(out, {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}, "Rz Ry Rx");
    EXPECT_EQ(out.t[0], 11); // rotation only
    // Cleared again so that the second order cannot pass on what the first one left behind.
    out = Matrix({});
    Hasm_RotationMatrixFromAnglesAlt(&angles, &out);
    ExpectRows(out, {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}, "Rx Ry Rz");
}

TEST(HasmGeometry, MatricesFromAnglesFollowTheExactRotations)
{
    // m20 (and m02 of the other order) is the table sine itself, the rest products rounded down.
    const MathVector angles = {300, -500, 900};
    MathMatrix out{};
    Hasm_RotationMatrixFromAngles(&angles, &out);
    EXPECT_EQ(out.m[2][0], 2843); // -round(4096 sin(-500 / 4096 turn))
    Hasm_RotationMatrixFromAnglesAlt(&angles, &out);
    EXPECT_EQ(out.m[0][2], -2843);

    // The odd steps do not divide 4096, so the samples spread over the whole turn instead of
    // falling on the same few quarter turns. One worst value covers both orders.
    double worst = 0;
    for (int x = -2048; x < 2048; x += 331)
        for (int y = -2048; y < 2048; y += 289)
            for (int z = -2048; z < 2048; z += 397) {
                const MathVector a = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)};
                Hasm_RotationMatrixFromAngles(&a, &out);
                // The rightmost factor acts on a vector first: here x, then y, then z. The other
                // order below is the mirrored product.
                worst = std::max(worst,
                                 ExactDeviation(out, ExactRotation(Z, z) * ExactRotation(Y, y) * ExactRotation(X, x)));
                Hasm_RotationMatrixFromAnglesAlt(&a, &out);
                worst = std::max(worst,
                                 ExactDeviation(out, ExactRotation(X, x) * ExactRotation(Y, y) * ExactRotation(Z, z)));
            }
    EXPECT_LE(worst, 4.0); // three table roundings and two round-downs a term
}

TEST(HasmGeometry, RotatingAboutOneAxisTurnsTwoRows)
{
    // Starting from the identity makes the result the bare axis rotation, so the place of the
    // minus sign fixes the direction of the turn. For Y it sits in the bottom row, for X and Z
    // above the diagonal.
    MathMatrix m = Matrix(IDENTITY);
    Hasm_RotateMatrixX(1024, &m);
    ExpectRows(m, {{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}}, "X");
    m = Matrix(IDENTITY);
    Hasm_RotateMatrixY(1024, &m);
    ExpectRows(m, {{{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}}}, "Y");
    m = Matrix(IDENTITY);
    Hasm_RotateMatrixZ(1024, &m);
    ExpectRows(m, {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}, "Z");
    EXPECT_EQ(m.t[2], 33);
    EXPECT_EQ(m.scaled, 1);

    // Each product rounds down on its own: c = s = 2896 at 512.
    m = Matrix({{{1, 1, 1}, {3, -3, 0}, {1, 1, 0}}});
    // The second column tells the two ways of rounding apart. Summing before the shift would give
    // (2896 + 8688) >> 12 = 2 in row 0, where separate shifts give 0 + 3 = 3; in row 1 it is -2
    // against 0 - 3 = -3.
    Hasm_RotateMatrixZ(512, &m);
    // row0 = (2896 x 1 >> 12) - (2896 x 3 >> 12) = 0 - 2; (0) - (-3 -> -3 x 2896 >> 12 = -3) = 3; 0 - 0
    ExpectRows(m, {{{-2, 3, 0}, {2, -3, 0}, {1, 1, 0}}}, "rounding");

    // A sweep against the exact product.
    double worst = 0;
    // Two turns about different axes give a base with uneven elements, so mixing up rows or signs
    // shows in the deviation.
    const ExactMatrix base = ExactRotation(X, 700) * ExactRotation(Y, -300);
    MathMatrix fixedBase{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            fixedBase.m[i][j] = static_cast<int16_t>(std::lround(base[i][j] * 4096));
    for (int angle = 0; angle < 4096; angle += 37)
        for (int axis = X; axis <= Z; axis++) {
            // Each turn starts from the rounded base again; chaining the turns would add up
            // rounding errors and make the limit below meaningless.
            m = fixedBase;
            (axis == X ? Hasm_RotateMatrixX : axis == Y ? Hasm_RotateMatrixY : Hasm_RotateMatrixZ)(angle, &m);
            // The rotation multiplies from the left, which is why two rows change and not two
            // columns.
            worst = std::max(worst, ExactDeviation(m, ExactRotation(axis, angle) * base));
        }
    EXPECT_LE(worst, 3.0);
}

TEST(HasmGeometry, ScaleMatrixScalesColumns)
{
    MathMatrix m = Matrix({{{4096, 100, -3}, {2048, -100, 7}, {1, 2, 3}}});
    // The factors are a half, two and three, one for each column. In the last row 1 x 2048 >> 12 =
    // 0, so a small element can vanish altogether.
    const MathLongVector scale = {2048, 8192, 4096 * 3};
    Hasm_ScaleMatrix(&m, &scale);
    ExpectRows(m, {{{2048, 200, -9}, {1024, -200, 21}, {0, 4, 9}}}, "scaled");
    const MathLongVector half = {2048, 2048, 2048};
    // The products are -6144, 6144 and 2048, and the shift by 12 takes each towards minus
    // infinity: -2, 1 and 0.
    m = Matrix({{{-3, 3, 1}, {0, 0, 0}, {0, 0, 0}}});
    Hasm_ScaleMatrix(&m, &half);
    EXPECT_EQ(m.m[0][0], -2); // -1.5 rounds down
    EXPECT_EQ(m.m[0][1], 1);
    EXPECT_EQ(m.m[0][2], 0);
    EXPECT_EQ(m.t[1], 22);
}

TEST(HasmGeometry, QuaternionToMatrixByDoubledProducts)
{
    MathMatrix m = Matrix({});
    // The components are in the order x, y, z, w, so the identity has its 4096 last.
    const Quaternion identity = {0, 0, 0, 4096};
    Hasm_QuaternionToMatrix(&identity, &m);
    ExpectRows(m, IDENTITY, "identity");
    EXPECT_EQ(m.t[0], 11);

    // A quarter turn about z: every doubled product is 2 x 2896 x 2896 >> 12 = 4095.
    const Quaternion quarter = {0, 0, 2896, 2896};
    // The diagonal is 4096 less the doubled squares, here 4096 - 4095 = 1 instead of 0, because
    // 2896 is slightly less than 4096 / sqrt(2). No z or w square enters m22, which stays exact.
    Hasm_QuaternionToMatrix(&quarter, &m);
    ExpectRows(m, {{{1, -4095, 0}, {4095, 1, 0}, {0, 0, 4096}}}, "quarter turn");

    // A half turn about x.
    const Quaternion half = {4096, 0, 0, 0};
    // The doubled square is 2 x 4096 x 4096 >> 12 = 8192, so m11 and m22 become 4096 - 8192 =
    // -4096.
    Hasm_QuaternionToMatrix(&half, &m);
    ExpectRows(m, {{{4096, 0, 0}, {0, -4096, 0}, {0, 0, -4096}}}, "half turn");
}

TEST(HasmGeometry, MatrixToQuaternionTakesTheTraceOrTheLargestDiagonal)
{
    struct Case {
        const char* what;
        std::array<std::array<int16_t, 3>, 3> rows;
        Quaternion q;
    };
    // The half turns have trace -4096 and w = 0, so w cannot serve as the divisor. Each has its
    // 4096 in another diagonal place and so needs another of the three branches.
    const Case cases[] = {
        {"identity", IDENTITY, {0, 0, 0, 4096}},
        {"half turn about x", {{{4096, 0, 0}, {0, -4096, 0}, {0, 0, -4096}}}, {4096, 0, 0, 0}},
        {"half turn about y", {{{-4096, 0, 0}, {0, 4096, 0}, {0, 0, -4096}}}, {0, 4096, 0, 0}},
        {"half turn about z", {{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}}, {0, 0, 4096, 0}},
        // Trace 0 and an even diagonal: the x branch, s = sqrt(4096) = 4096, f = 0x800000 / 4096 = 2048.
        {"a third of a turn about (1, 1, 1)", {{{0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}}}, {2048, 2048, 2048, 2048}},
    };
    for (const Case& c : cases) {
        const MathMatrix m = Matrix(c.rows);
        // No expected component is 7, so one left unwritten fails its comparison.
        Quaternion q = {7, 7, 7, 7};
        Hasm_MatrixToQuaternion(&q, &m);
        EXPECT_EQ(q.x, c.q.x) << c.what;
        EXPECT_EQ(q.y, c.q.y) << c.what;
        EXPECT_EQ(q.z, c.q.z) << c.what;
        EXPECT_EQ(q.w, c.q.w) << c.what;
    }
}

// The exact unit quaternion of an axis and an angle in 12-bit units.
std::array<double, 4> AxisAngle(double ax, double ay, double az, int angle)
{
    // A full turn is 4096 units, so half the angle in radians is angle x pi / 4096. The axis is
    // divided by its length and must not be zero.
    const double length = std::sqrt(ax * ax + ay * ay + az * az), half = angle * M_PI / 4096;
    return {ax / length * std::sin(half), ay / length * std::sin(half), az / length * std::sin(half), std::cos(half)};
}

TEST(HasmGeometry, QuaternionMatrixQuaternionRoundTrips)
{
    // Single axes and mixed ones with negative parts vary which diagonal element is largest, and
    // with it the way back from the matrix.
    const std::array<double, 3> axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-3, 1, 2}, {1, -1, -1}};
    int worst = 0;
    // Angles beyond half a turn either way give a negative w. The matrix cannot keep that sign, so
    // the comparison has to allow for it.
    for (const auto& axis : axes)
        for (int angle = -4000; angle <= 4000; angle += 125) {
            const auto e = AxisAngle(axis[0], axis[1], axis[2], angle);
            const Quaternion q = {
                static_cast<int16_t>(std::lround(e[0] * 4096)), static_cast<int16_t>(std::lround(e[1] * 4096)),
                static_cast<int16_t>(std::lround(e[2] * 4096)), static_cast<int16_t>(std::lround(e[3] * 4096))};
            MathMatrix m{};
            Hasm_QuaternionToMatrix(&q, &m);
            Quaternion back{};
            Hasm_MatrixToQuaternion(&back, &m);
            // q and -q are one rotation.
            const int sign =
                (int64_t{q.x} * back.x + int64_t{q.y} * back.y + int64_t{q.z} * back.z + int64_t{q.w} * back.w) < 0 ? -1
                                                                                                                    : 1;
            // Once the sign is matched, the largest difference of a single component counts, not a
            // sum over the four.
            worst = std::max({worst, std::abs(q.x - sign * back.x), std::abs(q.y - sign * back.y),
                              std::abs(q.z - sign * back.z), std::abs(q.w - sign * back.w)});
        }
    EXPECT_LE(worst, 8);
}

TEST(HasmGeometry, AnglesToQuaternionInEachOrder)
{
    // A quarter turn about z in the static order: half angle 512, cos = sin = 2896.
    const EulerAngles quarter = {0, 0, 1024, 0};
    Quaternion q{};
    // The fourth field of the angles is the order code; 0 selects the static order.
    Hasm_AnglesToQuaternion(&q, &quarter);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 2896);
    EXPECT_EQ(q.w, 2896);

    // The same angles through the matrix each order stands for.
    struct Order {
        const char* what;
        // Goes into the fourth field of EulerAngles.
        int16_t code;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        ExactMatrix (*matrix)(int x, int y, int z);
    };
    // The arguments are the first, second and third angle, not always the angles about x, y and z.
    // In the XZY row the second angle turns about z and the third about y; in the XYX row the
    // third turns about x again.
    const Order orders[] = {
        {"static XYZ", 0,
         [](int x, int y, int z) { return ExactRotation(Z, z) * ExactRotation(Y, y) * ExactRotation(X, x); }},
        {"rotating XYZ", 21,
         [](int x, int y, int z) { return ExactRotation(X, x) * ExactRotation(Y, y) * ExactRotation(Z, z); }},
        {"odd parity XZY", 4,
         [](int x, int y, int z) { return ExactRotation(Y, z) * ExactRotation(Z, y) * ExactRotation(X, x); }},
        {"repeated XYX", 2,
         [](int x, int y, int z) { return ExactRotation(X, z) * ExactRotation(Y, y) * ExactRotation(X, x); }},
    };
    for (const Order& order : orders) {
        double worst = 0;
        // The middle angle stays within a quarter turn (1024) either way, while the outer two
        // cover almost a full turn.
        for (int x = -2000; x <= 2000; x += 500)
            for (int y = -1000; y <= 1000; y += 250)
                for (int z = -2000; z <= 2000; z += 500) {
                    const EulerAngles angles = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                static_cast<int16_t>(z), order.code};
                    Hasm_AnglesToQuaternion(&q, &angles);
                    MathMatrix m{};
                    // Comparing matrices instead of quaternions avoids the choice between q and
                    // -q, which are equally right.
                    Hasm_QuaternionToMatrix(&q, &m);
                    worst = std::max(worst, ExactDeviation(m, order.matrix(x, y, z)));
                }
        EXPECT_LE(worst, 16.0) << order.what; // about 2 a component, doubled in the products
    }
}

TEST(HasmGeometry, ArcCosSearchesTheTable)
{
    struct Case {
        int32_t value, angle;
    };
    // Near the ends the cosine is so flat that several angles round to the same value: at 8 units
    // it is 4095.7, which rounds to 4096. The search therefore answers 8 for 4096, not 0.
    const Case cases[] = {
        {4096, 8},     {2896, 512},   {0, 1023},
        {-4096, 2040}, {-2896, 1536}, {9000, 1}, // beyond 1: the search walks down to its least angle
        {-9000, 2047},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hasm_ArcCos(c.value), c.angle) << c.value;

    // The sweep stops at 4000 because closer to 4096 the flat end exceeds the tolerance: for 4096
    // itself the answer is 8 units off.
    for (int v = -4000; v <= 4000; v += 7) {
        const double exact = std::acos(v / 4096.0) * 2048 / M_PI;
        ASSERT_NEAR(Hasm_ArcCos(v), exact, 2.0) << v;
    }
}

TEST(HasmGeometry, SegmentCrossingAPlane)
{
    // With this normal a point's distance along it is simply its z, so the cases can be read from
    // the z values.
    const MathVector up = {0, 0, 4096};
    struct Case {
        const char* what;
        MathVector p0, p1;
        int32_t distance, result;
        MathVector out;
    };
    // In the first case z runs from 0 to 200 and meets 100 halfway, giving (10 + 30) / 2 = 20 and
    // (20 + 60) / 2 = 40. Both end points count as crossings. The parallel segment lies in the
    // plane and still gives 0, as it has no single crossing point.
    const Case cases[] = {
        {"through the middle", {10, 20, 0}, {30, 60, 200}, 100, 1, {20, 40, 100}},
        {"at p1", {0, 0, 0}, {0, 0, 100}, 100, 1, {0, 0, 100}},
        {"at p0", {5, 6, 100}, {0, 0, 300}, 100, 1, {5, 6, 100}},
        {"beyond p1", {10, 20, 0}, {30, 60, 200}, 300, 0, {7, 7, 7}},
        {"behind p0", {10, 20, 0}, {30, 60, 200}, -50, 0, {7, 7, 7}},
        {"parallel", {0, 0, 50}, {100, 0, 50}, 50, 0, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        // The misses expect the 7s back: without a crossing the output is not written.
        MathVector out = {7, 7, 7};
        EXPECT_EQ(Hasm_IntersectSegmentPlane(&out, &c.p0, &c.p1, &up, c.distance), c.result) << c.what;
        EXPECT_EQ(out.x, c.out.x) << c.what;
        EXPECT_EQ(out.y, c.out.y) << c.what;
        EXPECT_EQ(out.z, c.out.z) << c.what;
    }
}

TEST(HasmGeometry, NearestPointOnASegment)
{
    struct Case {
        const char* what;
        MathVector p0, p1, point;
        // The position along the segment, 4096 being p1. It is returned unclamped, while the point
        // in out is held to the segment's ends.
        int32_t t;
        MathVector out;
    };
    // D = (1000, 0, 0), D.D >> 12 = 244; p.D >> 12 rounds down.
    const Case cases[] = {
        {"a quarter along", {0, 0, 0}, {1000, 0, 0}, {250, 77, 9}, 1024, {250, 0, 0}},
        {"before the start", {0, 0, 0}, {1000, 0, 0}, {-500, 10, 0}, -2064, {0, 0, 0}},
        {"past the end", {0, 0, 0}, {1000, 0, 0}, {3000, 0, -4}, 12288, {1000, 0, 0}},
        {"too short to measure", {40, 50, 60}, {45, 50, 60}, {1000, 0, 0}, 0, {40, 50, 60}},
    };
    for (const Case& c : cases) {
        MathVector out = {7, 7, 7};
        // Before the start, -500000 >> 12 = -123 and -123 x 4096 / 244 = -2064 with the fraction
        // dropped. In the short case 5 x 5 >> 12 is 0, so there is nothing to divide by; the
        // result is 0 and p0.
        EXPECT_EQ(Hasm_NearestPointOnSegment(&out, &c.p0, &c.p1, &c.point), c.t) << c.what;
        EXPECT_EQ(out.x, c.out.x) << c.what;
        EXPECT_EQ(out.y, c.out.y) << c.what;
        EXPECT_EQ(out.z, c.out.z) << c.what;
    }
}

TEST(HasmGeometry, ProjectingAPointOntoAPlane)
{
    struct Case {
        MathVector normal;
        int32_t distance;
        MathVector point, out;
    };
    // The first two cases reach the plane from below and from above, moving z by +70 and -200. The
    // normal has no x or y part, so 7 and 8 stay.
    const Case cases[] = {
        {{0, 0, 4096}, 100, {7, 8, 30}, {7, 8, 100}},
        {{0, 0, 4096}, 100, {7, 8, 300}, {7, 8, 100}},
        // 45 degrees: n.q >> 12 = 70, then -70 x 2896 >> 12 rounds down to -50.
        {{2896, 0, 2896}, 0, {100, 0, 0}, {50, 0, -50}},
    };
    for (const Case& c : cases) {
        MathVector out{};
        Hasm_ProjectPointOntoPlane(&out, &c.normal, c.distance, &c.point);
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
        EXPECT_EQ(out.z, c.out.z);
    }
}

} // namespace
