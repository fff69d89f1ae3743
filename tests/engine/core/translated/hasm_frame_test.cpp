/*
 * Checks the register frame that routines run on: the sine table, the arithmetic helpers, entry
 * into a routine, memory access and computed jumps. Registers are global, one set per unit, and
 * helpers leave their results there, so the fixture clears them around each test. Hasm_Enter hands
 * arguments over in registers and on the unit's stack, runs the routine, returns what it left in
 * V0 and puts the stack pointer and depth back.
 */
#include "engine/core/translated/hasm_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class HasmFrameTest : public testing::Test {
protected:
    void SetUp() override { g_HasmRegisters = {}; }
    void TearDown() override { g_HasmRegisters = {}; }
};

TEST_F(HasmFrameTest, SineTableIsTheRoundedSine)
{
    EXPECT_EQ(g_HasmSineTable[0], 0);
    EXPECT_EQ(g_HasmSineTable[1024], 4096);
    EXPECT_EQ(g_HasmSineTable[2048], 0);
    // One step short of the three-quarter turn the exact value is about -4095.995, which already
    // rounds to -4096.
    EXPECT_EQ(g_HasmSineTable[3071], -4096);
    EXPECT_EQ(g_HasmSineTable[512], 2896);
    for (int i = 0; i < HASM_SINE_TABLE_SIZE; i++)
        ASSERT_EQ(g_HasmSineTable[i], std::lround(4096 * std::sin(2 * M_PI * i / 4096))) << i;
}

TEST_F(HasmFrameTest, SineAndCosineLeaveTheHalfTurnBitInA0)
{
    struct Case {
        int32_t angle, sine, cosine;
    };
    // A full turn is 4096 steps, so -512 is the same angle as 3584 and 5120 the same as 1024.
    const Case cases[] = {
        {1024, 4096, 0},      {3072, -4096, 0},    {0, 0, 4096},           {2048, 0, -4096},
        {512, 2896, 2896},    {-512, -2896, 2896}, {4096 + 1024, 4096, 0}, // only the low 12 bits count
        {2560, -2896, -2896},
    };
    for (const Case& c : cases) {
        // An arbitrary non-zero depth, so that a helper that reset or changed it would show.
        g_HasmRegisters[HASM_UNIT_GEOMETRY].depth = 3;
        EXPECT_EQ(Hasm_Sin(c.angle), c.sine) << c.angle;
        EXPECT_EQ(static_cast<int32_t>(g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_V0]), c.sine);
        // Bit 0x800 is set in the second half of the turn: 2560 leaves 2048 in A0, 512 leaves 0.
        EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_A0], static_cast<uint32_t>(c.angle & 0x800));
        EXPECT_EQ(Hasm_Cos(c.angle), c.cosine) << c.angle;
        EXPECT_EQ(static_cast<int32_t>(g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_V0]), c.cosine);
        EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].depth, 3); // leaf helpers: no entry
    }
}

TEST_F(HasmFrameTest, DivideNeverTraps)
{
    struct Case {
        int32_t a, b;
        uint32_t lo, hi;
    };
    // Plain C++ division is undefined for a zero divisor and for INT32_MIN / -1, so these need
    // fixed results. Dividing by zero keeps the dividend as the remainder and gives all ones, or 1
    // for a negative dividend. Otherwise the quotient is cut towards zero and the remainder has
    // the dividend's sign: -7 / 2 gives -3 and -1.
    const Case cases[] = {
        {7, 0, 0xFFFFFFFF, 7},
        {-7, 0, 1, static_cast<uint32_t>(-7)},
        {0, 0, 0xFFFFFFFF, 0},
        {INT32_MIN, -1, 0x80000000, 0},
        {-7, 2, static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)},
        {7, -2, static_cast<uint32_t>(-3), 1},
        {100, 7, 14, 2},
    };
    for (const Case& c : cases) {
        Hasm_Divide(c.a, c.b);
        EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].lo, c.lo) << c.a << " / " << c.b;
        EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].hi, c.hi) << c.a << " / " << c.b;
    }
}

TEST_F(HasmFrameTest, MultipliesGiveBothWords)
{
    // -6 as a 64-bit number has a high word of all ones.
    Hasm_Multiply(-2, 3);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].lo, 0xFFFFFFFAu);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].hi, 0xFFFFFFFFu);
    // The product is 2 to the power 33, so only the high word is non-zero.
    Hasm_Multiply(0x40000000, 8);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].lo, 0u);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].hi, 2u);
    // Unsigned, the product is 0x1FFFFFFFE. Read as -1 times 2 it would have the same low word but
    // a high word of all ones.
    Hasm_MultiplyUnsigned(0xFFFFFFFF, 2);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].lo, 0xFFFFFFFEu);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].hi, 1u);
}

// What a routine saw of the frame when it ran.
struct Seen {
    uint32_t sp, a[4], fifth, sixth;
    int32_t depth;
};
// Routines take no C++ arguments, so they leave what they saw here for the test to check.
Seen s_Outer, s_Inner;

void InnerRoutine()
{
    const HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_GEOMETRY];
    s_Inner = {regs.r[HASM_SP], {regs.r[HASM_A0], regs.r[HASM_A1], regs.r[HASM_A2], regs.r[HASM_A3]}, 0, 0, regs.depth};
    // V0 carries the result that Hasm_Enter returns.
    g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_V0] = 77;
}

void OuterRoutine()
{
    HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_GEOMETRY];
    const uint32_t sp = regs.r[HASM_SP];
    // Must be recorded before the nested entry, which overwrites A0. The fifth and sixth arguments
    // lie on the stack from sp + 16, behind room for the four register arguments.
    s_Outer = {sp,
               {regs.r[HASM_A0], regs.r[HASM_A1], regs.r[HASM_A2], regs.r[HASM_A3]},
               Hasm_LoadWord(sp + 16),
               Hasm_LoadWord(sp + 20),
               regs.depth};
    // A call back into engine code that enters again.
    const uint32_t inner = Hasm_Enter(HASM_UNIT_GEOMETRY, InnerRoutine, {9});
    // Gives 77 + 1 = 78, which proves that the inner result reached the outer routine.
    regs.r[HASM_V0] = inner + 1;
}

TEST_F(HasmFrameTest, EntriesPassArgumentsAndNest)
{
    const uint32_t stackEnd =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_HasmStacks[HASM_UNIT_GEOMETRY].bytes.data())) +
        HASM_STACK_SIZE;
    // A marker that the outermost entry must not use as its stack, yet must put back at the end.
    g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_SP] = 0x1234;
    EXPECT_EQ(Hasm_Enter(HASM_UNIT_GEOMETRY, OuterRoutine, {1, 2, 3, 4, 5, 6}), 78u);

    // Each entry takes 64 bytes, so the nested one below starts at 128 under the end.
    EXPECT_EQ(s_Outer.sp, stackEnd - 64);
    EXPECT_EQ(s_Outer.depth, 1);
    EXPECT_EQ(s_Outer.a[0], 1u);
    EXPECT_EQ(s_Outer.a[3], 4u);
    EXPECT_EQ(s_Outer.fifth, 5u);
    EXPECT_EQ(s_Outer.sixth, 6u);
    EXPECT_EQ(s_Inner.sp, stackEnd - 128);
    EXPECT_EQ(s_Inner.depth, 2);
    EXPECT_EQ(s_Inner.a[0], 9u);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].depth, 0);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_GEOMETRY].r[HASM_SP], 0x1234u);
}

void HelperRoutine()
{
    HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_HELPERS];
    regs.r[HASM_V0] = regs.r[HASM_SP];
}

TEST_F(HasmFrameTest, EachUnitHasItsOwnStack)
{
    const uint32_t stackEnd =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_HasmStacks[HASM_UNIT_HELPERS].bytes.data())) +
        HASM_STACK_SIZE;
    g_HasmRegisters[HASM_UNIT_GEOMETRY].depth = 1; // an entry of unit 1 in progress does not nest unit 2
    // The full stack is available: the frame is 64 below the end, not 128.
    EXPECT_EQ(Hasm_Enter(HASM_UNIT_HELPERS, HelperRoutine, {}), stackEnd - 64);
    EXPECT_EQ(g_HasmRegisters[HASM_UNIT_HELPERS].depth, 0);
}

TEST_F(HasmFrameTest, LoadsBelow64KRead0AndExtendAsTheConsoleDid)
{
    // A field read through a null record pointer.
    for (const uint32_t address : {0u, 8u, 0xFFFCu}) {
        EXPECT_EQ(Hasm_LoadWord(address), 0u);
        EXPECT_EQ(Hasm_LoadHalf(address), 0u);
        EXPECT_EQ(Hasm_LoadHalfUnsigned(address), 0u);
        EXPECT_EQ(Hasm_LoadByte(address), 0u);
        EXPECT_EQ(Hasm_LoadByteUnsigned(address), 0u);
    }
    // Addresses are cut to 32 bits here, so the buffer has to lie below 4 GB.
    static uint8_t bytes[8];
    const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes));
    // Stored low byte first as FF F0 81 80. The signed loads below copy the top bit upwards, so
    // the half 0xF0FF becomes 0xFFFFF0FF, while the unsigned ones fill with zeros.
    Hasm_StoreWord(0x8081F0FF, at);
    Hasm_StoreHalf(0x12345678, at + 4); // the low half only
    Hasm_StoreByte(0x1FF, at + 6);
    EXPECT_EQ(Hasm_LoadWord(at), 0x8081F0FFu);
    EXPECT_EQ(Hasm_LoadHalf(at), 0xFFFFF0FFu);
    EXPECT_EQ(Hasm_LoadHalfUnsigned(at + 2), 0x8081u);
    EXPECT_EQ(Hasm_LoadByte(at), 0xFFFFFFFFu);
    EXPECT_EQ(Hasm_LoadByteUnsigned(at + 3), 0x80u);
    EXPECT_EQ(Hasm_LoadHalf(at + 4), 0x5678u);
    EXPECT_EQ(Hasm_LoadByteUnsigned(at + 6), 0xFFu);
    // The byte stored at offset 6 must not spill into its neighbour.
    EXPECT_EQ(bytes[7], 0);
}

TEST_F(HasmFrameTest, ComputedJumpsSelectALabelOrReportTheTarget)
{
    // Labels are 4 apart from a base of 0xC0DE0000, so label 3 is 12 above it.
    EXPECT_EQ(Hasm_Label(0), 0xC0DE0000u);
    EXPECT_EQ(Hasm_Label(3), 0xC0DE000Cu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Hasm_JumpIndex(Hasm_Label(2), 3), 2);
    EXPECT_EQ(Hasm_JumpIndex(Hasm_Label(0), 3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // With three labels, the targets are one past the last, one between two labels, one far away
    // and one just below the base, where an unsigned subtraction would wrap.
    for (const uint32_t target : {Hasm_Label(3), 0xC0DE0002u, 0x80012345u, 0xC0DDFFFCu}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Hasm_JumpIndex(target, 3), -1);
        char line[80];
        std::snprintf(line, sizeof(line), "[brenmoriat] hasm: computed jump to unknown target 0x%08X\n", target);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

} // namespace
