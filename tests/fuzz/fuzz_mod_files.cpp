// mod.ini and units.txt as a player may leave them.
#include "common/mod_list.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = Fuzz_WriteInput(data, size);
    if (!path)
        return 0;
    ModInfo mod{};
    Mods_ReadModIni(path, &mod);
    ModsUnitPair pairs[MODS_MAX_MODS];
    Mods_ReadUnitPairs(path, pairs, 0, MODS_MAX_MODS);
    return 0;
}
