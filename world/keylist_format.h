// The stored keylist: its header offsets, channel codes, stream lengths and mask bits, and the
// check of a keylist from an object file before anything plays it. Free of console memory, so
// that the fuzz target can run the check over any bytes.
#pragma once

#include <cstdint>
#include <span>

constexpr uint32_t KEYLIST_SECTION_COUNT = 0;
constexpr uint32_t KEYLIST_TIME_PER_FRAME = 1;
constexpr uint32_t KEYLIST_CHECKED_SEGMENTS = 2; // not read by the decoder: the check writes it
constexpr uint32_t KEYLIST_KEY_COUNT = 4;
constexpr uint32_t KEYLIST_KEY_INTERVAL = 6;
constexpr uint32_t KEYLIST_CHECKED_BYTES = 8; // not read by the decoder: the check writes the block's length
constexpr uint32_t KEYLIST_EVENTS = 16;
constexpr uint32_t KEYLIST_STREAMS = 20;

constexpr int32_t KEYLIST_MAX_SEGMENTS = 80;
constexpr int32_t KEYLIST_CHANNELS = 11; // mask bits 0-10: rotation x, y, z, -, scale x, y, z, -, translation

// Group flags.
constexpr uint8_t KEYLIST_GROUP_ROTATION = 1;
constexpr uint8_t KEYLIST_GROUP_SCALE = 2;
constexpr uint8_t KEYLIST_GROUP_TRANSLATION = 4;

// The first word's high byte masked with 0xE0.
enum ChannelCode : uint8_t {
    CHANNEL_RAW = 0x00,
    CHANNEL_CONSTANT = 0x20,
    CHANNEL_DELTA = 0x40,
    CHANNEL_LINEAR = 0x60,
    CHANNEL_HOLD_80 = 0x80, // the three codes that hold the channel state's value
    CHANNEL_HOLD_A0 = 0xA0,
    CHANNEL_HOLD_C0 = 0xC0,
    CHANNEL_RAW_NEGATIVE = 0xE0,
};

constexpr uint8_t KEYLIST_EVENT_END = 0xFF;

inline ChannelCode Keylist_ChannelCode(int16_t firstWord)
{
    return ChannelCode((uint16_t(firstWord) >> 8) & 0xE0);
}

// Whether a channel of this code keeps a decode state (all but raw and constant).
inline bool Keylist_HasState(ChannelCode code)
{
    return code != CHANNEL_RAW && code != CHANNEL_RAW_NEGATIVE && code != CHANNEL_CONSTANT;
}

// The stream's length in 16-bit words for K keys.
inline int32_t Keylist_StreamWords(int16_t firstWord, int32_t keyCount)
{
    switch (Keylist_ChannelCode(firstWord)) {
    case CHANNEL_RAW:
    case CHANNEL_RAW_NEGATIVE:
        return keyCount;
    case CHANNEL_CONSTANT:
        return 2;
    case CHANNEL_DELTA:
        return 2 + (keyCount + 3) / 4;
    case CHANNEL_LINEAR:
        return (firstWord & 0xFFF) + 1;
    default: // 0x80, 0xA0, 0xC0: not coded, no words
        return 0;
    }
}

// One group's bit field in bits: 3 bits a segment, padded to whole bytes.
inline int32_t Keylist_FieldBits(int32_t segmentCount)
{
    return (segmentCount * 3 + 7) & ~7;
}

// The mask block's length in bytes: the group-flags byte and one field per present group.
int32_t Keylist_MaskBytes(uint8_t groups, int32_t segmentCount);

// The channel mask (r | s << 4 | t << 8) of a segment; masks is the mask block (group flags first).
uint32_t Keylist_SegmentMask(const uint8_t* masks, int32_t segmentCount, int32_t segment);

// Checks a keylist: block holds the bytes from the keylist's start to the end of its file
// block, base is the address of block[0] (its pointers hold addresses). Each section's streams
// follow one another from its own pointer; the split of the model's segmentCount segments into
// the sections is made when they play, so the keylist is accepted when some split in order (each
// section one segment or more, section 0 from segment 0) gives every section well-formed
// streams. Words between two sections' streams are allowed. Gives null when it may be played,
// else what is wrong.
const char* Keylist_Check(std::span<const uint8_t> block, uint32_t base, int32_t segmentCount);

// Whether the keylist's section `section` may play on the model's segments firstSegment ..
// firstSegment + count - 1: its streams from its pointer agree with those segments' masks and
// stay inside block. Of a keylist the check accepted.
bool Keylist_SectionFits(std::span<const uint8_t> block, uint32_t base, int32_t segmentCount, int32_t section,
                         int32_t firstSegment, int32_t count);
