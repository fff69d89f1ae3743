// The archive's stored structures and the parsing of them on plain buffers: the path hash and
// the directory id, the top table, a directory block and a .drm file's relocation table. Kept
// apart from the reader so that it can run where no console memory is mapped (the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t BIGFILE_SECTOR_SIZE = 2048; // every offset in the archive is a multiple of it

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
    int16_t id;        // Bigfile_HashName of the unit name; row 0 is the global directory
    int16_t fileCount; // rows of the directory block
    uint32_t offset;   // byte offset of the directory block (u32 count, then the rows)
};
static_assert(sizeof(BigfileHeader) == 8);
static_assert(offsetof(BigfileHeader, fileCount) == 2 && offsetof(BigfileHeader, offset) == 4);

uint32_t Bigfile_HashPath(const char* path);
int16_t Bigfile_HashName(const char* name);

// Checks of the archive's own structures on plain buffers, so that they can be fuzzed.
//
// The top table (u32 count, then the rows) against the archive's size: at least the global
// directory; every directory block at a 2048-byte offset and wholly inside the archive.
bool Bigfile_CheckTopTable(std::span<const uint8_t> table, uint32_t archiveSize);
// A directory row whose file lies at a 2048-byte offset wholly within extent bytes of the
// archive (the mods store's files lie past the disc, within the CD's address range).
bool Bigfile_RowFits(const BigfileEntry& row, uint32_t extent);
// The index of the row with the hash in a directory block, searching no further than the
// smaller of its stored count and the rows the buffer holds; -1 when absent.
int32_t Bigfile_FindInDirectory(std::span<const uint8_t> block, uint32_t hash);
// The header size H of a .drm file of file.size() bytes, or 0 when its relocation table does
// not fit: a header as large as the file, an offset that is unaligned or whose word lies past
// the payload, or a listed word whose target lies past the payload's end.
uint32_t Bigfile_CheckRelocations(std::span<const uint8_t> file);
// Relocation of a .drm held in file, whose payload will begin at the console address base:
// checks the table, adds base to every listed word and moves the payload down. Returns H, or 0
// with the buffer untouched (also when a word listed more than once would point outside).
uint32_t Bigfile_RelocateBuffer(std::span<uint8_t> file, uint32_t base);
