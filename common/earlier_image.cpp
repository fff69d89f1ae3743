/*
 * Finds files by path hash in the archive held inside a disc image. Opening goes in steps that
 * build on each other: detect the sector layout, locate the archive, choose the grouped or flat
 * directory, read its entries, then sort them. Reading a file hashes its path the way that layout
 * needs, searches the sorted entries, and checks the row against the archive's size before
 * allocating. Earlier_ReadProtoFile opens the image anew on each call and keeps nothing
 * afterwards.
 */
#include "common/earlier_image.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

constexpr int ARCHIVE_HEADER_BYTES = 12;
constexpr const char* HASHED_EXTENSIONS[] = {"drm", "crm", "tim", "smp", "snd", "smf", "snf"};

// Grouped when the u32 at 8 (then the first unit directory's offset) lies just after the group
// table of n groups.
bool IsGrouped(uint32_t count, uint32_t firstOffset)
{
    // With 10 groups the table takes 80 bytes after the 4-byte count, so an offset from 84 to 2132
    // means grouped: the first directory may start up to 2048 bytes past the table. In the flat
    // layout the same word is the first entry's size.
    const uint64_t table = 8ull * count;
    return table + 4 <= firstOffset && firstOffset <= table + 2052;
}

bool ReadFlatDirectory(BigfileImage* image, uint32_t count)
{
    // Earlier_OpenImage has limited count to 65536, so the table is at most 65536 * 24 = 1572864
    // bytes and fits the int32_t length below.
    const uint64_t bytes = static_cast<uint64_t>(count) * EARLIER_FLAT_ENTRY_SIZE;
    if (bytes + 4 > image->archiveSize)
        return false;
    std::vector<uint8_t> table(bytes);
    if (!Iso_ReadImageBytes(image, image->startSector, 4, static_cast<int32_t>(bytes), table.data()))
        return false;
    image->entries.reserve(count);
    // Hash, size and offset lie at 0, 4 and 12 of the 24-byte row; the rest of the row is not
    // kept.
    for (size_t at = 0; at < bytes; at += EARLIER_FLAT_ENTRY_SIZE)
        image->entries.push_back({static_cast<int32_t>(*ByteOrder_ReadLe32(table, at)),
                                  static_cast<int32_t>(*ByteOrder_ReadLe32(table, at + 4)),
                                  static_cast<int32_t>(*ByteOrder_ReadLe32(table, at + 12))});
    return true;
}

void SortEntries(BigfileImage* image)
{
    // std::sort may reorder equal elements, so the archive index goes along as a tie-breaker:
    // hashes 5, 3, 5 become 3, 5 (index 0), 5 (index 2). The binary search then lands on the first
    // one in the archive.
    std::vector<DiscArchiveSortRecord> records;
    records.reserve(image->entries.size());
    for (size_t i = 0; i < image->entries.size(); ++i) {
        const DiscArchiveEntry& entry = image->entries[i];
        records.push_back({entry.hash, static_cast<int32_t>(i), entry.size, entry.offset});
    }
    std::sort(records.begin(), records.end(), Earlier_CompareHashIndex);
    for (size_t i = 0; i < records.size(); ++i)
        image->entries[i] = {records[i].hash, records[i].size, records[i].offset};
}

} // namespace

int Earlier_ReadGroupedDirectory(BigfileImage* image, uint32_t groupCount)
{
    const uint64_t tableBytes = static_cast<uint64_t>(groupCount) * EARLIER_GROUP_SIZE;
    if (groupCount == 0 || groupCount > EARLIER_MAX_ARCHIVE_COUNT || tableBytes + 4 > image->archiveSize)
        return 0;
    std::vector<uint8_t> groups(tableBytes);
    if (!Iso_ReadImageBytes(image, image->startSector, 4, static_cast<int32_t>(tableBytes), groups.data()))
        return 0;
    // Unit directories never overlap, so all of them together fit in the archive;
    // more entries than that would only repeat one directory.
    const uint64_t maxEntries = image->archiveSize / EARLIER_GROUPED_ENTRY_SIZE;
    std::vector<uint8_t> rows;
    // A group whose directory is out of range or does not read is skipped, and the other groups
    // still count.
    for (size_t at = 0; at < tableBytes; at += EARLIER_GROUP_SIZE) {
        const uint32_t offset = *ByteOrder_ReadLe32(groups, at + 4);
        uint8_t countBytes[4];
        if (!ByteOrder_Fits(image->archiveSize, offset, 4) ||
            !Iso_ReadImageBytes(image, image->startSector, static_cast<int32_t>(offset), 4, countBytes))
            continue;
        const uint32_t count = Iso_ReadU32Le(countBytes);
        const uint64_t rowBytes = static_cast<uint64_t>(count) * EARLIER_GROUPED_ENTRY_SIZE;
        if (count < 1 || count > EARLIER_MAX_ARCHIVE_COUNT ||
            !ByteOrder_Fits(image->archiveSize, offset + 4ull, rowBytes) || image->entries.size() + count > maxEntries)
            continue;
        rows.resize(rowBytes);
        if (!Iso_ReadImageBytes(image, image->startSector, static_cast<int32_t>(offset + 4),
                                static_cast<int32_t>(rowBytes), rows.data()))
            continue;
        for (size_t row = 0; row < rowBytes; row += EARLIER_GROUPED_ENTRY_SIZE)
            image->entries.push_back({static_cast<int32_t>(*ByteOrder_ReadLe32(rows, row)),
                                      static_cast<int32_t>(*ByteOrder_ReadLe32(rows, row + 4)),
                                      static_cast<int32_t>(*ByteOrder_ReadLe32(rows, row + 8))});
    }
    return image->entries.empty() ? 0 : 1;
}

std::unique_ptr<BigfileImage> Earlier_OpenImage(const char* path)
{
    auto image = std::make_unique<BigfileImage>();
    image->file = FileSearch_OpenRegular(path, "rb");
    if (!image->file)
        return nullptr;
    uint8_t header[16];
    if (std::fread(header, 1, sizeof(header), image->file.get()) != sizeof(header))
        return nullptr;
    static constexpr uint8_t SYNC[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (std::memcmp(header, SYNC, sizeof(SYNC)) == 0) {
        image->sectorSize = ISO_RAW_SECTOR_SIZE;
        // After the 12 sync bytes come a 3-byte address and the mode byte. Mode 2 sectors carry an
        // 8-byte subheader, which moves the user data from 16 to 24. Without the sync pattern the
        // defaults for plain 2048-byte sectors stay.
        image->dataOffset = header[15] == 2 ? 24 : 16;
    }
    if (!Iso_FindBigfile(image.get(), &image->startSector, &image->archiveSize) || image->startSector > INT32_MAX)
        return nullptr;
    uint8_t start[ARCHIVE_HEADER_BYTES];
    if (!Iso_ReadImageBytes(image.get(), image->startSector, 0, sizeof(start), start))
        return nullptr;
    const uint32_t count = *ByteOrder_ReadLe32(start, 0);
    if (count < 1 || count > EARLIER_MAX_ARCHIVE_COUNT)
        return nullptr;
    image->flatLayout = !IsGrouped(count, *ByteOrder_ReadLe32(start, 8));
    const bool read = image->flatLayout ? ReadFlatDirectory(image.get(), count)
                                        : Earlier_ReadGroupedDirectory(image.get(), count) != 0;
    if (!read)
        return nullptr;
    SortEntries(image.get());
    return image;
}

std::vector<uint8_t> Earlier_ReadProtoFile(const char* imagePath, const char* archivePath)
{
    const std::unique_ptr<BigfileImage> image = Earlier_OpenImage(imagePath);
    if (!image)
        return {};
    const int32_t hash = static_cast<int32_t>(Earlier_HashPath(archivePath, !image->flatLayout));
    const auto found = std::lower_bound(image->entries.begin(), image->entries.end(), hash, Earlier_CompareHash);
    if (found == image->entries.end() || found->hash != hash)
        return {};
    // The signs are checked first, because the casts to unsigned would turn a negative size or
    // offset into a large positive number.
    if (found->size <= 0 || found->offset < 0 ||
        !ByteOrder_Fits(image->archiveSize, static_cast<uint32_t>(found->offset), static_cast<uint32_t>(found->size)))
        return {};
    std::vector<uint8_t> bytes(found->size);
    if (!Iso_ReadImageBytes(image.get(), image->startSector, found->offset, found->size, bytes.data()))
        return {};
    return bytes;
}

uint32_t Earlier_HashPath(const char* path, bool skipBackslashes)
{
    size_t used = std::strlen(path);
    uint32_t extension = 0;
    if (const char* dot = std::strchr(path, '.')) {
        for (uint32_t i = 0; i < std::size(HASHED_EXTENSIONS); ++i) {
            if (strcasecmp(dot + 1, HASHED_EXTENSIONS[i]) == 0) {
                extension = i;
                // Drops the dot and the three letters. An extension not in the list leaves used
                // whole, so it is hashed with the name and the low 3 bits stay 0.
                used -= 4;
                break;
            }
        }
    }
    // Characters count as unsigned bytes: (code - 26) modulo 256, as the engine's own archive does.
    uint32_t x = 0, s = 0, n = 0;
    for (size_t i = used; i-- > 0;) {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        if (skipBackslashes && byte == '\\')
            continue;
        const uint32_t c = static_cast<uint8_t>((byte >= 'a' && byte <= 'z' ? byte - 32 : byte) - 26);
        // n is the number of characters already taken, so the last character has weight 0 and
        // reaches the hash only through s and n.
        x ^= n * c;
        n += 1;
        s += c;
    }
    // For "ab.crm", B gives 40 and A gives 39, so x = 39, s = 79, n = 2, and with extension 1 the
    // hash is 0x10278139. The parts are not masked, so in long paths they can run into each other;
    // adding a mask would change those hashes and their files would no longer be found.
    return extension | ((x | ((s | (n << 12)) << 12)) << 3);
}

bool Earlier_CompareHash(const DiscArchiveEntry& entry, int32_t hash)
{
    return entry.hash < hash;
}

bool Earlier_CompareHashIndex(const DiscArchiveSortRecord& a, const DiscArchiveSortRecord& b)
{
    return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
}
