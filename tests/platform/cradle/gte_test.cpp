/*
 * Checks the console's GTE registers and angle function through their public calls. Values go in
 * through the write calls, or straight into g_GteRegisters where a raw word is needed, and come
 * back through the read calls with masks, sign extension and side effects applied. The register
 * tests share that one global bank, so the fixture clears it before each of them, and the tests
 * that push matrices pop them again. Fog results are compared bit for bit, wraps included. The
 * Gte_Atan2 tests need no register setup and measure against the library's atan2 in units of 4096
 * to the circle.
 */
#include "platform/cradle/gte.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GteRegistersTest : public testing::Test {
protected:
    void SetUp() override { g_GteRegisters = {}; }
};

TEST_F(GteRegistersTest, ControlWritesSignExtendTheSixteenBitRegistersAndMaskFlag)
{
    // H shows the rule for a 16-bit register: 0x00018000 loses its upper half, and bit 15 of the
    // 0x8000 that remains fills the top, giving 0xFFFF8000. FLAG drops bits 0 to 11 and works bit
    // 31 out from the other bits, so a written bit 31 is not kept by itself.
    struct Case {
        int reg;
        uint32_t written, stored;
    };
    const Case cases[] = {
        {GTE_DQA, 0x12345678, 0x00005678},      {GTE_H, 0xFFFF8000, 0xFFFF8000},
        {GTE_H, 0x00018000, 0xFFFF8000},        {GTE_RT33, 0x0001FFFF, 0xFFFFFFFF},
        {GTE_L33, 0x12348000, 0xFFFF8000},      {GTE_LB3, 0xABCD7FFF, 0x00007FFF},
        {GTE_ZSF3, 0x0000FFFE, 0xFFFFFFFE},     {GTE_ZSF4, 0x00010100, 0x00000100},
        {GTE_RT11RT12, 0x12345678, 0x12345678}, // pairs and 32-bit words as they come
        {GTE_TRX, 0x80000000, 0x80000000},      {GTE_DQB, 0x12345678, 0x12345678},
        {GTE_FLAG, 0x80001000, 0x00001000}, // bit 12 alone does not raise bit 31
        {GTE_FLAG, 0x00002000, 0x80002000},     {GTE_FLAG, 0x00400000, 0x00400000}, // nor IR3's bit 22
        {GTE_FLAG, 0x00800000, 0x80800000},     {GTE_FLAG, 0x00380FFF, 0x00380000}, // colour bits, low bits dropped
        {GTE_FLAG, 0xFFFFFFFF, 0xFFFFF000},
    };
    for (const Case& c : cases) {
        // The write returns the value as stored, so the return and a later read must both show the
        // conversion.
        EXPECT_EQ(Gte_WriteControl(c.written, c.reg), c.stored) << "control " << c.reg;
        EXPECT_EQ(Gte_ReadControl(c.reg), c.stored) << "control " << c.reg;
    }
}

TEST_F(GteRegistersTest, DataReadsExtendAsTheConsoleDoesAndStoreTheValueBack)
{
    struct Case {
        int reg;
        uint32_t stored, read;
    };
    const Case cases[] = {
        {GTE_VXY0, 0xFFFF8000, 0xFFFF8000}, {GTE_VZ0, 0x0001FFFF, 0xFFFFFFFF},  {GTE_VZ2, 0xFFFF1234, 0x00001234},
        {GTE_OTZ, 0xFFFF8765, 0x00008765},  {GTE_IR0, 0x00008000, 0xFFFF8000},  {GTE_IR3, 0x12347FFF, 0x00007FFF},
        {GTE_SZ0, 0x1234FFFF, 0x0000FFFF},  {GTE_SZ3, 0xFFFF0001, 0x00000001},  {GTE_RGB1, 0x80FF0010, 0x80FF0010},
        {GTE_MAC2, 0x80000000, 0x80000000}, {GTE_RES1, 0x12345678, 0x12345678},
    };
    for (const Case& c : cases) {
        // Stored past Gte_WriteData, so the conversion seen here is the read's own; the second
        // check shows that the read also replaces the raw word in the register.
        g_GteRegisters.data[c.reg] = c.stored;
        EXPECT_EQ(Gte_ReadData(c.reg), c.read) << "data " << c.reg;
        EXPECT_EQ(g_GteRegisters.data[c.reg], c.read) << "data " << c.reg;
    }
}

TEST_F(GteRegistersTest, ScreenFifoPushPortMovesTheOlderEntriesDown)
{
    // A push moves SXY1 to SXY0 and SXY2 to SXY1 before the new entry takes SXY2, so after three
    // pushes the first value has reached SXY0.
    Gte_WriteData(0x00010001, GTE_SXYP);
    Gte_WriteData(0x00020002, GTE_SXYP);
    Gte_WriteData(0x00030003, GTE_SXYP);
    EXPECT_EQ(Gte_ReadData(GTE_SXY0), 0x00010001u);
    EXPECT_EQ(Gte_ReadData(GTE_SXY1), 0x00020002u);
    EXPECT_EQ(Gte_ReadData(GTE_SXY2), 0x00030003u);
    // A plain write to SXY2 moves nothing; the push port reads the newest entry.
    Gte_WriteData(0x00040004, GTE_SXY2);
    EXPECT_EQ(Gte_ReadData(GTE_SXY1), 0x00020002u);
    EXPECT_EQ(Gte_ReadData(GTE_SXYP), 0x00040004u);
}

TEST_F(GteRegistersTest, ColourViewsConvertBetweenFiveBitChannelsAndIr)
{
    // Each five-bit channel is multiplied by 128 on its way to IR: 31 x 128 is 0xF80, and the 1, 2
    // and 3 below give 0x80, 0x100 and 0x180.
    Gte_WriteData(0x7FFF, GTE_IRGB);
    EXPECT_EQ(Gte_ReadData(GTE_IR1), 0xF80u);
    EXPECT_EQ(Gte_ReadData(GTE_IR2), 0xF80u);
    EXPECT_EQ(Gte_ReadData(GTE_IR3), 0xF80u);
    Gte_WriteData(0x0C41, GTE_IRGB); // r 1, g 2, b 3
    EXPECT_EQ(Gte_ReadData(GTE_IR1), 0x80u);
    EXPECT_EQ(Gte_ReadData(GTE_IR2), 0x100u);
    EXPECT_EQ(Gte_ReadData(GTE_IR3), 0x180u);
    EXPECT_EQ(g_GteRegisters.data[GTE_IRGB], 0x0C41u);

    // Reads clamp each channel to 0..31 and set no flag.
    Gte_WriteData(static_cast<uint32_t>(-5), GTE_IR1);
    // Going back divides by 128: 0x380 gives 7, 0x1000 gives 32 and is cut to 31, and the -5 in
    // IR1 becomes 0.
    Gte_WriteData(0x380, GTE_IR2);
    Gte_WriteData(0x1000, GTE_IR3);
    EXPECT_EQ(Gte_ReadData(GTE_IRGB), 0u | 7u << 5 | 31u << 10);
    EXPECT_EQ(Gte_ReadData(GTE_ORGB), 0u | 7u << 5 | 31u << 10);
    EXPECT_EQ(Gte_ReadControl(GTE_FLAG), 0u);
}

TEST_F(GteRegistersTest, LeadingZeroCountOfLzcs)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1, 31}, {0, 32}, {0x80000000, 0}, {0xFFFFFFFF, 0}, {0x00010000, 15}, {0x7FFFFFFF, 1},
    };
    for (const auto& [value, count] : cases) {
        Gte_WriteData(value, GTE_LZCS);
        EXPECT_EQ(Gte_ReadData(GTE_LZCR), count) << std::hex << value;
        EXPECT_EQ(Gte_ReadData(GTE_LZCS), value);
    }
    // LZCS still holds 0x7FFFFFFF from the last case, so its count of 1 must survive this write.
    Gte_WriteData(7, GTE_LZCR); // read only
    EXPECT_EQ(Gte_ReadData(GTE_LZCR), 1u);
}

TEST_F(GteRegistersTest, InitGeometryWritesTheDefaultsIntoLowHalves)
{
    // The fixture has already cleared OFX, so without a value here the 0 read afterwards would
    // prove nothing.
    g_GteRegisters.control[GTE_OFX] = 0x12345678;
    Gte_InitGeometry();
    EXPECT_EQ(Gte_ReadControl(GTE_OFX), 0u);
    EXPECT_EQ(Gte_ReadControl(GTE_OFY), 0u);
    EXPECT_EQ(Gte_ReadControl(GTE_H), 1000u);
    // 65536 - 98 is 0xFF9E. The upper half stays clear because the default does not get the sign
    // extension that Gte_WriteControl gives DQA.
    EXPECT_EQ(Gte_ReadControl(GTE_DQA), 0xFF9Eu); // -98 as a half
    EXPECT_EQ(Gte_ReadControl(GTE_DQB), 340u);
    EXPECT_EQ(Gte_ReadControl(GTE_ZSF3), 341u);
    EXPECT_EQ(Gte_ReadControl(GTE_ZSF4), 256u);
}

// Needs an empty stack at its start, or the twentieth push would already be refused, and leaves it
// empty again.
TEST_F(GteRegistersTest, MatrixStackHoldsTwentyAndRefusesMore)
{
    // Depth n saves rotation and translation words n * 8 + reg.
    for (int depth = 0; depth < GTE_MATRIX_STACK_SIZE; depth++) {
        for (int reg = 0; reg < GTE_MATRIX_WORDS; reg++)
            Gte_WriteControl(static_cast<uint32_t>(depth * 8 + reg), reg);
        testing::internal::CaptureStdout();
        Gte_PushMatrix();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    testing::internal::CaptureStdout();
    Gte_PushMatrix();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Can't push matrix,stack(max 20) is full!\n");

    // The refused push saved nothing: the pops give back depths 19 down to 0.
    for (int depth = GTE_MATRIX_STACK_SIZE - 1; depth >= 0; depth--) {
        // Spoils a translation word first, so that a pop which restored nothing would be noticed.
        Gte_WriteControl(0xDEAD, GTE_TRX);
        Gte_PopMatrix();
        for (int reg = 0; reg < GTE_MATRIX_WORDS; reg++)
            ASSERT_EQ(Gte_ReadControl(reg), static_cast<uint32_t>(depth * 8 + reg)) << depth;
    }
    Gte_WriteControl(0xBEEF, GTE_TRX);
    testing::internal::CaptureStdout();
    Gte_PopMatrix();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Can't pop matrix,stack is empty!\n");
    EXPECT_EQ(Gte_ReadControl(GTE_TRX), 0xBEEFu);
}

TEST_F(GteRegistersTest, PopRestoresThroughTheWriteRules)
{
    g_GteRegisters.control[GTE_RT33] = 0x00018000; // stored raw, as no write would leave it
    Gte_PushMatrix();
    Gte_PopMatrix();
    EXPECT_EQ(Gte_ReadControl(GTE_RT33), 0xFFFF8000u);
}

TEST_F(GteRegistersTest, FogCoefficientsWrapLikeTheConsolesArithmetic)
{
    struct Case {
        int32_t nearZ, farZ, h;
        int32_t dqa, dqb;
    };
    // DQA is near x far / (far - near) x 256 / H, negated; DQB is far x 4096 / (far - near) x
    // 4096; divisions drop the fraction. First row: 10000 / 990 is 10, and x 256 / 512 is 5;
    // 4096000 / 990 is 4137, and x 4096 is 16945152. In the second row 1000000 x 4096 wraps to
    // -198967296, and / 999000 is -199.
    const Case cases[] = {
        {10, 1000, 512, -5, 16945152},
        {1000, 1000000, 320, -800, -815104},    // far x 4096 wraps
        {50000, 100000, 1000, -3609, 33554432}, // near x far passes 32 bits and wraps
        {1000, 2000, 1, -32767, 33554432},      // DQA clamped
        {10, 1000, 0, 1, 16945152},             // H 0: the console's division by zero
    };
    for (const Case& c : cases) {
        g_GteRegisters = {};
        Gte_SetFogNearFar(c.nearZ, c.farZ, c.h);
        EXPECT_EQ(static_cast<int32_t>(Gte_ReadControl(GTE_DQA)), c.dqa) << c.nearZ << ", " << c.farZ;
        EXPECT_EQ(static_cast<int32_t>(Gte_ReadControl(GTE_DQB)), c.dqb) << c.nearZ << ", " << c.farZ;
    }
}

TEST_F(GteRegistersTest, FogPlanesCloserThanOneHundredChangeNothing)
{
    Gte_InitGeometry();
    // Far minus near is 50, 99 and -400 in these calls: a far plane in front of the near one is
    // turned away too.
    Gte_SetFogNearFar(100, 150, 512);
    Gte_SetFogNearFar(100, 199, 512);
    Gte_SetFogNearFar(500, 100, 512);
    EXPECT_EQ(Gte_ReadControl(GTE_DQA), 0xFF9Eu);
    EXPECT_EQ(Gte_ReadControl(GTE_DQB), 340u);
}

// Half a circle is 2048 units, so equal positive coordinates give 512. The sweep passes its
// already rounded points, which keeps their rounding out of the difference.
int32_t RoundedAtan(double y, double x)
{
    return static_cast<int32_t>(std::lround(std::atan2(y, x) * 2048.0 / M_PI));
}

TEST(GteAtan2, AxesAndTableEnds)
{
    EXPECT_EQ(Gte_Atan2(0, 0), 0);
    EXPECT_EQ(Gte_Atan2(0, 5), 0);
    EXPECT_EQ(Gte_Atan2(0, -5), 2048);
    EXPECT_EQ(Gte_Atan2(5, 0), 1024);
    EXPECT_EQ(Gte_Atan2(-5, 0), -1024);
    EXPECT_EQ(Gte_Atan2(7, 7), 512);
    EXPECT_EQ(Gte_Atan2(-7, -7), -1536);
    // The table's known entries, reached as slopes i / 1024.
    const int16_t first[] = {0, 1, 2, 2, 3, 3, 4, 5};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Gte_Atan2(i, 1024), first[i]) << i;
    const int16_t last[] = {511, 511, 511, 512, 512};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Gte_Atan2(1020 + i, 1024), last[i]) << 1020 + i;
}

TEST(GteAtan2, EveryTableEntryIsWithinOneUnitOfTheExactAngle)
{
    int previous = 0;
    for (int i = 0; i <= 1024; i++) {
        const int entry = Gte_Atan2(i, 1024);
        EXPECT_LE(std::abs(entry - RoundedAtan(i, 1024)), 1) << i;
        // A steeper slope must not give a smaller angle, which the tolerance alone would let
        // through.
        EXPECT_GE(entry, previous) << i;
        previous = entry;
    }
}

TEST(GteAtan2, SweepsOfTheCircleAtSmallAndHugeRadii)
{
    // Small radii take the multiply path, radii past 2^21 divide the divisor instead.
    for (const double radius : {1000.0, 30000.0, 3.0e6, 2.0e9}) {
        // 7 shares no factor with 4096, so after step 0 the sweep lands on no axis or diagonal,
        // where the exact cases above already look.
        for (int step = 0; step < 4096; step += 7) {
            const double angle = step * 2.0 * M_PI / 4096.0;
            const auto x = static_cast<int32_t>(std::lround(radius * std::cos(angle)));
            const auto y = static_cast<int32_t>(std::lround(radius * std::sin(angle)));
            int difference = Gte_Atan2(y, x) - RoundedAtan(y, x);
            if (std::abs(difference) == 4096)
                difference = 0; // -2048 and 2048 are the same direction
            EXPECT_LE(std::abs(difference), 2) << "radius " << radius << " step " << step;
        }
    }
}

TEST(GteAtan2, ExtremeInputsStayInRange)
{
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude cannot be had by plain
    // negation.
    EXPECT_EQ(Gte_Atan2(INT32_MIN, 0), -1024);
    EXPECT_EQ(Gte_Atan2(0, INT32_MIN), 2048);
    EXPECT_EQ(Gte_Atan2(INT32_MAX, INT32_MAX), 512);
    EXPECT_EQ(Gte_Atan2(INT32_MIN, 1), -1024);
    EXPECT_EQ(Gte_Atan2(1, INT32_MIN), 2048);
}

} // namespace
