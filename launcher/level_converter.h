// The level converter: area levels (.drm) of five prototype builds rewritten into the game's
// layout, so that the game can load them. It re-lays fixed-size records (level header, terrain
// header, face attributes, intros), renumbers the signal lists, fills fields the old format
// lacks, switches off intros whose object the released game lacks and rebuilds the relocation
// table. It works on the level data and its relocation offsets only; every read and write is
// bounds-checked, and a file it cannot walk exactly gives no level. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int CONVERT_MAX_MOVES = 6;
constexpr int CONVERT_SIGNAL_IDS = 111;
constexpr int CONVERT_NEW_HEADER_SIZE = 392;
constexpr int CONVERT_NEW_TERRAIN_SIZE = 84;
constexpr int CONVERT_MAX_SIGNAL_ENTRIES = 1024;
constexpr int32_t CONVERT_MAX_INTROS = 9999;

struct ConvertMove {
    int16_t oldOffset;
    int16_t newOffset;
    int16_t length;
};

struct ConvertLayout {
    uint32_t oldSize;
    uint32_t moveCount; // at most 6
    std::array<ConvertMove, CONVERT_MAX_MOVES> moves;
};

// One prototype date's way from its layout to the game's.
struct ConvertRecord {
    const char* date;            // YYYY-MM-DD
    const ConvertLayout* header; // or null
    const ConvertLayout* terrain;
    const ConvertLayout* faceAttributes; // or null
    const ConvertLayout* intros;         // or null
    uint32_t introCountOffset;           // in the old level header; the list's offset follows
    bool clear;                          // zero the level words at 8 and 12
    bool fogAndTexture;
    const std::array<uint8_t, CONVERT_SIGNAL_IDS>* arguments; // argument words per old signal id
    bool loadableAsIs;
};

// The level data being rewritten: its own copy, its relocation offsets (sorted), and the error
// flag that any out-of-bounds access sets (a read then gives 0, a write does nothing).
struct ConvertBuffer {
    std::vector<uint8_t> data;
    std::vector<uint32_t> relocations;
    bool error = false;
};

// A piece of the old signal region and where it went (newOffset -1: dropped).
struct MovedRange {
    uint32_t oldOffset;
    uint32_t oldLength;
    int64_t newOffset;
};

// The records a re-layout maps offsets through.
struct ConvertRecordMap {
    uint32_t base;
    uint32_t oldSize;
    uint32_t newSize;
    const ConvertLayout* layout;
};

using ConvertObjectTest = int (*)(void* image, const char* objectName);

const ConvertRecord* Convert_FindRecord(const char* date);
int Convert_HasRecord(const char* date);
// 1 when there is no row for the date or its row is loadable as it is.
int Convert_LoadableAsIs(const char* date);

// The level in the game's layout, or empty when the date has no row or the file is refused.
// test (may be null) tells whether the released game has an object; image is handed to it.
std::vector<uint8_t> Convert_Level(const char* date, const uint8_t* level, uint32_t size, const uint8_t* crm,
                                   uint32_t crmSize, ConvertObjectTest test, void* image);

uint32_t Convert_ReadU32(ConvertBuffer* buffer, int64_t offset);
uint16_t Convert_ReadU16(ConvertBuffer* buffer, int64_t offset);
void Convert_WriteU32(ConvertBuffer* buffer, int64_t offset, uint32_t value);
void Convert_WriteU16(ConvertBuffer* buffer, int64_t offset, uint16_t value);
bool Convert_IsRelocated(const ConvertBuffer* buffer, uint32_t offset);
void Convert_InsertBytes(ConvertBuffer* buffer, int64_t position, uint32_t count);
void Convert_RelayoutArray(ConvertBuffer* buffer, uint32_t base, int32_t count, const ConvertLayout& layout,
                           uint32_t newSize);
uint32_t Convert_MapRecordOffset(const ConvertRecordMap& map, uint32_t offset, bool* dropped);
uint32_t Convert_MapMovedRange(const std::vector<MovedRange>& ranges, uint32_t offset, uint32_t newEnd, bool* dropped);
void Convert_RewriteSignals(ConvertBuffer* buffer, const std::array<uint8_t, CONVERT_SIGNAL_IDS>& arguments);
void Convert_DisableMissingIntros(ConvertBuffer* buffer, ConvertObjectTest test, void* image);
