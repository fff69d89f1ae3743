// The console's picture decoder (MDEC) as the engine's STR movie player calls it: a frame's
// bitstream into run-level codes, the codes into 24-bit macroblocks, read out in slices through
// an output callback. Main thread only.
#pragma once

#include <cstdint>
#include <span>

constexpr int32_t MDEC_MAX_MACROBLOCKS = 1200;
constexpr int32_t MDEC_MACROBLOCK_BYTES = 16 * 16 * 3; // 16 rows of 16 pixels, bytes R, G, B
constexpr int32_t MDEC_OUTPUT_BYTES = MDEC_MAX_MACROBLOCKS * MDEC_MACROBLOCK_BYTES;
constexpr int32_t MDEC_BLOCKS_PER_MACROBLOCK = 6; // Cr, Cb, then Y top-left, top-right, bottom-left, bottom-right
constexpr uint16_t MDEC_END_OF_BLOCK = 0xFE00;
constexpr uint32_t MDEC_CODE_HEADER = 0x3800u << 16;

// The STR frame header: four little-endian 16-bit fields (code words, 0x3800, quantiser scale,
// version); the bitstream of 16-bit little-endian words follows, read most significant bit first.
constexpr int32_t STR_FRAME_HEADER_BYTES = 8;
constexpr int32_t STR_SUPPORTED_VERSION = 2;

// MdecCodeBuffer: word 0 is the header (number of 32-bit code words | MDEC_CODE_HEADER), then
// two 16-bit codes per word, the first in the low half. Each block is quantiser scale << 10 | DC
// (10 bits), then run << 10 | level (10-bit two's complement), ended by MDEC_END_OF_BLOCK.
using MdecCodeBuffer = std::span<uint32_t>;

// Converts one STR frame into codes. Returns 0, or -1 when the frame is refused or cut short:
// - a header word count whose codes do not fit the buffer (or a frame without its header):
//   the buffer gets a header of 0 words;
// - a bitstream that ends before the header's count of codes: the codes read so far are kept
//   and the rest are end markers, as after an invalid code.
// Nothing is read past the frame's end or written past the buffer's.
int32_t Mdec_DecodeBitstream(std::span<const uint8_t> frame, MdecCodeBuffer codes);

// Read position 0, decoded length 0, no pending output requests.
void Mdec_Reset();

// Decodes the complete macroblocks of the buffer (at most MDEC_MAX_MACROBLOCKS) into the output
// and sets the read position to 0. Returns the decoded length in bytes (macroblocks x 768);
// 0 when the header counts more words than the buffer holds.
int32_t Mdec_DecodeBlocks(std::span<const uint32_t> codes);

// Copies wordCount x 4 bytes from the read position (zeros past the decoded length), advances,
// and runs the output callback once for each request, the one made from inside it included;
// a call from inside the callback only queues its request.
void Mdec_ReadOutput(void* destination, int32_t wordCount);

using MdecOutputHandler = void (*)();
// Returns the previous callback.
MdecOutputHandler Mdec_SetOutputHandler(MdecOutputHandler handler);
