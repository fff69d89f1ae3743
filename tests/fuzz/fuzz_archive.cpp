// The archive's structures from outside: the input as a top table against an archive of its
// own size, as a directory block searched for hashes it holds and lacks, as a .drm relocated
// in place, and as a path and an area name to hash.
#include "common/archive_format.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    Bigfile_CheckTopTable(input, static_cast<uint32_t>(size));
    Bigfile_CheckTopTable(input, 0xFFFFFFFF);

    uint32_t held = 0;
    if (size >= 8)
        std::memcpy(&held, data + 4, 4);
    for (const uint32_t hash : {held, 0u, 0xFFFFFFFFu}) {
        const int32_t row = Bigfile_FindInDirectory(input, hash);
        if (row >= 0 && 4 + (static_cast<size_t>(row) + 1) * sizeof(BigfileEntry) > size)
            __builtin_trap(); // a row outside the block
    }

    std::vector<uint8_t> file(data, data + size);
    Bigfile_RelocateBuffer(file, 0x80100000);

    const std::string text(reinterpret_cast<const char*>(data), size);
    Bigfile_HashPath(text.c_str());
    Bigfile_HashName(text.c_str());
    return 0;
}
