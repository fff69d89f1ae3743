// The frame the translated routines run in: two MIPS register files with their emulated stacks,
// the entry wrapper through which the rest of the engine calls a routine kept in statement form,
// the console's memory-access, multiply and divide rules, computed jumps, and the shared sine
// table. Routines written as ordinary code need none of it but the table. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// clang-format off
enum HasmReg : int {
    HASM_R0 = 0, HASM_AT = 1, HASM_V0 = 2, HASM_V1 = 3,
    HASM_A0 = 4, HASM_A1 = 5, HASM_A2 = 6, HASM_A3 = 7,
    HASM_T0 = 8, HASM_T1 = 9, HASM_T2 = 10, HASM_T3 = 11, HASM_T4 = 12, HASM_T5 = 13, HASM_T6 = 14, HASM_T7 = 15,
    HASM_S0 = 16, HASM_S1 = 17, HASM_S2 = 18, HASM_S3 = 19, HASM_S4 = 20, HASM_S5 = 21, HASM_S6 = 22, HASM_S7 = 23,
    HASM_T8 = 24, HASM_T9 = 25, HASM_K0 = 26, HASM_K1 = 27, HASM_GP = 28, HASM_SP = 29, HASM_FP = 30, HASM_RA = 31,
};
// clang-format on

// One unit's register file. Unit 2's helpers never multiply or divide, so its hi and lo stay 0.
struct HasmRegisters {
    std::array<uint32_t, 32> r; // r[HASM_R0] is never written
    uint32_t hi, lo;            // multiply and divide results
    int32_t depth;              // entries in progress
};

constexpr uint32_t HASM_STACK_SIZE = 262144;
constexpr uint32_t HASM_FRAME_SIZE = 64; // each entry's frame; arguments 5 on lie at sp+16 on

struct HasmFrameStack {
    alignas(16) std::array<uint8_t, HASM_STACK_SIZE> bytes;
};

// Unit 1: terrain, model, vertex-colour and geometry routines, sine and cosine. Unit 2: the
// matrix and light helpers. Both are static data, so sp holds a 32-bit address.
enum HasmUnit : int { HASM_UNIT_GEOMETRY = 0, HASM_UNIT_HELPERS = 1 };
extern std::array<HasmRegisters, 2> g_HasmRegisters;
extern std::array<HasmFrameStack, 2> g_HasmStacks;

// Scratchpad ranges the routines share (console addresses).
constexpr uint32_t HASM_SCRATCH_SMALL_MODEL_BEGIN = 0x1F800080; // screen vertices and colours of a
constexpr uint32_t HASM_SCRATCH_SMALL_MODEL_END = 0x1F800400;   // small model, vertex to polygon pass

// Coprocessor command words the routines issue (sf bit 19, lm bit 10).
constexpr uint32_t HASM_MVMVA_RT_V0 = 0x486012;           // rotation x V0, shifted
constexpr uint32_t HASM_MVMVA_RT_V0_TR = 0x480012;        // rotation x V0 + translation, shifted
constexpr uint32_t HASM_MVMVA_RT_IR = 0x49E012;           // rotation x IR, shifted
constexpr uint32_t HASM_MVMVA_RT_IR_UNSHIFTED = 0x41E012; // rotation x IR
constexpr uint32_t HASM_GPF = 0x198003D;
constexpr uint32_t HASM_GPF_UNSHIFTED = 0x190003D;
constexpr uint32_t HASM_GPL = 0x1A8003E;
constexpr uint32_t HASM_GPL_UNSHIFTED = 0x1A0003E;
constexpr uint32_t HASM_RTPS = 0x180001;
constexpr uint32_t HASM_NCDS = 0xE80413;
constexpr uint32_t HASM_NCCS = 0x108041B;

// Runs a statement-form routine of a unit: a0-a3 take the first four arguments, the rest go to
// sp+16 on; an entry made inside another nests 64 bytes lower. Gives v0.
uint32_t Hasm_Enter(HasmUnit unit, void (*routine)(), std::initializer_list<uint32_t> arguments);

// Console memory and our static data lie below 4 GB, so a register holds their host address.
inline void* Hasm_HostAddress(uint32_t address)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

// Loads as the console's instructions do, except that the first 64 KB (unmapped on the console)
// read 0. Stores go where they are told, except into those 64 KB, which the host has not mapped:
// such a store (through a null record) is dropped with a line.
template <typename T> inline T Hasm_Load(uint32_t address)
{
    T value = 0;
    if (address >= 0x10000)
        std::memcpy(&value, Hasm_HostAddress(address), sizeof(T));
    return value;
}
inline uint32_t Hasm_LoadWord(uint32_t address)
{
    return Hasm_Load<uint32_t>(address);
}
inline uint32_t Hasm_LoadHalf(uint32_t address) // sign-extended
{
    return static_cast<uint32_t>(int32_t{Hasm_Load<int16_t>(address)});
}
inline uint32_t Hasm_LoadHalfUnsigned(uint32_t address)
{
    return Hasm_Load<uint16_t>(address);
}
inline uint32_t Hasm_LoadByte(uint32_t address) // sign-extended
{
    return static_cast<uint32_t>(int32_t{Hasm_Load<int8_t>(address)});
}
inline uint32_t Hasm_LoadByteUnsigned(uint32_t address)
{
    return Hasm_Load<uint8_t>(address);
}
void Hasm_DropLowStore(uint32_t address);
template <typename T> inline void Hasm_Store(T value, uint32_t address)
{
    if (address < 0x10000) {
        Hasm_DropLowStore(address);
        return;
    }
    std::memcpy(Hasm_HostAddress(address), &value, sizeof(T));
}
inline void Hasm_StoreWord(uint32_t value, uint32_t address)
{
    Hasm_Store(value, address);
}
inline void Hasm_StoreHalf(uint32_t value, uint32_t address)
{
    Hasm_Store(static_cast<uint16_t>(value), address);
}
inline void Hasm_StoreByte(uint32_t value, uint32_t address)
{
    Hasm_Store(static_cast<uint8_t>(value), address);
}

// The 64-bit products of unit 1: low word to lo, high word to hi.
void Hasm_Multiply(int32_t a, int32_t b);
void Hasm_MultiplyUnsigned(uint32_t a, uint32_t b);
// Unit 1's signed divide, never trapping: b = 0 gives lo = (a < 0 ? 1 : -1) and hi = a;
// 0x80000000 / -1 gives lo = a and hi = 0; otherwise both truncate toward zero.
void Hasm_Divide(int32_t a, int32_t b);

// Code labels kept as data words by routines that jump through a register.
constexpr uint32_t HASM_LABEL_BASE = 0xC0DE0000;
constexpr uint32_t Hasm_Label(int k)
{
    return HASM_LABEL_BASE + 4 * static_cast<uint32_t>(k);
}
// The label a jump target selects among labelCount, or -1 after a line on stderr for a word that
// is none of them; the routine then returns at once.
int Hasm_JumpIndex(uint32_t target, int labelCount);

// The shared table: t[i] = round(4096 sin(2 pi i / 4096)) for three quarters of a turn.
constexpr int HASM_SINE_TABLE_SIZE = 3072;
extern const std::array<int16_t, HASM_SINE_TABLE_SIZE> g_HasmSineTable;

// 4.12 sine and cosine of a 12-bit angle from the table. As the console's leaf helpers they leave
// unit 1's v0 holding the result and a0 holding angle & 0x800.
int32_t Hasm_Sin(int32_t angle);
int32_t Hasm_Cos(int32_t angle);
