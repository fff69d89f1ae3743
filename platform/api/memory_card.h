// The console SDK's memory-card calls as the engine makes them, with their result codes and the
// directory listing record. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MEMCARD_COUNT = 2;
constexpr int32_t MEMCARD_SIZE = 131072;
constexpr int32_t MEMCARD_BLOCK_SIZE = 8192;
constexpr int32_t MEMCARD_FRAME_SIZE = 128;
constexpr int MEMCARD_FILE_SLOTS = 15; // directory slots 1-15, slot i holding block i
constexpr int MEMCARD_NAME_SIZE = 20;
constexpr int MEMCARD_PATH_SIZE = 1024;

// The console SDK's result codes.
enum MemCardResult : int32_t {
    MEMCARD_DONE = 0,
    MEMCARD_NO_CARD = 1, // also a bad channel, and a card file that cannot be written
    MEMCARD_NEW_CARD = 3,
    MEMCARD_UNFORMATTED = 4,
    MEMCARD_NOT_FOUND = 5, // also an offset and length outside the file
    MEMCARD_EXISTS = 6,
    MEMCARD_FULL = 7,
};

// The calls whose result is posted for MemCard_Sync.
enum MemCardCommand : int32_t {
    MEMCARD_COMMAND_EXIST = 1,
    MEMCARD_COMMAND_ACCEPT = 2,
    MEMCARD_COMMAND_READ = 3,
    MEMCARD_COMMAND_WRITE = 4,
};

// Byte 0 of a directory frame. Deleting keeps the low nibble and sets the high one to 0xA, and
// any state with high nibble 0xA counts as free.
enum MemCardBlockState : uint8_t {
    MEMCARD_BLOCK_FREE = 0xA0,
    MEMCARD_BLOCK_FIRST = 0x51, // first block of a file, or its only one
    MEMCARD_BLOCK_MIDDLE = 0x52,
    MEMCARD_BLOCK_LAST = 0x53, // last block of a file of two or more
};

// A directory listing entry, the console SDK's layout.
struct MemCardDirEntry {
    char name[MEMCARD_NAME_SIZE]; // zero-padded, not terminated when 20 characters long
    uint32_t attributes;          // 0
    uint32_t size;                // bytes
    uint32_t link;                // 0
    uint32_t firstBlock;          // the directory slot, 1-15
    uint8_t reserved[4];
};
static_assert(sizeof(MemCardDirEntry) == 40);
static_assert(offsetof(MemCardDirEntry, size) == 24);
static_assert(offsetof(MemCardDirEntry, firstBlock) == 32);

// The first call of the run loads both cards; every call clears the pending result.
void MemCard_Open();
void MemCard_Close();
// A channel selects card 2 with bit 4; bits 0-3 must be 0.
// Posted calls: 1 when the result was posted, 0 when another was still pending.
int MemCard_Exist(int32_t channel);
int MemCard_Accept(int32_t channel);
int MemCard_ReadFile(int32_t channel, const char* name, void* buffer, int32_t offset, int32_t length);
int MemCard_WriteFile(int32_t channel, const char* name, const void* buffer, int32_t offset, int32_t length);

// Calls that return a MemCardResult at once.
int32_t MemCard_CreateFile(int32_t channel, const char* name, int32_t blocks);
int32_t MemCard_DeleteFile(int32_t channel, const char* name);
// Also makes an absent card (a short image file) usable, replacing its file.
int32_t MemCard_Format(int32_t channel);
int32_t MemCard_Unformat(int32_t channel);
// Fills up to maximum entries with the files matching pattern ("*" the rest, "?" one
// character), after passing over the first skip matches; stores how many were filled.
int32_t MemCard_ListDirectory(int32_t channel, const char* pattern, MemCardDirEntry* entries, int32_t* count,
                              int32_t skip, int32_t maximum);

// -1 when nothing is pending; else hands out and clears the pending result and returns 1.
int MemCard_Sync(int32_t mode, int32_t* command, int32_t* result);
