// Disc images that the user puts next to the game (prototype discs, movie discs, the PlayStation 2
// disc): raw 2352-byte or plain 2048-byte sectors and their ISO 9660 directories. Stateless; the
// launcher builds these readers too. Every reader gives 0 on a failed open, seek or read, on a
// descriptor without "CD001", on a directory of 0 or more than 1 MB and on records that do not fit
// their directory; nothing is logged here.
#pragma once

#include "common/files.h"

#include <cstdint>
#include <span>

constexpr int ISO_USER_DATA_SIZE = 2048;
constexpr int ISO_RAW_SECTOR_SIZE = 2352;
constexpr int ISO_DESCRIPTOR_SECTOR = 16;
constexpr uint32_t ISO_MAX_DIRECTORY_SIZE = 1048576;

// An image opened for ISO 9660 look-ups.
struct IsoImage {
    HostFile file;
    int32_t sectorSize = ISO_USER_DATA_SIZE; // 2048 or 2352
    int32_t dataOffset = 0;                  // user data within a sector: 0, 16 (mode 1) or 24 (mode 2)
};

struct BigfileImage;

// 1 when the file opens. 2352-byte sectors when its first 16 bytes start 00 FF and have 00 at
// byte 11 (user data at 24 when byte 15, the mode, is 2, else at 16); otherwise 2048-byte sectors.
int Iso_OpenImage(IsoImage* image, const char* path);
// length bytes from the user data of sector on, 2048 bytes a sector.
int Iso_ReadFileBytes(IsoImage* image, int32_t sector, int32_t length, uint8_t* destination);
// 1 with the extent and size of the root-directory file whose name is name (ignoring case),
// optionally followed by ";" and a version.
int Iso_FindFile(IsoImage* image, const char* name, uint32_t* extent, uint32_t* size);
// 1 with the archive's start sector and size when the root directory holds BIGFILE.DAT (only
// the first 11 characters of the name are compared).
int Iso_FindBigfile(BigfileImage* image, uint32_t* start, uint32_t* size);
// length bytes from byte offset of the user data that begins at sector, across sectors.
int Iso_ReadImageBytes(BigfileImage* image, int32_t sector, int32_t offset, int32_t length, uint8_t* destination);
// In a directory of an image of 2048-byte sectors (its extent and size, read by the caller from
// the descriptor), the file named as for Iso_FindFile.
int Iso_FindInPs2Image(std::FILE* file, uint32_t directoryExtent, uint32_t directorySize, const char* name,
                       uint32_t* extent, uint32_t* size);
// In a directory already read whole, the file named as for Iso_FindFile (the Dreamcast disc's
// reader walks its own sectors).
int Iso_FindInDirectory(std::span<const uint8_t> directory, const char* name, uint32_t* extent, uint32_t* size);
int Iso_ReadAt(std::FILE* file, int64_t position, uint8_t* destination, int32_t length);
uint32_t Iso_ReadU32Le(const uint8_t* bytes);
