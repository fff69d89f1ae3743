/*
 * Collects files by directory and lays them out as an archive image: a table of directories, then
 * each directory's table of files, then the file contents, each part starting on an alignment
 * boundary. Layout alone decides the offsets, and both Build and Find call it, so what Find
 * reports matches what Build writes for the same contents. BuildFlat makes a different form with a
 * single table and its own path hash.
 */
#include "tests/support/archive_writer.h"
#include "tests/support/put_words.h"

#include "engine/files/archive.h"
#include "common/earlier_image.h"
#include "common/byte_order.h"
#include "tests/support/disc_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

uint32_t Aligned(uint64_t bytes)
{
    // Rounds up in 64 bits so that the limit check sees the true size. Were the alignment 16, 17
    // bytes would become 32 and 32 would stay 32.
    const uint64_t aligned = (bytes + ARCHIVE_ALIGNMENT - 1) / ARCHIVE_ALIGNMENT * ARCHIVE_ALIGNMENT;
    if (aligned > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error("archive larger than 4 GB");
    return static_cast<uint32_t>(aligned);
}

} // namespace

uint32_t Archive_Checksum(std::span<const uint8_t> bytes)
{
    uint32_t sum = 0;
    // Adds little-endian words, wrapping at 32 bits: 0xFFFFFFFF and 2 sum to 1. One to three bytes
    // left at the end do not count.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        sum += *ByteOrder_ReadLe32(bytes, at);
    return sum;
}

// Finds the area's directory or appends a new one, so directories keep the order of first use. The
// reference holds until the next directory is added, as the vector may then move.
ArchiveWriter::Directory& ArchiveWriter::DirectoryOf(const std::string& area)
{
    for (Directory& directory : directories_)
        if (directory.area == area)
            return directory;
    directories_.push_back(Directory{area, {}});
    return directories_.back();
}

void ArchiveWriter::AddFile(const std::string& path, std::span<const uint8_t> bytes)
{
    AddAreaFile("", path, bytes);
}

void ArchiveWriter::AddAreaFile(const std::string& area, const std::string& path, std::span<const uint8_t> bytes)
{
    if (bytes.size() % 4 != 0)
        throw std::runtime_error("archive file " + path + " is not a whole number of words");
    Directory& directory = DirectoryOf(area);
    const uint32_t hash = Bigfile_HashPath(path.c_str());
    // The archive's rows carry a hash and no path, so two files hashing alike in one directory
    // could not be told apart. This also rejects adding the same path twice; the same path in
    // another area is allowed.
    for (const File& file : directory.files)
        if (Bigfile_HashPath(file.path.c_str()) == hash)
            throw std::runtime_error("archive paths " + file.path + " and " + path + " hash alike");
    if (directory.files.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        throw std::runtime_error("too many files in one archive directory");
    directory.files.push_back(File{path, {bytes.begin(), bytes.end()}});
}

// Rows of every directory in order; the directory blocks' offsets into directoryOffsets.
std::vector<ArchiveWriterEntry> ArchiveWriter::Layout(std::vector<uint32_t>* directoryOffsets) const
{
    // The tables are placed first, as the contents can start only after the last of them. The
    // leading 4 bytes of each table hold its count.
    uint64_t at = Aligned(4 + directories_.size() * sizeof(BigfileHeader));
    for (const Directory& directory : directories_) {
        directoryOffsets->push_back(static_cast<uint32_t>(at));
        at = Aligned(at + 4 + directory.files.size() * sizeof(BigfileEntry));
    }
    std::vector<ArchiveWriterEntry> rows;
    for (const Directory& directory : directories_) {
        for (const File& file : directory.files) {
            rows.push_back({Bigfile_HashPath(file.path.c_str()), static_cast<uint32_t>(file.bytes.size()),
                            static_cast<uint32_t>(at), Archive_Checksum(file.bytes)});
            // An empty file takes no space, so the next file gets the same offset.
            at = Aligned(at + file.bytes.size());
        }
    }
    return rows;
}

std::vector<uint8_t> ArchiveWriter::Build() const
{
    std::vector<uint32_t> directoryOffsets;
    const std::vector<ArchiveWriterEntry> rows = Layout(&directoryOffsets);
    // The last directory's table sets the minimum length, which matters when there are no files.
    // back() relies on at least one directory being present.
    uint64_t end = directoryOffsets.back() + 4 + directories_.back().files.size() * sizeof(BigfileEntry);
    // Offsets never decrease, so the last row reaches furthest.
    if (!rows.empty())
        end = std::max<uint64_t>(end, uint64_t{rows.back().offset} + rows.back().size);
    std::vector<uint8_t> bytes(Aligned(end), 0);

    Put32(bytes, 0, static_cast<uint32_t>(directories_.size()));
    // Runs on across directories, because Layout returns one list in the same nested order.
    size_t row = 0;
    for (size_t d = 0; d < directories_.size(); ++d) {
        const Directory& directory = directories_[d];
        const size_t top = 4 + d * sizeof(BigfileHeader);
        // The unnamed area has id 0; others are identified by the hash of their name.
        const int16_t id = directory.area.empty() ? 0 : Bigfile_HashName(directory.area.c_str());
        ByteOrder_WriteLe16(bytes, top, static_cast<uint16_t>(id));
        ByteOrder_WriteLe16(bytes, top + 2, static_cast<uint16_t>(directory.files.size()));
        Put32(bytes, top + 4, directoryOffsets[d]);
        Put32(bytes, directoryOffsets[d], static_cast<uint32_t>(directory.files.size()));
        for (size_t f = 0; f < directory.files.size(); ++f, ++row) {
            const ArchiveWriterEntry& entry = rows[row];
            const size_t at = directoryOffsets[d] + 4 + f * sizeof(BigfileEntry);
            Put32(bytes, at, entry.hash);
            Put32(bytes, at + 4, entry.size);
            Put32(bytes, at + 8, entry.offset);
            Put32(bytes, at + 12, entry.checksum);
            std::copy(directory.files[f].bytes.begin(), directory.files[f].bytes.end(), bytes.begin() + entry.offset);
        }
    }
    return bytes;
}

// Drops the division into areas: files follow one another in directory order, under one table of
// 24-byte rows.
std::vector<uint8_t> ArchiveWriter::BuildFlat() const
{
    std::vector<const File*> files;
    for (const Directory& directory : directories_)
        for (const File& file : directory.files)
            files.push_back(&file);
    std::vector<uint32_t> offsets;
    uint64_t at = Aligned(4 + files.size() * 24);
    for (const File* file : files) {
        offsets.push_back(static_cast<uint32_t>(at));
        at = Aligned(at + file->bytes.size());
    }
    std::vector<uint8_t> bytes(Aligned(at), 0);
    Put32(bytes, 0, static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        // Within a row the hash is at 0, the size at 4 and the offset at 12; the words at 8, 16
        // and 20 stay zero.
        Put32(bytes, 4 + i * 24, Earlier_HashPath(files[i]->path.c_str(), false));
        Put32(bytes, 8 + i * 24, static_cast<uint32_t>(files[i]->bytes.size()));
        Put32(bytes, 16 + i * 24, offsets[i]);
        std::copy(files[i]->bytes.begin(), files[i]->bytes.end(), bytes.begin() + offsets[i]);
    }
    return bytes;
}

void ArchiveWriter::WriteTo(DiscWriter& disc) const
{
    disc.AddFile(BIGFILE_PATH, Build());
}

// Lays the archive out afresh on each call. Adding a file later can move the offsets, so take an
// entry after the last file is in.
ArchiveWriterEntry ArchiveWriter::Find(const std::string& area, const std::string& path) const
{
    std::vector<uint32_t> directoryOffsets;
    const std::vector<ArchiveWriterEntry> rows = Layout(&directoryOffsets);
    size_t row = 0;
    for (const Directory& directory : directories_) {
        for (const File& file : directory.files) {
            if (directory.area == area && file.path == path)
                return rows[row];
            // Counts files of other areas too, to stay in step with the rows.
            ++row;
        }
    }
    throw std::runtime_error("no archive file " + path + " in directory '" + area + "'");
}
