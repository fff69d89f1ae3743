/*
 * Reads files out of ISO 9660 images by turning a sector and a byte offset into file positions,
 * whatever the sector layout. A look-up reads the volume descriptor, takes the root directory's
 * extent and size from it, loads that directory whole and passes it to ScanDirectory with a name
 * test. The two record types, IsoImage and BigfileImage, share ReadUserBytes, while the
 * PlayStation 2 path works on a bare file of 2048-byte sectors. Iso_OpenImage must come before the
 * IsoImage readers, because it sets the sector size and data offset they calculate with.
 */
#include "common/iso_image.h"

#include "common/earlier_image.h"
#include "common/byte_order.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int ISO_HEADER_BYTES = 16;
constexpr int ISO_MODE_BYTE = 15;
// The root's directory record sits at byte 156 of the descriptor, so these are 156 + 2 and 156 +
// 10, the same fields as ISO_RECORD_EXTENT and ISO_RECORD_SIZE below.
constexpr int ISO_ROOT_EXTENT = 158;
constexpr int ISO_ROOT_SIZE = 166;
constexpr int ISO_RECORD_EXTENT = 2;
constexpr int ISO_RECORD_SIZE = 10;
constexpr int ISO_RECORD_NAME_LENGTH = 32;
constexpr int ISO_RECORD_NAME = 33;
// The 33 fixed bytes and a name of at least one byte.
constexpr int ISO_PS2_MIN_RECORD = 34;
constexpr char BIGFILE_NAME[] = "BIGFILE.DAT";

// The size comes from the disc and decides an allocation, so it is bounded first. The bound also
// keeps the later casts to int32_t exact.
bool ValidDirectorySize(uint32_t size)
{
    return size >= 1 && size <= ISO_MAX_DIRECTORY_SIZE;
}

// The sector must hold at least 6 bytes. Iso_FindBigfile passes false for checkType and so accepts
// a descriptor of another type.
bool IsDescriptor(std::span<const uint8_t> sector, bool checkType)
{
    return (!checkType || sector[0] == 1) && std::memcmp(&sector[1], "CD001", 5) == 0;
}

// The file name test of Iso_FindFile and Iso_FindInPs2Image: the wanted name, then the end of
// the recorded name or its ";version".
bool NameMatches(const uint8_t* recorded, uint32_t length, const char* wanted)
{
    const size_t wantedLength = std::strlen(wanted);
    // Recorded names have no terminator, so the length is compared first to keep strncasecmp
    // inside the name. For the wanted name "A.DAT", "a.dat;1" matches and "A.DATX" does not.
    if (length < wantedLength || strncasecmp(reinterpret_cast<const char*>(recorded), wanted, wantedLength) != 0)
        return false;
    return length == wantedLength || recorded[wantedLength] == ';';
}

bool BigfileNameMatches(const uint8_t* recorded, uint32_t length)
{
    constexpr size_t nameLength = sizeof(BIGFILE_NAME) - 1;
    // More than 10 means at least the 11 characters that are compared, so the comparison stays
    // inside the recorded name. What follows them is not looked at, be it a version or further
    // letters.
    return length > 10 && strncasecmp(reinterpret_cast<const char*>(recorded), BIGFILE_NAME, nameLength) == 0;
}

// Walks the records of one directory; a record of length 0 pads to the next 2048-byte boundary.
// Records that would end past the directory end the walk; those shorter than minLength, or whose
// name does not fit them, are passed over.
template <typename Test>
bool ScanDirectory(std::span<const uint8_t> directory, uint32_t minLength, Test test, uint32_t* extent, uint32_t* size)
{
    size_t position = 0;
    while (position < directory.size()) {
        const uint32_t length = directory[position];
        if (length == 0) {
            // Records do not cross a sector boundary, so a zero length means the rest of this
            // sector is empty. From position 2000 the walk goes on at 2048, and from 2048 at 4096,
            // so it moves forward even over an empty sector.
            position = (position / ISO_USER_DATA_SIZE + 1) * ISO_USER_DATA_SIZE;
            continue;
        }
        // With a length that runs past the end there is no reliable start for a next record, so
        // the walk ends instead of skipping.
        if (!ByteOrder_Fits(directory.size(), position, length))
            return false;
        const auto record = directory.subspan(position, length);
        // Advanced before the tests below, so that their continue reaches the next record and not
        // this one again.
        position += length;
        // The second test holds even when minLength is 0: the name length is read at byte 32,
        // which needs a record of at least 33 bytes.
        if (length < minLength || length <= ISO_RECORD_NAME_LENGTH)
            continue;
        const uint32_t nameLength = record[ISO_RECORD_NAME_LENGTH];
        // The fit is tested before the name is handed on. A record of 40 bytes has room for a name
        // of at most 7, from byte 33 on.
        if (!ByteOrder_Fits(length, ISO_RECORD_NAME, nameLength) || !test(&record[ISO_RECORD_NAME], nameLength))
            continue;
        *extent = *ByteOrder_ReadLe32(record, ISO_RECORD_EXTENT);
        *size = *ByteOrder_ReadLe32(record, ISO_RECORD_SIZE);
        return true;
    }
    return false;
}

bool IsSyncStart(const uint8_t* header)
{
    return header[0] == 0x00 && header[1] == 0xFF && header[11] == 0x00;
}

} // namespace

int Iso_OpenImage(IsoImage* image, const char* path)
{
    image->file = FileSearch_OpenRegular(path, "rb");
    if (!image->file)
        return 0;
    uint8_t header[ISO_HEADER_BYTES];
    // A file shorter than 16 bytes still opens, as an image of 2048-byte sectors; reading its
    // descriptor fails later.
    const bool raw = std::fread(header, 1, sizeof(header), image->file.get()) == sizeof(header) && IsSyncStart(header);
    image->sectorSize = raw ? ISO_RAW_SECTOR_SIZE : ISO_USER_DATA_SIZE;
    image->dataOffset = raw ? (header[ISO_MODE_BYTE] == 2 ? 24 : 16) : 0;
    return 1;
}

int Iso_ReadAt(std::FILE* file, int64_t position, uint8_t* destination, int32_t length)
{
    if (!file || position < 0 || length < 0 || fseeko(file, position, SEEK_SET) != 0)
        return 0;
    // A short read counts as failure, though destination may already be partly filled by then.
    return std::fread(destination, 1, length, file) == static_cast<size_t>(length) ? 1 : 0;
}

// The caller must supply four readable bytes.
uint32_t Iso_ReadU32Le(const uint8_t* bytes)
{
    return *ByteOrder_ReadLe32(std::span<const uint8_t>(bytes, 4), 0);
}

namespace {

// The user-data walk shared by both image records.
int ReadUserBytes(std::FILE* file, int32_t sectorSize, int32_t dataOffset, int64_t sector, int64_t offset,
                  int32_t length, uint8_t* destination)
{
    if (sector < 0 || offset < 0 || length < 0)
        return 0;
    // Whole sectors in the offset move into the sector number. Sector 10 with offset 5000 becomes
    // sector 12 with offset 904, and the first piece is at most 2048 - 904 = 1144 bytes.
    sector += offset / ISO_USER_DATA_SIZE;
    offset %= ISO_USER_DATA_SIZE;
    while (length > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(length, ISO_USER_DATA_SIZE - offset));
        // Each piece stops at the end of a sector's user data, because in raw images the next user
        // bytes lie beyond other sector bytes. With 2352-byte sectors and data at 24, sector 12
        // and offset 904 give position 12 * 2352 + 24 + 904 = 29152.
        if (!Iso_ReadAt(file, sector * sectorSize + dataOffset + offset, destination, piece))
            return 0;
        destination += piece;
        length -= piece;
        ++sector;
        offset = 0;
    }
    return 1;
}

} // namespace

int Iso_ReadFileBytes(IsoImage* image, int32_t sector, int32_t length, uint8_t* destination)
{
    return ReadUserBytes(image->file.get(), image->sectorSize, image->dataOffset, sector, 0, length, destination);
}

int Iso_ReadImageBytes(BigfileImage* image, int32_t sector, int32_t offset, int32_t length, uint8_t* destination)
{
    return ReadUserBytes(image->file.get(), image->sectorSize, image->dataOffset, sector, offset, length, destination);
}

int Iso_FindFile(IsoImage* image, const char* name, uint32_t* extent, uint32_t* size)
{
    uint8_t descriptor[ISO_USER_DATA_SIZE];
    if (!Iso_ReadFileBytes(image, ISO_DESCRIPTOR_SECTOR, sizeof(descriptor), descriptor) ||
        !IsDescriptor(descriptor, true))
        return 0;
    const uint32_t rootExtent = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_EXTENT);
    const uint32_t rootSize = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_SIZE);
    // The sector reader takes a signed 32-bit sector, so a larger extent would turn negative in
    // the cast.
    if (!ValidDirectorySize(rootSize) || rootExtent > INT32_MAX)
        return 0;
    std::vector<uint8_t> root(rootSize);
    if (!Iso_ReadFileBytes(image, static_cast<int32_t>(rootExtent), static_cast<int32_t>(rootSize), root.data()))
        return 0;
    return Iso_FindInDirectory(root, name, extent, size);
}

int Iso_FindBigfile(BigfileImage* image, uint32_t* start, uint32_t* size)
{
    uint8_t descriptor[ISO_USER_DATA_SIZE];
    if (!Iso_ReadImageBytes(image, ISO_DESCRIPTOR_SECTOR, 0, sizeof(descriptor), descriptor) ||
        !IsDescriptor(descriptor, false))
        return 0;
    const uint32_t rootExtent = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_EXTENT);
    const uint32_t rootSize = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_SIZE);
    if (!ValidDirectorySize(rootSize) || rootExtent > INT32_MAX)
        return 0;
    std::vector<uint8_t> root(rootSize);
    if (!Iso_ReadImageBytes(image, static_cast<int32_t>(rootExtent), 0, static_cast<int32_t>(rootSize), root.data()))
        return 0;
    // A minimum of 0 leaves only ScanDirectory's own length tests in force.
    return ScanDirectory(root, 0, BigfileNameMatches, start, size) ? 1 : 0;
}

int Iso_FindInDirectory(std::span<const uint8_t> directory, const char* name, uint32_t* extent, uint32_t* size)
{
    const auto test = [name](const uint8_t* recorded, uint32_t length) { return NameMatches(recorded, length, name); };
    return ScanDirectory(directory, 0, test, extent, size) ? 1 : 0;
}

int Iso_FindInPs2Image(std::FILE* file, uint32_t directoryExtent, uint32_t directorySize, const char* name,
                       uint32_t* extent, uint32_t* size)
{
    if (!ValidDirectorySize(directorySize))
        return 0;
    std::vector<uint8_t> directory(directorySize);
    // The extent is widened before the multiplication, since images can exceed 4 GB: extent
    // 3000000 lies at byte 6144000000.
    if (!Iso_ReadAt(file, static_cast<int64_t>(directoryExtent) * ISO_USER_DATA_SIZE, directory.data(),
                    static_cast<int32_t>(directorySize)))
        return 0;
    const auto test = [name](const uint8_t* recorded, uint32_t length) { return NameMatches(recorded, length, name); };
    return ScanDirectory(directory, ISO_PS2_MIN_RECORD, test, extent, size) ? 1 : 0;
}
