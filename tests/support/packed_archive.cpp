/*
 * Writes test archives through libarchive, one entry at a time in the order given, with paths and
 * link targets passed on unchecked. The writer and each entry are held by smart pointers, so the
 * throws release them too. For each entry the header goes first and then a file's bytes, and
 * closing the writer completes the archive.
 */
#include "tests/support/packed_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

struct WriterCloser {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryCloser {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

} // namespace

void PackedArchive_Write(const std::string& path, PackedFormat format, const std::vector<PackedEntry>& entries)
{
    std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
    // The format has to be chosen before the file is opened. The || stops at the first failing
    // call, so the error string read below belongs to that call.
    if ((format == PACKED_ZIP ? archive_write_set_format_zip(writer.get())
                              : archive_write_set_format_7zip(writer.get())) != ARCHIVE_OK ||
        archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path + ": " + archive_error_string(writer.get()));
    for (const PackedEntry& packed : entries) {
        std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), packed.path.c_str());
        archive_entry_set_perm(entry.get(), packed.mode);
        // One fixed time for all entries keeps the clock out of their headers.
        archive_entry_set_mtime(entry.get(), 946684800, 0);
        switch (packed.kind) {
        case PACKED_FILE:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size has to be known before the header is written, and it matches the byte count
            // passed to archive_write_data below.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(packed.bytes.size()));
            break;
        case PACKED_FOLDER:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case PACKED_SYMLINK:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), packed.linkTarget.c_str());
            break;
        case PACKED_HARDLINK:
            // libarchive marks a hard link by its target, not by a file type of its own, so the
            // entry stays a regular file. It gets no size and no data here.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), packed.linkTarget.c_str());
            break;
        }
        // Anything but ARCHIVE_OK throws, so a mere warning from libarchive also ends the write.
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error("cannot write " + packed.path + ": " + archive_error_string(writer.get()));
        // The call returns the number of bytes taken, or a negative value on error, so one
        // comparison catches both a failure and a short write. An empty file has only its header.
        if (packed.kind == PACKED_FILE && !packed.bytes.empty() &&
            archive_write_data(writer.get(), packed.bytes.data(), packed.bytes.size()) !=
                static_cast<la_ssize_t>(packed.bytes.size()))
            throw std::runtime_error("cannot write " + packed.path + ": " + archive_error_string(writer.get()));
    }
    // Closing writes what the format keeps for the end, such as a zip's central directory. It is
    // called here because the deleter ignores the result of archive_write_free, and a failure at
    // this point would go unnoticed.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw std::runtime_error("cannot finish " + path + ": " + archive_error_string(writer.get()));
}
