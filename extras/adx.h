// CRI ADX sound as the Dreamcast's movies carry it in their audio packets: the store the packets
// are collected in, the header, and the 4-bit blocks decoded to 16-bit stereo. Only the form the
// movies use is played (encoding 3, 18-byte blocks, 4 bits, 1 or 2 channels); any other ends the
// sound and the movie plays silent.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t ADX_FIRST_CAPACITY = 256 * 1024;
constexpr uint32_t ADX_MAX_CAPACITY = 64 * 1024 * 1024; // about 20 minutes of stereo sound
constexpr uint32_t ADX_COMPACT_AFTER = 4194304;         // decoded bytes moved out past this
constexpr int32_t ADX_MIN_HEADER = 20;
constexpr int32_t ADX_BLOCK_BYTES = 18;
constexpr int32_t ADX_BLOCK_SAMPLES = 32;
constexpr int32_t ADX_AHEAD_BYTES_PER_1000 = 1200; // queued bytes kept below rate x 1.2: about 0.3 s of frames

struct AdxStream {
    std::vector<uint8_t> bytes; // the store; its size is the capacity
    uint32_t length = 0;        // bytes collected
    uint32_t readOffset = 0;    // the first undecoded byte (the first block once the header is read)
    bool headerRead = false;
    int32_t channels = 0;                       // 1 or 2
    int32_t rate = 0;                           // samples a second
    int32_t coefficient1 = 0, coefficient2 = 0; // prediction, 4096ths
    int32_t history[2][2] = {};                 // per channel: previous sample, the one before
    bool ended = false;                         // the end marker, or a header of a form not played
};

// Appends an audio packet's bytes; 0 (the packet dropped) when the store cannot grow to hold them.
int32_t Adx_Append(AdxStream* stream, const uint8_t* bytes, int32_t length);
// 1 when the header has been read, now or before; 0 while more bytes are needed or when the
// form is not played (then the stream has ended).
int32_t Adx_ParseHeader(AdxStream* stream);
// Decodes whole block groups into interleaved stereo frames while the buffer has room for 32
// more; returns the frames written.
int32_t Adx_DecodeFrames(AdxStream* stream, int16_t* frames, int32_t capacity);
// Decodes and queues on the device while it holds less than rate x 1.2 bytes; adds the frames
// queued to the count.
void Adx_QueueAudio(uint32_t device, AdxStream* stream, int16_t* frames, int32_t capacity, int64_t* framesQueued);
