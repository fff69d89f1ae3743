// The console's picture decoder (MDEC) for the engine's STR movie player: the frame's
// compressed bitstream turned into run-level codes, then dequantisation, inverse DCT and colour
// conversion into 24-bit macroblocks, read out in slices through an output callback.
// Main thread only.
#pragma once

#include "platform/api/mdec.h"

#include <array>
#include <cstdint>
#include <span>

// A code of the MPEG-1 DCT coefficient table (coefficients after the first), without its sign
// bit. The bits are written as '0'/'1' with blanks for reading.
struct MdecVlcCode {
    const char* bits;
    uint8_t run;
    uint8_t level;
};
constexpr int32_t MDEC_VLC_CODE_COUNT = 111;
extern const std::array<MdecVlcCode, MDEC_VLC_CODE_COUNT> MDEC_VLC_CODES;
constexpr const char* MDEC_VLC_END_OF_BLOCK = "10";
constexpr const char* MDEC_VLC_ESCAPE = "000001"; // then 6 bits of run and 10 of level

// Decodes one block's codes into 64 coefficients in natural (row-major) order, dequantised and
// clamped to -1024..1023. Returns the number of codes used, end marker included, or -1 when the
// codes end first. Leading end markers are skipped.
int32_t Mdec_DecodeCoefficients(std::span<const uint16_t> codes, std::array<int32_t, 64>* coefficients);
