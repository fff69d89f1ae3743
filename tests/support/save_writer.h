// Saved-info buffers for tests, built record by record as the engine lays them out: the
// 384-byte card-file header (zero, or "SC" with its block count), then the records, then zero
// to 24576 bytes. Records are described by their fields; Raw adds any bytes at all, so that
// tests can build the broken records a card may hold.
//
// Example:
//   SaveWriter writer;
//   writer.Global({.clock = 5000}).Killed({3, 40}).Instance({.name = "chest", .id = 500, .currentUnit = 4});
//   const std::vector<uint8_t> buffer = writer.Build();
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

struct SavedInstanceEntry {
    std::string name; // at most 8 characters kept
    int16_t id = 0;
    int16_t currentUnit = 0;
    int16_t birthUnit = 0;
    int16_t link = 0; // the id of the instance it watches, 0 none
    uint8_t plane = 0;
    int16_t rotation[3] = {0, 0, 0};
    int16_t position[3] = {0, 0, 0}; // relative to the unit's origin
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    std::vector<uint8_t> custom; // the bytes after the header
};

// A killed monster that comes back: {u32 due time, s16 instance id, s16 birth unit id}.
struct SavedRevivalEntry {
    uint32_t due = 0;
    int16_t id = 0;
    int16_t unit = 0;
};
constexpr size_t SAVED_REVIVAL_BYTES = 80;

struct SavedGlobalEntry {
    uint16_t mark = 0x5521; // any other value is an old save's
    uint16_t flags = 0;
    uint32_t clock = 0;
    std::array<int32_t, 4> sound = {0, 0, 0, 0};
    uint32_t soundEnables = 0;
    uint16_t nextDynamicId = 8192;
    int32_t usedBytes = -1; // -1: the bytes the records take
    // The monsters' words: the alarm counter at 12, the revival count (u8) at 14 and the 80
    // revival bytes at 16: the flag word (bit 0 suspends revival), then the 8-byte entries.
    int16_t alarmCounter = 0;
    std::optional<uint8_t> revivalCount = {}; // none: the entries' count
    uint32_t revivalFlags = 0;
    std::vector<SavedRevivalEntry> revivals = {}; // at most 9 fit
    std::vector<uint8_t> revivalBytes = {};       // not empty: these bytes instead of the flag word and entries
};

class SaveWriter {
public:
    // Records start after the card header (384) or at 0.
    explicit SaveWriter(uint32_t areaStart = 384);

    SaveWriter& CardHeader(uint8_t blocks);
    SaveWriter& Instance(const SavedInstanceEntry& entry);
    SaveWriter& Global(const SavedGlobalEntry& entry);
    SaveWriter& Killed(const std::vector<int32_t>& ids);
    // Type 2: five 16-bit variables.
    SaveWriter& EventVariables(int16_t unitId, int16_t eventId, const std::array<int16_t, 5>& values);
    // Type 3 with room for `room` entries, of which the given (section index, offset x) are filled.
    SaveWriter& MovedSections(int16_t unitId, uint16_t room, const std::vector<std::array<int16_t, 2>>& entries);
    // The type and size bytes as given, then the payload bytes.
    SaveWriter& Raw(uint8_t type, uint8_t sizeWords, const std::vector<uint8_t>& payload);

    // Offset from the record area's start of where the next record goes.
    uint32_t used() const { return uint32_t(records_.size()); }
    // The 24576-byte buffer. The global record's bytes in use are filled at the end.
    std::vector<uint8_t> Build() const;

private:
    uint32_t areaStart_;
    std::vector<uint8_t> header_;
    std::vector<uint8_t> records_;
    std::vector<size_t> globals_; // where global records start, with their bytes in use asked
    std::vector<int32_t> globalUsed_;
    void Put16(size_t at, uint16_t value);
    void Put32(size_t at, uint32_t value);
    size_t Begin(uint8_t type, uint32_t bytes);
};
