// The mods store: files of mods, loose files of the mods folder, extracted earlier areas and the
// April prototype's glyph icon put in front of the disc's archive without touching the image.
// Each added file gets virtual sectors after the disc's end and a directory row pointing there;
// the emulated CD asks the store for those sectors and for the archive's root area, which new
// unit directories (units.txt) extend. Built once when the archive opens; main thread only.
#pragma once

#include "engine/core/extras_calls.h"
#include "extras/earlier_areas.h"
#include "common/mod_list.h"

#include <cstdint>
#include <vector>

struct BigfileEntry;
struct BigfileHeader;

constexpr int MODS_MAX_FILES = 4096;
constexpr int MODS_MAX_UNIT_PAIRS = 32;
constexpr int MODS_ARCHIVE_PATH_SIZE = 128;
constexpr int32_t MODS_SECTOR_SIZE = 2048;
constexpr int32_t MODS_FREE_SECTORS_AFTER_DISC = 1000;
constexpr char MODS_UNITS_FILE[] = "\\units.txt";

// The 2048 bytes of a virtual sector at or past the disc image's end, or null when no file
// of the store covers it (or its file cannot be read, said once on standard error).
const uint8_t* Mods_ReadVirtualSector(int32_t sector);
// Overwrites the user data of a disc sector that lies inside the archive's patched root area.
void Mods_ReadDirectorySector(int32_t sector, uint8_t* userData);

// Adds a file whose bytes are in memory; source names it in the log lines.
void Mods_AddFile(const char* archivePath, const uint8_t* bytes, int32_t size, const char* source);
// Adds an earlier-area file read from sourcePath when first needed.
void Mods_AddAreaFile(const char* archivePath, const char* sourcePath, int32_t size, uint32_t checksum,
                      int32_t isObject);
// The walks' callback: units.txt pairs, every other file added.
void Mods_OnModFile(const char* relative, const char* full, void* user);

// length bytes of the disc's archive from byte offset, straight from the image; 0 when a sector
// cannot be read.
int Mods_ReadDiscArchive(int64_t offset, uint8_t* destination, int64_t length);
// Every row of every unit directory of the disc's archive, once.
void Mods_LoadDiscDirectory();
// The disc's own file with that hash (first in group and row order); empty when absent.
std::vector<uint8_t> Mods_FindDiscFile(uint32_t hash);
void Mods_AddUnitDirectories();

// For tests: empties the store and the earlier areas.
void Mods_Reset();
int32_t Mods_FileCount();
int32_t Mods_NextFreeSector();
