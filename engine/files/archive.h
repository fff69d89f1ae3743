// The engine's archive reader (BIGFILE.DAT): the top table and hashed directories, the path
// hash and the directory id, the two cached area directories, the reader and sector state
// machines over the emulated CD (into memory, or chunk by chunk through a callback), the
// checksum test and re-read, the re-issue of a stalled read, relocation of a loaded .drm file,
// synchronous reads of plain disc files and the TIM uploads.
//
// Main thread only. The CD layer calls the reader's two callbacks on the main thread, the
// data-ready one inside the critical section; Bigfile_Step runs right after each CD pump.
#pragma once

#include "engine/core/file_calls.h"
#include "common/archive_format.h"

#include <cstdint>

struct LoadRequest;

constexpr const char* BIGFILE_PATH = "\\BIGFILE.DAT;1";
constexpr uint8_t BIGFILE_CD_MODE = 0xA0; // double speed, whole sectors: header before data
constexpr int32_t BIGFILE_SEARCH_TRIES = 10;
constexpr uint32_t BIGFILE_STALL_MS = 8400; // a read that delivers nothing this long is re-issued
// Bounds of our own on faults that would otherwise repeat forever: whole re-reads of a file
// whose checksum stays wrong, and re-issues in a row that deliver only sectors other than the
// expected one. Past them the transfer fails.
constexpr int32_t BIGFILE_MAX_REREADS = 3;
constexpr int32_t BIGFILE_MAX_REISSUES = 16;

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

void Bigfile_UploadImageAt(const void* tim, int32_t x, int32_t y);

// The CD's callbacks.
void Bigfile_ReadDoneCallback(uint8_t status, uint8_t* result);
void Bigfile_SyncCallback(uint8_t status, uint8_t* result);
