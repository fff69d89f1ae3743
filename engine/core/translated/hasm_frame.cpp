/*
 * Runs translated routines on emulated register files and stacks, and supplies the arithmetic they
 * expect. Hasm_Enter lays out a frame, calls the routine and reads its result back from v0;
 * arguments travel only through the unit's shared registers and stack. The multiply and divide
 * helpers leave their results in the geometry unit's lo and hi, which the next such call
 * overwrites, so read them first. Sine and cosine share one table computed at compile time.
 */
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/engine_log.h"

#include <numbers>

std::array<HasmRegisters, 2> g_HasmRegisters;
std::array<HasmFrameStack, 2> g_HasmStacks;

namespace {

// sin x for 0 <= x <= pi / 2 by its series, so that the table is built by the compiler.
constexpr double QuarterSine(double x)
{
    double term = x, sum = x;
    for (int n = 1; n < 16; n++) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr int32_t RoundToInt(double v)
{
    // The cast truncates toward zero, so half is first added away from zero: -2.5 becomes -3.
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// The first quarter from the series; the second mirrors it and the third is the first negated.
constexpr std::array<int16_t, HASM_SINE_TABLE_SIZE> MakeSineTable()
{
    std::array<int16_t, HASM_SINE_TABLE_SIZE> table{};
    for (int i = 0; i <= 1024; i++)
        table[i] = static_cast<int16_t>(RoundToInt(4096.0 * QuarterSine(2.0 * std::numbers::pi * i / 4096.0)));
    for (int i = 1025; i <= 2048; i++)
        table[i] = table[2048 - i];
    for (int i = 2049; i < HASM_SINE_TABLE_SIZE; i++)
        table[i] = static_cast<int16_t>(-table[i - 2048]);
    return table;
}

} // namespace

constexpr std::array<int16_t, HASM_SINE_TABLE_SIZE> g_HasmSineTable = MakeSineTable();

// The outermost entry starts from the top of the unit's stack whatever sp held. A 64-byte frame
// with arguments from sp + 16 has room for 12 of them, so 16 in all with a0-a3. Only depth and sp
// are restored; other registers stay as the routine left them.
uint32_t Hasm_Enter(HasmUnit unit, void (*routine)(), std::initializer_list<uint32_t> arguments)
{
    HasmRegisters& regs = g_HasmRegisters[unit];
    const int32_t outer = regs.depth;
    regs.depth = outer + 1;
    const uint32_t savedSp = regs.r[HASM_SP];
    const auto& stack = g_HasmStacks[unit].bytes;
    const uint32_t sp =
        outer == 0 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stack.data() + stack.size())) - HASM_FRAME_SIZE
                   : savedSp - HASM_FRAME_SIZE;
    regs.r[HASM_SP] = sp;
    int n = 0;
    for (const uint32_t argument : arguments) {
        if (n < 4)
            regs.r[HASM_A0 + n] = argument;
        else
            Hasm_StoreWord(argument, sp + 16 + 4 * static_cast<uint32_t>(n - 4));
        n++;
    }
    routine();
    regs.depth--;
    regs.r[HASM_SP] = savedSp;
    return regs.r[HASM_V0];
}

void Hasm_Multiply(int32_t a, int32_t b)
{
    const auto product = static_cast<uint64_t>(int64_t{a} * b);
    g_HasmRegisters[HASM_UNIT_GEOMETRY].lo = static_cast<uint32_t>(product);
    g_HasmRegisters[HASM_UNIT_GEOMETRY].hi = static_cast<uint32_t>(product >> 32);
}

void Hasm_MultiplyUnsigned(uint32_t a, uint32_t b)
{
    const uint64_t product = uint64_t{a} * b;
    g_HasmRegisters[HASM_UNIT_GEOMETRY].lo = static_cast<uint32_t>(product);
    g_HasmRegisters[HASM_UNIT_GEOMETRY].hi = static_cast<uint32_t>(product >> 32);
}

void Hasm_Divide(int32_t a, int32_t b)
{
    HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_GEOMETRY];
    if (b == 0) {
        regs.lo = a < 0 ? 1 : 0xFFFFFFFFu;
        regs.hi = static_cast<uint32_t>(a);
    } else if (a == INT32_MIN && b == -1) {
        // This quotient does not fit in 32 bits, and C++ leaves such a division undefined.
        regs.lo = static_cast<uint32_t>(a);
        regs.hi = 0;
    } else {
        regs.lo = static_cast<uint32_t>(a / b);
        regs.hi = static_cast<uint32_t>(a % b);
    }
}

void Hasm_DropLowStore(uint32_t address)
{
    EngineLog_Error(LOG_HASM, "store to 0x%08X in the first 64 KB dropped", address);
}

int Hasm_JumpIndex(uint32_t target, int labelCount)
{
    // Unsigned subtraction turns a target below the base into a huge offset, which the range test
    // rejects; base + 12 gives label 3.
    const uint32_t offset = target - HASM_LABEL_BASE;
    if (offset % 4 != 0 || offset / 4 >= static_cast<uint32_t>(labelCount)) {
        EngineLog_Error(LOG_HASM, "computed jump to unknown target 0x%08X", target);
        return -1;
    }
    return static_cast<int>(offset / 4);
}

int32_t Hasm_Sin(int32_t angle)
{
    HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_GEOMETRY];
    // The second half turn is the first negated: 3072 has bit 0x800 set, reads entry 1024 (4096)
    // and gives -4096.
    const int32_t half = angle & 0x800;
    const int32_t value = g_HasmSineTable[angle & 0x7FF];
    const int32_t sine = half ? -value : value;
    regs.r[HASM_A0] = static_cast<uint32_t>(half);
    regs.r[HASM_V0] = static_cast<uint32_t>(sine);
    return sine;
}

int32_t Hasm_Cos(int32_t angle)
{
    HasmRegisters& regs = g_HasmRegisters[HASM_UNIT_GEOMETRY];
    const int32_t half = angle & 0x800;
    // Cosine is sine a quarter turn on; the highest index, 2047 + 1024, is the table's last entry.
    const int32_t value = g_HasmSineTable[(angle & 0x7FF) + 1024];
    const int32_t cosine = half ? -value : value;
    regs.r[HASM_A0] = static_cast<uint32_t>(half);
    regs.r[HASM_V0] = static_cast<uint32_t>(cosine);
    return cosine;
}
