// The game archive BIGFILE.DAT inside another disc's image (the prototypes), in its grouped
// layout (the released game's) or its flat layout (older prototypes), and the archive's path
// hash. Stateless; the launcher builds these readers too.
#pragma once

#include "common/iso_image.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t EARLIER_MAX_ARCHIVE_COUNT = 65536;
constexpr int EARLIER_GROUP_SIZE = 8;
constexpr int EARLIER_GROUPED_ENTRY_SIZE = 16;
constexpr int EARLIER_FLAT_ENTRY_SIZE = 24;

// An archive file as found in an image.
struct DiscArchiveEntry {
    int32_t hash;
    int32_t size;   // bytes
    int32_t offset; // bytes from the archive's start
};

// An image opened for its archive; its entries sorted by hash, equal hashes in archive order.
struct BigfileImage {
    HostFile file;
    int32_t sectorSize = ISO_USER_DATA_SIZE; // 2048 or 2352
    int32_t dataOffset = 0;                  // 0, 16 or 24
    uint32_t startSector = 0;
    uint32_t archiveSize = 0; // bytes
    bool flatLayout = false;
    std::vector<DiscArchiveEntry> entries;
};

// The image with its sorted entries, or null when it cannot be opened, holds no BIGFILE.DAT or
// its archive's directory does not read.
std::unique_ptr<BigfileImage> Earlier_OpenImage(const char* path);
// Appends the entries of the groupCount unit directories; 1 when at least one was read.
int Earlier_ReadGroupedDirectory(BigfileImage* image, uint32_t groupCount);
// The bytes of the archive file at archivePath in the image at imagePath; empty when the image,
// the file or its bytes cannot be had. Of several entries with one hash the first in the archive.
std::vector<uint8_t> Earlier_ReadProtoFile(const char* imagePath, const char* archivePath);
// The archive's path hash. The extension (drm, crm, tim, smp, snd, smf, snf: 0-6) goes in the
// low 3 bits and is not hashed; the other characters are upper-cased and hashed from the last
// to the first. The engine's archive skips backslashes; the flat prototype archives hash them.
uint32_t Earlier_HashPath(const char* path, bool skipBackslashes);
// Orders for the binary search (by hash) and the sort (by hash, then archive index), both as
// signed 32-bit values.
bool Earlier_CompareHash(const DiscArchiveEntry& entry, int32_t hash);
struct DiscArchiveSortRecord {
    int32_t hash;
    int32_t index;
    int32_t size;
    int32_t offset;
};
bool Earlier_CompareHashIndex(const DiscArchiveSortRecord& a, const DiscArchiveSortRecord& b);
