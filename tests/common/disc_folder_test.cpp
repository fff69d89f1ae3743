/*
 * Checks how a disc image is located: a cue sheet is turned into the path of the image it names,
 * and a folder is searched by a pattern or name that ignores case. The cases build real files,
 * links and FIFOs in a temporary folder and look at the path that comes back. Two outcomes must
 * stay apart: a sheet that gives no image returns its own path, while an image path too long for
 * the buffer returns an empty string.
 */
#include "common/disc_folder.h"

#include "common/file_search.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

std::string Resolve(const std::string& cuePath)
{
    char out[1024];
    Disc_ResolveCueSheet(cuePath.c_str(), out, sizeof(out));
    return out;
}

TEST(CueSheet, NameIsTakenRelativeToTheSheetsFolder)
{
    TempFolder folder;
    // On a POSIX file system a backslash is an ordinary name character, so this makes one folder,
    // not two.
    std::filesystem::create_directories(folder / "x\\y");
    // A folder named with a backslash: whichever slash comes last ends the folder part.
    const std::string cue = folder / "x\\y/disc.cue";
    // The sheet has two FILE lines; the expected path shows that the first one counts.
    WriteTextFile(cue, "REM first\nFILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\nFILE \"other.bin\" BINARY\n");
    EXPECT_EQ(Resolve(cue), folder / "x\\y/game.bin");

    // Here the whole of sub\disc.cue is one file name, yet the part up to the backslash is kept as
    // the folder.
    const std::string backslashed = folder / "sub\\disc.cue";
    WriteTextFile(backslashed, "FILE \"game.bin\" BINARY\n");
    EXPECT_EQ(Resolve(backslashed), folder / "sub\\game.bin");
}

TEST(CueSheet, WithoutAFolderOrAFileLine)
{
    TempFolder folder;
    WriteTextFile(folder / "disc.cue", "FILE \"game.bin\" BINARY\n");
    const std::string before = std::filesystem::current_path();
    // A bare name opens relative to the working directory. That is shared by the whole process, so
    // it is put back before the next step.
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(Resolve("disc.cue"), "game.bin");
    std::filesystem::current_path(before);

    // None of these lines names an image: the keyword is in lower case, the quotes are absent, or
    // the closing quote is.
    WriteTextFile(folder / "nofile.cue",
                  "TRACK 01 MODE2/2352\nfile \"lower.bin\"\nFILE without quotes\nFILE \"open only\n");
    EXPECT_EQ(Resolve(folder / "nofile.cue"), folder / "nofile.cue");
    EXPECT_EQ(Resolve(folder / "missing.cue"), folder / "missing.cue");
}

TEST(CueSheet, OddContentNeverOverruns)
{
    TempFolder folder;
    std::string text(5000, 'F');
    text += "FILE \"" + std::string(3000, 'n') + "\""; // no final newline, longer than a line
    WriteTextFile(folder / "odd.cue", text);
    char out[64];
    Disc_ResolveCueSheet((folder / "odd.cue").c_str(), out, sizeof(out));
    EXPECT_LT(std::strlen(out), sizeof(out));
}

TEST(DiscFolder, PatternsMatchIgnoringCaseInNameOrder)
{
    TempFolder folder;
    for (const char* name : {"b.BIN", "a.bin", "C.Cue", "z.img"})
        WriteTextFile(folder / name, "x");
    // Ignoring case, A.cue sorts before C.Cue, so the search below would return the folder if it
    // were not skipped.
    std::filesystem::create_directories(folder / "A.cue"); // directories are skipped
    EXPECT_EQ(FileSearch_List(folder.path().c_str(), "*.bin"), (std::vector<std::string>{"a.bin", "b.BIN"}));

    char found[1024];
    ASSERT_EQ(Disc_FindFirstFile(folder.path().c_str(), "*.cue", found, sizeof(found)), 1);
    EXPECT_EQ(std::string(found), folder / "C.Cue");
    EXPECT_EQ(Disc_FindFirstFile(folder.path().c_str(), "*.iso", found, sizeof(found)), 0);
    // The result is the name as stored on disk, not as asked for, which matters where file names
    // are case-sensitive.
    EXPECT_EQ(FileSearch_FindName(folder.path().c_str(), "Z.IMG"), "z.img");
}

// Entries that cannot be opened as files are passed over, so that they hide no disc after them.
TEST(DiscFolder, EntriesThatCannotBeOpenedAreSkipped)
{
    TempFolder folder;
    // The three bad entries are named a, b and c so that the search meets them before d.bin.
    std::filesystem::create_symlink(folder / "nowhere.bin", folder / "a.bin"); // dangling
    std::filesystem::create_symlink(folder / "b.bin", folder / "b.bin");       // a loop
    ASSERT_EQ(mkfifo((folder / "c.bin").c_str(), 0600), 0);
    WriteTextFile(folder / "d.bin", "the disc");
    char found[1024];
    ASSERT_EQ(Disc_FindFirstFile(folder.path().c_str(), "*.bin", found, sizeof(found)), 1);
    EXPECT_EQ(std::string(found), folder / "d.bin");
    std::filesystem::remove(folder / "d.bin");
    EXPECT_EQ(Disc_FindFirstFile(folder.path().c_str(), "*.bin", found, sizeof(found)), 0);
}

// A cue sheet that is a FIFO, or that names a FIFO, gives no blocking read.
TEST(CueSheet, FifoSheetIsRefusedAtOnce)
{
    TempFolder folder;
    const std::string fifo = folder / "game.cue";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to read can block until a writer appears, so the call runs in a child process
    // and a hang cannot stop the test run.
    const ProcessResult r = RunInChildProcess(
        [&] {
            const std::string resolved = Resolve(fifo);
            return resolved == fifo ? 0 : 1;
        },
        "", 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "[brenmoriat] cannot open cue sheet '" + fifo + "'\n");
}

// The image a sheet names, joined to the sheet's folder, must fit: never a cut path.
TEST(CueSheet, ImagePathThatDoesNotFitIsRefused)
{
    TempFolder folder;
    // The image name alone has 204 characters, more than the 128 bytes of the buffer.
    WriteTextFile(folder / "game.cue", "FILE \"" + std::string(200, 'n') + ".bin\" BINARY\n");
    char out[128];
    testing::internal::CaptureStderr();
    Disc_ResolveCueSheet((folder / "game.cue").c_str(), out, sizeof(out));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("path too long"), std::string::npos);
    EXPECT_STREQ(out, "");
}

} // namespace
