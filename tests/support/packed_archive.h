// .zip and .7z archives for tests (prototype archives, update archives), written with
// libarchive exactly as given: entries may name paths outside the archive's folder, links and
// folders, for the tests of the unpacking's refusals.
//
// Example:
//   PackedArchive_Write(folder / "proto.zip", PACKED_ZIP, {{"1999.bin", image}, {"../evil", {1}}});
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum PackedFormat { PACKED_ZIP, PACKED_7Z };
enum PackedKind { PACKED_FILE, PACKED_FOLDER, PACKED_SYMLINK, PACKED_HARDLINK };

struct PackedEntry {
    PackedEntry(std::string path, std::vector<uint8_t> bytes = {}, PackedKind kind = PACKED_FILE,
                std::string linkTarget = {}, uint32_t mode = 0644)
        : path(std::move(path)), bytes(std::move(bytes)), kind(kind), linkTarget(std::move(linkTarget)), mode(mode)
    {
    }
    std::string path;
    std::vector<uint8_t> bytes;
    PackedKind kind = PACKED_FILE;
    std::string linkTarget; // links
    uint32_t mode = 0644;
};

// Throws std::runtime_error when libarchive refuses to write.
void PackedArchive_Write(const std::string& path, PackedFormat format, const std::vector<PackedEntry>& entries);
