// A card image from outside: a formatted header and, from frame 1 on, the input as its directory;
// every file it lists is read whole and in pieces by following its chain.
#include "platform/command_line.h"
#include "platform/cradle/memory_card.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(MEMCARD_SIZE, 0);
    image[0] = 'M';
    image[1] = 'C';
    std::memcpy(image.data() + MEMCARD_FRAME_SIZE, data,
                std::min<size_t>(size, MEMCARD_BLOCK_SIZE - MEMCARD_FRAME_SIZE));
    const char* path = Fuzz_WriteInput(image.data(), image.size());
    if (!path)
        return 0;
    static char program[] = "fuzz", option[] = "-memcard1";
    static char cardPath[256];
    std::snprintf(cardPath, sizeof(cardPath), "%s", path);
    static char* argv[] = {program, option, cardPath, nullptr};
    Port_SetArguments(3, argv);
    MemCard_LoadSlot(0);

    MemCardDirEntry entries[MEMCARD_FILE_SLOTS];
    int32_t count = 0;
    MemCard_ListDirectory(0, "*", entries, &count, 0, MEMCARD_FILE_SLOTS);
    static uint8_t buffer[MEMCARD_FILE_SLOTS * MEMCARD_BLOCK_SIZE];
    int32_t command = 0, result = 0;
    for (int i = 0; i < count; ++i) {
        char name[MEMCARD_NAME_SIZE + 1] = {};
        std::memcpy(name, entries[i].name, MEMCARD_NAME_SIZE);
        const int32_t length = static_cast<int32_t>(std::min<uint32_t>(entries[i].size, sizeof(buffer)));
        const int32_t pieces[][2] = {{0, length}, {length / 3, length / 2}, {8190, 5}, {0, 1}};
        for (const auto& piece : pieces) {
            MemCard_ReadFile(0, name, buffer, piece[0], piece[1]);
            MemCard_Sync(0, &command, &result);
        }
    }
    return 0;
}
