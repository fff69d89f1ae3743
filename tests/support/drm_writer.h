// Relocatable files (.drm) for tests: records laid out one after another as the payload, and
// the relocation table built from each record's list of pointer fields.
//
// The file is a u32 count n, n payload offsets of the words to relocate, zeros up to the
// header size ((n + 512) div 512 x 2048 bytes), then the payload. A pointer field holds the
// payload offset of its target until the engine adds the block's address. A field that stays
// null is simply not listed: it is written as 0 and never relocated. Errors (a field outside
// its record or unaligned, a target outside its record) throw std::runtime_error.
//
// Example:
//   DrmWriter drm;
//   const int level = drm.AddRecord(levelBytes);     // 4-byte aligned in the payload
//   const int names = drm.AddRecord(nameBytes);
//   drm.AddPointer(level, 8, names, 0);              // level +8 -> names +0
//   const std::vector<uint8_t> file = drm.Build();
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr uint32_t DRM_HEADER_ALIGNMENT = 2048;

class DrmWriter {
public:
    // Adds a record (padded to a multiple of 4 bytes); returns its index.
    int AddRecord(std::span<const uint8_t> bytes);
    // The 32-bit field at fieldOffset of record `from` points at byte targetOffset of record `to`.
    void AddPointer(int from, uint32_t fieldOffset, int to, uint32_t targetOffset = 0);

    // The record's offset in the payload.
    uint32_t RecordOffset(int record) const;
    // The bytes of all records so far: where the next record will start.
    uint32_t PayloadSize() const { return RecordOffset(static_cast<int>(records_.size())); }
    // The header size of the built file.
    uint32_t HeaderSize() const;
    std::vector<uint8_t> Build() const;

private:
    struct Pointer {
        int from;
        uint32_t fieldOffset;
        int to;
        uint32_t targetOffset;
    };
    std::vector<std::vector<uint8_t>> records_;
    std::vector<Pointer> pointers_;
};
