// The geometry coprocessor (GTE) as the engine and the translated routines reach it: the
// console's register numbers and FLAG bits, the five entry points every coprocessor move and
// command goes through, and the layer's small geometry services (defaults, matrix stack,
// depth-cue coefficients, table arctangent). Main thread only.
#pragma once

#include <cstdint>

// clang-format off
// Data registers, by the console's mnemonics.
enum GteData : int {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_VXY1 = 2, GTE_VZ1 = 3, GTE_VXY2 = 4, GTE_VZ2 = 5,  // s16 x, y | z
    GTE_RGBC = 6,                                                 // r, g, b, code bytes
    GTE_OTZ = 7,                                                  // u16
    GTE_IR0 = 8, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11,         // s16
    GTE_SXY0 = 12, GTE_SXY1 = 13, GTE_SXY2 = 14,                  // s16 x low half, y high half
    GTE_SXYP = 15,                                                // push port of the screen-XY FIFO
    GTE_SZ0 = 16, GTE_SZ1 = 17, GTE_SZ2 = 18, GTE_SZ3 = 19,       // u16
    GTE_RGB0 = 20, GTE_RGB1 = 21, GTE_RGB2 = 22,                  // colour FIFO, as RGBC
    GTE_RES1 = 23,
    GTE_MAC0 = 24, GTE_MAC1 = 25, GTE_MAC2 = 26, GTE_MAC3 = 27,   // 32-bit accumulators
    GTE_IRGB = 28, GTE_ORGB = 29,                                 // 5:5:5 views of IR1-3
    GTE_LZCS = 30, GTE_LZCR = 31,                                 // value, its leading zeros
};

// Control registers. Matrices are five words of s16 pairs (low half first), the last alone.
enum GteControl : int {
    GTE_RT11RT12 = 0, GTE_RT13RT21 = 1, GTE_RT22RT23 = 2, GTE_RT31RT32 = 3, GTE_RT33 = 4,
    GTE_TRX = 5, GTE_TRY = 6, GTE_TRZ = 7,
    GTE_L11L12 = 8, GTE_L13L21 = 9, GTE_L22L23 = 10, GTE_L31L32 = 11, GTE_L33 = 12,
    GTE_RBK = 13, GTE_GBK = 14, GTE_BBK = 15,                     // back colour, 4.12
    GTE_LR1LR2 = 16, GTE_LR3LG1 = 17, GTE_LG2LG3 = 18, GTE_LB1LB2 = 19, GTE_LB3 = 20,
    GTE_RFC = 21, GTE_GFC = 22, GTE_BFC = 23,                     // far colour, 28.4
    GTE_OFX = 24, GTE_OFY = 25,                                   // screen offset, 16.16
    GTE_H = 26,                                                   // u16 projection distance
    GTE_DQA = 27, GTE_DQB = 28,                                   // depth cue: s16 coefficient, offset
    GTE_ZSF3 = 29, GTE_ZSF4 = 30,                                 // s16 Z-average scales
    GTE_FLAG = 31,
};
// clang-format on

// FLAG bits the commands set (cleared at the start of every command).
constexpr uint32_t GTE_FLAG_ERROR = 1u << 31; // any of GTE_FLAG_ERROR_BITS
constexpr uint32_t GTE_FLAG_MAC1_POSITIVE = 1u << 30;
constexpr uint32_t GTE_FLAG_MAC2_POSITIVE = 1u << 29;
constexpr uint32_t GTE_FLAG_MAC3_POSITIVE = 1u << 28;
constexpr uint32_t GTE_FLAG_MAC1_NEGATIVE = 1u << 27;
constexpr uint32_t GTE_FLAG_MAC2_NEGATIVE = 1u << 26;
constexpr uint32_t GTE_FLAG_MAC3_NEGATIVE = 1u << 25;
constexpr uint32_t GTE_FLAG_IR1 = 1u << 24;
constexpr uint32_t GTE_FLAG_IR2 = 1u << 23;
constexpr uint32_t GTE_FLAG_IR3 = 1u << 22;
constexpr uint32_t GTE_FLAG_COLOUR_R = 1u << 21;
constexpr uint32_t GTE_FLAG_COLOUR_G = 1u << 20;
constexpr uint32_t GTE_FLAG_COLOUR_B = 1u << 19;
constexpr uint32_t GTE_FLAG_SZ = 1u << 18; // SZ3 or OTZ
constexpr uint32_t GTE_FLAG_DIVIDE = 1u << 17;
constexpr uint32_t GTE_FLAG_MAC0_POSITIVE = 1u << 16;
constexpr uint32_t GTE_FLAG_MAC0_NEGATIVE = 1u << 15;
constexpr uint32_t GTE_FLAG_SX2 = 1u << 14;
constexpr uint32_t GTE_FLAG_SY2 = 1u << 13;
constexpr uint32_t GTE_FLAG_IR0 = 1u << 12;
constexpr uint32_t GTE_FLAG_ERROR_BITS = 0x7F87E000;
constexpr uint32_t GTE_FLAG_WRITABLE_BITS = 0x7FFFF000;

constexpr int GTE_MATRIX_STACK_SIZE = 20;
constexpr int GTE_MATRIX_WORDS = 8; // control 0-7: rotation and translation

uint32_t Gte_ReadData(int reg);
void Gte_WriteData(uint32_t value, int reg);
uint32_t Gte_ReadControl(int reg);
// Returns the word as stored.
uint32_t Gte_WriteControl(uint32_t value, int reg);
// One command word: 1 when its command number is handled, else 0 (FLAG then reads 0).
int Gte_Execute(uint32_t command);

// The direct path, for passes that run many commands whose registers nothing reads in between:
// a command's arithmetic on values in hand, with the same bits as Gte_Execute and the control
// registers as loaded, but no data register read or written. The caller runs through Gte_Execute
// whatever command leaves the registers that are read afterwards.
struct GteVector {
    int16_t x, y, z;
};
struct GteScreenWord {
    uint32_t xy; // SXY: x low half, y high half
    uint32_t z;  // SZ
};
// RTPS (one vector) or RTPT (three): each vector's screen word, the last one's depth-cue factor
// (IR0) and FLAG. Feeds the sub-pixel cache as the command does. Other numbers do nothing, give 0.
uint32_t Gte_ProjectDirect(uint32_t command, const GteVector* vectors, GteScreenWord* out, int32_t* ir0);
// NCS, NCCS, NCDS (one vector), NCT, NCCT, NCDT (three) or DPCS (none) with these vectors, RGBC
// and IR0: the colours they push, in FIFO order (no FLAG). Other numbers do nothing.
void Gte_LightDirect(uint32_t command, const GteVector* vectors, uint32_t rgbc, int32_t ir0, uint32_t* colours);

// The engine's geometry defaults: screen offset 0, H 1000, DQA -98, DQB 340, ZSF3 341, ZSF4 256.
void Gte_InitGeometry();
// Save and restore the rotation and translation (control 0-7); misuse prints a line and does nothing.
void Gte_PushMatrix();
void Gte_PopMatrix();
// Depth-cue coefficients for a fog that starts at nearZ and is full at farZ, projected with h.
// Planes closer than 100 units apart leave the coefficients as they are.
void Gte_SetFogNearFar(int32_t nearZ, int32_t farZ, int32_t h);
// Angle of (x, y) in 4096ths of a turn, -2048..2048: 0 along +x, 1024 along +y.
int32_t Gte_Atan2(int32_t y, int32_t x);
