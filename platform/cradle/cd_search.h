// Cradle's CD unit: the disc image it names and opens for directory look-ups, the file search
// over the disc's ISO 9660 file system, and the conversions between sector numbers and the
// console's BCD positions. Sector data for the engine's reads comes from the emulated CD
// (platform/cd_image.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int CD_RAW_SECTOR_SIZE = 2352;
constexpr int CD_USER_DATA_OFFSET = 24; // raw byte of the first user-data byte of a Mode 2 sector
constexpr int CD_USER_DATA_SIZE = 2048; // user data of a Form 1 sector
constexpr int CD_PREGAP_SECTORS = 150;  // positions count from 00:02:00
constexpr int CD_ROOT_DIRECTORY_SECTOR = 22;
constexpr int CD_IMAGE_PATH_SIZE = 1024; // 1023 characters and the terminator
constexpr int CD_PATH_COMPONENT_LENGTH = 16;

// A disc position as the console's CD controller gives it: BCD minute, second and frame
// (sector within the second); the fourth byte is never read.
struct CdLocation {
    uint8_t minute;
    uint8_t second;
    uint8_t sector;
    uint8_t track;
};
static_assert(sizeof(CdLocation) == 4);

// The file search's result, in the console SDK's layout.
struct CdFileEntry {
    CdLocation location; // the header of the file's first sector
    uint32_t size;       // bytes, the directory record's data length
    char name[16];       // the record's identifier ("BIGFILE.DAT;1"), cut at 15 characters
};
static_assert(sizeof(CdFileEntry) == 24);
static_assert(offsetof(CdFileEntry, size) == 4 && offsetof(CdFileEntry, name) == 8);

// The image the CD unit reads: named by start-up, opened by Cd_Init.
struct CdImageSource {
    char path[CD_IMAGE_PATH_SIZE];
    bool enabled;       // set once a name was given
    FILE* file;         // opened "rb"; null until Cd_Init, or when the image cannot be opened
    int32_t sectorSize; // bytes a sector, 2352 unless start-up gave another size
    int32_t track;      // 1 unless start-up gave another track
    int32_t frames;     // file size / sector size, for the log line
};

// Names the image; a track or sector size of 0 or less keeps the current one.
void Cd_SetImage(const char* path, int track, int sectorSize);

// Opens the named image (when one is set) and resets the unit. Returns 1.
int Cd_Init();
int ParseCueSheet();
// Opens the image "rb" and logs its sector size and frame count; 0 (logged) when it cannot.
int OpenBinaryImageFile();

// Finds a file by its disc path ("\VOICE\VOICE01.XA;1"; the leading backslash is optional).
// Only the first sector of each directory is searched. Fills the entry and returns it, or
// returns null with the entry zeroed when the path is not found or the image is unreadable.
CdFileEntry* CdSearchFile(CdFileEntry* entry, const char* path);

// The sync pattern and the Mode 2 header (BCD position of sector + 150, mode 2) that begin
// every raw data sector: bytes 0-15.
void Cd_WriteSectorHeader(uint8_t* raw, int32_t sector);

// The BCD position of sector + 150.
CdLocation* Cd_IntToPos(int32_t sector, CdLocation* location);

// Copies the path up to its first backslash, at most 16 characters, terminated; returns the
// length copied. The destination holds CD_PATH_COMPONENT_LENGTH + 1 characters.
int Cd_CopyPathComponent(char* destination, const char* path);

// Stores a value and returns the previous one; nothing calls through it.
int Cd_SetCallback(int value);

// One directory record, as the search reads it.
struct CdDirectoryRecord {
    uint32_t extentSector;
    uint32_t dataLength;
    bool isDirectory;
    char identifier[256]; // terminated
};

// Walks the records of one directory sector's 2048 user-data bytes for the identifier. Every
// record must lie whole inside the sector and hold its identifier; the walk ends at a length
// byte of 0, at the sector's end, or at the first record that does not. Returns 1 with the
// record filled on a match, else 0.
int CdSearch_FindInDirectory(const uint8_t* userData, const char* identifier, CdDirectoryRecord* record);
