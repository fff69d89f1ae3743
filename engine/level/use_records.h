// The records an object answers when it can be used or worked: the use record (QUERY_USE_RECORD) and the
// device record (QUERY_DEVICE_RECORD), little-endian in console memory. The player's senses and its use and
// operate states read them; the physical objects answer with their definition block, whose
// bytes the device record overlays.
#pragma once

#include "engine/level/query_ids.h"

#include <cstddef>
#include <cstdint>

constexpr uint8_t USE_KIND_NEVER = 2; // the alignment kind of an object never used from the senses
constexpr uint8_t USE_NO_ANIMATION = 255;

// Query 21: what the object asks of the player, where it can be used from, and the use itself.
struct UseRecord {
    uint16_t requirement[2][2]; // two words in halves (the record is 2-aligned): UseRecord_Requirement
    int16_t reach;              // ground distance below
    int16_t low, high;          // height band
    int16_t cone;               // the yaw and pitch limit (12-bit angle)
    uint8_t time;               // USE_NO_ANIMATION: no trigger
    uint8_t kind;               // the alignment: 0, 1, 3, 4; USE_KIND_NEVER
    uint8_t animation[2];       // by the matched slot (4, 13); USE_NO_ANIMATION none
    int16_t distance;
    uint16_t bladeBits[2]; // by the matched slot: bits 0x1FE set the blade's type
};
static_assert(sizeof(UseRecord) == 26 && offsetof(UseRecord, time) == 16 && offsetof(UseRecord, kind) == 17 &&
              offsetof(UseRecord, animation) == 18 && offsetof(UseRecord, bladeBits) == 22);

// Requirement word n: slot 4 meets the first, slot 13 the second.
inline uint32_t UseRecord_Requirement(const UseRecord& record, int32_t n)
{
    return record.requirement[n][0] | uint32_t(record.requirement[n][1]) << 16;
}

// Query 23: the device's animations and times, its reach and height band.
struct DeviceRecord {
    uint8_t unused0[17];
    uint8_t times[2]; // by the side bit
    uint8_t unused19;
    uint8_t animation[4]; // by state bits 0x1 and 0x2; USE_NO_ANIMATION none
    uint8_t unused24[2];
    uint16_t reach; // ground distance below
    int8_t low, high;
};
static_assert(sizeof(DeviceRecord) == 30 && offsetof(DeviceRecord, animation) == 20 &&
              offsetof(DeviceRecord, reach) == 26 && offsetof(DeviceRecord, low) == 28);
