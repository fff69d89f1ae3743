/*
 * Collects records and the pointers between them, then lays them out as one relocatable file.
 * Pointers are kept as record indices and offsets inside the records, and Build turns them into
 * payload offsets once all sizes are known. Both records of a pointer must therefore be added
 * before AddPointer is called.
 */
#include "tests/support/drm_writer.h"

#include "common/byte_order.h"

#include <stdexcept>
#include <string>

int DrmWriter::AddRecord(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> record(bytes.begin(), bytes.end());
    // Rounds up to whole words, 5 bytes to 8, so that each record and each aligned field in it
    // starts at a multiple of 4 in the payload.
    record.resize((record.size() + 3) & ~size_t{3}, 0);
    records_.push_back(std::move(record));
    return static_cast<int>(records_.size() - 1);
}

void DrmWriter::AddPointer(int from, uint32_t fieldOffset, int to, uint32_t targetOffset)
{
    const auto fits = [this](int record, uint32_t offset, size_t bytes) {
        return record >= 0 && static_cast<size_t>(record) < records_.size() &&
               ByteOrder_Fits(records_[record].size(), offset, bytes);
    };
    if (fieldOffset % 4 != 0 || !fits(from, fieldOffset, 4))
        throw std::runtime_error("pointer field " + std::to_string(fieldOffset) + " outside its record");
    if (!fits(to, targetOffset, 0))
        throw std::runtime_error("pointer target " + std::to_string(targetOffset) + " outside its record");
    pointers_.push_back({from, fieldOffset, to, targetOffset});
}

uint32_t DrmWriter::RecordOffset(int record) const
{
    uint32_t offset = 0;
    for (int i = 0; i < record; ++i)
        offset += static_cast<uint32_t>(records_[i].size());
    return offset;
}

uint32_t DrmWriter::HeaderSize() const
{
    // The count word takes a place too: 511 pointers fill 2048 bytes exactly, and 512 need 4096.
    return static_cast<uint32_t>((pointers_.size() + 512) / 512 * DRM_HEADER_ALIGNMENT);
}

std::vector<uint8_t> DrmWriter::Build() const
{
    const uint32_t header = HeaderSize();
    std::vector<uint8_t> file(header, 0);
    for (const std::vector<uint8_t>& record : records_)
        file.insert(file.end(), record.begin(), record.end());
    ByteOrder_WriteLe32(file, 0, static_cast<uint32_t>(pointers_.size()));
    for (size_t i = 0; i < pointers_.size(); ++i) {
        const Pointer& p = pointers_[i];
        const uint32_t field = RecordOffset(p.from) + p.fieldOffset;
        // The table holds payload offsets, but the write into the file has to add the header. With
        // a 12-byte first record, a pointer from its byte 8 to the start of the second lists 8 and
        // stores 12 at file byte 2048 + 8.
        ByteOrder_WriteLe32(file, 4 + 4 * i, field);
        ByteOrder_WriteLe32(file, header + field, RecordOffset(p.to) + p.targetOffset);
    }
    return file;
}
