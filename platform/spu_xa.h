// CD-XA audio: the reader of the disc image's XA sectors, their ADPCM decoding into a ring of
// stereo frames, and the 37800 Hz (or 18900 Hz) to 44100 Hz resampler that feeds the mix.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

constexpr int XA_SECTOR_BYTES = 2352;
constexpr int XA_SOUND_GROUPS = 18;
constexpr int XA_GROUP_BYTES = 128;
constexpr int XA_DATA_OFFSET = 24; // after sync, header and subheader
constexpr uint32_t SPU_CD_RING_FRAMES = 16384;
constexpr uint32_t SPU_CD_RING_MASK = SPU_CD_RING_FRAMES - 1;
// Room for one more sector of mono (4032 frames) always stays in the ring.
constexpr uint32_t SPU_CD_MAX_BUFFERED = 12351;
constexpr int SPU_CD_SECTORS_PER_CALL = 64;
constexpr int SPU_CD_MAX_AHEAD = 4; // sectors the reader may run ahead of the CD head
constexpr int XA_ZIGZAG_TAPS = 29;
constexpr int XA_ZIGZAG_TABLES = 7;

// Subheader bits.
constexpr uint8_t XA_SUBMODE_AUDIO = 0x04;

using SpuStereoFrame = std::array<int16_t, 2>;

struct SpuCdAudio {
    // Requests of the engine, written under the SPU mutex and taken by the mixer.
    uint32_t generation;     // + 1 by every start and by the stop of a requested stream
    uint32_t seenGeneration; // the last one the mixer took
    int32_t startSector;
    int filterOn;
    int file;
    int channel;
    int requestedPlaying;
    std::atomic<int> muted; // the CD's mute command; set without the lock

    // The mixer's stream.
    int active;
    int32_t readSector;
    FILE* image; // the second, read-only handle on the disc image
    int64_t imageSectors;
    std::array<SpuStereoFrame, SPU_CD_RING_FRAMES> ring;
    uint32_t writeCount, readCount; // ring index = count & SPU_CD_RING_MASK
    int inputRate;                  // 37800 or 18900
    int32_t historyLeft[2], historyRight[2];
    std::array<SpuStereoFrame, 32> window; // the resampler's input, index & 31
    uint8_t windowPosition;
    int inputCounter; // input frames still to enter before the next 7 outputs
    int hold;         // 18900 Hz: 1 after the first of the two entries of a frame
    int outputIndex;  // 0-6; 7 when the outputs need computing
    std::array<SpuStereoFrame, XA_ZIGZAG_TABLES> output;
};

extern const std::array<std::array<int16_t, XA_ZIGZAG_TAPS>, XA_ZIGZAG_TABLES> g_XaZigzagTables;

// Decodes one raw sector into the ring when it is a 4-bit audio sector of the wanted file and
// channel (when the filter is on); sets the input rate. Returns 1 when taken.
int Spu_DecodeXaSector(SpuCdAudio* cd, const uint8_t* sector);

// Mixes n frames of CD audio: dry and send are pairs of left, right; the levels are 0 when the
// CD is not mixed. Reads ahead from the image as far as the block needs.
void Spu_MixCdAudio(SpuCdAudio* cd, int32_t* dry, int32_t* send, int n, int32_t levelLeft, int32_t levelRight,
                    int toReverb);
