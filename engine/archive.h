// The engine's archive reader (BIGFILE.DAT): the top table and hashed directories, the path
// hash and the directory id, the two cached area directories, the reader and sector state
// machines over the emulated CD (into memory, or chunk by chunk through a callback), the
// checksum test and re-read, the re-issue of a stalled read, relocation of a loaded .drm file,
// synchronous reads of plain disc files and the TIM uploads.
//
// Main thread only. The CD layer calls the reader's two callbacks on the main thread, the
// data-ready one inside the critical section; Bigfile_Step runs right after each CD pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct LoadRequest;

constexpr const char* BIGFILE_PATH = "\\BIGFILE.DAT;1";
constexpr uint32_t BIGFILE_SECTOR_SIZE = 2048; // every offset in the archive is a multiple of it
constexpr uint8_t BIGFILE_CD_MODE = 0xA0;      // double speed, whole sectors: header before data
constexpr int32_t BIGFILE_SEARCH_TRIES = 10;
constexpr uint32_t BIGFILE_STALL_MS = 8400; // a read that delivers nothing this long is re-issued
// Bounds of our own on faults that would otherwise repeat forever: whole re-reads of a file
// whose checksum stays wrong, and re-issues in a row that deliver only sectors other than the
// expected one. Past them the transfer fails.
constexpr int32_t BIGFILE_MAX_REREADS = 3;
constexpr int32_t BIGFILE_MAX_REISSUES = 16;

// A 16-byte directory row as stored.
struct BigfileEntry {
    uint32_t hash;     // Bigfile_HashPath of the file's path
    uint32_t size;     // bytes, a multiple of 4
    uint32_t offset;   // byte offset from the archive's start, a multiple of 2048
    uint32_t checksum; // wrapping sum of the file's little-endian words
};
static_assert(sizeof(BigfileEntry) == 16);
static_assert(offsetof(BigfileEntry, size) == 4 && offsetof(BigfileEntry, offset) == 8 &&
              offsetof(BigfileEntry, checksum) == 12);

// A row of the top table; the table is a u32 count followed by the rows.
struct BigfileHeader {
    int16_t id;        // Bigfile_HashName of the area; row 0 is the global directory
    int16_t fileCount; // rows of the directory block
    uint32_t offset;   // byte offset of the directory block (u32 count, then the rows)
};
static_assert(sizeof(BigfileHeader) == 8);
static_assert(offsetof(BigfileHeader, fileCount) == 2 && offsetof(BigfileHeader, offset) == 4);

// Reader states.
enum BigfileReaderState : int32_t {
    BIGFILE_READER_IDLE = 0,
    BIGFILE_READER_START = 1,
    BIGFILE_READER_READING = 3,
    BIGFILE_READER_FAILED = 4,
    BIGFILE_READER_START_CHUNKED = 5,
    BIGFILE_READER_READING_CHUNKED = 6,
    BIGFILE_READER_MISMATCH = 7,
};

// Sector states.
enum BigfileSectorState : int32_t {
    BIGFILE_SECTOR_NONE = 0,
    BIGFILE_SECTOR_COMMAND = 1,
    BIGFILE_SECTOR_WAITING = 2,
    BIGFILE_SECTOR_COPYING = 4,
    BIGFILE_SECTOR_DONE = 5,
    BIGFILE_SECTOR_ERROR = 6,
};

// The chunk callback of a chunked read: the sector's bytes, their count, 1 on the last chunk.
using BigfileChunkCallback = void (*)(void* chunk, int32_t bytes, int32_t last, void* argument1, void* argument2);

uint32_t Bigfile_HashPath(const char* path);
int16_t Bigfile_HashName(const char* name);

// The CD layer and the display handlers, once at start.
void Bigfile_InitCd();
// Reads the top table and the global directory synchronously. Without the file on the disc, or
// with a top table that does not fit the archive (logged), the reader has no directories.
void Bigfile_Open(const char* path);

// The row in the current area directory (skipped while one is being read), else in the global
// directory; null when absent.
BigfileEntry* Bigfile_FindEntry(uint32_t hash);
bool Bigfile_Exists(const char* path);
int32_t Bigfile_SwitchDirectory(int32_t id);
void Bigfile_SetPendingDirectory(int32_t id);
int32_t Bigfile_GetPendingDirectory();
// The current area directory's id, 0 when none.
int32_t Bigfile_GetCurrentDirectory();

void Bigfile_StartRead(LoadRequest* request);
void Bigfile_ReadToBuffer(LoadRequest* request);
void* Bigfile_AllocReadBuffers();
void Bigfile_FreeReadBuffers();
bool Bigfile_LastReadFailed();
bool Bigfile_IsBusy();
// True while the transfer has failed (a disc error, a checksum that stays wrong, a sector that
// never arrives); the reader stays busy until Bigfile_AbortRead.
bool Bigfile_TransferFailed();
void Bigfile_Step();
void Bigfile_AbortRead();
void Bigfile_ResetCd();

// Relocates a loaded .drm block in place and returns the header size, which the caller gives
// back to the pool. Returns 0, with nothing written, when the relocation table does not fit
// the file.
uint32_t Bigfile_Relocate(void* block, uint32_t fileSize);
void Bigfile_FreeDirectories();
// For the pool's compaction: the cached directory block (global, current or previous) at the
// old address now lies at the new one.
void Bigfile_RelocateDirectory(void* oldAddress, void* newAddress);

void* Bigfile_LoadFileSync(const char* path, int32_t memoryType);
void Bigfile_UploadImage(const void* tim, int32_t x, int32_t y, int32_t paletteX, int32_t paletteY);
void Bigfile_UploadImageAt(const void* tim, int32_t x, int32_t y);

// The CD's callbacks.
void Bigfile_ReadDoneCallback(uint8_t status, uint8_t* result);
void Bigfile_SyncCallback(uint8_t status, uint8_t* result);

// Checks of the archive's own structures on plain buffers, so that they can be fuzzed.
//
// The top table (u32 count, then the rows) against the archive's size: at least the global
// directory; every directory block at a 2048-byte offset and wholly inside the archive.
bool Bigfile_CheckTopTable(std::span<const uint8_t> table, uint32_t archiveSize);
// The index of the row with the hash in a directory block, searching no further than the
// smaller of its stored count and the rows the buffer holds; -1 when absent.
int32_t Bigfile_FindInDirectory(std::span<const uint8_t> block, uint32_t hash);
// The header size H of a .drm file of file.size() bytes, or 0 when its relocation table does
// not fit: a header as large as the file, or an offset that is unaligned or whose word lies
// past the payload.
uint32_t Bigfile_CheckRelocations(std::span<const uint8_t> file);
// Relocation of a .drm held in file, whose payload will begin at the console address base:
// checks the table, adds base to every listed word and moves the payload down. Returns H, or 0
// with the buffer untouched.
uint32_t Bigfile_RelocateBuffer(std::span<uint8_t> file, uint32_t base);
