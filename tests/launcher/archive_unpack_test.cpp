// Unpacking archives from the internet: the caps on entries and bytes, the staging folder an
// interrupted unpack left behind, the move into the target all or none, and "./" entries.
#include "launcher/archive_unpack.h"
#include "tests/support/packed_archive.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class Unpack : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(target()); }
    std::string target() const { return folder / "target"; }
    std::string archive() const { return folder / "in.7z"; }
    int Run(const std::vector<PackedEntry>& entries, PackedFormat format = PACKED_7Z)
    {
        PackedArchive_Write(archive(), format, entries);
        message[0] = '\0';
        return Unpack_Archive(archive().c_str(), target().c_str(), UnpackRules{}, message, sizeof(message));
    }
    // The target's entries, the private folders included.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target()))
            names.push_back(std::filesystem::relative(entry.path(), target()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    char message[UNPACK_MESSAGE_SIZE] = "";
};

std::vector<uint8_t> Bytes(const char* text)
{
    return {text, text + std::strlen(text)};
}

TEST_F(Unpack, TooManyEntriesOrBytesAreRefusedWithTheReasonAndLeaveNothing)
{
    std::vector<PackedEntry> many;
    for (int32_t e = 0; e <= UNPACK_MAX_ENTRIES; ++e)
        many.emplace_back("f" + std::to_string(e));
    EXPECT_EQ(Run(many, PACKED_ZIP), 0);
    EXPECT_NE(std::string(message).find("holds more than 10000 entries"), std::string::npos) << message;
    EXPECT_TRUE(Listing().empty());

    // A few kilobytes that unpack to more than the least cap.
    EXPECT_EQ(Run({{"small.bin", Bytes("kept")}, {"zeros.bin", std::vector<uint8_t>(UNPACK_MIN_BYTES + 1)}}), 0);
    EXPECT_LT(std::filesystem::file_size(archive()), UNPACK_MIN_BYTES / UNPACK_BYTES_PER_ARCHIVE_BYTE);
    EXPECT_NE(std::string(message).find("unpacks to more than 16 MB"), std::string::npos) << message;
    EXPECT_TRUE(Listing().empty());
}

TEST_F(Unpack, AStagingFolderLeftByAnInterruptedUnpackIsRemovedByTheNext)
{
    std::filesystem::create_directories(target() + "/" + UNPACK_STAGING_PREFIX + "a1b2c3/deep");
    WriteTextFile(target() + "/" + UNPACK_STAGING_PREFIX + "a1b2c3/deep/half.bin", "half");
    WriteTextFile(target() + "/.other", "the user's");
    ASSERT_EQ(Run({{"a.bin", Bytes("a")}}), 1) << message;
    EXPECT_EQ(Listing(), (std::vector<std::string>{".other", "a.bin"}));
}

// A folder of the target in the way of the last entry fails the move after the files: none of
// them stays, and the file they would have replaced keeps its bytes.
TEST_F(Unpack, AMoveThatFailsPartWayUndoesWhatItMoved)
{
    WriteTextFile(target() + "/a.bin", "old");
    std::filesystem::create_directories(target() + "/sub");
    WriteTextFile(target() + "/sub/keep", "the user's");
    std::vector<PackedEntry> entries;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"})
        entries.emplace_back(name, Bytes("new"));
    entries.emplace_back("sub/x.bin", Bytes("new"));
    EXPECT_EQ(Run(entries), 0);
    EXPECT_NE(std::string(message).find("cannot move the files of"), std::string::npos) << message;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bin", "sub", "sub/keep"}));
    EXPECT_EQ(ReadTextFile(target() + "/a.bin"), "old");

    // Without the folder in the way the same archive replaces the file.
    std::filesystem::remove_all(target() + "/sub");
    ASSERT_EQ(Run(entries), 1) << message;
    EXPECT_EQ(ReadTextFile(target() + "/a.bin"), "new");
    EXPECT_EQ(Listing().size(), 7u);
}

TEST_F(Unpack, DotSlashEntriesAreTheArchivesOwnFolder)
{
    ASSERT_EQ(Run({{"./", {}, PACKED_FOLDER}, {"./a.bin", Bytes("a")}, {"./sub/./b.bin", Bytes("b")}}, PACKED_ZIP), 1)
        << message;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bin", "sub", "sub/b.bin"}));
    EXPECT_EQ(Run({{"./../a.bin", Bytes("a")}}, PACKED_ZIP), 0);
    EXPECT_NE(std::string(message).find("outside its folder"), std::string::npos) << message;
}

} // namespace
