// Test sound in the console's ADPCM forms: sound-RAM sample blocks, and raw CD-XA audio sectors
// as a disc image holds them. Each encoder also gives the samples a decoder must produce.
#pragma once

#include "tests/support/disc_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

constexpr int ADPCM_BLOCK_BYTES = 16;
constexpr int ADPCM_BLOCK_SAMPLES = 28;
constexpr int XA_MONO_SAMPLES = 4032;  // per sector
constexpr int XA_STEREO_FRAMES = 2016; // per sector

// Sound-RAM blocks of 28 samples each (the last block padded with silence), flags 0. decoded,
// when given, receives what the sound processor decodes from them.
std::vector<uint8_t> Adpcm_EncodeBlocks(std::span<const int16_t> pcm, std::vector<int16_t>* decoded = nullptr);
void Adpcm_SetBlockFlags(std::vector<uint8_t>& blocks, int block, uint8_t flags);

struct XaStreamFormat {
    uint8_t file = 1;
    uint8_t channel = 0;
    bool stereo = false;
    bool halfRate = false; // 18900 Hz instead of 37800 Hz
};

// Prediction state of one XA stream, carried from sector to sector.
struct XaEncoder {
    int32_t left[2] = {0, 0};
    int32_t right[2] = {0, 0};
};

// One raw Mode 2 Form 2 audio sector for disc sector `sector` (built by the disc writer) holding
// 18 sound groups. pcm holds XA_MONO_SAMPLES samples, or XA_STEREO_FRAMES left, right pairs
// (shorter input is padded with silence). decoded, when given, receives the decoder's output
// as left, right pairs (mono on both channels).
DiscRawSector Xa_EncodeSector(XaEncoder* encoder, int32_t sector, const XaStreamFormat& format,
                              std::span<const int16_t> pcm, std::vector<int16_t>* decoded = nullptr);

// Writes sectors one after another as a raw 2352-byte-sector image.
void Xa_WriteImage(const char* path, std::span<const DiscRawSector> sectors);
