/*
 * Runs the geometry coprocessor's commands on the global register file g_GteRegisters and compares
 * the result registers and FLAG with worked values. Each test writes its inputs through the small
 * setters, issues a command word with Gte_Execute and reads back MAC, IR, the FIFOs and FLAG.
 * Fixtures clear the registers and load matrices chosen to keep the arithmetic short; some cases
 * then build on registers left by the previous one. Other tests compare two routes to the same
 * result: three single commands against one triple, and the direct functions against Gte_Execute.
 */
#include "platform/cradle/gte.h"
#include "platform/cradle/gte_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Command words as the console's code issues them.
constexpr uint32_t RTPS = 0x180001;
constexpr uint32_t RTPT = 0x280030;
constexpr uint32_t NCLIP = 0x1400006;
constexpr uint32_t OP = 0x170000C;
constexpr uint32_t DPCS = 0x780010;
constexpr uint32_t INTPL = 0x980011;
// The low six bits of a word are the command number; the bits above carry sf, lm and selectors.
// This word has neither sf nor lm, so the plain form leaves its results unshifted and signed.
constexpr uint32_t MVMVA = 0x400012; // plus sf, lm and the selectors
constexpr uint32_t NCDS = 0xE80413;
constexpr uint32_t CDP = 0x1280414;
constexpr uint32_t NCDT = 0xF80416;
constexpr uint32_t NCCS = 0x108041B;
constexpr uint32_t CC = 0x138041C;
constexpr uint32_t NCS = 0xC8041E;
constexpr uint32_t NCT = 0xD80420;
constexpr uint32_t SQR = 0xA00428;
constexpr uint32_t DCPL = 0x680029;
constexpr uint32_t DPCT = 0xF8002A;
constexpr uint32_t AVSZ3 = 0x158002D;
constexpr uint32_t AVSZ4 = 0x168002E;
constexpr uint32_t GPF = 0x190003D;
constexpr uint32_t GPL = 0x1A0003E;
constexpr uint32_t NCCT = 0x118043F;
// Shifts the sums right by 12 before they are stored. RTPS and DPCS already contain it, so tests
// remove it with & ~SF; OP, SQR, MVMVA, GPF and GPL do not, so tests add it.
constexpr uint32_t SF = 1u << 19;
// Raises the floor of IR1 to IR3 from -0x8000 to 0. SQR and the normal-colour words already have
// it set.
constexpr uint32_t LM = 1u << 10;

// Only the low half needs a mask: without it the sign bits of a negative low value would fill the
// high half.
uint32_t Pair(int32_t low, int32_t high)
{
    return (static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16;
}
// The cast to 16 bits restores the sign: 0xFFDA reads as -38.
int32_t Low(uint32_t word)
{
    return static_cast<int16_t>(word);
}
int32_t High(uint32_t word)
{
    return static_cast<int16_t>(word >> 16);
}

using Matrix = std::array<std::array<int32_t, 3>, 3>;
// Matrix elements have 12 fraction bits, so 4096 is 1.0.
constexpr Matrix IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

// Nine elements fill five consecutive control registers, row after row, two to a word with the
// first in the low half. The fourth element therefore shares a word with the third, and the ninth
// stands alone.
void SetMatrix(int base, const Matrix& m)
{
    Gte_WriteControl(Pair(m[0][0], m[0][1]), base);
    Gte_WriteControl(Pair(m[0][2], m[1][0]), base + 1);
    Gte_WriteControl(Pair(m[1][1], m[1][2]), base + 2);
    Gte_WriteControl(Pair(m[2][0], m[2][1]), base + 3);
    Gte_WriteControl(static_cast<uint32_t>(m[2][2]), base + 4);
}
// Takes the first of three consecutive control registers, so the same helper sets the translation,
// the back colour and the far colour.
void SetTriple(int base, int32_t a, int32_t b, int32_t c)
{
    Gte_WriteControl(static_cast<uint32_t>(a), base);
    Gte_WriteControl(static_cast<uint32_t>(b), base + 1);
    Gte_WriteControl(static_cast<uint32_t>(c), base + 2);
}
// Each vertex takes two data registers, X and Y packed in one and Z in the next, hence the step of
// 2 per vertex.
void SetVertex(int n, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(Pair(x, y), GTE_VXY0 + 2 * n);
    Gte_WriteData(static_cast<uint32_t>(z), GTE_VZ0 + 2 * n);
}
void SetIr(int32_t ir1, int32_t ir2, int32_t ir3)
{
    Gte_WriteData(static_cast<uint32_t>(ir1), GTE_IR1);
    Gte_WriteData(static_cast<uint32_t>(ir2), GTE_IR2);
    Gte_WriteData(static_cast<uint32_t>(ir3), GTE_IR3);
}
// Signed, because most expected values for MAC and IR in the cases are compared as signed numbers.
int32_t Data(int reg)
{
    return static_cast<int32_t>(Gte_ReadData(reg));
}
uint32_t Flag()
{
    return Gte_ReadControl(GTE_FLAG);
}
std::array<int32_t, 3> Ir()
{
    return {Data(GTE_IR1), Data(GTE_IR2), Data(GTE_IR3)};
}
std::array<int32_t, 3> Mac()
{
    return {Data(GTE_MAC1), Data(GTE_MAC2), Data(GTE_MAC3)};
}
uint32_t Colour(uint32_t r, uint32_t g, uint32_t b, uint32_t code)
{
    return r | g << 8 | b << 16 | code << 24;
}

// The registers are global and outlive a test, so they are cleared before each one.
class GteCommandTest : public testing::Test {
protected:
    void SetUp() override { g_GteRegisters = {}; }
};

// ---- perspective transforms ----

class GtePerspectiveTest : public GteCommandTest {
protected:
    void SetUp() override
    {
        g_GteRegisters = {};
        SetMatrix(GTE_RT11RT12, IDENTITY);
        // With H 1000 a vertex at depth 1000 gets the quotient 0x10000, which is 1.0, so its
        // screen position equals its X and Y.
        Gte_WriteControl(1000, GTE_H);
        // MAC0 = DQA x q + DQB gives the quotient itself.
        Gte_WriteControl(1, GTE_DQA);
        Gte_WriteControl(0, GTE_DQB);
    }
};

TEST_F(GtePerspectiveTest, RtpsSaturationAndDivisionCases)
{
    struct Case {
        const char* what;
        uint32_t command;
        int32_t x, y, z;  // V0
        int32_t trz;      // TRZ
        int32_t sx, sy;   // SX2, SY2
        uint32_t sz3;     // SZ3
        int32_t ir1, ir3; // IR1, IR3
        int32_t q;        // MAC0: the quotient
        uint32_t flag;
    };
    // The error bit is a summary that these conditions raise along with their own bit, so the
    // expected FLAG needs both.
    const uint32_t divide = GTE_FLAG_DIVIDE | GTE_FLAG_ERROR;
    // The quotient is H / SZ3 with 16 fraction bits. At depth 501 it still fits, as 0x1FEFB; at
    // 500 H reaches twice SZ3 and it is cut to 0x1FFFF with the divide flag. SZ3 is clamped to
    // 0..0xFFFF and the screen point to -1024..1023, while IR3 keeps -100 for a vertex behind the
    // eye. The screen x uses the clamped IR1, so lm turns x -50 into 0.
    const Case cases[] = {
        {"centre", RTPS, 0, 0, 1000, 0, 0, 0, 1000, 0, 1000, 0x10000, 0},
        {"off centre", RTPS, 100, -50, 1000, 0, 100, -50, 1000, 100, 1000, 0x10000, 0},
        {"just beyond H / 2", RTPS, 0, 0, 501, 0, 0, 0, 501, 0, 501, 0x1FEFB, 0},
        {"at H / 2", RTPS, 0, 0, 500, 0, 0, 0, 500, 0, 500, 0x1FFFF, divide},
        {"at the eye", RTPS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1FFFF, divide},
        {"screen x and y saturate", RTPS, 2000, -2000, 1000, 0, 1023, -1024, 1000, 2000, 1000, 0x10000,
         GTE_FLAG_SX2 | GTE_FLAG_SY2 | GTE_FLAG_ERROR},
        {"behind the eye", RTPS, 0, 0, -100, 0, 0, 0, 0, 0, -100, 0x1FFFF, GTE_FLAG_SZ | divide},
        {"beyond SZ and IR3", RTPS, 0, 0, 0, 70000, 0, 0, 0xFFFF, 0, 0x7FFF, 0x3E8,
         GTE_FLAG_IR3 | GTE_FLAG_SZ | GTE_FLAG_ERROR},
        {"lm clamps IR1 at 0", RTPS | LM, -50, 0, 1000, 0, 0, 0, 1000, 0, 1000, 0x10000, GTE_FLAG_IR1 | GTE_FLAG_ERROR},
        // IR3's flag looks at MAC3 >> 12 in the signed range whatever sf and lm.
        {"sf clear: IR3 saturates silently", RTPS & ~SF, 0, 0, 1000, 0, 0, 0, 1000, 0, 0x7FFF, 0x10000, 0},
        {"lm clamps IR3 silently", RTPS | LM, 0, 0, -100, 0, 0, 0, 0, 0, 0, 0x1FFFF, GTE_FLAG_SZ | divide},
        {"sf clear with lm", (RTPS & ~SF) | LM, 0, 0, -100, 0, 0, 0, 0, 0, 0, 0x1FFFF, GTE_FLAG_SZ | divide},
    };
    // The registers are not cleared between cases. That works because each command starts FLAG
    // afresh and pushes its own point and depth to the newest end of the FIFOs.
    for (const Case& c : cases) {
        SetVertex(0, c.x, c.y, c.z);
        SetTriple(GTE_TRX, 0, 0, c.trz);
        EXPECT_EQ(Gte_Execute(c.command), 1) << c.what;
        EXPECT_EQ(Low(Gte_ReadData(GTE_SXY2)), c.sx) << c.what;
        EXPECT_EQ(High(Gte_ReadData(GTE_SXY2)), c.sy) << c.what;
        EXPECT_EQ(Gte_ReadData(GTE_SZ3), c.sz3) << c.what;
        EXPECT_EQ(Data(GTE_IR1), c.ir1) << c.what;
        EXPECT_EQ(Data(GTE_IR3), c.ir3) << c.what;
        EXPECT_EQ(Data(GTE_MAC0), c.q) << c.what;
        EXPECT_EQ(Flag(), c.flag) << c.what;
    }
}

// The screen sums IR x q + OF are MAC0 steps: beyond 32 bits they set MAC0's overflow bits.
TEST_F(GtePerspectiveTest, ScreenSumsBeyond32BitsSetTheMac0Flags)
{
    struct Case {
        const char* what;
        int32_t x, y;     // V0, with Z 1000: IR1, IR2 and q 0x10000
        int32_t ofx, ofy; // 16.16
        uint32_t mac0Flag;
    };
    // The limit is the signed 32-bit range: 32767 x 0x10000 + 0xFFFF is exactly 0x7FFFFFFF, and
    // one more step tips it over. On the low side -32768 x 0x10000 is the smallest value, so an
    // offset of -1 passes it.
    const Case cases[] = {
        {"just inside", 32767, 0, 0xFFFF, 0, 0},
        {"x above", 32767, 0, 0x10000, 0, GTE_FLAG_MAC0_POSITIVE},
        {"x below", -32768, 0, -1, 0, GTE_FLAG_MAC0_NEGATIVE},
        {"y above", 0, 32767, 0, 0x10000, GTE_FLAG_MAC0_POSITIVE},
        {"y below", 0, -32768, 0, -1, GTE_FLAG_MAC0_NEGATIVE},
    };
    for (const Case& c : cases) {
        SetVertex(0, c.x, c.y, 1000);
        Gte_WriteControl(static_cast<uint32_t>(c.ofx), GTE_OFX);
        Gte_WriteControl(static_cast<uint32_t>(c.ofy), GTE_OFY);
        Gte_Execute(RTPS);
        // The extreme coordinates saturate the screen point too, so FLAG is masked down to the two
        // bits under test.
        EXPECT_EQ(Flag() & (GTE_FLAG_MAC0_POSITIVE | GTE_FLAG_MAC0_NEGATIVE), c.mac0Flag) << c.what;
        EXPECT_EQ(Data(GTE_MAC0), 0x10000) << c.what; // the depth cue's MAC0 is the last
    }
}

TEST_F(GtePerspectiveTest, RtpsWithTheDefaultDepthCue)
{
    Gte_InitGeometry(); // H 1000, DQA -98, DQB 340
    SetVertex(0, 0, 0, 1000);
    Gte_Execute(RTPS);
    EXPECT_EQ(Gte_ReadData(GTE_SZ3), 1000u);
    // The cue is -98 x 0x10000 + 340 = -6422188. Shifted right by 12 it is below 0, so IR0 clamps
    // to 0 and its flag is set.
    EXPECT_EQ(Data(GTE_MAC0), -98 * 0x10000 + 340);
    EXPECT_EQ(Data(GTE_IR0), 0);
    EXPECT_EQ(Flag(), GTE_FLAG_IR0); // bit 12 does not raise bit 31
    // The register file keeps the sf of the last command, and RTPS carries it.
    EXPECT_EQ(g_GteRegisters.sf, 1);

    // A far vertex cues fully (IR0 4096) and sets the flag again.
    Gte_WriteControl(0x2000000, GTE_DQB);
    Gte_Execute(RTPS);
    EXPECT_EQ(Data(GTE_IR0), 0x1000);
    EXPECT_EQ(Flag(), GTE_FLAG_IR0);
}

TEST_F(GtePerspectiveTest, QuotientMatchesTheConsoleDivisionsOddCases)
{
    struct Case {
        uint32_t h, sz3, q, flag;
    };
    // The divide flag depends only on H reaching twice SZ3: 0xFFFF against 0xFFFE does, 0xFE3F
    // against 0xFE40 does not, although both quotients end at 0x1FFFF.
    const Case cases[] = {
        {1, 1, 0x10000, 0},           {0, 1, 0, 0},
        {0xFE3F, 0x7F20, 0x1FFFF, 0}, // the reciprocal reaches 0x20000: cut without a flag
        {0xF015, 0x780B, 0x1FFFF, 0}, {0xFFFF, 0x7FFF, 0x1FFFF, GTE_FLAG_DIVIDE | GTE_FLAG_ERROR},
        {0x8000, 0xFFFF, 0x8000, 0},
    };
    for (const Case& c : cases) {
        Gte_WriteControl(c.h, GTE_H);
        // A vertex Z is a signed 16-bit value, so a depth above 0x7FFF is split: 0xFFFF becomes Z
        // -1 plus a translation of 0x10000.
        SetVertex(0, 0, 0, static_cast<int32_t>(c.sz3) - (c.sz3 > 0x7FFF ? 0x10000 : 0));
        SetTriple(GTE_TRX, 0, 0, c.sz3 > 0x7FFF ? 0x10000 : 0);
        Gte_Execute(RTPS);
        // Stops the test if the divisor is not the intended one, since the quotient would then
        // prove nothing.
        ASSERT_EQ(Gte_ReadData(GTE_SZ3), c.sz3);
        EXPECT_EQ(Data(GTE_MAC0), static_cast<int32_t>(c.q)) << c.h << " / " << c.sz3;
        EXPECT_EQ(Flag() & (GTE_FLAG_DIVIDE | GTE_FLAG_ERROR), c.flag) << c.h << " / " << c.sz3;
    }
}

TEST_F(GtePerspectiveTest, QuotientStaysWithinThreeOfTheExactDivisionOverEveryDepth)
{
    for (const uint32_t h : {1u, 320u, 1000u, 0x7FFFu, 0xFFFFu}) {
        Gte_WriteControl(h, GTE_H);
        for (uint32_t sz3 = 1; sz3 <= 0xFFFF; sz3++) {
            // TRZ carries the depth so that V0 stays 0.
            Gte_WriteControl(sz3, GTE_TRZ);
            Gte_Execute(RTPS);
            const auto q = static_cast<int64_t>(Data(GTE_MAC0));
            // From twice the depth upward the quotient is saturated exactly, so no tolerance
            // applies.
            if (h >= 2 * sz3) {
                ASSERT_EQ(q, 0x1FFFF);
                continue;
            }
            // Rounds H x 65536 / SZ3 to the nearest: it divides twice the value, adds 1 and
            // halves. For H 1 and depth 3 that is (43690 + 1) / 2 = 21845. The products need 64
            // bits, as 0xFFFF x 0x20000 does not fit in 32.
            const int64_t exact = std::min<int64_t>(0x1FFFF, (int64_t{h} * 0x20000 / sz3 + 1) / 2);
            ASSERT_LE(std::abs(q - exact), 3) << h << " / " << sz3;
        }
    }
}

TEST_F(GtePerspectiveTest, RtptPushesThreeVerticesThroughTheFifosLikeThreeRtps)
{
    const int32_t vertices[3][3] = {{100, 0, 1000}, {0, -100, 2000}, {-150, -150, 4000}};
    for (int n = 0; n < 3; n++)
        SetVertex(n, vertices[n][0], vertices[n][1], vertices[n][2]);
    // The seeds show how far the FIFOs move. Three pushes carry the old SZ3 down to SZ0, because
    // there are four depths, but push the seeded point out of the three screen entries.
    Gte_WriteData(777, GTE_SZ3);
    Gte_WriteData(Pair(9, 9), GTE_SXY2);
    ASSERT_EQ(Gte_Execute(RTPT), 1);
    // The quotients are 1, 1/2 and 1/4 for depths 1000, 2000 and 4000, so y -100 at depth 2000
    // becomes -50.
    EXPECT_EQ(Gte_ReadData(GTE_SXY0), Pair(100, 0));
    EXPECT_EQ(Gte_ReadData(GTE_SXY1), Pair(0, -50));
    EXPECT_EQ(Gte_ReadData(GTE_SXY2), Pair(-38, -38)); // -37.5 rounds down
    EXPECT_EQ(Gte_ReadData(GTE_SZ0), 777u);
    EXPECT_EQ(Gte_ReadData(GTE_SZ1), 1000u);
    EXPECT_EQ(Gte_ReadData(GTE_SZ2), 2000u);
    EXPECT_EQ(Gte_ReadData(GTE_SZ3), 4000u);
    EXPECT_EQ(Data(GTE_MAC0), 0x4000); // the depth cue of the last vertex
    // A copy is needed, since the next commands overwrite the global registers.
    const GteRegisters triple = g_GteRegisters;

    // The same through RTPS, one vertex at a time.
    g_GteRegisters = {};
    SetUp();
    Gte_WriteData(777, GTE_SZ3);
    Gte_WriteData(Pair(9, 9), GTE_SXY2);
    for (const auto& v : vertices) {
        SetVertex(0, v[0], v[1], v[2]);
        Gte_Execute(RTPS);
    }
    // The vertex registers lie outside this range and are meant to differ: the single commands all
    // went through V0. IR0 is outside it as well and is checked separately.
    for (int reg = GTE_SXY0; reg <= GTE_MAC3; reg++)
        EXPECT_EQ(g_GteRegisters.data[reg], triple.data[reg]) << "data " << reg;
    EXPECT_EQ(g_GteRegisters.data[GTE_IR0], triple.data[GTE_IR0]);
}

TEST_F(GtePerspectiveTest, PreciseScreenPointLiesInsideTheRoundedPixel)
{
    // A rotated, translated and offset view; the precise point must round down to SX2 and SY2.
    const Matrix rotation = {{{3547, -2048, 0}, {2048, 3547, 0}, {0, 0, 4096}}}; // 30 degrees about z
    SetMatrix(GTE_RT11RT12, rotation);
    SetTriple(GTE_TRX, -37, 21, 900);
    Gte_WriteControl(160 << 16, GTE_OFX);
    Gte_WriteControl(static_cast<uint32_t>(120 << 16) + 0x8000, GTE_OFY);
    Gte_WriteControl(320, GTE_H);
    for (int step = 0; step < 2000; step++) {
        // Different strides spread the three coordinates over their ranges. Z runs from -500 to
        // 2499, so with the translation of 900 the depth is at least 400 and H 320 cannot overflow
        // the division.
        const int32_t x = (step * 37) % 1201 - 600, y = (step * 53) % 901 - 450, z = (step * 71) % 3000 - 500;
        SetVertex(0, x, y, z);
        Gte_Execute(RTPS);
        // A clamped IR or screen value no longer follows the exact sum, so the comparison below
        // holds only when none of these flags is set.
        ASSERT_EQ(Flag() & (GTE_FLAG_IR1 | GTE_FLAG_IR2 | GTE_FLAG_SX2 | GTE_FLAG_SY2 | GTE_FLAG_DIVIDE), 0u) << step;
        // These are the transform sums before the shift by 12. The Z terms are absent because the
        // rotation has 0 in the third column of both rows.
        const int64_t rowX = int64_t{-37} * 4096 + 3547 * x - 2048 * y;
        const int64_t rowY = int64_t{21} * 4096 + 2048 * x + 3547 * y;
        const auto q = static_cast<uint32_t>(Data(GTE_MAC0));
        const GteScreenPoint p = Gte_PreciseScreenPoint(rowX, rowY, q, 1, 160 << 16, (120 << 16) + 0x8000);
        const uint32_t sxy = Gte_ReadData(GTE_SXY2);
        // IR drops the fraction of x before it meets q: the precise point lies at most q / 65536
        // beyond the pixel.
        const double reach = 1.0 + q / 65536.0;
        EXPECT_GE(p.x, Low(sxy)) << step;
        EXPECT_LT(p.x, Low(sxy) + reach) << step;
        EXPECT_GE(p.y, High(sxy)) << step;
        EXPECT_LT(p.y, High(sxy) + reach) << step;
    }
    // A half pixel that the console rounds away.
    const GteScreenPoint half = Gte_PreciseScreenPoint(3 * 4096, -3 * 4096, 0x8000, 1, 160 << 16, 0);
    EXPECT_DOUBLE_EQ(half.x, 161.5);
    EXPECT_DOUBLE_EQ(half.y, -1.5);
    // With sf 0 the row counts as whole units, so 3 is passed without the factor 4096.
    const GteScreenPoint unshifted = Gte_PreciseScreenPoint(3, 0, 0x8000, 0, 0, 0);
    EXPECT_DOUBLE_EQ(unshifted.x, 1.5);
}

// ---- general purpose ----

TEST_F(GteCommandTest, NclipGivesTheWindingAndAlwaysLeavesFlagClear)
{
    struct Case {
        int32_t x0, y0, x1, y1, x2, y2;
        int32_t mac0;
    };
    // MAC0 is the cross product of the two edges from the first point; swapping two points turns
    // 100 into -100. In the last case 65535 x 65535 is stored as 0xFFFE0001 and reads back as
    // -131071, so the sign no longer gives the winding.
    const Case cases[] = {
        {0, 0, 10, 0, 0, 10, 100},
        {0, 0, 0, 10, 10, 0, -100},
        {5, 5, 10, 10, 20, 20, 0}, // a line
        // Far past 32 bits: the low word, still no flag.
        {-32768, -32768, 32767, -32768, 32767, 32767, static_cast<int32_t>(int64_t{65535} * 65535 & 0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        Gte_WriteData(Pair(c.x0, c.y0), GTE_SXY0);
        Gte_WriteData(Pair(c.x1, c.y1), GTE_SXY1);
        Gte_WriteData(Pair(c.x2, c.y2), GTE_SXY2);
        // Seeds a flag bit, because a FLAG of 0 afterwards proves that the command cleared it only
        // if it was set before.
        Gte_WriteControl(GTE_FLAG_SZ, GTE_FLAG);
        EXPECT_EQ(Gte_Execute(NCLIP), 1);
        EXPECT_EQ(Data(GTE_MAC0), c.mac0);
        EXPECT_EQ(Flag(), 0u);
    }
}

TEST_F(GteCommandTest, AverageZScalesTheDepthFifo)
{
    struct Case {
        uint32_t command;
        int32_t zsf;
        uint32_t sz[4];
        int32_t mac0;
        uint32_t otz, flag;
    };
    const uint32_t satZ = GTE_FLAG_SZ | GTE_FLAG_ERROR;
    // OTZ is the product shifted right by 12 and clamped to 0..0xFFFF: 341 x 9000 >> 12 = 749. A
    // scale of -1 gives MAC0 -3, which clamps to 0. When the product passes 32 bits MAC0 keeps the
    // low word, but OTZ still clamps by the true sign.
    const Case cases[] = {
        {AVSZ3, 341, {99999, 3000, 3000, 3000}, 341 * 9000, 749, 0}, // SZ0 not used
        {AVSZ4, 256, {1000, 2000, 3000, 4000}, 2560000, 625, 0},
        {AVSZ3, -1, {0, 1, 1, 1}, -3, 0, satZ},
        {AVSZ4,
         0x7FFF,
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         static_cast<int32_t>(int64_t{0x7FFF} * 0x3FFFC & 0xFFFFFFFF),
         0xFFFF,
         satZ | GTE_FLAG_MAC0_POSITIVE},
        {AVSZ4,
         -0x8000,
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         static_cast<int32_t>(int64_t{-0x8000} * 0x3FFFC),
         0,
         satZ | GTE_FLAG_MAC0_NEGATIVE},
    };
    for (const Case& c : cases) {
        Gte_WriteControl(static_cast<uint32_t>(c.zsf), c.command == AVSZ3 ? GTE_ZSF3 : GTE_ZSF4);
        for (int n = 0; n < 4; n++)
            Gte_WriteData(c.sz[n] & 0xFFFF, GTE_SZ0 + n);
        EXPECT_EQ(Gte_Execute(c.command), 1);
        EXPECT_EQ(Data(GTE_MAC0), c.mac0) << c.zsf;
        EXPECT_EQ(Gte_ReadData(GTE_OTZ), c.otz) << c.zsf;
        EXPECT_EQ(Flag(), c.flag) << c.zsf;
    }
}

TEST_F(GteCommandTest, OuterProductIsTheRotationDiagonalCrossIr)
{
    struct Case {
        uint32_t command;
        int32_t d[3], ir[3];
        std::array<int32_t, 3> mac, ir_out;
        uint32_t flag;
    };
    // The components are D2 x IR3 - D3 x IR2, D3 x IR1 - D1 x IR3 and D1 x IR2 - D2 x IR1. For D
    // all 4096 and IR (1, 2, 3) the second is 4096 - 12288 = -8192.
    const Case cases[] = {
        {OP | SF, {4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}, {0, 0, 4096}, 0}, // x cross y = z
        {OP, {4096, 4096, 4096}, {1, 2, 3}, {4096, -8192, 4096}, {4096, -8192, 4096}, 0},
        {OP | SF | LM, {4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}, {0, 0, 0}, GTE_FLAG_IR2 | GTE_FLAG_ERROR},
        {OP,
         {0x7FFF, 0x7FFF, 0},
         {0, 0, 0x7FFF},
         {0x3FFF0001, -0x3FFF0001, 0},
         {0x7FFF, -0x8000, 0},
         GTE_FLAG_IR1 | GTE_FLAG_IR2 | GTE_FLAG_ERROR},
    };
    for (const Case& c : cases) {
        // The command takes D from the diagonal of the rotation matrix, so the other elements are
        // left at 0.
        SetMatrix(GTE_RT11RT12, {{{c.d[0], 0, 0}, {0, c.d[1], 0}, {0, 0, c.d[2]}}});
        SetIr(c.ir[0], c.ir[1], c.ir[2]);
        EXPECT_EQ(Gte_Execute(c.command), 1);
        EXPECT_EQ(Mac(), c.mac);
        EXPECT_EQ(Ir(), c.ir_out);
        EXPECT_EQ(Flag(), c.flag);
    }
}

TEST_F(GteCommandTest, SquareOfIr)
{
    SetIr(3, -4, 0x7FFF);
    Gte_Execute(SQR);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{9, 16, 0x3FFF0001}));
    EXPECT_EQ(Ir(), (std::array<int32_t, 3>{9, 16, 0x7FFF}));
    EXPECT_EQ(Flag(), GTE_FLAG_IR3); // bit 22 alone leaves bit 31 clear

    // Set again because the first command replaced IR with its results. Even after the shift
    // 0x7FFF squared is 0x3FFF0, still above the IR limit.
    SetIr(4096, -8192, 0x7FFF);
    Gte_Execute(SQR | SF);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{4096, 16384, 0x3FFF0001 >> 12}));
    EXPECT_EQ(Ir(), (std::array<int32_t, 3>{4096, 16384, 0x7FFF}));
}

TEST_F(GteCommandTest, MvmvaSelectsMatrixVectorAndTranslation)
{
    const Matrix rt = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    const Matrix light = {{{-1, 0, 0}, {0, -2, 0}, {0, 0, -3}}};
    const Matrix colour = {{{10, 0, 0}, {0, 20, 0}, {0, 0, 30}}};
    SetMatrix(GTE_RT11RT12, rt);
    SetMatrix(GTE_L11L12, light);
    SetMatrix(GTE_LR1LR2, colour);
    SetTriple(GTE_TRX, 1, 2, 3);
    SetTriple(GTE_RBK, 10, 20, 30);
    SetTriple(GTE_RFC, 100, 200, 300);
    SetVertex(0, 1, 1, 1);
    SetVertex(1, 1, 2, 3);
    SetVertex(2, -1, -1, -1);
    // RGBC's red and IR0 matter only for the odd matrix, where they give 10 x 16 = 160 and 100.
    Gte_WriteData(Colour(10, 0, 0, 0), GTE_RGBC);
    Gte_WriteData(100, GTE_IR0);

    // The matrix selector sits at bit 17, the vector at bit 15 and the translation at bit 13.
    // Vector 3 means IR and translation 3 means none.
    const auto mvmva = [](int mx, int v, int cv) {
        return MVMVA | static_cast<uint32_t>(mx) << 17 | static_cast<uint32_t>(v) << 15 |
               static_cast<uint32_t>(cv) << 13;
    };
    struct Case {
        const char* what;
        uint32_t command;
        std::array<int32_t, 3> mac, ir;
    };
    // Without sf the translation enters times 4096, so the first row is 1 x 4096 + (1 + 2 + 3).
    // The cases must stay in this order: the fourth multiplies the IR (-10, -20, -30) that the
    // third leaves, and its first row is -10 - 40 - 90 = -140.
    const Case cases[] = {
        {"RT x V0 + TR", mvmva(0, 0, 0), {4096 + 6, 8192 + 15, 12288 + 24}, {4096 + 6, 8192 + 15, 12288 + 24}},
        {"light x V1 + BK", mvmva(1, 1, 1), {40960 - 1, 81920 - 4, 122880 - 9}, {0x7FFF, 0x7FFF, 0x7FFF}},
        {"colour x V2, none", mvmva(2, 2, 3), {-10, -20, -30}, {-10, -20, -30}},
        {"RT x IR, none", mvmva(0, 3, 3), {-140, -320, -500}, {-140, -320, -500}}, // IR of the case above
        // The odd matrix: rows (-R x 16, R x 16, IR0), (RT13 x 3), (RT22 x 3).
        {"garbage matrix x V1", mvmva(3, 1, 3), {-160 + 320 + 300, 3 * 6, 5 * 6}, {-160 + 320 + 300, 18, 30}},
        // The far colour and the first column drop out of the results.
        {"RT x V1 + FC", mvmva(0, 1, 2), {2 * 2 + 3 * 3, 5 * 2 + 6 * 3, 8 * 2 + 9 * 3}, {13, 28, 43}},
    };
    for (const Case& c : cases) {
        Gte_Execute(c.command);
        EXPECT_EQ(Mac(), c.mac) << c.what;
        EXPECT_EQ(Ir(), c.ir) << c.what;
    }
}

TEST_F(GteCommandTest, MvmvaOverflowAndSaturationFlags)
{
    SetMatrix(GTE_RT11RT12, IDENTITY);
    SetVertex(0, 0x7FFF, -0x8000, 0x7FFF);
    // Each sum passes 44 bits: TR x 4096 is just inside, the product tips it over.
    SetTriple(GTE_TRX, INT32_MAX, INT32_MIN, INT32_MAX);
    Gte_Execute(MVMVA);
    // The mask keeps the six overflow bits of MAC1 to MAC3, since IR saturates here as well.
    EXPECT_EQ(Flag() & 0x7E000000, GTE_FLAG_MAC1_POSITIVE | GTE_FLAG_MAC2_NEGATIVE | GTE_FLAG_MAC3_POSITIVE);
    EXPECT_TRUE(Flag() & GTE_FLAG_ERROR);
    // The stored MAC is the sum's low word.
    EXPECT_EQ(Data(GTE_MAC1), static_cast<int32_t>((int64_t{INT32_MAX} * 4096 + 0x7FFF * 4096) & 0xFFFFFFFF));

    // Far colour: the flags see the whole sum although the result leaves it out.
    SetTriple(GTE_RFC, INT32_MAX, 0, 0);
    SetVertex(0, 0x7FFF, 0, 0);
    Gte_Execute(MVMVA | SF | 2u << 13);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(Flag(), GTE_FLAG_MAC1_POSITIVE | GTE_FLAG_IR1 | GTE_FLAG_ERROR);

    // lm floors IR at 0; without lm the range is signed.
    SetTriple(GTE_TRX, -5, 0, 0);
    SetVertex(0, 0, 0, 0);
    Gte_Execute(MVMVA | LM);
    EXPECT_EQ(Data(GTE_MAC1), -5 * 4096);
    EXPECT_EQ(Data(GTE_IR1), 0);
    EXPECT_EQ(Flag(), GTE_FLAG_IR1 | GTE_FLAG_ERROR);
    Gte_Execute(MVMVA | SF);
    EXPECT_EQ(Data(GTE_IR1), -5);
    EXPECT_EQ(Flag(), 0u);
}

// ---- colour commands ----

class GteLightingTest : public GteCommandTest {
protected:
    void SetUp() override
    {
        // Identity light and colour matrices pass the normal through unchanged, so the light
        // equals V0. Far colours are written in sixteenths of a colour step, hence the shifts by
        // 4.
        g_GteRegisters = {};
        SetMatrix(GTE_L11L12, IDENTITY);
        SetMatrix(GTE_LR1LR2, IDENTITY);
        Gte_WriteData(Colour(128, 255, 16, 0x30), GTE_RGBC);
        SetTriple(GTE_RFC, 255 << 4, 0, 128 << 4);
        Gte_WriteData(2048, GTE_IR0); // half way to the far colour
        SetVertex(0, 2048, 1024, 512);
    }
};

TEST_F(GteLightingTest, NormalColourFamilies)
{
    struct Case {
        const char* what;
        uint32_t command;
        std::array<int32_t, 3> ir;
        uint32_t rgb2;
    };
    const Case cases[] = {
        // The light is the normal; colour = light / 16.
        {"NCS", NCS, {2048, 1024, 512}, Colour(128, 64, 32, 0x30)},
        // Times RGBC: 128 x 2048 x 16 >> 12 = 1024, and so on.
        {"NCCS", NCCS, {1024, 1020, 32}, Colour(64, 63, 2, 0x30)},
        // Half way from (64, 63.75, 2) to the far colour (255, 0, 128).
        {"NCDS", NCDS, {2552, 510, 1040}, Colour(159, 31, 65, 0x30)},
    };
    // The cases share one register state. Each command starts from V0, so the IR and MAC left by
    // the case before do not reach the next.
    for (const Case& c : cases) {
        EXPECT_EQ(Gte_Execute(c.command), 1) << c.what;
        EXPECT_EQ(Ir(), c.ir) << c.what;
        EXPECT_EQ(Mac(), c.ir) << c.what;
        EXPECT_EQ(Gte_ReadData(GTE_RGB2), c.rgb2) << c.what;
        EXPECT_EQ(Flag(), 0u) << c.what;
    }
}

TEST_F(GteLightingTest, BackColourAddsAndColoursSaturate)
{
    // Red 4800 / 16 is 300 and blue 0x7FFF / 16 is 2047, so both clamp to 255. Green is flagged
    // too although IR2 was already floored to 0, so the colour bytes are taken from MAC, not IR.
    SetTriple(GTE_RBK, 300 << 4, -1 << 4, 0); // 4.12 background, per 16ths of a colour step
    SetVertex(0, 0, 0, 0x7FFF);
    Gte_Execute(NCS);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{300 << 4, -16, 0x7FFF}));
    // lm floors IR2 at 0; colours clamp to 0..255 without bit 31.
    EXPECT_EQ(Ir(), (std::array<int32_t, 3>{300 << 4, 0, 0x7FFF}));
    EXPECT_EQ(Gte_ReadData(GTE_RGB2), Colour(255, 0, 255, 0x30));
    EXPECT_EQ(Flag(), GTE_FLAG_IR2 | GTE_FLAG_ERROR | GTE_FLAG_COLOUR_R | GTE_FLAG_COLOUR_G | GTE_FLAG_COLOUR_B);
}

TEST_F(GteLightingTest, TripleCommandsEqualThreeSingles)
{
    // The normals include negative and near-limit values so that clamping and its flags take part
    // in the comparison.
    const int32_t normals[3][3] = {{2048, 1024, 512}, {-700, 3000, 100}, {4096, -4096, 0x7FFF}};
    const std::pair<uint32_t, uint32_t> pairs[] = {{NCT, NCS}, {NCCT, NCCS}, {NCDT, NCDS}};
    for (const auto& [triple, single] : pairs) {
        // Both runs must start from the same registers, or values left by the triple could hide a
        // difference.
        SetUp();
        for (int n = 0; n < 3; n++)
            SetVertex(n, normals[n][0], normals[n][1], normals[n][2]);
        Gte_Execute(triple);
        const GteRegisters together = g_GteRegisters;

        SetUp();
        // Each single command starts FLAG afresh, so the singles' flags are gathered with OR; the
        // triple must report that union.
        uint32_t flags = 0;
        for (const auto& v : normals) {
            SetVertex(0, v[0], v[1], v[2]);
            Gte_Execute(single);
            flags |= Flag();
        }
        // IR and MAC hold the last normal's results in both runs, while the three RGB entries hold
        // one colour for each normal.
        for (int reg : {GTE_RGB0, GTE_RGB1, GTE_RGB2, GTE_IR1, GTE_IR2, GTE_IR3, GTE_MAC1, GTE_MAC2, GTE_MAC3})
            EXPECT_EQ(g_GteRegisters.data[reg], together.data[reg])
                << std::hex << triple << " data " << std::dec << reg;
        EXPECT_EQ(together.control[GTE_FLAG], flags) << std::hex << triple;
    }
}

TEST_F(GteLightingTest, ColourCommandsStartFromIr)
{
    // CC and CDP take IR where NCCS and NCDS take the lit normal; DCPL takes IR as the light.
    const std::pair<uint32_t, uint32_t> pairs[] = {{CC, NCCS}, {CDP, NCDS}};
    for (const auto& [fromIr, fromNormal] : pairs) {
        SetUp();
        Gte_Execute(fromNormal);
        const GteRegisters expected = g_GteRegisters;
        SetUp();
        // With V0 at 0 a lit normal would be black, so a matching colour can only come from IR.
        // The values set next are what the identity matrices make of the fixture's normal.
        SetVertex(0, 0, 0, 0);
        SetIr(2048, 1024, 512);
        Gte_Execute(fromIr);
        EXPECT_EQ(Ir(), (std::array<int32_t, 3>{Low(expected.data[GTE_IR1]), Low(expected.data[GTE_IR2]),
                                                Low(expected.data[GTE_IR3])}));
        EXPECT_EQ(Gte_ReadData(GTE_RGB2), expected.data[GTE_RGB2]) << std::hex << fromIr;
    }
    // DCPL multiplies IR by RGBC and then applies the depth cue, so the same light must give the
    // NCDS colour worked out above.
    SetIr(2048, 1024, 512);
    Gte_Execute(DCPL);
    EXPECT_EQ(Gte_ReadData(GTE_RGB2), Colour(159, 31, 65, 0x30));
}

TEST_F(GteLightingTest, DepthCueMovesColoursTowardTheFarColour)
{
    struct Case {
        int32_t ir0;
        uint32_t rgb2;
    };
    // From RGBC (128, 255, 16) toward (255, 0, 128).
    const Case cases[] = {
        {0, Colour(128, 255, 16, 0x30)},
        {2048, Colour(191, 127, 72, 0x30)},
        {4096, Colour(255, 0, 128, 0x30)},
    };
    for (const Case& c : cases) {
        Gte_WriteData(static_cast<uint32_t>(c.ir0), GTE_IR0);
        Gte_Execute(DPCS);
        EXPECT_EQ(Gte_ReadData(GTE_RGB2), c.rgb2) << c.ir0;
        EXPECT_EQ(Flag(), 0u) << c.ir0;
    }
    // The difference toward the far colour saturates as if lm were clear.
    SetTriple(GTE_RFC, 0, 0x7FFFFFF, 0);
    Gte_WriteData(16, GTE_IR0);
    Gte_Execute(DPCS);
    EXPECT_EQ(Flag(), GTE_FLAG_IR2 | GTE_FLAG_ERROR | GTE_FLAG_COLOUR_G);
}

// Far colours of 2^19 and up, without sf: the difference needs more than 32 bits and saturates
// with its own sign.
TEST_F(GteLightingTest, LargeFarColourDifferenceSaturatesWithItsSign)
{
    // Starting from black leaves the far-colour difference as the whole result.
    Gte_WriteData(Colour(0, 0, 0, 0x30), GTE_RGBC);
    Gte_WriteData(16, GTE_IR0);
    // Shifted by 12, 2^19 becomes 2^31, which a signed 32-bit difference would turn negative,
    // giving black instead of 255. -(2^20) becomes -(2^32), whose low word is 0, so the saturation
    // flag would be lost.
    const struct {
        int32_t far;
        uint32_t rgb2;
    } cases[] = {
        {1 << 19, Colour(255, 0, 0, 0x30)}, {0x7FFFFFFF, Colour(255, 0, 0, 0x30)}, {-(1 << 20), Colour(0, 0, 0, 0x30)}};
    for (const auto& c : cases) {
        SetTriple(GTE_RFC, c.far, 0, 0);
        Gte_Execute(DPCS & ~SF);
        EXPECT_EQ(Gte_ReadData(GTE_RGB2), c.rgb2) << c.far;
        EXPECT_TRUE(Flag() & GTE_FLAG_IR1) << c.far;
    }
}

TEST_F(GteLightingTest, DpctReplacesTheFifoEntriesInOrder)
{
    // Codes 1 to 3 differ from RGBC's 0x30, so a code carried over from an entry would show.
    Gte_WriteData(Colour(0, 0, 0, 1), GTE_RGB0);
    Gte_WriteData(Colour(255, 255, 255, 2), GTE_RGB1);
    Gte_WriteData(Colour(100, 50, 20, 3), GTE_RGB2);
    SetTriple(GTE_RFC, 200 << 4, 100 << 4, 40 << 4);
    Gte_Execute(DPCT);
    // Each the mid point of its own entry and the far colour, with RGBC's code.
    EXPECT_EQ(Gte_ReadData(GTE_RGB0), Colour(100, 50, 20, 0x30));
    // Half way from 255 to 200, 100 and 40 is 227.5, 177.5 and 147.5, and the fractions are
    // dropped.
    EXPECT_EQ(Gte_ReadData(GTE_RGB1), Colour(227, 177, 147, 0x30));
    EXPECT_EQ(Gte_ReadData(GTE_RGB2), Colour(150, 75, 30, 0x30));
}

TEST_F(GteLightingTest, IntplInterpolatesIr)
{
    // IR and the far colour are on the same scale, so half way from 1000 to 3000 is 2000. The
    // colour is that divided by 16: 125.
    SetIr(1000, 2000, 3000);
    SetTriple(GTE_RFC, 3000, 0, 3000);
    Gte_Execute(INTPL);
    EXPECT_EQ(Ir(), (std::array<int32_t, 3>{2000, 1000, 3000}));
    EXPECT_EQ(Gte_ReadData(GTE_RGB2), Colour(125, 62, 187, 0x30));
}

TEST_F(GteLightingTest, GeneralInterpolation)
{
    SetIr(100, -200, 4000);
    // IR0 is 2048, one half in 12 fraction bits, so each component is halved. Green -100 clamps to
    // 0 and sets only its colour flag.
    Gte_Execute(GPF | SF);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{50, -100, 2000}));
    EXPECT_EQ(Ir(), (std::array<int32_t, 3>{50, -100, 2000}));
    EXPECT_EQ(Gte_ReadData(GTE_RGB2), Colour(3, 0, 125, 0x30));
    EXPECT_EQ(Flag(), GTE_FLAG_COLOUR_G);

    // GPL adds to MAC; with sf the base is widened by 12 bits first.
    SetIr(100, -200, 4000);
    Gte_Execute(GPL | SF);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{100, -200, 4000}));
    // IR still holds 100, -200 and 4000 from the command above, the same as MAC, so it needs no
    // new setting.
    Gte_Execute(GPL);
    EXPECT_EQ(Mac(), (std::array<int32_t, 3>{100 + 100 * 2048, -200 - 200 * 2048, 4000 + 4000 * 2048}));

    // Widening a large MAC passes 44 bits inside GPL.
    Gte_WriteData(0x7FFFFFFF, GTE_MAC1);
    SetIr(4, 0, 0);
    Gte_Execute(GPL | SF);
    EXPECT_TRUE(Flag() & GTE_FLAG_MAC1_POSITIVE);
}

// ---- the command word ----

TEST_F(GteCommandTest, UnknownCommandNumbersChangeNothingButFlag)
{
    // These are the command numbers, the low six bits of a word, for which Gte_Execute returns 1.
    // Number 0 is among them although no constant above names it.
    const std::array<uint32_t, 23> handled = {0x00, 0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                                              0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
    for (uint32_t number = 0; number < 0x40; number++) {
        SetUp();
        // Each register gets a value of its own, so that a write or an exchange of two registers
        // would be noticed.
        for (int reg = 0; reg < 32; reg++) {
            g_GteRegisters.data[reg] = 0x01010101u * static_cast<uint32_t>(reg + 1);
            g_GteRegisters.control[reg] = 0x00010001u * static_cast<uint32_t>(reg + 3);
        }
        // FLAG starts non-zero so that the final check proves an unknown command clears it.
        g_GteRegisters.control[GTE_FLAG] = 0x80001000;
        const GteRegisters before = g_GteRegisters;
        const bool known = std::find(handled.begin(), handled.end(), number) != handled.end();
        EXPECT_EQ(Gte_Execute(0x1F80000 | number), known ? 1 : 0) << std::hex << number;
        if (known)
            continue;
        EXPECT_EQ(g_GteRegisters.data, before.data) << std::hex << number;
        // Stops before FLAG, the one register an unknown command may change.
        for (int reg = 0; reg < GTE_FLAG; reg++)
            EXPECT_EQ(g_GteRegisters.control[reg], before.control[reg]) << std::hex << number;
        EXPECT_EQ(Flag(), 0u) << std::hex << number;
    }
}

// ---- the direct path ----

// The direct forms against Gte_Execute over random registers and vectors, with every sf and lm:
// full-range words (so that every saturation, division overflow and MAC flag shows) and
// model-sized ones; the projections' FLAG too. The direct forms leave the data registers as they
// were.
TEST_F(GteCommandTest, DirectFormsGiveTheCommandsBitsAndLeaveTheRegisters)
{
    // The fixed seed makes every run draw the same sequence, so a case number in a failure message
    // can be reproduced.
    std::mt19937 random(147);
    const std::array<uint32_t, 9> commands = {RTPS, RTPT, NCS, NCT, NCCS, NCCT, NCDS, NCDT, DPCS};
    // Gives a value from -range to +range, both ends included.
    const auto small = [&](int32_t range) { return static_cast<int32_t>(random() % (2 * range + 1)) - range; };
    for (int32_t i = 0; i < 100000; i++) {
        // One case in four is full range. Nine commands and a period of four have no common
        // factor, so each command meets both kinds.
        const bool wide = i % 4 == 0;
        for (int reg = 0; reg < 31; reg++)
            Gte_WriteControl(wide ? random() : Pair(small(4096), small(4096)), reg);
        // These registers each hold one number rather than two packed halves, so they are written
        // again with values of a fitting size.
        for (const int reg : {GTE_TRX, GTE_TRY, GTE_TRZ, GTE_RBK, GTE_GBK, GTE_BBK, GTE_RFC, GTE_GFC, GTE_BFC})
            Gte_WriteControl(wide ? random() : static_cast<uint32_t>(small(4000)), reg);
        if (!wide) {
            // Gives a depth translation from 0x1000 to 0x11000, so that model-sized cases reach
            // both ordinary depths and ones above the SZ limit of 0xFFFF.
            Gte_WriteControl(static_cast<uint32_t>(small(0x8000) + 0x9000), GTE_TRZ);
            Gte_WriteControl(static_cast<uint32_t>(random() % 1024), GTE_H);
            Gte_WriteControl(256u << 16, GTE_OFX);
            Gte_WriteControl(120u << 16, GTE_OFY);
        }
        for (int reg = 0; reg < 32; reg++)
            g_GteRegisters.data[reg] = random();
        // Removes the sf and lm that the constants contain and puts two random bits in their
        // place.
        const uint32_t command = (commands[i % commands.size()] & ~(SF | LM)) | (random() & (SF | LM));
        std::array<GteVector, 3> vectors;
        for (int n = 0; n < 3; n++) {
            // The same vectors go to both routes: as an array to the direct functions and through
            // V0 to V2 to the command.
            vectors[n] = {static_cast<int16_t>(wide ? random() : small(4096)),
                          static_cast<int16_t>(wide ? random() : small(4096)),
                          static_cast<int16_t>(wide ? random() : small(4096))};
            SetVertex(n, vectors[n].x, vectors[n].y, vectors[n].z);
        }
        const uint32_t rgbc = Data(GTE_RGBC);
        // The model-sized factor runs from 0 to 0x1000 inclusive, hence the remainder by 0x1001.
        const int32_t ir0 = wide ? Data(GTE_IR0) : static_cast<int32_t>(random() % 0x1001);
        Gte_WriteData(static_cast<uint32_t>(ir0), GTE_IR0);
        const GteRegisters before = g_GteRegisters;

        std::array<GteScreenWord, 3> screen{};
        std::array<uint32_t, 3> colours{};
        int32_t cue = 0;
        const uint32_t number = command & 0x3F;
        const bool projects = number == (RTPS & 0x3F) || number == (RTPT & 0x3F);
        const bool three =
            number == (RTPT & 0x3F) || number == (NCT & 0x3F) || number == (NCCT & 0x3F) || number == (NCDT & 0x3F);
        const int count = three ? 3 : 1;
        uint32_t flag = 0;
        if (projects)
            flag = Gte_ProjectDirect(command, vectors.data(), screen.data(), &cue);
        else
            Gte_LightDirect(command, vectors.data(), rgbc, ir0, colours.data());
        // Must come before Gte_Execute, which writes its results to these registers. The command
        // also needs the inputs that the direct call left in place.
        ASSERT_EQ(g_GteRegisters.data, before.data) << "case " << i;
        ASSERT_EQ(Gte_Execute(command), 1);
        if (projects) {
            ASSERT_EQ(flag, Flag()) << "case " << i << std::hex << " command " << command;
        }
        for (int n = 0; n < count; n++) {
            // A single result is the newest FIFO entry, index 2; three results fill indices 0 to
            // 2.
            const int fifo = 3 - count + n;
            if (projects) {
                ASSERT_EQ(screen[n].xy, Gte_ReadData(GTE_SXY0 + fifo)) << "case " << i;
                // The depth FIFO has four entries, and SZ0 keeps an older depth, so the results
                // start at SZ1.
                ASSERT_EQ(screen[n].z, Gte_ReadData(GTE_SZ1 + fifo)) << "case " << i;
            } else {
                ASSERT_EQ(colours[n], Gte_ReadData(GTE_RGB0 + fifo)) << "case " << i;
            }
        }
        if (projects) {
            // IR0 holds the depth cue of the last vertex projected, and the direct form must hand
            // back the same one.
            ASSERT_EQ(cue, Data(GTE_IR0)) << "case " << i;
        }
    }
}

} // namespace
