// The geometry coprocessor (GTE) as plain memory: its 32 data and 32 control registers with the
// console's read and write rules, the five entry points every coprocessor move and command of the
// engine and the translated routines goes through, and the layer's small geometry services
// (defaults, matrix stack, depth-cue coefficients, table arctangent). Main thread only.
#pragma once

#include "platform/api/gte.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct GteRegisters {
    std::array<uint32_t, 32> data;    // GteData
    std::array<uint32_t, 32> control; // GteControl
    int32_t sf;                       // shift flag (bit 19) of the command in hand, 0 or 1
    int64_t mac0Wide;                 // the last MAC0 sum before it was cut to 32 bits
    int64_t mac3Wide;                 // the last MAC3 sum before its shift
};
static_assert(offsetof(GteRegisters, control) == 128);
static_assert(offsetof(GteRegisters, sf) == 256);
static_assert(offsetof(GteRegisters, mac0Wide) == 264);
static_assert(sizeof(GteRegisters) == 280);

// The one register set; zero at start. The engine owns its values after Gte_InitGeometry.
extern GteRegisters g_GteRegisters;
