// The real program end to end: settings, log file and the disc image checks of start-up.
#include "common/iso_image.h"
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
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

// Every process below pid, read from the kernel's list of each one's children.
std::vector<pid_t> Descendants(pid_t pid)
{
    std::vector<pid_t> found;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) {
        found.push_back(child);
        const std::vector<pid_t> below = Descendants(child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// Gone, or a zombie that only waits for its new parent to reap it.
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The start-up error box waits for a click; a signal to end ends the program and every process
// of the box at once, whichever problem the box tells of.
TEST(StartUp, TheErrorBoxEndsOnASignalWithItsProcesses)
{
    VirtualDisplay display("640x480x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    WriteTextFile(p.folder / "self.cue", "FILE \"self.cue\" BINARY\n");
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"-cd", "."}, "[brenmoriat] Cannot open the Gravenmark disc image:\n.\n"},
        {{"-cd", "/dev/zero"}, "[brenmoriat] Cannot open the Gravenmark disc image:\n/dev/zero\n"},
        {{"-cd", "missing.cue"}, "[brenmoriat] Cannot open the Gravenmark disc image:\nmissing.cue\n"},
        {{"-cd", "self.cue"}, "[brenmoriat] The Gravenmark disc image cannot be used:\nself.cue\n"},
    };
    for (const auto& c : cases) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(c.line + std::string(" on ") + sigabbrev_np(signal));
            const TempFolder capture;
            const std::string errPath = capture / "err", outPath = capture / "out";
            const pid_t program = fork();
            ASSERT_GE(program, 0);
            if (program == 0) {
                setenv("DISPLAY", display.name().c_str(), 1);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                if (chdir(p.folder.path().c_str()) != 0)
                    _exit(127);
                dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
                std::vector<char*> argv{const_cast<char*>(p.program.c_str())};
                for (const std::string& a : c.arguments)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execv(p.program.c_str(), argv.data());
                _exit(127);
            }
            // The box is up once the program has said why and its processes stand still.
            using Clock = std::chrono::steady_clock;
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            std::vector<pid_t> box, before;
            auto steadySince = Clock::now();
            while (Clock::now() < deadline) {
                box = Descendants(program);
                if (box != before)
                    steadySince = Clock::now();
                before = box;
                if (!box.empty() && Clock::now() - steadySince > std::chrono::milliseconds(500) &&
                    ReadTextFile(errPath).find(c.line) != std::string::npos)
                    break;
                usleep(20000);
            }
            EXPECT_FALSE(box.empty()) << ReadTextFile(errPath);
            kill(program, signal);
            int status = 0;
            pid_t ended = 0;
            const auto bound = Clock::now() + std::chrono::seconds(10);
            while ((ended = waitpid(program, &status, WNOHANG)) == 0 && Clock::now() < bound)
                usleep(10000);
            if (ended == 0) {
                kill(program, SIGKILL);
                waitpid(program, &status, 0);
                for (const pid_t pid : box)
                    kill(pid, SIGKILL);
                ADD_FAILURE() << "still running 10 s after the signal";
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_NE(ReadTextFile(outPath).find("[brenmoriat] SIG" + std::string(sigabbrev_np(signal)) + ": ending\n"),
                      std::string::npos);
            const auto gone = Clock::now() + std::chrono::seconds(5);
            while (!std::all_of(box.begin(), box.end(), Ended) && Clock::now() < gone)
                usleep(10000);
            for (const pid_t pid : box) {
                EXPECT_TRUE(Ended(pid)) << "box process " << pid;
                if (!Ended(pid))
                    kill(pid, SIGKILL);
            }
        }
    }
}

// Where the box cannot be shown (no server answers on the display), the line on standard error is
// all, and the program ends at once.
TEST(StartUp, AnErrorBoxThatCannotBeShownEndsTheProgramAtOnce)
{
    ProgramFolder p;
    WriteTextFile(p.folder / "brenmoriat.ini", "Logging=0\n");
    // A display number no server takes: its socket is missing.
    int number = 90;
    while (FileExists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    std::map<std::string, std::string> environment = p.noDisplay;
    environment["DISPLAY"] = ":" + std::to_string(number);
    const ProcessResult r = RunProgramUntil(p.program, {"-cd", "."}, environment, p.folder.path(), {"never said", 20});
    EXPECT_EQ(r.signal, 0) << "stopped by the test's bound";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("[brenmoriat] Cannot open the Gravenmark disc image:\n.\n"), 0u) << r.err;
}

} // namespace
