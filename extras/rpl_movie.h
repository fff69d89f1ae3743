// The PC edition's movie files (ARMovie .rpl): the text header, the chunk catalogue, the Escape
// 130 video of each chunk and its 4-bit ADPCM sound. Free of the display and the sound device, so
// that the fuzz target reads it; every size and offset of a file is checked before use.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int32_t RPL_HEADER_LINES = 21; // lines 0 to 20 must exist
constexpr int32_t RPL_LINE_SIZE = 256;   // a line keeps at most 255 characters
constexpr int32_t RPL_VIDEO_ESCAPE130 = 130;
constexpr int32_t RPL_SOUND_ADPCM = 101;
constexpr int32_t RPL_MAX_CHUNKS = 100000;
constexpr int32_t RPL_MAX_SIDE = 4096; // larger pictures are refused: w x h x 3 is allocated
constexpr double RPL_DEFAULT_RATE = 15.0;
constexpr int32_t RPL_FRAME_HEADER_BYTES = 16;

struct RplChunk {
    int64_t offset;
    int64_t videoBytes;
    int64_t soundBytes; // right after the video
};

struct RplHeader {
    std::span<const uint8_t> bytes; // the whole file
    int32_t width = 0;
    int32_t height = 0;
    double rate = 0;       // pictures a second
    int32_t soundRate = 0; // 0 = silent
    int32_t channels = 0;
    int32_t bits = 0;
    std::vector<RplChunk> chunks;
};

// The Escape 130 state: 2 x 2 blocks of 6-bit luma, one 5-bit Cb, Cr and a luma average each.
struct RplDecoder {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> luma, previousLuma; // a byte a pixel
    std::vector<uint8_t> cb, previousCb;     // a byte a block
    std::vector<uint8_t> cr, previousCr;
    std::vector<uint8_t> average;
};

struct RplSoundState {
    int32_t predictor[2] = {};
    int32_t stepIndex[2] = {};
};

struct RplBitReader {
    const uint8_t* bytes;
    int64_t lengthBits;
    int64_t position;
};

// 1 when the file is a movie this plays: the header lines and at least one chunk of the
// catalogue read; 0 (after a line for a video format or size not played) otherwise.
int32_t Rpl_ParseHeader(RplHeader* header, std::span<const uint8_t> bytes);
// The line at *position (its CR dropped, cut to size - 1) and *position past its LF; 0 at the
// end of the data.
int32_t Rpl_ReadHeaderLine(const RplHeader* header, int64_t* position, char* destination, int32_t size);
// The planes for a width x height movie, luma 0 and chroma 16; 0 when they cannot be had.
int32_t Rpl_AllocateDecoder(RplDecoder* decoder, int32_t width, int32_t height);
// One chunk's video into rgb (width x height x 3); 16 bytes or fewer keep the previous picture.
void Rpl_DecodeVideoFrame(RplDecoder* decoder, const uint8_t* bytes, int64_t length, uint8_t* rgb);
// n bits, the first read the least significant; bits past the end read as 0.
uint32_t Rpl_ReadBits(RplBitReader* reader, int32_t n);
// A chunk's sound as stereo 16-bit values (a mono byte gives two frames); returns the values.
int32_t Rpl_DecodeSound(RplSoundState* state, int32_t channels, const uint8_t* bytes, int64_t length,
                        int16_t* destination);
void Rpl_FreeMovie(RplDecoder* decoder);
