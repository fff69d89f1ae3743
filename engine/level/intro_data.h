// An intro's tagged data as a level stores it: entries {u16 tag, u16 length in words, data},
// ended by tag 0. Nothing here touches the machine's state, so the level fuzz target walks the
// data of every intro it accepts.
#pragma once

#include <cstdint>

constexpr uint16_t INTRO_TAG_MODEL = 18; // the model index, 16 bits
constexpr uint16_t INTRO_TAG_WATCH = 26; // the id of the instance watched, 32 bits
constexpr int32_t INTRO_DATA_MAX_ENTRIES = 4096;

struct IntroDataEntry {
    uint16_t tag;
    uint16_t words; // 4-byte words of data
    const uint8_t* data;
};
// The entry at *cursor, moving the cursor past it; false at tag 0, at the end, or for an entry
// that runs past the end.
bool IntroData_Next(const uint8_t** cursor, const uint8_t* end, IntroDataEntry* out);

// The data of the first entry with the tag when it holds at least bytes, else null. With an end,
// the walk and the data stay before it.
const uint8_t* IntroData_Find(const uint8_t* entry, const uint8_t* end, uint16_t tag, uint32_t bytes);
