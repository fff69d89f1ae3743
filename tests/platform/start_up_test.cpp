// The real program end to end: settings, log file and the disc image checks of start-up.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A copy of the program in a scratch folder, with no display so that a message box fails at
// once instead of waiting for a click. The runtime folder is set as a desktop session sets it,
// or the display probe complains on standard error.
struct ProgramFolder {
    TempFolder folder;
    std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    std::map<std::string, std::string> noDisplay{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", folder.path()}};

    ProcessResult Run(const std::vector<std::string>& arguments) const
    {
        return RunProgram(program, arguments, noDisplay, folder.path());
    }
};

TEST(StartUp, NoDiscGivesTheMessageAndExitCodeOne)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    const ProcessResult r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "[brenmoriat] No Gravenmark disc found.\n\nPut the disc image (the .cue sheet with its "
                     ".bin/.img) in this folder:\n" +
                         p.folder.path() + "/disc\n\nor start the game with -cd <path to the .cue or .bin/.img>.\n");
    EXPECT_FALSE(FileExists(p.folder / "brenmoriat.log"));
}

TEST(StartUp, UnopenableImageGivesItsMessage)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    const std::string missing = p.folder / "nowhere/game.bin";
    const ProcessResult r = p.Run({"-cd", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "[brenmoriat] Cannot open the Gravenmark disc image:\n" + missing +
                         "\n\nPut the disc image in the \"disc\" folder next to brenmoriat,\nor start the game with "
                         "-cd <path to the .cue or .bin/.img>.\n");
}

TEST(StartUp, DiscFolderPrefersTheCueSheetAndFollowsIt)
{
    ProgramFolder p;
    std::filesystem::create_directories(p.folder / "disc");
    WriteTextFile(p.folder / "disc/a.bin", "not this one");
    WriteTextFile(p.folder / "disc/B.CUE", "FILE \"missing.bin\" BINARY\n");
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    const ProcessResult r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot open the Gravenmark disc image:\n" + p.folder.path() + "/disc/missing.bin"),
              std::string::npos)
        << r.err;

    WriteTextFile(p.folder / "disc/missing.bin", "now it is there");
    EXPECT_EQ(p.Run({}).exitCode, 0);
}

TEST(StartUp, LogFileFollowsLoggingAndTheLogOption)
{
    ProgramFolder p;
    const std::string ini = p.folder / "brenmoriat.ini";
    const std::string log = p.folder / "brenmoriat.log";

    WriteTextFile(ini, "Logging=0\n");
    p.Run({});
    EXPECT_FALSE(FileExists(log));

    // -log in Parameters counts, and standard error joins the file.
    WriteTextFile(ini, "Logging=0\nParameters=-log\n");
    ProcessResult r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(ReadTextFile(log).find("No Gravenmark disc found."), std::string::npos);

    // An -ini file elsewhere still logs next to the program.
    std::filesystem::remove(log);
    const std::string other = p.folder / "other.ini";
    WriteTextFile(other, "Logging=1\n");
    r = p.Run({"-ini", other});
    EXPECT_TRUE(FileExists(log));
    EXPECT_FALSE(FileExists(p.folder / "other.log"));
}

}  // namespace
