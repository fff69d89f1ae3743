#include "engine/level/intro_data.h"

#include <cstring>

const uint8_t* IntroData_Find(const uint8_t* entry, const uint8_t* end, uint16_t tag, uint32_t bytes)
{
    if (!entry)
        return nullptr;
    for (int32_t guard = 0; guard < INTRO_DATA_MAX_ENTRIES; ++guard) {
        if (end && (entry >= end || end - entry < 4))
            return nullptr;
        uint16_t entryTag, words;
        std::memcpy(&entryTag, entry, 2);
        std::memcpy(&words, entry + 2, 2);
        if (entryTag == 0 || (end && words * 4 > end - entry - 4))
            return nullptr;
        if (entryTag == tag)
            // What is read from an entry must lie within it.
            return words * 4u >= bytes ? entry + 4 : nullptr;
        entry += 4 + words * 4;
    }
    return nullptr;
}
