// The localised string table "\LOCALS.TBL;1" for tests: u32 language, u32 (unused), u32 byte
// offset of the voice length table (s16 per voice id), u32 string count n, n u32 offsets of the
// strings from the file's start, then the voice lengths, then the strings, each ended by a 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t LOCALE_TABLE_HEADER_SIZE = 16;

struct LocaleTable {
    uint32_t language = 0;
    std::vector<int16_t> voiceLengths;
    std::vector<std::string> strings;
};

std::vector<uint8_t> LocaleTable_Write(const LocaleTable& table);
