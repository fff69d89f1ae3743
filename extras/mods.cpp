#include "extras/mods.h"

// Will serve the sectors of mods and earlier-area files from the store's file table.
const uint8_t* Mods_ReadVirtualSector(int32_t)
{
    return nullptr;
}

// Will patch the archive's directory sectors with the merged directory.
void Mods_ReadDirectorySector(int32_t, uint8_t*)
{
}
