// The mods store: files of mods and earlier areas that replace or extend the disc's archive.
#pragma once

#include <cstdint>

struct BigfileEntry;
struct BigfileHeader;

// The 2048 bytes of a virtual sector at or past the disc image's end, or null when no file
// of the store covers it.
const uint8_t* Mods_ReadVirtualSector(int32_t sector);
// Overwrites the user data of a disc sector that lies inside the archive's merged directory.
void Mods_ReadDirectorySector(int32_t sector, uint8_t* userData);

// The archive row for a path hash: files that mods and earlier areas replace, then the
// archive's own directories, then the store's extra files; null when none has it.
BigfileEntry* Mods_LookupFile(uint32_t hash);
// Registers earlier areas and mods, then opens the archive; once, from Load_Init.
void Mods_OnBigfileOpen(const char* archivePath, const char* extra);

// For an earlier-area unit that the disc's top table lacks, the index of a row of the same
// area; -1 when none or when no earlier areas are loaded.
int32_t Earlier_FindUnitVariant(int32_t directoryId, const BigfileHeader* rows, int32_t rowCount);
