// The engine's archive reader (BIGFILE.DAT).
#pragma once

#include <cstddef>
#include <cstdint>

// A 16-byte directory row as stored.
struct BigfileEntry {
    uint32_t hash;     // Bigfile_HashPath of the file's path
    uint32_t size;     // bytes, a multiple of 4
    uint32_t offset;   // byte offset from the archive's start, a multiple of 2048
    uint32_t checksum; // wrapping sum of the file's little-endian words
};
static_assert(sizeof(BigfileEntry) == 16);

// A row of the top table; the table is a u32 count followed by the rows.
struct BigfileHeader {
    int16_t id;        // Bigfile_HashName of the area; row 0 is the global directory
    int16_t fileCount; // rows of the directory block
    uint32_t offset;   // byte offset of the directory block (u32 count, then the rows)
};
static_assert(sizeof(BigfileHeader) == 8);

uint32_t Bigfile_HashPath(const char* path);
int16_t Bigfile_HashName(const char* name);
void Bigfile_Open(const char* path);
BigfileEntry* Bigfile_FindEntry(uint32_t hash);

// One step of the reader's state machine, run after every CD pump.
void Bigfile_Step();
