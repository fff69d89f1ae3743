/*
 * Turns 16-bit samples into 4-bit ADPCM by trying each allowed pair of filter and shift on 28
 * samples and keeping the pair whose decoded result has the smallest squared error. TryUnit
 * measures one pair and EncodeUnit picks the winner; the sound-RAM and CD-XA encoders differ in
 * how they cut the input and pack the nibbles. The last two decoded values pass from unit to unit
 * as the history, so units must be encoded in playback order. XA keeps that history in the
 * caller's XaEncoder, while sound-RAM encoding starts from zero on each call.
 */
#include "tests/support/adpcm_encoder.h"

#include "tests/support/disc_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Prediction weights in 64ths for the last and the second-last decoded sample: filter 1 predicts
// 60/64 of the last one.
constexpr int32_t FILTER_POSITIVE[5] = {0, 60, 115, 98, 122};
constexpr int32_t FILTER_NEGATIVE[5] = {0, 0, -52, -55, -60};

int32_t Clamp16(int32_t v)
{
    return std::clamp(v, -32768, 32767);
}

// 28 samples under one (shift, filter): the nibbles, the decoded values, the squared error.
struct UnitChoice {
    int shift = 0;
    int filter = 0;
    std::array<uint8_t, ADPCM_BLOCK_SAMPLES> nibbles{};
    std::array<int16_t, ADPCM_BLOCK_SAMPLES> decoded{};
    int64_t error = std::numeric_limits<int64_t>::max();
    int32_t history[2] = {0, 0};
};

// Encodes and decodes in one pass. It leaves the caller's history untouched, so rival pairs can
// all start from the same state.
UnitChoice TryUnit(const int16_t* pcm, int shift, int filter, const int32_t history[2])
{
    UnitChoice c;
    c.shift = shift;
    c.filter = filter;
    c.error = 0;
    int32_t h1 = history[0];
    int32_t h2 = history[1];
    // A larger shift gives finer steps but less reach: shift 0 steps by 4096, shift 12 by 1.
    const int32_t quantum = 1 << (12 - shift);
    for (int i = 0; i < ADPCM_BLOCK_SAMPLES; ++i) {
        const int32_t predicted = (FILTER_POSITIVE[filter] * h1 + FILTER_NEGATIVE[filter] * h2 + 32) >> 6;
        const int32_t residual = pcm[i] - predicted;
        // Nearest quantum, rounding halves away from zero.
        int32_t q = (residual >= 0 ? residual + quantum / 2 : residual - quantum / 2) / quantum;
        // A nibble is signed, -8 to 7. With quantum 256 a residual of 1000 gives 1128 / 256 = 4,
        // decoded as 1024; one of 3000 would need 12, is cut to 7, and the loss shows up in the
        // error.
        q = std::clamp(q, -8, 7);
        const int32_t value = Clamp16(q * quantum + predicted);
        c.nibbles[i] = static_cast<uint8_t>(q & 0xF);
        c.decoded[i] = static_cast<int16_t>(value);
        // Widened before multiplying, as a difference can reach 65535 and its square does not fit
        // 32 bits.
        c.error += static_cast<int64_t>(value - pcm[i]) * (value - pcm[i]);
        // The history takes decoded values, not the input, because a decoder has nothing else to
        // predict from; using the input would let the two drift apart.
        h2 = h1;
        h1 = value;
    }
    c.history[0] = h1;
    c.history[1] = h2;
    return c;
}

// The best (shift, filter) of the first `filters` filters; history moves on past the unit.
UnitChoice EncodeUnit(const int16_t* pcm, int filters, int32_t history[2])
{
    UnitChoice best;
    for (int filter = 0; filter < filters; ++filter) {
        for (int shift = 0; shift <= 12; ++shift) {
            UnitChoice c = TryUnit(pcm, shift, filter, history);
            // Strictly less, so a tie keeps the lower filter, then the lower shift. The first
            // trial always replaces the initial maximum error.
            if (c.error < best.error)
                best = c;
        }
    }
    // Written after the search, since each trial reads the old history.
    history[0] = best.history[0];
    history[1] = best.history[1];
    return best;
}

} // namespace

std::vector<uint8_t> Adpcm_EncodeBlocks(std::span<const int16_t> pcm, std::vector<int16_t>* decoded)
{
    // Rounds up: 29 samples make 2 blocks, and empty input makes none.
    const size_t blocks = (pcm.size() + ADPCM_BLOCK_SAMPLES - 1) / ADPCM_BLOCK_SAMPLES;
    std::vector<uint8_t> out(blocks * ADPCM_BLOCK_BYTES, 0);
    int32_t history[2] = {0, 0};
    if (decoded)
        decoded->clear();
    for (size_t b = 0; b < blocks; ++b) {
        std::array<int16_t, ADPCM_BLOCK_SAMPLES> unit{};
        const size_t first = b * ADPCM_BLOCK_SAMPLES;
        std::copy(pcm.begin() + first, pcm.begin() + std::min(pcm.size(), first + ADPCM_BLOCK_SAMPLES), unit.begin());
        const UnitChoice c = EncodeUnit(unit.data(), 5, history);
        uint8_t* block = &out[b * ADPCM_BLOCK_BYTES];
        // Filter in the high nibble, shift in the low: filter 2 with shift 5 gives 0x25.
        block[0] = static_cast<uint8_t>(c.filter << 4 | c.shift);
        // The earlier sample of a pair takes the low nibble. Samples 0 and 1 share byte 2, samples
        // 26 and 27 byte 15. The OR relies on the zero-filled output.
        for (int i = 0; i < ADPCM_BLOCK_SAMPLES; ++i)
            block[2 + i / 2] |= static_cast<uint8_t>(c.nibbles[i] << (i & 1 ? 4 : 0));
        if (decoded)
            decoded->insert(decoded->end(), c.decoded.begin(), c.decoded.end());
    }
    return out;
}

void Adpcm_SetBlockFlags(std::vector<uint8_t>& blocks, int block, uint8_t flags)
{
    // Replaces the whole flag byte, the second of the block; at() throws when the block lies
    // outside the vector.
    blocks.at(static_cast<size_t>(block) * ADPCM_BLOCK_BYTES + 1) = flags;
}

DiscRawSector Xa_EncodeSector(XaEncoder* encoder, int32_t sector, const XaStreamFormat& format,
                              std::span<const int16_t> pcm, std::vector<int16_t>* decoded)
{
    const uint8_t coding = static_cast<uint8_t>((format.stereo ? 1 : 0) | (format.halfRate ? 0x04 : 0));
    std::vector<uint8_t> payload(DISC_FORM2_DATA_SIZE, 0);
    std::vector<int16_t> input(XA_MONO_SAMPLES, 0);
    // Samples beyond one sector's worth are ignored, so the caller has to split longer sound.
    std::copy(pcm.begin(), pcm.begin() + std::min<size_t>(pcm.size(), XA_MONO_SAMPLES), input.begin());
    if (decoded)
        decoded->assign(format.stereo ? 2 * XA_STEREO_FRAMES : 2 * XA_MONO_SAMPLES, 0);

    for (int g = 0; g < 18; ++g) {
        uint8_t* group = &payload[128 * g];
        for (int unit = 0; unit < 8; ++unit) {
            // Stereo: even units left, odd units right, 28 frames per unit pair. Mono: 56
            // samples per unit pair, the even unit first.
            std::array<int16_t, ADPCM_BLOCK_SAMPLES> samples;
            const int k = unit / 2;
            // Mono runs all eight units through the left history, as they follow one another in
            // time; stereo keeps a separate history for each side.
            int32_t* history = (format.stereo && (unit & 1)) ? encoder->right : encoder->left;
            // In group 1, unit 3 starts at frame 112 + 28 = 140 in stereo and at sample 224 + 56 +
            // 28 = 308 in mono.
            const int firstFrame = format.stereo ? g * 112 + k * 28 : g * 224 + k * 56 + (unit & 1) * 28;
            for (int j = 0; j < ADPCM_BLOCK_SAMPLES; ++j)
                samples[j] = format.stereo ? input[2 * (firstFrame + j) + (unit & 1)] : input[firstFrame + j];
            const UnitChoice c = EncodeUnit(samples.data(), 4, history);
            group[4 + unit] = static_cast<uint8_t>(c.filter << 4 | c.shift);
            // Units are interleaved: each sample index owns four bytes, one per unit pair. Sample
            // 2 of unit 3 goes to the high nibble of byte 16 + 8 + 1 = 25.
            for (int j = 0; j < ADPCM_BLOCK_SAMPLES; ++j)
                group[16 + 4 * j + k] |= static_cast<uint8_t>(c.nibbles[j] << ((unit & 1) ? 4 : 0));
            if (decoded) {
                for (int j = 0; j < ADPCM_BLOCK_SAMPLES; ++j) {
                    if (format.stereo) {
                        (*decoded)[2 * (firstFrame + j) + (unit & 1)] = c.decoded[j];
                    } else {
                        (*decoded)[2 * (firstFrame + j)] = c.decoded[j];
                        (*decoded)[2 * (firstFrame + j) + 1] = c.decoded[j];
                    }
                }
            }
        }
        // The header copies that let a reader repair a damaged header.
        std::copy(group + 4, group + 8, group);
        // Units 0 to 3 have their headers at bytes 4 to 7, repeated at 0 to 3; units 4 to 7 have
        // theirs at 8 to 11, repeated here at 12 to 15.
        std::copy(group + 8, group + 12, group + 12);
    }
    return Disc_EncodeSector(sector, Disc_XaAudioSector(format.file, format.channel, coding, payload));
}

void Xa_WriteImage(const char* path, std::span<const DiscRawSector> sectors)
{
    std::vector<uint8_t> image;
    for (const auto& s : sectors)
        image.insert(image.end(), s.begin(), s.end());
    Disc_WriteFile(path, image);
}
