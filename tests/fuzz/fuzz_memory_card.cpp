// A card image from outside: a formatted header and, from frame 1 on, the input's directory;
// every file it lists is read whole and at offsets and lengths the input chooses. Each read goes
// into a buffer of exactly its length, so that a copy past it is caught.
#include "common/byte_order.h"
#include "platform/command_line.h"
#include "platform/cradle/memory_card.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr size_t PIECES = 3;              // (offset, length) pairs at the input's start
constexpr int32_t LARGEST_READ = 1 << 18; // twice the whole card

void ReadPiece(const char* name, int32_t offset, int32_t length)
{
    length = std::min(length, LARGEST_READ);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(length, 1)));
    MemCard_ReadFile(0, name, buffer.data(), offset, length);
    int32_t command = 0, result = 0;
    MemCard_Sync(0, &command, &result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    int32_t pieces[PIECES][2] = {};
    for (size_t i = 0; i < PIECES * 2; ++i)
        pieces[i / 2][i % 2] = static_cast<int32_t>(ByteOrder_ReadLe32(input, 4 * i).value_or(0));
    const size_t skip = std::min(size, PIECES * 8);

    std::vector<uint8_t> image(MEMCARD_SIZE, 0);
    image[0] = 'M';
    image[1] = 'C';
    std::memcpy(image.data() + MEMCARD_FRAME_SIZE, data + skip,
                std::min<size_t>(size - skip, MEMCARD_BLOCK_SIZE - MEMCARD_FRAME_SIZE));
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
    for (int i = 0; i < count; ++i) {
        char name[MEMCARD_NAME_SIZE + 1] = {};
        std::memcpy(name, entries[i].name, MEMCARD_NAME_SIZE);
        ReadPiece(name, 0, static_cast<int32_t>(std::min<uint32_t>(entries[i].size, LARGEST_READ)));
        for (const auto& piece : pieces)
            ReadPiece(name, piece[0], piece[1]);
    }
    return 0;
}
