// The writers of prototype levels and of zip and 7z archives, read back.
#include "tests/support/packed_archive.h"
#include "tests/support/proto_level_writer.h"
#include "tests/support/test_files.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace {

// Reads a little-endian word; at() throws std::out_of_range when the file is too short. The top
// byte is widened to uint32_t before its shift because it can reach the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes.at(at) | (bytes.at(at + 1) << 8) | (bytes.at(at + 2) << 16) | (uint32_t(bytes.at(at + 3)) << 24);
}

TEST(ProtoLevelWriter, FieldsStandAtTheOldLayoutsOffsets)
{
    // A date moves the fields and the header's size apart from each other: the last two rows share
    // their field offsets, yet their headers are 376 and 392 bytes.
    const struct {
        const char* date;
        uint32_t headerSize;
        uint32_t introCount;
        uint32_t signalsStart;
    } rows[] = {{"1999-01-23", 368, 112, 200},
                {"1999-02-16", 372, 116, 204},
                {"1999-04-14", 376, 120, 208},
                {"1999-05-12", 392, 120, 208}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.date);
        ProtoLevelDescription level;
        level.date = row.date;
        level.intros = {"talvor"};
        level.signalLists = {{{12, {7}}}};
        const std::vector<uint8_t> file = ProtoLevel_Build(level);
        const uint32_t count = U32(file, 0);
        // The count word and the count words after it are padded to whole blocks of 2048 bytes,
        // 512 words each. A count of 511 still fits one block, 512 needs two.
        const size_t header = (count + 512) / 512 * 2048;
        const std::vector<uint8_t> data(file.begin() + header, file.end());
        EXPECT_EQ(U32(data, 0), row.headerSize); // the terrain follows the header
        EXPECT_EQ(U32(data, row.introCount), 1u);
        const uint32_t signals = U32(data, row.signalsStart);
        EXPECT_EQ(U32(data, signals), 1u); // one entry, list id 1, old id 12 with 7, the end word
        EXPECT_EQ(U32(data, signals + 8), 12u);
        EXPECT_EQ(U32(data, signals + 12), 7u);
        // The next header word points just past the list's five words, 20 bytes.
        EXPECT_EQ(U32(data, row.signalsStart + 4), signals + 20);
        // 212 maps to 204, 208, 212 and 212 over the four rows.
        EXPECT_EQ(ProtoLevel_OldHeaderOffset(row.date, 212), row.signalsStart + 4);
    }
}

TEST(PackedArchive, EntriesReadBackAsWritten)
{
    TempFolder folder;
    for (const PackedFormat format : {PACKED_ZIP, PACKED_7Z}) {
        const std::string path = folder / (format == PACKED_ZIP ? "a.zip" : "a.7z");
        PackedArchive_Write(path, format,
                            {{"dir/file.bin", {1, 2, 3}}, {"../up", {4}}, {"link", {}, PACKED_SYMLINK, "/etc"}});
        archive* reader = archive_read_new();
        archive_read_support_format_all(reader);
        ASSERT_EQ(archive_read_open_filename(reader, path.c_str(), 4096), ARCHIVE_OK);
        archive_entry* entry = nullptr;
        std::vector<std::string> names;
        // The loop stops at any result but ARCHIVE_OK, so a reading error shows up as missing
        // names in the comparison below.
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            names.emplace_back(archive_entry_pathname(entry));
            if (names.size() == 1) {
                uint8_t bytes[8];
                // The buffer has room for 8 bytes, so an answer of 3 also proves that the entry
                // ends there.
                EXPECT_EQ(archive_read_data(reader, bytes, sizeof(bytes)), 3);
                EXPECT_EQ(bytes[2], 3);
            }
            if (names.back() == "link") {
                EXPECT_STREQ(archive_entry_symlink(entry), "/etc");
            }
        }
        archive_read_free(reader);
        // The names must come back in the order written, with "../up" kept as it was given.
        EXPECT_EQ(names, (std::vector<std::string>{"dir/file.bin", "../up", "link"}));
    }
}

} // namespace
