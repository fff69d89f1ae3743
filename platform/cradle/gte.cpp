#include "platform/cradle/gte.h"

#include "platform/api/console_arithmetic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

GteRegisters g_GteRegisters;

namespace {

constexpr int ATAN_TABLE_SIZE = 1025; // slopes 0/1024 .. 1024/1024

struct GteMatrixStack {
    std::array<std::array<uint32_t, GTE_MATRIX_WORDS>, GTE_MATRIX_STACK_SIZE> saved;
    int32_t depth; // 0..GTE_MATRIX_STACK_SIZE
};
GteMatrixStack s_MatrixStack;

// Entry i: the angle of the slope i / 1024 in 4096ths of a turn, 0..512. The console's table runs
// about a quarter unit ahead of the rounded arctangent; sampling each slope 0.4 of a step later
// gives its values (entries 0-7 read 0, 1, 2, 2, 3, 3, 4, 5) and stays within one unit of it.
std::array<int16_t, ATAN_TABLE_SIZE> MakeAtanTable()
{
    std::array<int16_t, ATAN_TABLE_SIZE> table{};
    for (int i = 1; i < ATAN_TABLE_SIZE; i++)
        table[i] = static_cast<int16_t>(std::lround(std::atan((i + 0.4) / 1024.0) * 2048.0 / M_PI));
    return table;
}
const std::array<int16_t, ATAN_TABLE_SIZE> s_AtanTable = MakeAtanTable();

uint32_t SignExtend16(uint32_t value)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
}

// IR1-3 folded to a 5:5:5 colour, each channel clamped to 0..31 without flags.
uint32_t PackIrColour()
{
    const auto channel = [](uint32_t ir) {
        return static_cast<uint32_t>(std::clamp(static_cast<int16_t>(ir) >> 7, 0, 31));
    };
    const auto& d = g_GteRegisters.data;
    return channel(d[GTE_IR1]) | channel(d[GTE_IR2]) << 5 | channel(d[GTE_IR3]) << 10;
}

} // namespace

uint32_t Gte_ReadData(int reg)
{
    auto& d = g_GteRegisters.data;
    switch (reg) {
    case GTE_VZ0:
    case GTE_VZ1:
    case GTE_VZ2:
    case GTE_IR0:
    case GTE_IR1:
    case GTE_IR2:
    case GTE_IR3:
        d[reg] = SignExtend16(d[reg]);
        break;
    case GTE_OTZ:
    case GTE_SZ0:
    case GTE_SZ1:
    case GTE_SZ2:
    case GTE_SZ3:
        d[reg] &= 0xFFFF;
        break;
    case GTE_SXYP:
        d[reg] = d[GTE_SXY2];
        break;
    case GTE_IRGB:
    case GTE_ORGB:
        return PackIrColour();
    default:
        break;
    }
    return d[reg];
}

void Gte_WriteData(uint32_t value, int reg)
{
    auto& d = g_GteRegisters.data;
    switch (reg) {
    case GTE_SXYP:
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = value;
        break;
    case GTE_IRGB:
        d[GTE_IR1] = (value & 0x1F) << 7;
        d[GTE_IR2] = (value & 0x3E0) << 2;
        d[GTE_IR3] = (value >> 3) & 0xF80;
        break;
    case GTE_LZCS:
        // Negative values count 0 here, not their leading ones.
        d[GTE_LZCR] = static_cast<int32_t>(value) < 0 ? 0 : std::countl_zero(value);
        break;
    case GTE_LZCR:
        return; // read only
    default:
        break;
    }
    d[reg] = value;
}

uint32_t Gte_ReadControl(int reg)
{
    return g_GteRegisters.control[reg];
}

uint32_t Gte_WriteControl(uint32_t value, int reg)
{
    switch (reg) {
    case GTE_RT33:
    case GTE_L33:
    case GTE_LB3:
    case GTE_H:
    case GTE_DQA:
    case GTE_ZSF3:
    case GTE_ZSF4:
        value = SignExtend16(value);
        break;
    case GTE_FLAG:
        value = (value & GTE_FLAG_WRITABLE_BITS) | ((value & GTE_FLAG_ERROR_BITS) ? GTE_FLAG_ERROR : 0);
        break;
    default:
        break;
    }
    g_GteRegisters.control[reg] = value;
    return value;
}

void Gte_InitGeometry()
{
    auto& c = g_GteRegisters.control;
    c[GTE_OFX] = 0;
    c[GTE_OFY] = 0;
    // 16-bit stores: the high halves keep what they held.
    const auto setLow = [](int reg, int16_t value) {
        auto& word = g_GteRegisters.control[reg];
        word = (word & 0xFFFF0000) | static_cast<uint16_t>(value);
    };
    setLow(GTE_H, 1000);
    setLow(GTE_DQA, -98);
    setLow(GTE_ZSF3, 341);
    setLow(GTE_ZSF4, 256);
    c[GTE_DQB] = 340;
}

void Gte_PushMatrix()
{
    GteMatrixStack& stack = s_MatrixStack;
    if (stack.depth >= GTE_MATRIX_STACK_SIZE) {
        std::printf("Error: Can't push matrix,stack(max 20) is full!\n");
        return;
    }
    std::copy_n(g_GteRegisters.control.begin(), GTE_MATRIX_WORDS, stack.saved[stack.depth].begin());
    stack.depth++;
}

void Gte_PopMatrix()
{
    GteMatrixStack& stack = s_MatrixStack;
    if (stack.depth <= 0) {
        std::printf("Error: Can't pop matrix,stack is empty!\n");
        return;
    }
    stack.depth--;
    for (int reg = 0; reg < GTE_MATRIX_WORDS; reg++)
        Gte_WriteControl(stack.saved[stack.depth][reg], reg);
}

void Gte_SetFogNearFar(int32_t nearZ, int32_t farZ, int32_t h)
{
    const int32_t range = Console_Wrap32(int64_t{farZ} - nearZ);
    if (range < 100)
        return;
    // The console multiplied in 32-bit registers: distant planes wrap, so every product is formed
    // wide and cut back to its low word.
    const int32_t product = Console_Wrap32(int64_t{nearZ} * farZ);
    const int32_t scaled = Console_Wrap32(int64_t{Div_Signed(product, range)} * 256);
    const int32_t dqa = std::clamp(Div_Signed(Console_Wrap32(-int64_t{scaled}), h), -0x7FFF, 0x7FFF);
    const int32_t dqb = Console_Wrap32(int64_t{Div_Signed(Console_Wrap32(int64_t{farZ} * 4096), range)} * 4096);
    Gte_WriteControl(static_cast<uint32_t>(dqa), GTE_DQA);
    Gte_WriteControl(static_cast<uint32_t>(dqb), GTE_DQB);
}

int32_t Gte_Atan2(int32_t y, int32_t x)
{
    if (x == 0 && y == 0)
        return 0;
    const uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
    const uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    // With any of bits 21-30 set, times 1024 would leave 32 bits: divide the divisor instead.
    // Either way the slope index stays within 0..1024, and no divisor is 0.
    constexpr uint32_t WIDE_BITS = 0x7FE00000;
    int32_t e;
    if (ay < ax)
        e = s_AtanTable[(ay & WIDE_BITS) ? ay / (ax >> 10) : (ay << 10) / ax];
    else
        e = 1024 - s_AtanTable[(ax & WIDE_BITS) ? ax / (ay >> 10) : (ax << 10) / ay];
    const int32_t r = x < 0 ? 2048 - e : e;
    return y < 0 ? -r : r;
}
