// The real program end to end: settings, log file and the disc image checks of start-up.
#include "common/iso_image.h"
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// A copy of the program in a scratch folder, with no display so that a message box fails at
// once instead of waiting for a click (and SDL's offscreen stand-in is not taken for one). The
// runtime folder is set as a desktop session sets it, or the display probe complains on
// standard error.
struct ProgramFolder {
    TempFolder folder;
    std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    std::map<std::string, std::string> noDisplay{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}, {"XDG_RUNTIME_DIR", folder.path()}};

    ProcessResult Run(const std::vector<std::string>& arguments) const
    {
        return RunProgram(program, arguments, noDisplay, folder.path());
    }
    // On the test display, where start-up goes on into the engine: once its state machine runs,
    // the window is closed.
    ProcessResult RunShown(const std::vector<std::string>& arguments) const
    {
        return RunProgramUntil(program, arguments, {{"SDL_AUDIODRIVER", "dummy"}}, folder.path(),
                               {"[brenmoriat] game state 6\n"});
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
    ProcessResult r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot open the Gravenmark disc image:\n" + p.folder.path() + "/disc/missing.bin"),
              std::string::npos)
        << r.err;

    // With the image there start-up goes on to the platform layer, which finds no display.
    GameDisc_Build().WriteImage(p.folder / "disc/missing.bin");
    r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("[Cradle] [Cradle_Initialise] - Failed to initialise SDL\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("*Video adapter"), std::string::npos) << r.out;
}

TEST(StartUp, OpensTheWindowOnADisplayEntersTheEngineAndShutsTheLayerDownOnClose)
{
    ProgramFolder p;
    GameDisc_Build().WriteImage(p.folder / "game.bin");
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\n");
    const ProcessResult r = p.RunShown({"-cd", p.folder / "game.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
    const std::string layerLog = ReadTextFile(p.folder / "Brenmoriat.log");
    for (const char* line : {"[Cradle] Initialising Cradle 2.8\n",
                             "[Cradle] *Video adapter: ", "[Cradle] *OpenGL version: ", "---- LOG CLOSED ----\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        EXPECT_NE(layerLog.find(line), std::string::npos) << line << layerLog;
    }
}

// Multisampling the driver cannot give: the window is made without it, with a line that says so.
TEST(StartUp, AntialiasingThatCannotBeHadIsDropped)
{
    ProgramFolder p;
    GameDisc_Build().WriteImage(p.folder / "game.bin");
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\nAntialiasing=8\n");
    // Mesa's software renderer on the test display has no 8-sample visual.
    const ProcessResult r = p.RunShown({"-cd", p.folder / "game.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[brenmoriat] Antialiasing=8 is not available here: the window is made without it\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Cradle] *Video adapter: "), std::string::npos) << r.out;
}

TEST(StartUp, LogFileFollowsLoggingAndTheLogOption)
{
    ProgramFolder p;
    const std::string ini = p.folder / "brenmoriat.ini";
    const std::string log = p.folder / "brenmoriat.log";

    WriteTextFile(ini, "Logging=0\n");
    p.Run({});
    EXPECT_FALSE(FileExists(log));

    // -log in Parameters counts, and standard error joins the file: only the start-up error
    // also goes where standard error was.
    WriteTextFile(ini, "Logging=0\nParameters=-log\n");
    ProcessResult r = p.Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("[brenmoriat] No Gravenmark disc found."), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(ReadTextFile(log).find("[brenmoriat] No Gravenmark disc found."), std::string::npos);

    // An -ini file elsewhere still logs next to the program.
    std::filesystem::remove(log);
    const std::string other = p.folder / "other.ini";
    WriteTextFile(other, "Logging=1\n");
    r = p.Run({"-ini", other});
    EXPECT_TRUE(FileExists(log));
    EXPECT_FALSE(FileExists(p.folder / "other.log"));
}

// With the log file on (the default), a start that fails still says why where it was started,
// and in the log.
TEST(StartUp, FailedStartsSayWhyOutsideTheLogToo)
{
    ProgramFolder p;
    std::filesystem::create_directories(p.folder / "images");
    WriteTextFile(p.folder / "images/missing.cue", "FILE \"gone.bin\" BINARY\n");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{}, "[brenmoriat] No Gravenmark disc found."},
        {{"-cd", "/nonexistent.cue"}, "[brenmoriat] Cannot open the Gravenmark disc image:\n/nonexistent.cue\n"},
        {{"-cd", p.folder / "images"}, "[brenmoriat] Cannot open the Gravenmark disc image:\n" + p.folder / "images\n"},
        {{"-cd", p.folder / "images/missing.cue"},
         "[brenmoriat] Cannot open the Gravenmark disc image:\n" + p.folder / "images/gone.bin\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = p.Run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(ReadTextFile(p.folder / "brenmoriat.log").find(c.line), std::string::npos) << c.line;
    }
}

// Arguments the program does not read, and a settings file asked for that is not there, are
// named; the start goes on with the defaults.
TEST(StartUp, UnknownOptionsAndAMissingIniFileAreNamed)
{
    ProgramFolder p;
    const std::string missing = p.folder / "nowhere.ini";
    const ProcessResult r = p.Run({"-ini", missing, "-skiplogos", "-fullscreen", "stray", "-memcard1"});
    EXPECT_EQ(r.exitCode, 1); // no disc
    for (const std::string& line :
         {"[brenmoriat] cannot read the settings file '" + missing + "' given with -ini; the defaults are used\n",
          std::string("[brenmoriat] unknown option '-fullscreen', ignored\n"),
          std::string("[brenmoriat] unknown option 'stray', ignored\n"),
          std::string("[brenmoriat] the option -memcard1 needs a value after it, ignored\n")})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("-skiplogos"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unknown option '" + missing), std::string::npos) << r.err;
}

// A log file that cannot be created (a folder has its name) leaves both streams where they were.
TEST(StartUp, LogThatCannotBeCreatedLeavesTheStreams)
{
    ProgramFolder p;
    std::filesystem::create_directories(p.folder / "brenmoriat.log");
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=1\n");
    GameDisc_Build().WriteImage(p.folder / "game.bin");
    const ProcessResult r = p.Run({"-cd", p.folder / "game.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("[Cradle] [Cradle_Initialise] - Failed to initialise SDL\n"), std::string::npos) << r.out;
}

// A log file that stops taking lines (here both logs lead to a full device): the streams go back
// to where they were with one line, and what follows reaches them. The layer's own file is given
// up with one line of its own; the layer's lines go on on the standard output.
TEST(StartUp, LogThatCannotBeWrittenFallsBackToTheStreamsWithOneLine)
{
    ProgramFolder p;
    const std::string log = p.folder / "brenmoriat.log";
    std::filesystem::create_symlink("/dev/full", log);
    std::filesystem::create_symlink("/dev/full", p.folder / "Brenmoriat.log");
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=1\n");
    GameDisc_Build().WriteImage(p.folder / "game.bin");
    const ProcessResult r = p.RunShown({"-cd", p.folder / "game.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(r.err, "[brenmoriat] cannot write the log file '" + log +
                               "' (No space left on device): the log goes to the standard streams\n"),
              1u)
        << r.err;
    EXPECT_EQ(count(r.out, "[Cradle] [Cradle_Log] - Error - cannot write log file 'Brenmoriat.log' (No space left "
                           "on device)\n"),
              1u)
        << r.out;
    const size_t layer = r.out.find("[Cradle] Initialising Cradle");
    ASSERT_NE(layer, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[brenmoriat] game state 6\n", layer), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
}

// A folder or a FIFO is no disc image: refused with the cannot-open message, without waiting.
// An image shorter than one sector is refused as a cut disc.
TEST(StartUp, ImageMustBeARegularFileOfOneSectorAtLeast)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    std::filesystem::create_directories(p.folder / "folder.bin");
    ASSERT_EQ(mkfifo((p.folder / "fifo.bin").c_str(), 0600), 0);
    for (const char* name : {"folder.bin", "fifo.bin"}) {
        const ProcessResult r = p.Run({"-cd", p.folder / name});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err.find("[brenmoriat] Cannot open the Gravenmark disc image:\n" + p.folder / name + "\n"), 0u)
            << r.err;
    }
    for (size_t size : {0, 1, 2351}) {
        WriteTextFile(p.folder / "small.bin", std::string(size, 'x'));
        const ProcessResult r = p.Run({"-cd", p.folder / "small.bin"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.find("[brenmoriat] The Gravenmark disc image cannot be used:\n" + p.folder / "small.bin" +
                             "\nit is smaller than one sector.\n"),
                  0u)
            << size << r.err;
    }
    WriteTextFile(p.folder / "small.bin", std::string(2352, 'x'));
    EXPECT_EQ(p.Run({"-cd", p.folder / "small.bin"}).err.find("smaller than one sector"), std::string::npos);
}

// A disc image cut anywhere before the archive's end: one message that names the image and what
// is missing, and exit code 1, before any window.
TEST(StartUp, ACutDiscEndsWithOneMessageNamingWhatIsMissing)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    const std::string image = p.folder / "game.bin";
    GameDisc_Build().WriteImage(image);
    const std::string whole = ReadTextFile(image);
    IsoImage iso;
    uint32_t extent = 0, bytes = 0;
    ASSERT_TRUE(Iso_OpenImage(&iso, image.c_str()) && Iso_FindFile(&iso, "BIGFILE.DAT", &extent, &bytes));
    const size_t sector = ISO_RAW_SECTOR_SIZE, archiveEnd = extent + (bytes + 2047) / 2048;
    const struct {
        size_t sectors;
        const char* missing;
    } cuts[] = {
        {0, "it is smaller than one sector"},
        {1, "its volume descriptor (sector 16) is missing"},
        {ISO_DESCRIPTOR_SECTOR, "its volume descriptor (sector 16) is missing"},
        {DISC_ROOT_SECTOR, "its root directory, which names the archive BIGFILE.DAT, cannot be read"},
        {extent + 1, "the archive BIGFILE.DAT is cut short (it ends at sector "},
        {archiveEnd - 1, "the archive BIGFILE.DAT is cut short (it ends at sector "},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.sectors);
        WriteTextFile(image, whole.substr(0, cut.sectors * sector));
        const ProcessResult r = p.Run({"-cd", image});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.find("[brenmoriat] The Gravenmark disc image cannot be used:\n" + image + "\n" + cut.missing),
                  0u)
            << r.err;
        EXPECT_EQ(r.err.find("[brenmoriat]", 1), std::string::npos) << "one message: " << r.err;
        EXPECT_EQ(r.out.find("CD ERROR"), std::string::npos) << r.out;
    }
    WriteTextFile(image, whole.substr(0, archiveEnd * sector));
    EXPECT_EQ(p.Run({"-cd", image}).err.find("cannot be used"), std::string::npos);
}

// A settings file that is a FIFO or a device is not read, and start-up goes on with the defaults.
TEST(StartUp, SettingsThatAreNoRegularFileAreNotWaitedOn)
{
    ProgramFolder p;
    ASSERT_EQ(mkfifo((p.folder / "fifo.ini").c_str(), 0600), 0);
    for (const std::string& ini : {p.folder / "fifo.ini", std::string("/dev/zero")}) {
        const ProcessResult r = p.Run({"-ini", ini, "-cd", p.folder / "nowhere.bin"});
        EXPECT_EQ(r.exitCode, 1) << ini;
        // Logging is on by default.
        EXPECT_NE(ReadTextFile(p.folder / "brenmoriat.log").find("Cannot open the Gravenmark disc image"),
                  std::string::npos)
            << ini;
    }
}

// Paths that do not fit are refused with a line, never cut to the name of another file.
TEST(StartUp, PathsThatDoNotFitAreRefused)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    const ProcessResult r = p.Run({"-cd", p.folder / std::string(1100, 'x')});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("[brenmoriat] The disc image path given with -cd is too long"), 0u) << r.err;

    // A program folder so long that no file name fits after it: the current folder stands in.
    std::string deep = p.folder.path();
    while (deep.size() < 1012)
        deep += "/" + std::string(std::min<size_t>(199, 1011 - deep.size()), 'f');
    std::filesystem::create_directories(deep);
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, deep);
    GameDisc_Build().WriteImage(p.folder / "game.bin");
    const ProcessResult deepRun = RunProgram(program, {"-cd", p.folder / "game.bin"}, p.noDisplay, p.folder.path());
    EXPECT_EQ(deepRun.exitCode, 1);
    EXPECT_NE(deepRun.err.find("[brenmoriat] the program's folder is too long for its files' paths: using the "
                               "current folder\n"),
              std::string::npos)
        << deepRun.err;
    // The settings in the current folder were read: Logging=0 keeps the output on the streams.
    EXPECT_NE(deepRun.out.find("Failed to initialise SDL"), std::string::npos) << deepRun.out;
    // Nothing was written beside the program under a cut name.
    const auto entries =
        std::distance(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

} // namespace
