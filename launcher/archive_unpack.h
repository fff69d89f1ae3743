// Unpacking .zip and .7z archives (prototypes, updates) in-process with libarchive. The
// archives come from the internet, so nothing they hold may land outside the target: an entry
// with an absolute path, a ".." component, a link or a device refuses the whole archive, folders
// are walked without following links, files are created anew in a private folder and moved into
// the target only when the whole archive was unpacked, and the bytes written are capped.
#pragma once

#include <cstdint>

constexpr int UNPACK_MESSAGE_SIZE = 256;

struct UnpackRules {
    const char* const* excludes = nullptr; // file-name patterns not unpacked (ignoring case)
    int32_t excludeCount = 0;
    uint64_t maxBytes = 0; // 0: no cap
};

// 1 when every entry was unpacked (or excluded) into target, an existing real folder; else 0
// with the reason in message (may be null), and nothing of the archive in target.
int Unpack_Archive(const char* archivePath, const char* target, const UnpackRules& rules, char* message,
                   int messageSize);
// Deletes the folder and everything in it, never following a link.
void Unpack_DeleteTree(const char* folder);
