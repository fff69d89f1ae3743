/*
 * Builds save buffers for tests out of typed records laid end to end in the order of the calls,
 * which chain. Apart from Raw, the record methods take a zeroed record from Begin and fill its
 * fields by byte offset. Build works last: it writes the used size into the global records, which
 * depends on the records that follow them, and sets card header and records into a buffer of fixed
 * size.
 */
#include "tests/support/save_writer.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t BUFFER_SIZE = 24576;
constexpr uint32_t HEADER_SIZE = 384;
// Bytes before each type's payload.
constexpr uint32_t HEADER_BYTES[10] = {0, 40, 16, 8, 834, 4, 120, 32, 12, 10};

// Up to whole 4-byte words, as a record's size byte counts words: the 834 bytes of type 4 become
// 836, stored as 209.
uint32_t Rounded(uint32_t bytes)
{
    return (bytes + 3) & ~3u;
}

} // namespace

SaveWriter::SaveWriter(uint32_t areaStart) : areaStart_(areaStart), header_(HEADER_SIZE, 0)
{
}

void SaveWriter::Put16(size_t at, uint16_t value)
{
    ByteOrder_WriteLe16(records_, at, value);
}

void SaveWriter::Put32(size_t at, uint32_t value)
{
    ByteOrder_WriteLe32(records_, at, value);
}

// Returns an index into records_ rather than a pointer, as a later append may move the storage.
// The size byte holds at most 255 words, so a record must not exceed 1020 bytes, its header
// included.
size_t SaveWriter::Begin(uint8_t type, uint32_t bytes)
{
    const size_t at = records_.size();
    records_.resize(at + Rounded(bytes), 0);
    records_[at] = type;
    records_[at + 1] = uint8_t(Rounded(bytes) / 4);
    return at;
}

SaveWriter& SaveWriter::CardHeader(uint8_t blocks)
{
    header_[0] = 'S';
    header_[1] = 'C';
    header_[2] = 0x11;
    header_[3] = blocks;
    return *this;
}

SaveWriter& SaveWriter::Instance(const SavedInstanceEntry& entry)
{
    const size_t at = Begin(1, HEADER_BYTES[1] + uint32_t(entry.custom.size()));
    records_[at + 2] = entry.plane;
    // A name of 8 characters fills the field with no terminator; a shorter one keeps the zeros
    // from Begin behind it.
    std::memcpy(records_.data() + at + 4, entry.name.data(), std::min<size_t>(entry.name.size(), 8));
    Put16(at + 12, uint16_t(entry.id));
    Put16(at + 14, uint16_t(entry.currentUnit));
    Put16(at + 16, uint16_t(entry.birthUnit));
    Put16(at + 18, uint16_t(entry.link));
    for (size_t i = 0; i < 3; ++i) {
        Put16(at + 20 + 2 * i, uint16_t(entry.rotation[i]));
        Put16(at + 26 + 2 * i, uint16_t(entry.position[i]));
    }
    Put32(at + 32, entry.flags);
    Put32(at + 36, entry.flags2);
    std::copy(entry.custom.begin(), entry.custom.end(), records_.begin() + long(at + 40));
    return *this;
}

SaveWriter& SaveWriter::Global(const SavedGlobalEntry& entry)
{
    if (entry.revivals.size() > 9 || entry.revivalBytes.size() > SAVED_REVIVAL_BYTES)
        throw std::out_of_range("save writer: the revival bytes hold a flag word and 9 entries");
    const size_t at = Begin(6, HEADER_BYTES[6]);
    Put16(at + 4, entry.flags);
    Put16(at + 6, entry.mark);
    Put32(at + 8, entry.clock);
    for (size_t i = 0; i < 4; ++i)
        Put32(at + 96 + 4 * i, uint32_t(entry.sound[i]));
    Put32(at + 112, entry.soundEnables);
    Put16(at + 118, entry.nextDynamicId);
    Put16(at + 12, uint16_t(entry.alarmCounter));
    // A given count replaces the real one, so a test can store a count that disagrees with its
    // entries.
    records_[at + 14] = entry.revivalCount.value_or(uint8_t(entry.revivals.size()));
    Put32(at + 16, entry.revivalFlags);
    for (size_t i = 0; i < entry.revivals.size(); ++i) {
        Put32(at + 20 + 8 * i, entry.revivals[i].due);
        Put16(at + 24 + 8 * i, uint16_t(entry.revivals[i].id));
        Put16(at + 26 + 8 * i, uint16_t(entry.revivals[i].unit));
    }
    // Raw bytes replace the flag word and entries written above; the region is zeroed first so
    // that nothing of those remains behind a shorter run.
    if (!entry.revivalBytes.empty()) {
        std::fill_n(records_.begin() + long(at + 16), SAVED_REVIVAL_BYTES, 0);
        std::copy(entry.revivalBytes.begin(), entry.revivalBytes.end(), records_.begin() + long(at + 16));
    }
    // Remembered for Build, which fills in the used size at byte 116.
    globals_.push_back(at);
    globalUsed_.push_back(entry.usedBytes);
    return *this;
}

SaveWriter& SaveWriter::Killed(const std::vector<int32_t>& ids)
{
    const size_t at = Begin(4, HEADER_BYTES[4]);
    // One bit per id from byte 2 on, lowest bit first: id 10 sets bit 2 of byte 3. Ids must not be
    // negative.
    for (int32_t id : ids)
        records_[at + 2 + size_t(id) / 8] |= uint8_t(1u << (id % 8));
    return *this;
}

SaveWriter& SaveWriter::EventVariables(int16_t unitId, int16_t eventId, const std::array<int16_t, 5>& values)
{
    const size_t at = Begin(2, HEADER_BYTES[2]);
    Put16(at + 2, uint16_t(unitId));
    Put16(at + 4, uint16_t(eventId));
    for (size_t i = 0; i < values.size(); ++i)
        Put16(at + 6 + 2 * i, uint16_t(values[i]));
    return *this;
}

SaveWriter& SaveWriter::MovedSections(int16_t unitId, uint16_t room, const std::vector<std::array<int16_t, 2>>& entries)
{
    const size_t at = Begin(3, HEADER_BYTES[3] + 8u * room);
    Put16(at + 2, uint16_t(unitId));
    Put16(at + 6, room);
    // Entries beyond room are dropped, and unused room stays zero.
    for (size_t i = 0; i < entries.size() && i < room; ++i) {
        Put16(at + 8 + 8 * i, uint16_t(entries[i][1]));
        records_[at + 8 + 8 * i + 7] = uint8_t(entries[i][0]);
    }
    return *this;
}

// Neither pads nor checks: sizeWords may disagree with the payload, and the next record starts
// right behind it.
SaveWriter& SaveWriter::Raw(uint8_t type, uint8_t sizeWords, const std::vector<uint8_t>& payload)
{
    records_.push_back(type);
    records_.push_back(sizeWords);
    records_.insert(records_.end(), payload.begin(), payload.end());
    return *this;
}

std::vector<uint8_t> SaveWriter::Build() const
{
    std::vector<uint8_t> buffer(BUFFER_SIZE, 0);
    // With a lower start the records would overlap the header, so it is left out.
    if (areaStart_ >= HEADER_SIZE)
        std::copy(header_.begin(), header_.end(), buffer.begin());
    std::vector<uint8_t> records = records_;
    for (size_t i = 0; i < globals_.size(); ++i) {
        // A negative usedBytes asks for the size of all records, counted before the cut below.
        const int32_t used = globalUsed_[i] < 0 ? int32_t(records.size()) : globalUsed_[i];
        ByteOrder_WriteLe16(records, globals_[i] + 116, uint16_t(used));
    }
    // Records past the buffer's end are cut off. The subtraction is unsigned, so areaStart_ must
    // not exceed BUFFER_SIZE.
    const size_t kept = std::min<size_t>(records.size(), BUFFER_SIZE - areaStart_);
    std::copy_n(records.begin(), kept, buffer.begin() + long(areaStart_));
    return buffer;
}
