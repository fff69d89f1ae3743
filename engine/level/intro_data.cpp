/*
 * Steps through tagged entries with a cursor that moves only on success; the search repeats that
 * step until its tag turns up.
 */
#include "engine/level/intro_data.h"

#include <cstring>

bool IntroData_Next(const uint8_t** cursor, const uint8_t* end, IntroDataEntry* out)
{
    const uint8_t* entry = *cursor;
    if (!entry || (end && (entry >= end || end - entry < 4)))
        return false;
    std::memcpy(&out->tag, entry, 2);
    std::memcpy(&out->words, entry + 2, 2);
    // Three words need 12 bytes after the 4-byte header, so 16 left just fit.
    if (out->tag == 0 || (end && out->words * 4 > end - entry - 4))
        return false;
    out->data = entry + 4;
    *cursor = entry + 4 + out->words * 4;
    return true;
}

const uint8_t* IntroData_Find(const uint8_t* entry, const uint8_t* end, uint16_t tag, uint32_t bytes)
{
    IntroDataEntry found;
    // The cap bounds a walk given no end; a too-short first match stops it with null.
    for (int32_t guard = 0; guard < INTRO_DATA_MAX_ENTRIES && IntroData_Next(&entry, end, &found); ++guard)
        if (found.tag == tag)
            // What is read from an entry must lie within it.
            return found.words * 4u >= bytes ? found.data : nullptr;
    return nullptr;
}
