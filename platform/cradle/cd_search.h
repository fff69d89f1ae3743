// Cradle's CD unit: the disc image it names and opens for directory look-ups, the file search
// over the disc's ISO 9660 file system, and the conversions between sector numbers and the
// console's BCD positions. Sector data for the engine's reads comes from the emulated CD
// (platform/cd_image.h). Main thread only.
#pragma once

#include "platform/api/cd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int CD_ROOT_DIRECTORY_SECTOR = 22;
constexpr int CD_IMAGE_PATH_SIZE = 1024; // 1023 characters and the terminator
constexpr int CD_PATH_COMPONENT_LENGTH = 16;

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

// The sync pattern and the Mode 2 header (BCD position of sector + 150, mode 2) that begin
// every raw data sector: bytes 0-15.
void Cd_WriteSectorHeader(uint8_t* raw, int32_t sector);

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
