// Unpacking .zip and .7z archives (prototypes, updates) in-process with libarchive. The
// archives come from the internet, so nothing they hold may land outside the target: an entry
// with an absolute path, a ".." component, a link or a device refuses the whole archive, folders
// are walked without following links, files are created anew in a private folder and moved into
// the target only when the whole archive was unpacked, all or none. The bytes written and the
// entries are capped, so that a small archive cannot fill the disk.
#pragma once

#include <cstdint>

constexpr int UNPACK_MESSAGE_SIZE = 256;
// Every archive: at most this many entries, and at most UNPACK_BYTES_PER_ARCHIVE_BYTE times the
// archive's size (never less than UNPACK_MIN_BYTES, never more than UNPACK_MAX_BYTES) written.
constexpr int32_t UNPACK_MAX_ENTRIES = 10000;
constexpr uint64_t UNPACK_BYTES_PER_ARCHIVE_BYTE = 200;
constexpr uint64_t UNPACK_MIN_BYTES = uint64_t(16) << 20;
constexpr uint64_t UNPACK_MAX_BYTES = uint64_t(4) << 30;
// The private folders inside the target; one left by an interrupted unpack is removed by the next.
constexpr const char UNPACK_STAGING_PREFIX[] = ".unpacking-";

struct UnpackRules {
    const char* const* excludes = nullptr; // file-name patterns not unpacked (ignoring case)
    int32_t excludeCount = 0;
    uint64_t maxBytes = 0; // a lower cap than the archive's own; 0: none
};

// 1 when every entry was unpacked (or excluded) into target, an existing real folder; else 0
// with the reason in message (may be null), and nothing of the archive in target. A file of
// target with the name of an unpacked file is replaced; a folder of that name refuses the move.
int Unpack_Archive(const char* archivePath, const char* target, const UnpackRules& rules, char* message,
                   int messageSize);
// Deletes the folder and everything in it, never following a link.
void Unpack_DeleteTree(const char* folder);
