/*
 * Computes the archive's lookup keys and checks its tables on byte spans before their offsets are
 * followed. The checks first prove that the counted rows fit, which is why later reads dereference
 * the optional directly. Bigfile_RelocateBuffer changes nothing until Bigfile_CheckRelocations has
 * accepted the file, and uses the header size it returns to find the payload.
 */
#include "common/archive_format.h"

#include "common/earlier_image.h"
#include "common/byte_order.h"

#include <algorithm>
#include <cstring>

// One hash for the engine and the readers of other discs' archives.
uint32_t Bigfile_HashPath(const char* path)
{
    return Earlier_HashPath(path, true);
}

// Digits form one decimal number wherever they stand; letters, case ignored, add their difference
// from the previous letter, every second one times 32. "ab12" gives 32 + 12 = 44, and so does
// "a1b2". The sum is cut to 16 bits.
int16_t Bigfile_HashName(const char* name)
{
    int32_t a = 0;
    int32_t v = 0;
    int32_t p = 0;
    int32_t t = 0;
    for (const char* at = name; *at; ++at) {
        const auto b = static_cast<uint8_t>(*at);
        if (b >= '0' && b <= '9') {
            v = v * 10 + (b - '0');
            continue;
        }
        const int32_t d = (b >= 'A' && b <= 'Z') ? b - 65 : b - 97;
        a = a * 4 + (t ? (d - p) * 32 : d - p);
        p = d;
        t = 1 - t;
    }
    return static_cast<int16_t>(a + v);
}

bool Bigfile_CheckTopTable(std::span<const uint8_t> table, uint32_t archiveSize)
{
    const std::optional<uint32_t> count = ByteOrder_ReadLe32(table, 0);
    if (!count || *count == 0 || !ByteOrder_Fits(table.size(), 4, uint64_t{*count} * sizeof(BigfileHeader)))
        return false;
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t row = 4 + size_t{i} * sizeof(BigfileHeader);
        const auto fileCount = static_cast<int16_t>(*ByteOrder_ReadLe16(table, row + 2));
        const uint32_t offset = *ByteOrder_ReadLe32(table, row + 4);
        // The extra 4 is the block's count word: 10 rows at 2048 end at 2048 + 160 + 4 = 2212.
        if (fileCount < 0 || offset % BIGFILE_SECTOR_SIZE != 0 ||
            uint64_t{offset} + uint64_t(fileCount) * sizeof(BigfileEntry) + 4 > archiveSize)
            return false;
    }
    return true;
}

bool Bigfile_RowFits(const BigfileEntry& row, uint32_t extent)
{
    // The 64-bit sum cannot wrap for an offset near the 32-bit limit.
    return row.offset % BIGFILE_SECTOR_SIZE == 0 && uint64_t{row.offset} + row.size <= extent;
}

int32_t Bigfile_FindInDirectory(std::span<const uint8_t> block, uint32_t hash)
{
    const std::optional<uint32_t> count = ByteOrder_ReadLe32(block, 0);
    if (!count)
        return -1;
    // The count was read, so the block has at least 4 bytes and the subtraction cannot wrap. A
    // 40-byte block holds at most 2 rows. With duplicate hashes the first row wins.
    const size_t rows = std::min<size_t>(*count, (block.size() - 4) / sizeof(BigfileEntry));
    for (size_t i = 0; i < rows; ++i)
        if (*ByteOrder_ReadLe32(block, 4 + i * sizeof(BigfileEntry)) == hash)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t Bigfile_CheckRelocations(std::span<const uint8_t> file)
{
    const std::optional<uint32_t> count = ByteOrder_ReadLe32(file, 0);
    if (!count)
        return 0;
    // The count word and the offsets, rounded up to whole sectors of 512 words: 511 offsets take
    // 2048 bytes, 512 take 4096.
    const uint64_t header = (uint64_t{*count} + 512) / 512 * BIGFILE_SECTOR_SIZE;
    // Passing this also proves that the whole offset table can be read.
    if (header >= file.size())
        return 0;
    const uint64_t payload = file.size() - header;
    for (uint32_t i = 0; i < *count; ++i) {
        const uint32_t offset = *ByteOrder_ReadLe32(file, 4 + size_t{i} * 4);
        if (offset % 4 != 0 || uint64_t{offset} + 4 > payload)
            return 0;
        // Every pointer lands inside the payload (its end included): one that does not would
        // be followed into whatever lies beside the block.
        if (*ByteOrder_ReadLe32(file, header + offset) > payload)
            return 0;
    }
    return static_cast<uint32_t>(header);
}

uint32_t Bigfile_RelocateBuffer(std::span<uint8_t> file, uint32_t base)
{
    const uint32_t header = Bigfile_CheckRelocations(file);
    if (!header)
        return 0;
    const uint32_t count = *ByteOrder_ReadLe32(file, 0);
    // Writes land in the payload only, so the offset table reads the same on every pass.
    const auto add = [&](uint32_t distance) {
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = header + *ByteOrder_ReadLe32(file, 4 + size_t{i} * 4);
            ByteOrder_WriteLe32(file, at, *ByteOrder_ReadLe32(file, at) + distance);
        }
    };
    add(base);
    // A word listed twice is moved twice, out of the payload: the table is refused and the
    // words are moved back (the sums wrap, so taking base off again restores them).
    const uint64_t payload = file.size() - header;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = header + *ByteOrder_ReadLe32(file, 4 + size_t{i} * 4);
        // With a payload of 100 and base 0x80010000, a word 8 moved twice leaves 0x80010008 here,
        // well above 100.
        if (uint32_t(*ByteOrder_ReadLe32(file, at) - base) > payload) {
            add(0u - base);
            return 0;
        }
    }
    // The ranges may overlap, hence memmove. The last H bytes of the buffer keep stale data.
    std::memmove(file.data(), file.data() + header, file.size() - header);
    return header;
}
