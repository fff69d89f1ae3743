// The ISO 9660 directory walk, over one directory sector and over a whole small image whose
// sectors from 22 on (the root directory's) hold the input, so that records may lead into
// further directories and files.
#include "platform/cradle/cd_search.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The image's log line for every input would drown the fuzzer's own output.
    static_cast<void>(std::freopen("/dev/null", "w", stdout));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr const char* PATHS[] = {"\\BIGFILE.DAT;1", "\\VOICE\\VOICE01.XA;1", "\\A\\B\\C;1", "X"};

    std::vector<uint8_t> sector(CD_USER_DATA_SIZE, 0);
    std::memcpy(sector.data(), data, std::min<size_t>(size, sector.size()));
    CdDirectoryRecord record;
    for (const char* path : PATHS)
        CdSearch_FindInDirectory(sector.data(), path + (path[0] == '\\'), &record);

    std::vector<uint8_t> image(CD_ROOT_DIRECTORY_SECTOR * CD_RAW_SECTOR_SIZE, 0);
    for (size_t at = 0; at < size; at += CD_USER_DATA_SIZE) {
        const size_t start = image.size();
        image.resize(start + CD_RAW_SECTOR_SIZE, 0);
        std::memcpy(&image[start + CD_USER_DATA_OFFSET], data + at, std::min<size_t>(CD_USER_DATA_SIZE, size - at));
    }
    const char* path = Fuzz_WriteInput(image.data(), image.size());
    if (!path)
        return 0;
    Cd_SetImage(path, 0, 0);
    Cd_Init();
    CdFileEntry entry;
    for (const char* search : PATHS)
        CdSearchFile(&entry, search);
    return 0;
}
