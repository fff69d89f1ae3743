// Test archives in the layout of BIGFILE.DAT, for every test that needs one.
//
// The top table lies at offset 0: a u32 directory count, then per directory its id (s16), its
// file count (s16) and the offset of its block. Directory 0 is the global one (id 0); the other
// directories follow in the order of their first file, each with the id (Bigfile_HashName) of
// its name: a unit's whole name ("under1"), or "Menustuff" for the menus' files. A directory
// block is a u32 count and 16-byte rows {path hash, size, offset, checksum} in the order the
// files were added. Every block and every file starts at a multiple of 2048 bytes. Errors (a
// file whose size is not a multiple of 4, two paths of one directory that hash alike, more rows
// than a directory can count) throw std::runtime_error.
//
// Example:
//   ArchiveWriter archive;
//   archive.AddFile("\\vael2\\game\\psx\\frontend\\title1.tim", titleBytes); // global directory
//   archive.AddAreaFile("under1", "\\vael2\\area\\under\\bin\\under1.drm", areaBytes);
//   archive.AddAreaFile("Menustuff", "\\vael2\\game\\psx\\frontend\\menu.tim", menuBytes);
//   DiscWriter disc;
//   archive.WriteTo(disc);                             // as "\BIGFILE.DAT;1"
//   const ArchiveWriterEntry row = archive.Find("under1", "\\vael2\\area\\under\\bin\\under1.drm");
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class DiscWriter;

constexpr uint32_t ARCHIVE_ALIGNMENT = 2048;

// A row of a built archive's directory.
struct ArchiveWriterEntry {
    uint32_t hash = 0;
    uint32_t size = 0;
    uint32_t offset = 0; // bytes from the archive's start
    uint32_t checksum = 0;
};

// The wrapping sum of the little-endian 32-bit words of bytes (a multiple of 4 long).
uint32_t Archive_Checksum(std::span<const uint8_t> bytes);

class ArchiveWriter {
public:
    // A file of the global directory.
    void AddFile(const std::string& path, std::span<const uint8_t> bytes);
    // A file of a unit's directory ("under1"; "Menustuff" for the menus' files).
    void AddAreaFile(const std::string& area, const std::string& path, std::span<const uint8_t> bytes);

    std::vector<uint8_t> Build() const;
    // The flat layout of older prototypes: a u32 row count, then 24-byte rows {hash, size, 0,
    // offset, 0, 0} of every file in directory order, hashed with their backslashes
    // (Earlier_HashPath); the files follow at multiples of 2048.
    std::vector<uint8_t> BuildFlat() const;
    // Builds the archive into the disc as "\BIGFILE.DAT;1".
    void WriteTo(DiscWriter& disc) const;
    // The row of a path in the global directory (area "") or an area's directory, as Build
    // lays it out; throws when the path was not added.
    ArchiveWriterEntry Find(const std::string& area, const std::string& path) const;

private:
    struct File {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    struct Directory {
        std::string area; // "" for the global directory
        std::vector<File> files;
    };
    Directory& DirectoryOf(const std::string& area);
    std::vector<ArchiveWriterEntry> Layout(std::vector<uint32_t>* directoryOffsets) const;

    std::vector<Directory> directories_{Directory{}};
};
