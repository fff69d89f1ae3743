#include "engine/core/fixed_math.h"

#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_geometry.h"
#include "platform/cradle/gte.h"
#include "platform/memory_map.h"
#include "tests/support/bitwise_root.h"
#include "tests/support/exact_rotation.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FixedMathAngles, DifferencesAndTurns)
{
    EXPECT_EQ(Math_AngleDiff(0, 3000), -1096);
    EXPECT_EQ(Math_AngleDiff(0, 2048), 2048);
    EXPECT_EQ(Math_AngleDiff(0, 2049), -2047);
    EXPECT_EQ(Math_AngleDiff(4000, 100), 196); // across the wrap
    EXPECT_EQ(Math_AngleDiff(100, 4000), -196);

    struct Case {
        int16_t from;
        int32_t target, step;
        int16_t landed;
        int32_t result;
    };
    const Case cases[] = {
        {4000, 100, 50, 4050, 196}, // the short way across 0
        {4000, 100, 300, 100, 100}, // closer than a step: lands, gives the target
        {100, 4000, 50, 50, 196},   // and back
        {100, 100, 50, 100, 100},   // already there
        {10, 30, 5, 15, 20},        // a step on
        {10, 30, 20, 30, 20},       // exactly a step away: a step, not a landing
        {4090, 10, 17, 10, 10},     // lands across 0
        {4090, 10, 10, 4, 16},      // steps past 4095 and wraps
    };
    for (const Case& c : cases) {
        int16_t angle = c.from;
        EXPECT_EQ(Math_TurnToward(&angle, c.target, c.step), c.result) << c.from << " to " << c.target;
        EXPECT_EQ(angle, c.landed) << c.from << " to " << c.target;
    }
}

TEST(FixedMathAngles, FastArctangentIsLinearInEachOctant)
{
    struct Case {
        int32_t a, b, angle;
    };
    const Case cases[] = {
        {1000, 0, 1024},      {5, 0, 922},                    // b = 0 counts as 1
        {0, -5, 2048},        {0, 5, 0},           {0, 0, 0}, // a = 0
        {5, 5, 512},          {1000, -1000, 1536},            // the diagonals
        {-1000, -1000, 2560}, {-1000, 1000, 3584},            // the other diagonals
        {-1, 1000, 4096},                                     // just below +b: 4096, not 0
        {1000, 500, 768},     {500, -1000, 1792},             // mid octant: 1024 - 500 x 512 / 1000
        {-1000, -500, 2816},  {-500, 1000, 3840},             // mid octant in the other quadrants
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math_Atan2Fast(c.a, c.b), c.angle) << c.a << ", " << c.b;
    // Within about 4 degrees (48 units) of the exact angle all round.
    for (int step = 0; step < 4096; step++) {
        const double angle = step * 2.0 * M_PI / 4096.0;
        const auto a = static_cast<int32_t>(std::lround(10000 * std::sin(angle)));
        const auto b = static_cast<int32_t>(std::lround(10000 * std::cos(angle)));
        const int difference = (Math_Atan2Fast(a, b) - step) & 0xFFF;
        EXPECT_LE(std::min(difference, 4096 - difference), 48) << step;
    }
}

TEST(FixedMathAngles, HeadingPitchAndAngleBetween)
{
    const MathVector origin = {0, 0, 0};
    const MathVector east = {100, 0, 0}, north = {0, 100, 0}, up = {100, 0, 100};
    EXPECT_EQ(Math_HeadingTo(&north, &origin), 0);
    EXPECT_EQ(Math_HeadingTo(&east, &origin), 3072);
    EXPECT_EQ(Math_HeadingTo(&origin, &east), 1024);
    EXPECT_EQ(Math_PitchTo(&origin, &up), 3584); // 45 degrees up, as -512
    EXPECT_EQ(Math_PitchTo(&origin, &east), 0);
    MathVector angles = {9, 9, 9};
    Math_AnglesToPoint(&north, &up, &angles);
    EXPECT_EQ(angles.x, 3694); // up by atan(100 / 141) = 35.3 degrees (-401.2), as the fast arctangent rounds it
    EXPECT_EQ(angles.y, 0);
    EXPECT_EQ(angles.z, 512); // 45 degrees

    const MathVector x = {4096, 0, 0}, y = {0, 4096, 0}, minusX = {-4096, 0, 0}, diagonal = {2896, 2896, 0};
    EXPECT_EQ(Math_AngleBetween(&x, &x), 0);
    EXPECT_EQ(Math_AngleBetween(&x, &y), 1024);
    EXPECT_EQ(Math_AngleBetween(&x, &minusX), 2048);
    EXPECT_EQ(Math_AngleBetween(&x, &diagonal), 512);
}

TEST(FixedMathAngles, InConeTestsYawThenPitch)
{
    const MathVector ahead = {0, -4096, 0}, aside = {4096, -4096, 0}, raised = {0, -4096, 4096};
    EXPECT_TRUE(Math_InCone(&ahead, 1, 1));
    EXPECT_FALSE(Math_InCone(&aside, 512, 1024)); // yaw 512 is not below 512
    EXPECT_TRUE(Math_InCone(&aside, 513, 1));
    EXPECT_FALSE(Math_InCone(&raised, 100, 544)); // pitch: 1024 - 3840 x 512 / 4096
    EXPECT_TRUE(Math_InCone(&raised, 100, 545));
}

TEST(FixedMathRoots, PartsValues)
{
    EXPECT_EQ(Math_Isqrt(123456789), 11111);
    EXPECT_EQ(Math_Isqrt(0), 0);
    EXPECT_EQ(Math_Isqrt(-5), 0);
    EXPECT_EQ(Math_Isqrt(INT32_MAX), 46340);
    EXPECT_EQ(Math_SqrtFixed(2), 90);
    EXPECT_EQ(Math_SqrtFixed(4096), 4096);
    EXPECT_EQ(Math_SqrtFixed(16384), 8192);
    EXPECT_EQ(Math_SqrtFixed(INT32_MAX), 2965820);
}

// The fast roots answer as the bit-by-bit method does (tools/isqrt_check walks every input).
TEST(FixedMathRoots, SweepsAgainstTheBitwiseRoot)
{
    auto rootsAgree = [](int64_t n) -> testing::AssertionResult {
        const int32_t root = Math_Isqrt(static_cast<int32_t>(n)), fixed = Math_SqrtFixed(static_cast<int32_t>(n));
        if (uint64_t(root) == BitwiseRoot(uint64_t(n)) && uint64_t(fixed) == BitwiseRoot(uint64_t(n) << 12))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << n << ": " << root << ", fixed " << fixed;
    };
    for (int32_t n = 0; n < (1 << 20); n++)
        ASSERT_TRUE(rootsAgree(n));
    // Every square and its neighbours up to the top of the range, where a rounded root is
    // likeliest to round across an integer, and the top inputs themselves.
    for (int64_t r = 1; r <= 46340; r++)
        for (int64_t n : {r * r - 1, r * r, r * r + 1})
            ASSERT_TRUE(rootsAgree(n));
    for (int64_t n = INT32_MAX; n > INT32_MAX - 4096; n--)
        ASSERT_TRUE(rootsAgree(n));
    // A spread between.
    for (uint32_t n = 1u << 20; n < 0x7FFFFFFFu - 0x10001u; n += 0x10001u * 3)
        ASSERT_TRUE(rootsAgree(n));
}

TEST(FixedMathRoots, LengthsThroughTheGte)
{
    EXPECT_EQ(Math_LengthSquared(3, -4, 12), 169);
    EXPECT_EQ(Math_LengthSquared(-32768, -32768, 0), static_cast<int32_t>(0x80000000)); // 2^31 wraps
    const MathVector a = {100, -200, 300}, b = {103, -196, 312};
    EXPECT_EQ(Math_Distance(&a, &b), 13);
    // Differences are taken as 16-bit values.
    const MathVector low = {-30000, 0, 0}, high = {30000, 0, 0};
    EXPECT_EQ(Math_Distance(&low, &high), 5536);
}

TEST(FixedMathRoots, ApproximateLengths)
{
    EXPECT_EQ(Math_ApproxDistance3D(10, 0, 0), 9);
    EXPECT_EQ(Math_ApproxDistance3D(0, -10, 0), 9);
    EXPECT_EQ(Math_ApproxDistance3D(100, -100, 100), 159); // 173 exactly
    EXPECT_EQ(Math_ApproxDistance3D(1, 200, -30), 199);    // 202 exactly
    EXPECT_EQ(Math_ApproxDistance2D(100, 0), 93);
    EXPECT_EQ(Math_ApproxDistance2D(-30, 40), 48); // 50 exactly
    EXPECT_EQ(Math_ApproxLength2D(100, 0), 97);
    EXPECT_EQ(Math_ApproxLength2D(100, -100), 136);
    // Within 5% of the true length in every direction.
    for (int step = 0; step < 1024; step++) {
        const double angle = step * 2.0 * M_PI / 1024.0;
        const auto a = static_cast<int32_t>(std::lround(10000 * std::cos(angle)));
        const auto b = static_cast<int32_t>(std::lround(10000 * std::sin(angle)));
        EXPECT_NEAR(Math_ApproxLength2D(a, b), 10000, 500) << step;
    }

    MathVector v = {3000, 0, 0};
    Math_NormaliseApprox(&v);
    EXPECT_EQ(v.x, 4369); // 4096 x 3000 / 2812, the approximate length
    MathVector zero = {0, 0, 0};
    Math_NormaliseApprox(&zero);
    EXPECT_EQ(zero.x, 0);
    MathVector tilted = {-1000, 2000, 500};
    Math_NormaliseApprox(&tilted);
    EXPECT_NEAR(std::hypot(tilted.x, tilted.y, tilted.z), 4096, 400);
    EXPECT_LT(tilted.x, 0);
}

TEST(FixedMathVectors, CrossProductSortAndIdentity)
{
    struct Case {
        MathVector a, b, out;
    };
    const Case cases[] = {
        {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}},
        {{0, 4096, 0}, {0, 0, 4096}, {4096, 0, 0}},
        {{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}},
        // y is negated after its shift: -(1 >> 12) is 0, where x and z round down.
        {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        MathVector out = {7, 7, 7};
        Math_CrossProduct(&out, &c.a, &c.b);
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
        EXPECT_EQ(out.z, c.out.z);
    }

    for (const auto& values : {std::array<int32_t, 3>{3, 1, 2}, {1, 2, 3}, {3, 2, 1}, {2, 2, -7}, {-1, 5, -1}}) {
        int32_t a = values[0], b = values[1], c = values[2];
        Math_Sort3(&a, &b, &c);
        std::array<int32_t, 3> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ((std::array<int32_t, 3>{a, b, c}), sorted);
    }

    MathMatrix m{};
    m.scaled = 1;
    m.t = {5, 6, 7};
    Math_SetIdentity(&m);
    EXPECT_EQ(m.m[0][0], 4096);
    EXPECT_EQ(m.m[1][1], 4096);
    EXPECT_EQ(m.m[2][2], 4096);
    EXPECT_EQ(m.m[0][1], 0);
    EXPECT_EQ(m.t[2], 7); // only the rotation
}

constexpr int X = 0, Y = 1, Z = 2;
MathMatrix Fixed(const ExactMatrix& e)
{
    MathMatrix m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.m[i][j] = static_cast<int16_t>(std::lround(e[i][j] * 4096));
    return m;
}

TEST(FixedMathEuler, MatrixToEulerRecoversTheAnglesOfEachOrder)
{
    struct Case {
        const char* what;
        int32_t order;
        ExactMatrix matrix;
        int16_t x, y, z;
    };
    const Case cases[] = {
        {"static XYZ", 0, ExactRotation(Z, 900) * ExactRotation(Y, -500) * ExactRotation(X, 300), 300, -500, 900},
        {"rotating XYZ (21)", EULER_ORDER_XYZ_ROTATING,
         ExactRotation(X, 300) * ExactRotation(Y, -500) * ExactRotation(Z, 900), 300, -500, 900},
        {"odd parity XZY", 4, ExactRotation(Y, 900) * ExactRotation(Z, -500) * ExactRotation(X, 300), 300, -500, 900},
        {"repeated XYX", 2, ExactRotation(X, 900) * ExactRotation(Y, 700) * ExactRotation(X, 300), 300, 700, 900},
        // At y = 90 degrees x and z fold into one angle and z reads 0.
        {"gimbal lock", 0, ExactRotation(Z, 900) * ExactRotation(Y, 1024) * ExactRotation(X, 300), -600, 1024, 0},
    };
    const auto near = [](int a, int b) { return std::abs(((a - b + 2048) & 0xFFF) - 2048) <= 3; };
    for (const Case& c : cases) {
        const MathMatrix m = Fixed(c.matrix);
        EulerAngles out = {};
        const int32_t result = Math_MatrixToEuler(&m, c.order, &out);
        EXPECT_TRUE(near(out.x, c.x)) << c.what << ": x " << out.x;
        EXPECT_TRUE(near(out.y, c.y)) << c.what << ": y " << out.y;
        EXPECT_TRUE(near(out.z, c.z)) << c.what << ": z " << out.z;
        EXPECT_EQ(out.order, c.order) << c.what;
        EXPECT_EQ(result, out.z) << c.what;
    }
}

TEST(FixedMathSlerp, CloseQuaternionsBlendLinearlyAndNormalise)
{
    // |q0 . q1| of a unit or more takes the straight blend, which needs no sines.
    const Quaternion identity = {0, 0, 0, 4096}, negated = {0, 0, 0, -4096};
    Quaternion out = {};
    Math_Slerp(1000, &identity, &negated, &out, 0); // q and -q are one rotation
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.w, 4096);

    const Quaternion doubled = {0, 0, 0, 8192};
    Math_Slerp(0, &doubled, &doubled, &out, 0);
    EXPECT_EQ(out.w, 4096); // 8192 x (0x1000000 / 8192) >> 12

    const Quaternion even = {3000, 3000, 3000, 3000};
    Math_Slerp(1000, &even, &even, &out, 0);
    for (const int16_t component : {out.x, out.y, out.z, out.w})
        EXPECT_NEAR(component, 2048, 1);
}

// The exact rotation by angle (12-bit units) about an axis, by Rodrigues' formula.
ExactMatrix AboutAxis(double ax, double ay, double az, int angle)
{
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= length, ay /= length, az /= length;
    const double c = std::cos(angle * 2 * M_PI / 4096), s = std::sin(angle * 2 * M_PI / 4096), k = 1 - c;
    return {{{c + ax * ax * k, ax * ay * k - az * s, ax * az * k + ay * s},
             {ay * ax * k + az * s, c + ay * ay * k, ay * az * k - ax * s},
             {az * ax * k - ay * s, az * ay * k + ax * s, c + az * az * k}}};
}

// Two angles as one, across the wrap.
int AngleGap(int a, int b)
{
    return std::abs(((a - b + 2048) & 0xFFF) - 2048);
}

TEST(FixedMathAxes, RotateAboutAxisTurnsAboutTheAxis)
{
    MathMatrix m{};
    Math_SetIdentity(&m);
    m.t = {1, 2, 3};
    const MathVector z = {0, 0, 4096};
    Math_RotateAboutAxis(&z, &m, 0);
    EXPECT_EQ(m.m[0][0], 4096); // angle 0: nothing
    Math_RotateAboutAxis(&z, &m, 1024);
    // About z itself R is exactly the identity, so the quarter turn is exact.
    const std::array<std::array<int16_t, 3>, 3> quarter = {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
    EXPECT_EQ(m.m, quarter);
    EXPECT_EQ(m.t, (std::array<int32_t, 3>{1, 2, 3}));

    const ExactMatrix base = ExactRotation(X, 300) * ExactRotation(Z, -700);
    // An axis along x is turned about a y angle of atan2(4096, sqrt(2048)) = 1017, not 1024: the 2048
    // under the root tilts it toward z by 7 units.
    const double tilt = 1017 * 2 * M_PI / 4096;
    const std::array<double, 3> axes[] = {{1, 0, 0},  {0, 1, 0},  {0, 0, -1}, {2, -1, 2},
                                          {-1, 3, 5}, {4, 4, -1}, {0, 3, -4}};
    double worst = 0;
    for (const auto& a : axes) {
        const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const MathVector axis = {static_cast<int16_t>(std::lround(a[0] / length * 4096)),
                                 static_cast<int16_t>(std::lround(a[1] / length * 4096)),
                                 static_cast<int16_t>(std::lround(a[2] / length * 4096))};
        for (int angle = -2000; angle <= 2000; angle += 250) {
            m = Fixed(base);
            Math_RotateAboutAxis(&axis, &m, angle);
            const ExactMatrix turn = a[1] == 0 && a[2] == 0 ? AboutAxis(std::sin(tilt), 0, std::cos(tilt), angle)
                                                            : AboutAxis(a[0], a[1], a[2], angle);
            worst = std::max(worst, ExactDeviation(m, turn * base));
        }
    }
    EXPECT_LE(worst, 8.0);
}

TEST(FixedMathAxes, AlignMatrixAxisTurnsAColumnOntoTheTarget)
{
    MathMatrix identity{};
    Math_SetIdentity(&identity);
    MathMatrix out{};
    const MathVector y = {0, 4096, 0};
    Math_AlignMatrixAxis(&out, &identity, &y, 0);
    // The arc cosine of 0 is 1023 and its half 511: the turn falls 2 units short (4096 sin 2 units = 13).
    EXPECT_EQ(out.m[0][0], 13);
    EXPECT_NEAR(out.m[1][0], 4096, 2);
    EXPECT_EQ(out.m[2][0], 0);
    EXPECT_NEAR(out.m[2][2], 4096, 2); // the turn is about z

    // Axis 4: column 1 negated, (0, -4096, 0), onto +x; column 1 then points along -x.
    const MathVector x = {4096, 0, 0};
    Math_AlignMatrixAxis(&out, &identity, &x, 4);
    EXPECT_NEAR(out.m[0][1], -4096, 2);
    EXPECT_EQ(out.m[1][1], 13);

    // Already aligned: the cross product is 0 and the quaternion has no axis part.
    const MathMatrix heading = Fixed(ExactRotation(Z, 700));
    const MathVector column = {heading.m[0][0], heading.m[1][0], heading.m[2][0]};
    Math_AlignMatrixAxis(&out, &heading, &column, 0);
    EXPECT_EQ(out.m, heading.m);

    // A heading turned onto horizontal targets, as a wall alignment does.
    double worst = 0;
    for (int h = 0; h < 4096; h += 300)
        for (int target = 0; target < 4096; target += 350) {
            const MathMatrix m = Fixed(ExactRotation(Z, h));
            const MathVector t = {static_cast<int16_t>(std::lround(4096 * std::cos(target * 2 * M_PI / 4096))),
                                  static_cast<int16_t>(std::lround(4096 * std::sin(target * 2 * M_PI / 4096))), 0};
            if (AngleGap(h, target) > 2000)
                continue; // near a half turn the axis of the turn is lost in rounding
            Math_AlignMatrixAxis(&out, &m, &t, 0);
            worst = std::max({worst, std::abs(out.m[0][0] - t.x * 1.0), std::abs(out.m[1][0] - t.y * 1.0),
                              std::abs(out.m[2][0] - t.z * 1.0)});
        }
    EXPECT_LE(worst, 24.0);
}

TEST(FixedMathEuler, QuaternionsToEulerAnglesRoundTrip)
{
    const Quaternion quarter = {0, 0, 2896, 2896}; // a quarter turn about z
    EulerAngles out{};
    Math_QuatToEuler(&quarter, &out, 0);
    EXPECT_LE(AngleGap(out.x, 0), 2);
    EXPECT_LE(AngleGap(out.y, 0), 2);
    EXPECT_LE(AngleGap(out.z, 1024), 2);
    EXPECT_EQ(out.order, 0);

    int worst = 0;
    for (const int16_t order : {int16_t{0}, int16_t{EULER_ORDER_XYZ_ROTATING}})
        for (int x = -2000; x <= 2000; x += 400)
            for (int y = -900; y <= 900; y += 300)
                for (int z = -2000; z <= 2000; z += 400) {
                    const EulerAngles angles = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                static_cast<int16_t>(z), order};
                    Quaternion q{};
                    Hasm_AnglesToQuaternion(&q, &angles);
                    EXPECT_EQ(Math_QuatToEuler(&q, &out, order), out.z);
                    worst = std::max({worst, AngleGap(out.x, x), AngleGap(out.y, y), AngleGap(out.z, z)});
                }
    EXPECT_LE(worst, 6);
}

TEST(FixedMathEuler, ConvertEulerOrderKeepsTheRotation)
{
    double worst = 0;
    for (int x = -2000; x <= 2000; x += 500)
        for (int y = -900; y <= 900; y += 300)
            for (int z = -2000; z <= 2000; z += 500) {
                EulerAngles angles = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), 0};
                Math_ConvertEulerOrder(&angles);
                EXPECT_EQ(angles.order, EULER_ORDER_XYZ_ROTATING);
                if (std::abs(angles.y) > 900)
                    continue; // close to a quarter turn x and z fold together and lose their precision
                const ExactMatrix rewritten =
                    ExactRotation(X, angles.x) * ExactRotation(Y, angles.y) * ExactRotation(Z, angles.z);
                const ExactMatrix original = ExactRotation(Z, z) * ExactRotation(Y, y) * ExactRotation(X, x);
                MathMatrix m = Fixed(rewritten);
                worst = std::max(worst, ExactDeviation(m, original));
            }
    EXPECT_LE(worst, 24.0); // a few units of angle
    EXPECT_GT(worst, 0.0);  // the sweep was not skipped whole
    // No turn about x or y: the same z in either order.
    EulerAngles about = {0, 0, 700, 0};
    Math_ConvertEulerOrder(&about);
    EXPECT_LE(AngleGap(about.x, 0), 1);
    EXPECT_LE(AngleGap(about.y, 0), 1);
    EXPECT_LE(AngleGap(about.z, 700), 1);
}

// The exact interpolation from q0 to q1 with spins extra turns, by the same rule of the shorter way.
std::array<double, 4> ExactSlerp(double t, std::array<double, 4> q0, std::array<double, 4> q1, int spins)
{
    double c = 0;
    for (int i = 0; i < 4; i++)
        c += q0[i] * q1[i];
    const double theta = std::acos(std::min(1.0, std::abs(c)));
    const double phi = t * (theta + spins * 2 * M_PI);
    const double w0 = std::sin(theta - phi) / std::sin(theta), w1 = std::sin(phi) / std::sin(theta) * (c < 0 ? -1 : 1);
    std::array<double, 4> out{};
    double length = 0;
    for (int i = 0; i < 4; i++) {
        out[i] = q0[i] * w0 + q1[i] * w1;
        length += out[i] * out[i];
    }
    for (double& v : out)
        v /= std::sqrt(length);
    return out;
}

TEST(FixedMathSlerp, DistantQuaternionsFollowTheGreatCircle)
{
    // Halfway from no turn to a quarter turn about z: an eighth of a turn.
    const Quaternion identity = {0, 0, 0, 4096}, quarter = {0, 0, 2896, 2896};
    Quaternion out{};
    Math_Slerp(2048, &identity, &quarter, &out, 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_NEAR(out.z, 1567, 3); // 4096 sin(22.5 degrees)
    EXPECT_NEAR(out.w, 3784, 3); // 4096 cos(22.5 degrees)

    struct Pair {
        std::array<double, 4> q0, q1;
        int spins;
    };
    const double r = std::sqrt(0.5);
    const Pair pairs[] = {
        {{0, 0, 0, 1}, {0, 0, r, r}, 0},
        {{0.5, 0.5, 0.5, 0.5}, {0, r, 0, r}, 0},
        {{0, 0, 0, 1}, {0, 0, -r, -r}, 0}, // the far side of the sphere: the shorter way round
        {{0, 0, 0, 1}, {r, 0, 0, r}, 1},   // one spin on the way
    };
    const auto fixed = [](const std::array<double, 4>& q) {
        return Quaternion{
            static_cast<int16_t>(std::lround(q[0] * 4096)), static_cast<int16_t>(std::lround(q[1] * 4096)),
            static_cast<int16_t>(std::lround(q[2] * 4096)), static_cast<int16_t>(std::lround(q[3] * 4096))};
    };
    double worst = 0;
    for (const Pair& p : pairs)
        for (int t = 0; t <= 4096; t += 256) {
            const Quaternion q0 = fixed(p.q0), q1 = fixed(p.q1);
            Math_Slerp(t, &q0, &q1, &out, p.spins);
            const auto e = ExactSlerp(t / 4096.0, p.q0, p.q1, p.spins);
            worst = std::max({worst, std::abs(out.x - e[0] * 4096), std::abs(out.y - e[1] * 4096),
                              std::abs(out.z - e[2] * 4096), std::abs(out.w - e[3] * 4096)});
        }
    EXPECT_LE(worst, 12.0);
}

TEST(FixedMathTime, TimeStepInHundredthsOfAFrame)
{
    const std::pair<int32_t, int16_t> cases[] = {{0, 100}, {4096, 100}, {8192, 200}, {2110, 51}, {1, 1}, {40, 1}};
    for (const auto& [multiplier, step] : cases) {
        Game_GetTracker()->frameTimeMultiplier = multiplier;
        EXPECT_EQ(Game_GetTimeStep100(), step) << multiplier;
    }
    Game_GetTracker()->frameTimeMultiplier = 0;
}

class IndexPoolTest : public testing::Test {
protected:
    static constexpr int COUNT = 3;
    static constexpr int SIZE = 12;

    void SetUp() override
    {
        Test_MapConsoleMemory();
        // The pool keeps 32-bit addresses: its blocks live in console memory.
        static const uint32_t stack = MemMap_AllocPortData(COUNT * 2);
        static const uint32_t elements = MemMap_AllocPortData(COUNT * SIZE);
        pool.freeStack = ConsolePtr<uint16_t>::FromAddress(stack);
        pool.elements = ConsolePtr<uint8_t>::FromAddress(elements);
        pool.capacity = COUNT;
        pool.elementSize = SIZE;
        List_IndexPoolReset(&pool);
    }
    uint8_t* Element(int index) { return pool.elements + index * SIZE; }

    IndexPool pool = {};
};

TEST_F(IndexPoolTest, GivesEachElementOnceThenNull)
{
    EXPECT_EQ(List_IndexPoolAlloc(&pool), Element(0));
    EXPECT_EQ(List_IndexPoolAlloc(&pool), Element(1));
    EXPECT_EQ(List_IndexPoolAlloc(&pool), Element(2));
    EXPECT_EQ(List_IndexPoolAlloc(&pool), nullptr);
    EXPECT_EQ(pool.taken, 3);

    List_IndexPoolFree(&pool, Element(1));
    EXPECT_EQ(List_IndexPoolAlloc(&pool), Element(1));
    EXPECT_EQ(List_IndexPoolAlloc(&pool), nullptr);

    List_IndexPoolReset(&pool);
    EXPECT_EQ(pool.taken, 0);
    EXPECT_EQ(List_IndexPoolAlloc(&pool), Element(0));
}

TEST_F(IndexPoolTest, RefusesFreesThatWouldCorruptThePool)
{
    testing::internal::CaptureStderr();
    List_IndexPoolFree(&pool, Element(0)); // nothing taken yet
    void* first = List_IndexPoolAlloc(&pool);
    void* second = List_IndexPoolAlloc(&pool);
    List_IndexPoolFree(&pool, second);
    List_IndexPoolFree(&pool, second);         // twice
    List_IndexPoolFree(&pool, Element(0) + 5); // inside an element
    List_IndexPoolFree(&pool, Element(3));     // past the block
    const std::string log = testing::internal::GetCapturedStderr();

    size_t lines = 0;
    for (size_t at = log.find("[brenmoriat] List_IndexPoolFree: "); at != std::string::npos;
         at = log.find("[brenmoriat] List_IndexPoolFree: ", at + 1))
        lines++;
    EXPECT_EQ(lines, 4u) << log;
    EXPECT_EQ(pool.taken, 1);
    // The pool is whole: two more elements, each once, then none.
    void* a = List_IndexPoolAlloc(&pool);
    void* b = List_IndexPoolAlloc(&pool);
    EXPECT_NE(a, b);
    EXPECT_NE(a, first);
    EXPECT_NE(b, first);
    EXPECT_EQ(List_IndexPoolAlloc(&pool), nullptr);
}

} // namespace
