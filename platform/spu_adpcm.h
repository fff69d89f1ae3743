// ADPCM sample decoding, shared by sound-RAM blocks and CD-XA sound groups, and the sound
// processor's 4-point interpolation.
#pragma once

#include <array>
#include <cstdint>

constexpr int SPU_BLOCK_BYTES = 16;
constexpr int SPU_BLOCK_SAMPLES = 28;
constexpr int SPU_GAUSS_ENTRIES = 512;

// ADPCM block flags (byte 1 of a sound-RAM block).
enum SpuBlockFlags : uint8_t {
    SPU_BLOCK_LOOP_END = 0x01,
    SPU_BLOCK_LOOP_REPEAT = 0x02,
    SPU_BLOCK_LOOP_START = 0x04,
};

// The prediction filter pairs (f0, f1) in 1/64.
constexpr std::array<std::array<int32_t, 2>, 5> SPU_ADPCM_FILTERS{{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};

// The console's interpolation table (a windowed kernel; every i gives the four taps g[i],
// g[0xFF-i], g[0x100+i], g[0x1FF-i] a sum of about 0x7F80).
extern const std::array<int16_t, SPU_GAUSS_ENTRIES> g_SpuGaussTable;
// The same taps side by side for each fraction i: oldest, older, old, newest.
using SpuGaussTaps = std::array<int16_t, 4>;
extern const std::array<SpuGaussTaps, 256> g_SpuGaussTaps;

// count 4-bit samples (nibbleAt(i) gives the i-th in its low four bits) through filter FILTER
// into out(i, sample); history[0] is the last sample, history[1] the one before, and moves on.
template <int FILTER, typename NibbleAt, typename Out>
inline void Spu_DecodeWithFilter(int count, int shift, int32_t history[2], NibbleAt nibbleAt, Out out)
{
    // Constant factors keep the multiply short on the chain from sample to sample.
    constexpr int32_t f0 = SPU_ADPCM_FILTERS[FILTER][0];
    constexpr int32_t f1 = SPU_ADPCM_FILTERS[FILTER][1];
    int32_t h1 = history[0];
    int32_t h2 = history[1];
    for (int i = 0; i < count; ++i) {
        const int32_t expanded = static_cast<int16_t>((nibbleAt(i) & 0xF) << 12) >> shift;
        int32_t value = expanded + ((f0 * h1 + f1 * h2 + 32) >> 6);
        // A branch the predictor gets right keeps the clamp off that chain as well.
        if (__builtin_expect(static_cast<uint32_t>(value + 32768) > 0xFFFF, 0))
            value = value < 0 ? -32768 : 32767;
        out(i, static_cast<int16_t>(value));
        h2 = h1;
        h1 = value;
    }
    history[0] = h1;
    history[1] = h2;
}

// The same for a filter (0-4) known only at run time. Shift 13-15 act as 9 (Spu_AdpcmShift).
template <typename NibbleAt, typename Out>
inline void Spu_DecodeSamples(int count, int shift, int filter, int32_t history[2], NibbleAt nibbleAt, Out out)
{
    switch (filter) {
    case 1:
        Spu_DecodeWithFilter<1>(count, shift, history, nibbleAt, out);
        break;
    case 2:
        Spu_DecodeWithFilter<2>(count, shift, history, nibbleAt, out);
        break;
    case 3:
        Spu_DecodeWithFilter<3>(count, shift, history, nibbleAt, out);
        break;
    case 4:
        Spu_DecodeWithFilter<4>(count, shift, history, nibbleAt, out);
        break;
    default:
        Spu_DecodeWithFilter<0>(count, shift, history, nibbleAt, out);
        break;
    }
}

// Shift from a header byte's low nibble (13-15 act as 9).
inline int Spu_AdpcmShift(uint8_t header)
{
    const int shift = header & 0xF;
    return shift > 12 ? 9 : shift;
}

// A 16-byte sound-RAM block into 28 samples; filters 5-7 act as 0. Returns the flags byte.
uint8_t Spu_DecodeBlock(const uint8_t* block, int16_t* samples, int32_t history[2]);

// Interpolation at fraction i (0-255) between the four newest samples.
inline int32_t Spu_Interpolate(int i, int32_t oldest, int32_t older, int32_t old, int32_t newest)
{
    const SpuGaussTaps& g = g_SpuGaussTaps[i];
    return ((g[0] * oldest) >> 15) + ((g[1] * older) >> 15) + ((g[2] * old) >> 15) + ((g[3] * newest) >> 15);
}
