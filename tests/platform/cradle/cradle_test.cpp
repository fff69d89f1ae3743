// The layer's services: vertical blanks and the VSync waits, the hot keys through the event pump,
// the swap interval, the log colours, and the program's end on a quit event.
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/cradle/cradle_log.h"
#include "platform/cradle/pads.h"
#include "platform/cradle/window.h"
#include "platform/notice.h"
#include "platform/critical_section.h"
#include "platform/irq.h"
#include "platform/pacing.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "platform/timer.h"
#include "tests/platform/cradle/layer_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double SecondsSince(uint64_t start)
{
    uint64_t timer = start;
    return Timer_ElapsedSeconds(&timer, 0);
}

void PushKey(uint32_t type, SDL_Keycode key, uint16_t modifiers = 0, uint8_t repeat = 0)
{
    SDL_Event event{};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

// The notices that pumping the events gave, one per line.
std::string PumpNotices()
{
    testing::internal::CaptureStdout();
    Cradle_PumpEvents();
    return testing::internal::GetCapturedStdout();
}

using CradleTest = LayerTest;

TEST_F(CradleTest, VerticalBlanksComeNoFasterThanTheVideoModesRate)
{
    Open(320, 240);
    const struct {
        int mode;
        double hz;
    } cases[] = {{-1, 50}, {1, 50}, {0, 60}}; // -1: before start-up sets NTSC
    constexpr uint32_t BLANKS = 20;
    for (const auto& c : cases) {
        Cradle_SetVideoMode(c.mode);
        uint64_t start;
        Timer_Start(&start);
        const uint32_t first = Cradle_VSync(-1);
        // Bounded: an interrupt thread that stopped fails here instead of holding the test.
        while (Cradle_VSync(-1) - first < BLANKS && SecondsSince(start) < 10)
            Cradle_WaitVBlanks(1);
        ASSERT_GE(Cradle_VSync(-1) - first, BLANKS) << "mode " << c.mode;
        // A late wake-up may bring the next two blanks at once, and the period in progress may
        // be the old mode's; every other blank waits a whole period. Load only makes it slower.
        EXPECT_GE(SecondsSince(start), (BLANKS - 3) / c.hz) << "mode " << c.mode;
    }
}

TEST_F(CradleTest, VSyncZeroWaitsAndOtherModesDoNot)
{
    Open(320, 240);
    Cradle_SetVideoMode(0);
    Cradle_VSync(0);
    const uint32_t first = Cradle_VSync(0);
    EXPECT_GE(Cradle_VSync(0), first + 1); // each waited for a new vertical blank

    // Calls that waited would need a new vertical blank each.
    const uint32_t before = Cradle_VSync(-1);
    for (int i = 0; i < 100; ++i) {
        Cradle_VSync(2);
        Cradle_VSync(-1);
    }
    EXPECT_LT(Cradle_VSync(-1) - before, 100u);
}

TEST(SwapInterval, FollowsVSyncRefreshesAndSlowDisplays)
{
    const struct {
        int vsync, refreshesPerPicture, refreshRate, videoMode, interval;
    } cases[] = {
        {1, 2, 50, 0, 1}, // a 50 Hz display in NTSC mode shows each picture one refresh longer
        {1, 2, 50, 1, 2}, {1, 1, 60, 0, 1}, {1, 2, 0, 0, 2}, // unknown rate: as asked
        {1, 1, 30, 0, 0}, {0, 2, 50, 0, 0},                  // never below 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cradle_SwapInterval(c.vsync, c.refreshesPerPicture, c.refreshRate, c.videoMode), c.interval)
            << c.vsync << " " << c.refreshesPerPicture << " " << c.refreshRate << " " << c.videoMode;
}

TEST_F(CradleTest, FunctionKeysToggleTheirSettingsAndCopies)
{
    Open(320, 240);
    PortSettings& s = g_PortSettings;
    const struct {
        SDL_Keycode key;
        int32_t PortSettings::*setting;
        int32_t GrSwitches::*copy; // null: no renderer copy
        int32_t from, to;
        const char* notice;
    } cases[] = {
        {SDLK_F4, &PortSettings::scaling, nullptr, 0, 1, "Scaling: Bilinear"},
        {SDLK_F4, &PortSettings::scaling, nullptr, 1, 0, "Scaling: Nearest"},
        {SDLK_F5, &PortSettings::vsync, nullptr, 1, 0, "VSync: off"},
        {SDLK_F6, &PortSettings::fpsLimit, nullptr, 45, 30, "FPS limit: 30"},
        {SDLK_F6, &PortSettings::fpsLimit, nullptr, 30, 60, "FPS limit: 60"},
        {SDLK_F7, &PortSettings::pgxp, &GrSwitches::pgxp, 0, 1, "PGXP: on"},
        {SDLK_F8, &PortSettings::pillarboxing, &GrSwitches::pillarboxing, 1, 0, "Pillarboxing: off"},
        {SDLK_F9, &PortSettings::dithering, &GrSwitches::dithering, 0, 1, "Dithering: on"},
        {SDLK_F10, &PortSettings::dithering, nullptr, 1, 1, ""},
    };
    for (const auto& c : cases) {
        s.*c.setting = c.from;
        if (c.copy)
            g_GrSwitches.*c.copy = c.from;
        PushKey(SDL_KEYDOWN, c.key); // only the release counts
        PushKey(SDL_KEYUP, c.key);
        const std::string notices = PumpNotices();
        EXPECT_EQ(s.*c.setting, c.to) << SDL_GetKeyName(c.key);
        if (c.copy) {
            EXPECT_EQ(g_GrSwitches.*c.copy, c.to) << SDL_GetKeyName(c.key);
        }
        EXPECT_EQ(notices, c.notice[0] ? "[brenmoriat] " + std::string(c.notice) + "\n" : "");
    }

    // F3 switches only the renderer's filtering.
    s.filtering = 0;
    g_GrSwitches.filtering = 0;
    PushKey(SDL_KEYUP, SDLK_F3);
    EXPECT_EQ(PumpNotices(), "[brenmoriat] Filtering: Bilinear\n");
    EXPECT_EQ(g_GrSwitches.filtering, 1);
    EXPECT_EQ(s.filtering, 0);
}

// F12 asks for a screenshot of the next present; its notice comes once that picture is saved, so
// that the frames drawn before it (the saved one among them) do not hold the notice.
TEST_F(CradleTest, TheScreenshotIsSavedBeforeItsNoticeIsShown)
{
    Open(320, 240);
    char programFolder[1024];
    Port_ProgramFolder(programFolder, sizeof(programFolder));
    const std::filesystem::path folder = std::filesystem::path(programFolder) / "screenshots";
    const bool folderWasThere = std::filesystem::exists(folder);
    Notice_Show("%s", ""); // no notice left from an earlier test
    PushKey(SDL_KEYUP, SDLK_F12);
    EXPECT_EQ(PumpNotices(), "");
    EXPECT_EQ(Notice_Current(SDL_GetTicks()), nullptr); // the frame drawn now shows no notice
    testing::internal::CaptureStdout();
    GR_Present();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string saved = "[brenmoriat] screenshot saved: ";
    ASSERT_EQ(out.rfind(saved, 0), 0u) << out;
    const size_t end = out.find('\n');
    const std::filesystem::path path = out.substr(saved.size(), end - saved.size());
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(out.substr(end + 1), "[brenmoriat] Screenshot saved\n");
    const char* notice = Notice_Current(SDL_GetTicks());
    EXPECT_STREQ(notice ? notice : "", "Screenshot saved");
    Notice_Show("%s", "");
    std::filesystem::remove(path);
    if (!folderWasThere)
        std::filesystem::remove(folder);
}

TEST_F(CradleTest, AltEnterCyclesTheDisplayModes)
{
    Open(320, 240);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    PortSettings& s = g_PortSettings;
    s.displayMode = DISPLAY_WINDOWED;
    s.width = desktop.w; // the desktop's own mode: no wait for the display to settle
    s.height = desktop.h;
    s.refreshRate = desktop.refresh_rate;

    // Neither a repeat nor Enter alone counts.
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 1);
    PushKey(SDL_KEYDOWN, SDLK_RETURN);
    EXPECT_EQ(PumpNotices(), "");

    uint64_t start;
    Timer_Start(&start);
    const struct {
        uint16_t alt;
        int32_t mode;
        uint32_t fullscreenFlags;
        const char* notice;
    } steps[] = {
        {KMOD_LALT, DISPLAY_BORDERLESS, SDL_WINDOW_FULLSCREEN_DESKTOP, "[brenmoriat] Display: Borderless\n"},
        {KMOD_RALT, DISPLAY_FULLSCREEN, SDL_WINDOW_FULLSCREEN, "[brenmoriat] Display: Fullscreen\n"},
        {KMOD_LALT, DISPLAY_WINDOWED, 0, "[brenmoriat] Display: Windowed\n"},
    };
    for (const auto& step : steps) {
        PushKey(SDL_KEYDOWN, SDLK_RETURN, step.alt);
        const std::string notices = PumpNotices();
        EXPECT_NE(notices.find(step.notice), std::string::npos) << notices;
        EXPECT_EQ(s.displayMode, step.mode);
        EXPECT_EQ(GR_GetWindowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP, step.fullscreenFlags) << step.notice;
    }
    // A display that changes its mode settles for 2 s: three settles would take 6 s.
    EXPECT_LT(SecondsSince(start), 4.0);

    // The hot key's Return presses no Start (nor, in a menu, Cross) until it is let go.
    PadBuffer pads[2] = {};
    Pad_InitBuffers(&pads[0], &pads[1]);
    Pad_StartReading();
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_RETURN] = 1;
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    Cradle_ReadPads();
    EXPECT_EQ(pads[0].buttons, 0xFFFF);
    keys[SDL_SCANCODE_RETURN] = 0;
    Cradle_ReadPads();
    Pad_StopReading();
}

TEST_F(CradleTest, RightAltIsTrackedWhileHeld)
{
    Open(320, 240);
    PushKey(SDL_KEYDOWN, SDLK_RALT);
    Cradle_PumpEvents();
    EXPECT_EQ(Pad_IsRightAltDown(), 1);
    PushKey(SDL_KEYUP, SDLK_LALT);
    Cradle_PumpEvents();
    EXPECT_EQ(Pad_IsRightAltDown(), 1);
    PushKey(SDL_KEYUP, SDLK_RALT);
    Cradle_PumpEvents();
    EXPECT_EQ(Pad_IsRightAltDown(), 0);
}

TEST_F(CradleTest, FramesOpenOnceAndClose)
{
    Open(320, 240);
    const uint32_t frames = GR_GetFrameCounter();
    EXPECT_EQ(Cradle_BeginFrame(), 1);
    EXPECT_EQ(Cradle_BeginFrame(), 0);
    Cradle_EndFrame();
    Cradle_EndFrame(); // no frame open: nothing more is presented
    EXPECT_EQ(GR_GetFrameCounter(), frames + 1);
}

int32_t LoggingHandler()
{
    Log_Print("[Cradle] tick\n");
    return 0;
}

int LogForever(void*)
{
    for (;;)
        Log_Info("[Cradle] still running\n");
}

TEST(CradleQuitDeathTest, QuitAndCloseEndTheProgramCleanlyWhileThreadsRun)
{
    for (const uint32_t type : {uint32_t(SDL_QUIT), uint32_t(SDL_WINDOWEVENT)}) {
        TempFolder folder;
        const std::string title = folder / "Quit";
        EXPECT_EXIT(
            {
                std::freopen("/dev/null", "w", stdout);
                Cradle_Initialise(title.c_str(), 320, 240, 0);
                // The IRQ thread and another thread keep logging while the exit handlers run.
                Irq_Start();
                Irq_AttachHandler(IRQ_CLASS_COUNTER1, 2, 0x1000, LoggingHandler);
                Irq_EnableHandler(IRQ_EVENT_COUNTER1);
                Irq_SetCounter(1, 1, 0);
                Irq_StartCounter(1);
                SDL_DetachThread(SDL_CreateThread(LogForever, "logger", nullptr));
                SDL_Delay(20);
                SDL_Event event{};
                event.type = type;
                event.window.event = SDL_WINDOWEVENT_CLOSE;
                event.window.windowID = SDL_GetWindowID(GR_GetWindow());
                SDL_PushEvent(&event);
                Cradle_PumpEvents();
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_NE(ReadTextFile(title + ".log").find("---- LOG CLOSED ----\n"), std::string::npos) << type;
    }
}

// The threads of the program's own that read SDL's state end before SDL does (in a child, so
// that the threads it starts stay out of the other tests).
TEST(CradleShutdown, PortThreadsAreJoinedBeforeSdlIsShutDown)
{
    TempFolder folder;
    const std::string title = folder / "Stop";
    const ProcessResult r = RunInChildProcess([&title] {
        Cradle_Initialise(title.c_str(), 320, 240, 0);
        if (!Cradle_HasWindow())
            return 100;
        Irq_Start();
        Pace_StartVBlank();
        SDL_Delay(20);
        Cradle_Shutdown();
        int running = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const std::string name = ReadTextFile(task.path() / "comm");
            running += name.rfind("brenmoriat", 0) == 0;
        }
        return running;
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(CradleLog, LinesInTheBackgroundColourUseTheTerminalsForeground)
{
    const struct {
        int type, background, code;
    } cases[] = {
        {LOG_TYPE_WARNING, -1, 93},
        {LOG_TYPE_WARNING, 11, 39},
        {LOG_TYPE_PLAIN, 0, 37},
        {LOG_TYPE_PLAIN, 7, 39},
        {LOG_TYPE_ERROR, 0, 91},
        {LOG_TYPE_INFO, 0, 96},
        {LOG_TYPE_SUCCESS, 15, 92},
        {99, 0, 97},
        {99, 15, 39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log_TerminalColour(c.type, c.background), c.code) << c.type << " on " << c.background;

    const struct {
        const char* value;
        int background;
    } terminals[] = {{"15;0", 0},  {"0;15", 15}, {"12;default;7", 7}, {"default;default", -1}, {"15;0x", -1},
                     {"0;99", -1}, {"", -1},     {nullptr, -1}};
    for (const auto& t : terminals)
        EXPECT_EQ(Log_BackgroundFromColorFgBg(t.value), t.background) << (t.value ? t.value : "(unset)");
}

// A console line goes out as its text stands, whatever its type, on standard output and in the
// layer's own log file.
TEST(CradleLog, AConsoleLineIsWrittenAsItStandsToTheConsoleAndTheFile)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "cradle_console_line";
    std::filesystem::create_directories(folder);
    const std::string title = (folder / "Window").string();
    Cradle_Log_Initialise(title.c_str());
    testing::internal::CaptureStdout();
    Log_WriteConsole(LOG_TYPE_SUCCESS, "[Cradle] 100% done %s %n\n");
    Log_WriteConsole(99, "[Cradle] any other type\n");
    Log_WriteConsole(LOG_TYPE_ERROR, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    Cradle_Log_Close();
    const std::string lines = "[Cradle] 100% done %s %n\n[Cradle] any other type\n";
    EXPECT_EQ(out, lines);
    std::FILE* file = std::fopen((title + ".log").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[256] = {};
    const size_t read = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, read), lines + "---- LOG CLOSED ----\n");
    std::filesystem::remove_all(folder);
}

// Each name is reported once however often its entry point runs; names are told apart by their
// text, not by where the literal lies.
TEST(CradleLog, NotBuiltYetIsReportedOncePerName)
{
    static const char FIRST[] = "Test_NotBuiltFirst";
    const std::string sameText = FIRST;
    testing::internal::CaptureStdout();
    Log_NotBuiltYet(FIRST);
    Log_NotBuiltYet(FIRST);
    Log_NotBuiltYet(sameText.c_str());
    Log_NotBuiltYet("Test_NotBuiltSecond");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[brenmoriat] Test_NotBuiltFirst: not built yet\n[brenmoriat] Test_NotBuiltSecond: not built yet\n");
}

} // namespace
