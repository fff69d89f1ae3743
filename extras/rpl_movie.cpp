/*
 * Turns the bytes of a movie file into RGB pictures and 16-bit stereo samples, one chunk at a
 * time. Rpl_ParseHeader borrows the file's bytes and lists the chunks, Rpl_AllocateDecoder sizes
 * the planes, and the two decoders then take the chunks one after the other. Both carry state
 * forward: the video copies skipped blocks from the previous picture, and the sound continues from
 * the last predictor and step index. Chunks therefore have to be decoded in file order, each once.
 */
#include "extras/rpl_movie.h"
#include "engine/core/engine_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum RplHeaderLine : int32_t {
    LINE_MAGIC = 0,
    LINE_VIDEO_FORMAT = 4,
    LINE_WIDTH = 5,
    LINE_HEIGHT = 6,
    LINE_RATE = 8,
    LINE_SOUND_FORMAT = 9,
    LINE_SOUND_RATE = 10,
    LINE_CHANNELS = 11,
    LINE_BITS = 12,
    LINE_LAST_CHUNK = 14,
    LINE_CATALOGUE = 17,
};

// How far a pixel lies from its block's average, picked by 2 bits, with LUMA_SIGN giving the
// direction. Average 20, difference 1 and sign row 1 give 16, 24, 20 and 20.
constexpr std::array<int32_t, 4> LUMA_OFFSET = {2, 4, 10, 20};
// One row for each 6-bit code, so no index read from a file can leave the table. The signs go top
// left, top right, bottom left, bottom right.
constexpr std::array<std::array<int8_t, 4>, 64> LUMA_SIGN = {{
    {0, 0, 0, 0},   {-1, 1, 0, 0},  {1, -1, 0, 0},  {-1, 0, 1, 0},   {-1, 1, 1, 0},   {0, -1, 1, 0},   {1, -1, 1, 0},
    {-1, -1, 1, 0}, {1, 0, -1, 0},  {0, 1, -1, 0},  {1, 1, -1, 0},   {-1, 1, -1, 0},  {1, -1, -1, 0},  {-1, 0, 0, 1},
    {-1, 1, 0, 1},  {0, -1, 0, 1},  {0, 0, 0, 0},   {1, -1, 0, 1},   {-1, -1, 0, 1},  {-1, 0, 1, 1},   {-1, 1, 1, 1},
    {0, -1, 1, 1},  {1, -1, 1, 1},  {-1, -1, 1, 1}, {0, 0, -1, 1},   {1, 0, -1, 1},   {-1, 0, -1, 1},  {0, 1, -1, 1},
    {1, 1, -1, 1},  {-1, 1, -1, 1}, {0, -1, -1, 1}, {1, -1, -1, 1},  {0, 0, 0, 0},    {-1, -1, -1, 1}, {1, 0, 0, -1},
    {0, 1, 0, -1},  {1, 1, 0, -1},  {-1, 1, 0, -1}, {1, -1, 0, -1},  {0, 0, 1, -1},   {1, 0, 1, -1},   {-1, 0, 1, -1},
    {0, 1, 1, -1},  {1, 1, 1, -1},  {-1, 1, 1, -1}, {0, -1, 1, -1},  {1, -1, 1, -1},  {-1, -1, 1, -1}, {0, 0, 0, 0},
    {1, 0, -1, -1}, {0, 1, -1, -1}, {1, 1, -1, -1}, {-1, 1, -1, -1}, {1, -1, -1, -1}, {0, 0, 0, 0},    {0, 0, 0, 0},
    {0, 0, 0, 0},   {0, 0, 0, 0},   {0, 0, 0, 0},   {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0},
    {0, 0, 0, 0},
}};
constexpr std::array<int32_t, 8> LUMA_ADJUST = {-4, -3, -2, -1, 1, 2, 3, 4};
// Used with CR_ADJUST under one 3-bit index: the eight steps lead to the eight neighbours of the
// current Cb, Cr pair.
constexpr std::array<int32_t, 8> CB_ADJUST = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int32_t, 8> CR_ADJUST = {0, 1, 1, 1, 0, -1, -1, -1};
// The 8-bit chroma of a 5-bit code, in finer steps near the middle. Code 16, with which the planes
// start, gives 128: no colour.
constexpr std::array<int32_t, 32> CHROMA = {20,  28,  36,  44,  52,  60,  68,  76,  84,  92,  100,
                                            106, 112, 116, 120, 124, 128, 132, 136, 140, 144, 150,
                                            156, 164, 172, 180, 188, 196, 204, 212, 220, 228};

constexpr std::array<int32_t, 89> IMA_STEPS = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble; both halves are equal because the sign bit does not affect the
// step.
constexpr std::array<int32_t, 16> IMA_INDEX_CHANGE = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

uint8_t Clamp8(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Skip counts: 1 gives 0 (code the block); else 3, 8 or 15 bits, each 0 meaning the next form.
int32_t ReadSkip(RplBitReader* reader, int32_t blocks)
{
    // With fewer than 4 bits left the data counts as finished: the skip covers all blocks, so the
    // rest of the picture is copied.
    if (reader->lengthBits - reader->position < 4)
        return blocks;
    if (Rpl_ReadBits(reader, 1))
        return 0;
    if (const uint32_t v = Rpl_ReadBits(reader, 3))
        return static_cast<int32_t>(v);
    // The three forms join without overlap: 1 to 7, 8 to 262, then 263 to 33029.
    if (const uint32_t v = Rpl_ReadBits(reader, 8))
        return static_cast<int32_t>(v) + 7;
    if (const uint32_t v = Rpl_ReadBits(reader, 15))
        return static_cast<int32_t>(v) + 262;
    return blocks;
}

// Moves the predictor by a quarter of the step times the low three bits, bit 3 being the sign,
// then picks the step for the next nibble. From a fresh state code 7 gives 7 * 7 >> 2 = 12 and
// moves the index from 0 to 8, where the step is 16.
int16_t DecodeNibble(RplSoundState* state, int32_t channel, int32_t code)
{
    const int32_t step = IMA_STEPS[state->stepIndex[channel]];
    const int32_t diff = ((code & 7) * step) >> 2;
    state->stepIndex[channel] = std::clamp(state->stepIndex[channel] + IMA_INDEX_CHANGE[code], 0, 88);
    const int32_t predictor = state->predictor[channel] + ((code & 8) ? -diff : diff);
    state->predictor[channel] = std::clamp(predictor, -32768, 32767);
    return static_cast<int16_t>(state->predictor[channel]);
}

// Text without a number gives 0, which is refused as a width, height or catalogue offset but
// accepted as the last chunk's number.
long LineNumber(const char* line)
{
    return std::strtol(line, nullptr, 10);
}

} // namespace

int32_t Rpl_ReadHeaderLine(const RplHeader* header, int64_t* position, char* destination, int32_t size)
{
    const int64_t length = static_cast<int64_t>(header->bytes.size());
    if (*position < 0 || *position >= length)
        return 0;
    int32_t kept = 0;
    while (*position < length) {
        const char c = static_cast<char>(header->bytes[static_cast<size_t>(*position)]);
        ++*position;
        if (c == '\n')
            break;
        // An over-long line is still read to its LF, so that the next call starts on the next
        // line.
        if (c != '\r' && kept < size - 1)
            destination[kept++] = c;
    }
    destination[kept] = '\0';
    return 1;
}

// The header keeps a view of bytes, not a copy, so the file's buffer must outlive it. Sound of
// another format does not refuse the movie; it only leaves soundRate at 0.
int32_t Rpl_ParseHeader(RplHeader* header, std::span<const uint8_t> bytes)
{
    header->bytes = bytes;
    header->chunks.clear();
    std::array<std::array<char, RPL_LINE_SIZE>, RPL_HEADER_LINES> lines;
    int64_t position = 0;
    for (auto& line : lines)
        if (!Rpl_ReadHeaderLine(header, &position, line.data(), RPL_LINE_SIZE))
            return 0;
    if (std::strncmp(lines[LINE_MAGIC].data(), "ARMovie", 7) != 0)
        return 0;
    const long format = LineNumber(lines[LINE_VIDEO_FORMAT].data());
    if (format != RPL_VIDEO_ESCAPE130) {
        EngineLog_Print(LOG_GENERAL, "PC movie: video format %ld, only Escape 130 is played", format);
        return 0;
    }
    const long width = LineNumber(lines[LINE_WIDTH].data());
    const long height = LineNumber(lines[LINE_HEIGHT].data());
    // The decoder works on 2 x 2 blocks, so an odd side would leave pixels without a block.
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return 0;
    if (width > RPL_MAX_SIDE || height > RPL_MAX_SIDE) {
        EngineLog_Print(LOG_GENERAL, "PC movie: pictures of %ld x %ld, at most %d a side are played", width, height,
                        RPL_MAX_SIDE);
        return 0;
    }
    header->width = static_cast<int32_t>(width);
    header->height = static_cast<int32_t>(height);
    const double rate = std::strtod(lines[LINE_RATE].data(), nullptr);
    header->rate = rate > 1.0 ? rate : RPL_DEFAULT_RATE;
    const long soundRate = LineNumber(lines[LINE_SOUND_RATE].data());
    header->channels = static_cast<int32_t>(LineNumber(lines[LINE_CHANNELS].data()));
    header->bits = static_cast<int32_t>(LineNumber(lines[LINE_BITS].data()));
    const bool sound = LineNumber(lines[LINE_SOUND_FORMAT].data()) == RPL_SOUND_ADPCM && soundRate > 0 &&
                       soundRate <= INT32_MAX && (header->channels == 1 || header->channels == 2) && header->bits == 4;
    header->soundRate = sound ? static_cast<int32_t>(soundRate) : 0;
    // The header names the last chunk, counted from 0: 9 means ten chunks.
    const long chunks = LineNumber(lines[LINE_LAST_CHUNK].data()) + 1;
    const long catalogue = LineNumber(lines[LINE_CATALOGUE].data());
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (chunks < 1 || chunks > RPL_MAX_CHUNKS || catalogue <= 0 || catalogue >= size)
        return 0;
    position = catalogue;
    char line[RPL_LINE_SIZE];
    for (long i = 0; i < chunks && Rpl_ReadHeaderLine(header, &position, line, sizeof(line)); ++i) {
        long offset = -1, video = -1, soundBytes = -1;
        // Each value is held to the file size before the three are added, and the sum keeps the
        // chunk inside the file. The first bad line ends the list; the chunks before it stay
        // playable.
        if (std::sscanf(line, "%ld , %ld ; %ld", &offset, &video, &soundBytes) != 3 || offset < 0 || video < 0 ||
            soundBytes < 0 || offset > size || video > size || soundBytes > size || offset + video + soundBytes > size)
            break;
        header->chunks.push_back({offset, video, soundBytes});
    }
    return header->chunks.empty() ? 0 : 1;
}

int32_t Rpl_AllocateDecoder(RplDecoder* decoder, int32_t width, int32_t height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        decoder->luma.assign(pixels, 0);
        decoder->previousLuma.assign(pixels, 0);
        decoder->cb.assign(pixels / 4, 16);
        decoder->previousCb.assign(pixels / 4, 16);
        decoder->cr.assign(pixels / 4, 16);
        decoder->previousCr.assign(pixels / 4, 16);
        decoder->average.assign(pixels / 4, 0);
    } catch (const std::bad_alloc&) {
        // Releases the planes that were made before the failure.
        Rpl_FreeMovie(decoder);
        return 0;
    }
    decoder->width = width;
    decoder->height = height;
    return 1;
}

// Takes each byte from its low end: from 0x0B one bit gives 1 and the next three give 5. The
// position moves on past the end too, so cut-off data reads as zeros and never out of bounds.
uint32_t Rpl_ReadBits(RplBitReader* reader, int32_t n)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i, ++reader->position)
        if (reader->position < reader->lengthBits &&
            (reader->bytes[reader->position / 8] >> (reader->position & 7) & 1))
            value |= 1u << i;
    return value;
}

void Rpl_DecodeVideoFrame(RplDecoder* decoder, const uint8_t* bytes, int64_t length, uint8_t* rgb)
{
    if (length <= RPL_FRAME_HEADER_BYTES)
        return;
    RplBitReader reader{bytes + RPL_FRAME_HEADER_BYTES, (length - RPL_FRAME_HEADER_BYTES) * 8, 0};
    const int32_t blocksWide = decoder->width / 2;
    const int32_t blocks = blocksWide * (decoder->height / 2);
    std::array<int32_t, 4> y = {};
    int32_t average = 0, cb = 16, cr = 16, skip = -1;
    for (int32_t b = 0; b < blocks; ++b) {
        // In a picture 320 wide, block 161 lies at row 2, column 2, and its pixels are 642, 643,
        // 962 and 963.
        const size_t row = static_cast<size_t>(b / blocksWide) * 2, column = static_cast<size_t>(b % blocksWide) * 2;
        const size_t width = static_cast<size_t>(decoder->width);
        const std::array<size_t, 4> at = {row * width + column, row * width + column + 1, (row + 1) * width + column,
                                          (row + 1) * width + column + 1};
        // At -1 a new count is due. A count of 3 copies three blocks, reaches 0 and has the fourth
        // coded without another read; that block brings it back to -1.
        if (skip == -1)
            skip = ReadSkip(&reader, blocks);
        if (skip > 0) {
            for (int32_t k = 0; k < 4; ++k)
                y[k] = decoder->previousLuma[at[k]];
            average = decoder->average[b];
            cb = decoder->previousCb[b];
            cr = decoder->previousCr[b];
        } else {
            // The first bit marks a patterned block, the second a flat one. With neither, the
            // block takes the four pixels of the block before it, whether that was coded or
            // copied.
            if (Rpl_ReadBits(&reader, 1)) {
                const uint32_t signRow = Rpl_ReadBits(&reader, 6);
                const uint32_t difference = Rpl_ReadBits(&reader, 2);
                average = 2 * static_cast<int32_t>(Rpl_ReadBits(&reader, 5));
                for (int32_t k = 0; k < 4; ++k)
                    y[k] = std::clamp(average + LUMA_OFFSET[difference] * LUMA_SIGN[signRow][k], 0, 63);
            } else if (Rpl_ReadBits(&reader, 1)) {
                // The average is sent whole or as a step from the last one, which wraps within 6
                // bits: 1 - 4 becomes 61.
                if (Rpl_ReadBits(&reader, 1))
                    average = static_cast<int32_t>(Rpl_ReadBits(&reader, 6));
                else
                    average = (average + LUMA_ADJUST[Rpl_ReadBits(&reader, 3)]) & 63;
                y.fill(average);
            }
            // Without this bit the chroma of the block before stays. Steps wrap within 5 bits,
            // which keeps both values inside CHROMA.
            if (Rpl_ReadBits(&reader, 1)) {
                if (Rpl_ReadBits(&reader, 1)) {
                    cb = static_cast<int32_t>(Rpl_ReadBits(&reader, 5));
                    cr = static_cast<int32_t>(Rpl_ReadBits(&reader, 5));
                } else {
                    const uint32_t j = Rpl_ReadBits(&reader, 3);
                    cb = (cb + CB_ADJUST[j]) & 31;
                    cr = (cr + CR_ADJUST[j]) & 31;
                }
            }
        }
        for (int32_t k = 0; k < 4; ++k)
            decoder->luma[at[k]] = static_cast<uint8_t>(y[k]);
        decoder->average[b] = static_cast<uint8_t>(average);
        decoder->cb[b] = static_cast<uint8_t>(cb);
        decoder->cr[b] = static_cast<uint8_t>(cr);
        --skip;
        // Luma goes from 6 to 8 bits, and the factors are 16.16 fixed point, 91881 being 1.402.
        // Luma 40 with Cb 16 and Cr 20 gives v = 16 and the colour 182, 149, 160.
        const int32_t u = CHROMA[cb] - 128, v = CHROMA[cr] - 128;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t luma = y[k] * 4;
            uint8_t* out = rgb + at[k] * 3;
            out[0] = Clamp8(luma + (v * 91881 >> 16));
            out[1] = Clamp8(luma - ((u * 22554 + v * 46802) >> 16));
            out[2] = Clamp8(luma + (u * 116130 >> 16));
        }
    }
    // The finished picture becomes the reference for the next one. The planes swapped in hold
    // older data, but the next picture overwrites every block of them.
    std::swap(decoder->luma, decoder->previousLuma);
    std::swap(decoder->cb, decoder->previousCb);
    std::swap(decoder->cr, decoder->previousCr);
}

// The high nibble comes first. In stereo the nibbles are channels 0 and 1; in mono they are two
// samples in a row, each written to both sides. The destination needs 4 values a byte for mono and
// 2 for stereo.
int32_t Rpl_DecodeSound(RplSoundState* state, int32_t channels, const uint8_t* bytes, int64_t length,
                        int16_t* destination)
{
    int32_t written = 0;
    for (int64_t i = 0; i < length; ++i) {
        const int16_t high = DecodeNibble(state, 0, bytes[i] >> 4);
        const int16_t low = DecodeNibble(state, channels == 2 ? 1 : 0, bytes[i] & 0x0F);
        if (channels == 2) {
            destination[written++] = high;
            destination[written++] = low;
        } else {
            for (const int16_t sample : {high, high, low, low})
                destination[written++] = sample;
        }
    }
    return written;
}

void Rpl_FreeMovie(RplDecoder* decoder)
{
    *decoder = RplDecoder{};
}
