// The program's ends from outside its window: the signals that ask it to stop, and the loss of
// its display connection.
#include "platform/cradle/cradle.h"
#include "platform/cradle/quit_requests.h"
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

TEST(QuitSignals, EndTheProgramAsAWindowCloseDoes)
{
    const struct {
        int signal;
        const char* line;
    } cases[] = {
        {SIGTERM, "[brenmoriat] SIGTERM: ending\n"},
        {SIGINT, "[brenmoriat] SIGINT: ending\n"},
        {SIGHUP, "[brenmoriat] SIGHUP: ending\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunInChildProcess(
            [&] {
                if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
                    return 2;
                Quit_InstallHandlers();
                raise(c.signal);
                Cradle_PumpEvents();
                return 7; // not ended
            },
            "", 30);
        EXPECT_EQ(r.exitCode, 0) << c.line << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// A main loop that pumps no events (or a teardown that hangs) does not keep it running.
TEST(QuitSignals, AProgramThatDoesNotEndInTimeEndsAtOnce)
{
    const ProcessResult r = RunInChildProcess(
        [] {
            Quit_InstallHandlers();
            raise(SIGTERM);
            for (;;)
                pause();
            return 0;
        },
        "", 30);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "[brenmoriat] still running after the signal to end: ending at once\n");
}

// The connection is watched from before the window is made: a server that ends while the window
// and its GL context are being made ends the program too.
TEST(DisplayLoss, ALossBeforeTheWindowIsMadeEndsTheProgramToo)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const ProcessResult r = RunInChildProcess(
        [&] {
            Quit_WatchDisplayLoss();
            Display* connection = XOpenDisplay(display.name().c_str());
            if (!connection)
                return 2;
            close(ConnectionNumber(connection)); // the connection's end, as a dead server leaves it
            XSync(connection, False);
            return 7; // not ended
        },
        "", 30);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("[brenmoriat] the display connection was lost: ending\n"), std::string::npos)
        << r.out << r.err;
}

// Xlib's own handler would exit(), and the teardown on the dead connection would spin for ever.
TEST(DisplayLoss, TheProgramEndsWhenItsXServerEnds)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    WriteTextFile(folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\n");
    GameDisc_Build().WriteImage(folder / "game.bin");
    const ProcessResult r = RunProgramUntilThen(program, {"-cd", folder / "game.bin"},
                                                {{"DISPLAY", display.name()},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"XDG_RUNTIME_DIR", folder.path()},
                                                 {"SDL_AUDIODRIVER", "dummy"}},
                                                folder.path(), {"[brenmoriat] game state 6\n"}, [&] { display.End(); });
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[brenmoriat] game state 6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[brenmoriat] the display connection was lost: ending\n"), std::string::npos) << r.out;
}

} // namespace
