// The mods store: files of mods and earlier areas that replace or extend the disc's archive.
#pragma once

#include <cstdint>

// The 2048 bytes of a virtual sector at or past the disc image's end, or null when no file
// of the store covers it.
const uint8_t* Mods_ReadVirtualSector(int32_t sector);
// Overwrites the user data of a disc sector that lies inside the archive's merged directory.
void Mods_ReadDirectorySector(int32_t sector, uint8_t* userData);
