/*
 * Collects ADX bytes as packets arrive and turns them into 16-bit stereo frames for the movie's
 * audio device. Adx_Append fills the store, Adx_ParseHeader must succeed before decoding since it
 * sets channels, coefficients and the first block's offset, and Adx_QueueAudio decodes just enough
 * to keep the device supplied. Sample history lives in the stream, so blocks must be decoded in
 * order. Once ended is set, nothing more is decoded.
 */
#include "extras/adx.h"

#include "common/byte_order.h"
#include "platform/api/movie_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace {

constexpr uint8_t ADX_ENCODING_TYPE = 3;
constexpr uint8_t ADX_BITS = 4;
constexpr uint16_t ADX_END_SCALE = 0x8000;

int16_t Clamp16(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

// The capacity doubles until the bytes fit: with 256 KiB in the store and 600 KiB needed it
// becomes 1 MiB. Growing may move the store, so pointers into it don't survive this call. An empty
// packet counts as success.
int32_t Adx_Append(AdxStream* stream, const uint8_t* bytes, int32_t length)
{
    if (length <= 0)
        return 1;
    const uint64_t needed = uint64_t(stream->length) + uint64_t(length);
    if (needed > stream->bytes.size()) {
        uint64_t capacity = std::max<uint64_t>(stream->bytes.size(), ADX_FIRST_CAPACITY);
        while (capacity < needed)
            capacity *= 2;
        if (capacity > ADX_MAX_CAPACITY)
            return 0;
        try {
            stream->bytes.resize(capacity);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    std::memcpy(stream->bytes.data() + stream->length, bytes, static_cast<size_t>(length));
    stream->length += static_cast<uint32_t>(length);
    return 1;
}

int32_t Adx_ParseHeader(AdxStream* stream)
{
    if (stream->headerRead)
        return 1;
    if (stream->ended || stream->length < ADX_MIN_HEADER)
        return 0;
    const std::span<const uint8_t> bytes(stream->bytes.data(), stream->length);
    // The size field doesn't count the first four bytes, hence the 4 added.
    const uint32_t headerSize = *ByteOrder_ReadBe16(bytes, 2) + 4u;
    if (headerSize > stream->length)
        return 0;
    const uint32_t rate = *ByteOrder_ReadBe32(bytes, 8);
    const uint16_t cutOff = *ByteOrder_ReadBe16(bytes, 16);
    if (bytes[0] != 0x80 || bytes[1] != 0x00 || bytes[4] != ADX_ENCODING_TYPE || bytes[5] != ADX_BLOCK_BYTES ||
        bytes[6] != ADX_BITS || (bytes[7] != 1 && bytes[7] != 2) || rate == 0 || rate > INT32_MAX) {
        stream->ended = true;
        return 0;
    }
    // Derives the two prediction factors from the cut-off frequency and the rate. A cut-off of 500
    // at 44100 Hz gives c of about 0.8953, so the coefficients are 7334 and -3283, in 4096ths.
    const double s = std::numbers::sqrt2;
    const double a = s - std::cos(2.0 * std::numbers::pi * cutOff / rate);
    const double b = s - 1.0;
    const double c = (a - std::sqrt((a - b) * (a + b))) / b;
    const double first = std::floor(2.0 * c * 4096.0 + 0.5);
    const double second = std::floor(0.5 - c * c * 4096.0);
    // Checked before the casts, because converting a value that doesn't fit an int32_t is
    // undefined.
    if (!std::isfinite(first) || !std::isfinite(second) || std::fabs(first) > 65536 || std::fabs(second) > 65536) {
        stream->ended = true;
        return 0;
    }
    stream->coefficient1 = static_cast<int32_t>(first);
    stream->coefficient2 = static_cast<int32_t>(second);
    stream->channels = bytes[7];
    stream->rate = static_cast<int32_t>(rate);
    stream->readOffset = headerSize;
    stream->headerRead = true;
    return 1;
}

int32_t Adx_DecodeFrames(AdxStream* stream, int16_t* frames, int32_t capacity)
{
    int32_t written = 0;
    // One block for each channel; a group is decoded only when all of it has arrived.
    const uint32_t group = ADX_BLOCK_BYTES * static_cast<uint32_t>(stream->channels);
    // The subtraction is unsigned and relies on readOffset never passing length.
    while (!stream->ended && stream->length - stream->readOffset >= group && capacity - written >= ADX_BLOCK_SAMPLES) {
        const uint8_t* blocks = stream->bytes.data() + stream->readOffset;
        for (int32_t channel = 0; channel < stream->channels; ++channel) {
            const uint8_t* block = blocks + channel * ADX_BLOCK_BYTES;
            const uint16_t scale = static_cast<uint16_t>(block[0] << 8 | block[1]);
            // The end marker stops the group before written advances, so none of its samples are
            // counted.
            if (scale & ADX_END_SCALE) {
                stream->ended = true;
                break;
            }
            int32_t* history = stream->history[channel];
            for (int32_t i = 0; i < ADX_BLOCK_SAMPLES; ++i) {
                const uint8_t pair = block[2 + i / 2];
                // The high nibble comes first. Flipping bit 3 and subtracting 8 extends the sign:
                // 0xF becomes 7, then -1.
                const int32_t nibble = ((i & 1) ? (pair & 0x0F) : (pair >> 4)) ^ 8;
                const int32_t n = nibble - 8; // the nibble as a signed value, -8 to 7
                // With coefficients 7334 and -3283 and history 1000 and 900, this gives 4379300 >>
                // 12 = 1069.
                const int32_t predicted = (stream->coefficient1 * history[0] + stream->coefficient2 * history[1]) >> 12;
                const int16_t sample = Clamp16(scale * n + predicted);
                history[1] = history[0];
                // The history keeps the clamped sample, which the next prediction builds on.
                history[0] = sample;
                int16_t* frame = frames + 2 * (written + i);
                // Mono is written to both sides, so the output is stereo in either case.
                if (stream->channels == 1)
                    frame[0] = frame[1] = sample;
                else
                    frame[channel] = sample;
            }
        }
        if (stream->ended)
            break;
        stream->readOffset += group;
        written += ADX_BLOCK_SAMPLES;
    }
    // Waiting for a large offset avoids moving the remaining bytes after every call; the ranges
    // may overlap, hence memmove.
    if (stream->readOffset > ADX_COMPACT_AFTER) {
        const uint32_t kept = stream->length - stream->readOffset;
        std::memmove(stream->bytes.data(), stream->bytes.data() + stream->readOffset, kept);
        stream->length = kept;
        stream->readOffset = 0;
    }
    return written;
}

// At 44100 Hz the limit is 52920 bytes, or 13230 stereo frames. Device 0 queues nothing.
void Adx_QueueAudio(uint32_t device, AdxStream* stream, int16_t* frames, int32_t capacity, int64_t* framesQueued)
{
    while (device && stream->headerRead && !stream->ended &&
           MovieOut_QueuedBytes(device) < uint64_t(stream->rate) * ADX_AHEAD_BYTES_PER_1000 / 1000) {
        const int32_t decoded = Adx_DecodeFrames(stream, frames, capacity);
        // No whole group, the end marker or a buffer under 32 frames gives 0; without this return
        // the loop could spin forever.
        if (decoded == 0)
            return;
        MovieOut_QueueAudio(device, frames, static_cast<uint32_t>(decoded));
        *framesQueued += decoded;
    }
}
