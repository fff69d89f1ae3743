// MPEG program streams as the other editions' movies store them (the Dreamcast's MPEG-1 system
// streams and the PlayStation 2's MPEG-2 ones): a scanner over a buffer refilled from a source,
// handing out one packet's payload at a time. Every length is checked against what is held: a
// packet cut off by the end of the data ends the stream, never a read past it.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t PSS_BUFFER_SIZE = 589845;
constexpr int32_t PSS_REFILL_BELOW = 65557; // a whole packet (6 + 65535 bytes) and a start code
constexpr int32_t PSS_FILL_LIMIT = 589829;

constexpr uint8_t PS_END_CODE = 0xB9;
constexpr uint8_t PS_PACK_CODE = 0xBA;
constexpr uint8_t PS_PRIVATE_STREAM_1 = 0xBD; // the PlayStation 2's sound
constexpr uint8_t PS_AUDIO_STREAM = 0xC0;     // the first MPEG audio stream: the Dreamcast's ADX sound
constexpr uint8_t PS_VIDEO_STREAM = 0xE0;

// Reads up to length bytes of the movie; 0 or less at its end or on a failure.
using PssSourceRead = int32_t (*)(void* source, uint8_t* destination, int32_t length);

struct PssReader {
    PssSourceRead read = nullptr;
    void* source = nullptr;
    int64_t remaining = 0; // bytes of the movie not read yet
    std::vector<uint8_t> buffer = std::vector<uint8_t>(PSS_BUFFER_SIZE);
    int32_t held = 0;
    int32_t offset = 0; // the scan's position in the buffer
    bool ended = false;
};

struct PsPacket {
    uint8_t stream;         // 0xBD, 0xC0-0xDF or 0xE0-0xEF
    const uint8_t* payload; // valid until the next packet is taken
    int32_t length;
};

// The next packet of a sound or video stream; false once the stream has ended (the end code,
// the end of the data, or a packet that the data cuts off).
bool Pss_NextPacket(PssReader* reader, PsPacket* packet);
