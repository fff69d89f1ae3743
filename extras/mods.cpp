#include "extras/mods.h"

#include "engine/archive.h"

#include <cstdio>

namespace {

void ReportNotBuilt(bool& reported, const char* name)
{
    if (!reported)
        std::printf("[brenmoriat] %s: not built yet\n", name);
    reported = true;
}

struct ModsState {
    bool lookupReported;
    bool openReported;
    bool variantReported;
};
ModsState g_mods;

} // namespace

// Will serve the sectors of mods and earlier-area files from the store's file table.
const uint8_t* Mods_ReadVirtualSector(int32_t)
{
    return nullptr;
}

// Will patch the archive's directory sectors with the merged directory.
void Mods_ReadDirectorySector(int32_t, uint8_t*)
{
}

// Until the store is built no mod replaces a file: the archive's own row answers.
BigfileEntry* Mods_LookupFile(uint32_t hash)
{
    ReportNotBuilt(g_mods.lookupReported, "Mods_LookupFile");
    return Bigfile_FindEntry(hash);
}

// Until the store is built nothing is registered; the archive still opens.
void Mods_OnBigfileOpen(const char* archivePath, const char*)
{
    ReportNotBuilt(g_mods.openReported, "Mods_OnBigfileOpen");
    Bigfile_Open(archivePath);
}

int32_t Earlier_FindUnitVariant(int32_t, const BigfileHeader*, int32_t)
{
    ReportNotBuilt(g_mods.variantReported, "Earlier_FindUnitVariant");
    return -1;
}
