/*
 * Finds files on a raw disc image by walking its ISO 9660 directories from the root, and converts
 * sector numbers to BCD positions. Cd_SetImage only stores the name; Cd_Init opens the image by
 * way of ParseCueSheet and OpenBinaryImageFile, and CdSearchFile needs that open stream. The
 * look-ups share one stream and one sector buffer in s_cd, so each read replaces the sector before
 * it, and whatever is still needed must be copied out first. The position conversions and the path
 * splitter touch none of that state.
 */
#include "platform/cradle/cd_search.h"

#include "common/byte_order.h"
#include "platform/cradle/cradle_log.h"
#include "common/regular_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/types.h>

namespace {

// Offsets within an ISO 9660 directory record.
constexpr int RECORD_LENGTH = 0;
constexpr int RECORD_EXTENT = 2;
constexpr int RECORD_DATA_LENGTH = 10;
constexpr int RECORD_FLAGS = 25;
constexpr int RECORD_IDENTIFIER_LENGTH = 32;
constexpr int RECORD_IDENTIFIER = 33;
constexpr uint8_t RECORD_FLAG_DIRECTORY = 0x02;

struct CdSearchState {
    CdImageSource source{"", false, nullptr, CD_RAW_SECTOR_SIZE, 1, 0};
    int callback;
    std::array<uint8_t, CD_RAW_SECTOR_SIZE> sector;
};
CdSearchState s_cd;

// The raw sector n of the image into the search's buffer; false when it cannot be read whole.
bool ReadRawSector(uint32_t n)
{
    // Widened before the multiplication: the sector number can come straight from a directory
    // record, and a 32-bit product would wrap for large ones. With 2352-byte sectors, sector 22
    // starts at byte 51744.
    const off_t offset = static_cast<off_t>(n) * s_cd.source.sectorSize;
    return fseeko(s_cd.source.file, offset, SEEK_SET) == 0 &&
           std::fread(s_cd.sector.data(), 1, s_cd.sector.size(), s_cd.source.file) == s_cd.sector.size();
}

const uint8_t* UserData()
{
    return s_cd.sector.data() + CD_USER_DATA_OFFSET;
}

} // namespace

void Cd_SetImage(const char* path, int track, int sectorSize)
{
    s_cd.source.enabled = true;
    std::snprintf(s_cd.source.path, sizeof(s_cd.source.path), "%s", path);
    if (track > 0)
        s_cd.source.track = track;
    if (sectorSize > 0)
        s_cd.source.sectorSize = sectorSize;
}

int Cd_Init()
{
    if (s_cd.source.enabled)
        ParseCueSheet();
    s_cd.callback = 0;
    return 1;
}

int ParseCueSheet()
{
    if (s_cd.source.enabled)
        OpenBinaryImageFile();
    return 1;
}

int OpenBinaryImageFile()
{
    // A second Cd_Init reopens the image, so the earlier stream is closed here; the pointer is
    // replaced at once, by null when the open fails.
    if (s_cd.source.file)
        std::fclose(s_cd.source.file);
    s_cd.source.file = RegularFile_Open(s_cd.source.path, "rb");
    if (!s_cd.source.file) {
        Log_Error("[Cradle] [%s] - CD image '%s' not found.\n", "OpenBinaryImageFile", s_cd.source.path);
        return 0;
    }
    fseeko(s_cd.source.file, 0, SEEK_END);
    const off_t size = ftello(s_cd.source.file);
    s_cd.source.frames = static_cast<int32_t>(size > 0 ? size / s_cd.source.sectorSize : 0);
    Log_Info("[Cradle] Using '%s' image, sector size: %d, frames: %d\n", s_cd.source.path, s_cd.source.sectorSize,
             s_cd.source.frames);
    return 1;
}

int CdSearch_FindInDirectory(const uint8_t* userData, const char* identifier, CdDirectoryRecord* record)
{
    // A record must hold its fixed part and its identifier, and must not run past the sector:
    // a length byte that lies ends the walk as the end of the directory would.
    for (int at = 0; at + RECORD_IDENTIFIER < CD_USER_DATA_SIZE;) {
        const uint8_t* r = userData + at;
        const int length = r[RECORD_LENGTH];
        const int identifierLength = r[RECORD_IDENTIFIER_LENGTH];
        // A zero length would keep the walk in place for ever, so it has to end it. A 12-character
        // identifier needs a record of at least 33 + 12 = 45 bytes.
        if (length == 0 || at + length > CD_USER_DATA_SIZE || RECORD_IDENTIFIER + identifierLength > length)
            return 0;
        at += length;
        if (identifierLength == 0 || r[RECORD_IDENTIFIER] == 0x00 || r[RECORD_IDENTIFIER] == 0x01)
            continue;
        char name[sizeof(record->identifier)];
        // The record length is one byte, so after the check above an identifier has at most 255 -
        // 33 = 222 characters and fits the buffer with its terminator.
        std::memcpy(name, r + RECORD_IDENTIFIER, identifierLength);
        name[identifierLength] = '\0';
        if (std::strcmp(name, identifier) != 0)
            continue;
        const std::span<const uint8_t> whole(r, static_cast<size_t>(length));
        record->extentSector = ByteOrder_ReadLe32(whole, RECORD_EXTENT).value_or(0);
        record->dataLength = ByteOrder_ReadLe32(whole, RECORD_DATA_LENGTH).value_or(0);
        record->isDirectory = (r[RECORD_FLAGS] & RECORD_FLAG_DIRECTORY) != 0;
        std::memcpy(record->identifier, name, identifierLength + 1);
        return 1;
    }
    return 0;
}

CdFileEntry* CdSearchFile(CdFileEntry* entry, const char* path)
{
    std::memset(entry, 0, sizeof(*entry));
    if (!s_cd.source.enabled)
        return nullptr;
    if (!s_cd.source.file) {
        Log_Warning("[Cradle] WARNING - CD subsystem is not initialized yet!\n");
        return nullptr;
    }
    if (*path == '\\')
        ++path;
    if (!ReadRawSector(CD_ROOT_DIRECTORY_SECTOR))
        return nullptr;
    // For \DATA\A.BIN;1 the first pass finds DATA and loads its sector, the second finds A.BIN;1
    // in it and returns. A path that ends at a directory leaves an empty component, which matches
    // no record, so the loop ends with null.
    for (;;) {
        char component[CD_PATH_COMPONENT_LENGTH + 1];
        Cd_CopyPathComponent(component, path);
        CdDirectoryRecord record;
        if (!CdSearch_FindInDirectory(UserData(), component, &record))
            return nullptr;
        // The first sector of a directory, or of the file for its own header's position.
        if (!ReadRawSector(record.extentSector))
            return nullptr;
        if (!record.isDirectory) {
            // The entry is zeroed: the name stays terminated when it is cut.
            std::memcpy(entry->name, record.identifier,
                        std::min(std::strlen(record.identifier), sizeof(entry->name) - 1));
            entry->size = record.dataLength;
            // Bytes 12-14 of a raw sector's header already hold the position in BCD, so no
            // conversion is needed.
            entry->location = {s_cd.sector[12], s_cd.sector[13], s_cd.sector[14], 0};
            return entry;
        }
        const char* next = std::strchr(path, '\\');
        path = next ? next + 1 : path + std::strlen(path);
    }
}

void Cd_WriteSectorHeader(uint8_t* raw, int32_t sector)
{
    raw[0] = 0x00;
    std::memset(raw + 1, 0xFF, 10);
    raw[11] = 0x00;
    CdLocation position;
    Cd_IntToPos(sector, &position);
    raw[12] = position.minute;
    raw[13] = position.second;
    raw[14] = position.sector;
    raw[15] = 2;
}

CdLocation* Cd_IntToPos(int32_t sector, CdLocation* location)
{
    // 4500 is 60 seconds of 75 sectors. Sector 22 becomes 172 with the pregap's 150: minute 0,
    // second 2, sector 22. The sector must not be below -150, since a negative value would turn
    // into a huge unsigned one.
    const int32_t n = sector + CD_PREGAP_SECTORS;
    location->minute = ByteOrder_ToBcd(static_cast<uint32_t>(n / 4500));
    location->second = ByteOrder_ToBcd(static_cast<uint32_t>(n / 75 % 60));
    location->sector = ByteOrder_ToBcd(static_cast<uint32_t>(n % 75));
    return location;
}

int Cd_CopyPathComponent(char* destination, const char* path)
{
    int length = 0;
    while (length < CD_PATH_COMPONENT_LENGTH && path[length] != '\0' && path[length] != '\\') {
        destination[length] = path[length];
        ++length;
    }
    destination[length] = '\0';
    return length;
}

int Cd_SetCallback(int value)
{
    const int previous = s_cd.callback;
    s_cd.callback = value;
    return previous;
}
