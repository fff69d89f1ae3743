// The window under a real GL context: its context, the viewport with its bars, the captured
// picture and the screenshot pixels; and the pacing and pad-word rules.
#include "platform/cradle/window.h"
#include "platform/traces.h"
#include "tests/platform/cradle/layer_fixture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb BLUE{0, 0, 255};
constexpr Rgb BLACK{0, 0, 0};

Rgb PixelAt(int x, int y)
{
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

void Fill(Rgb colour, int x, int y, int w, int h)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// An 800 x 480 window: with pillarboxing its picture is the 640 x 480 part at x 80.
struct WindowTest : LayerTest {
    int samples = 0; // multisampling as start-up asks for it with Antialiasing

    void SetUp() override
    {
        g_GrSwitches.pillarboxing = 1;
        if (samples > 1) {
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        }
        Open(800, 480);
        int w = 0, h = 0;
        GR_GetWindowSize(&w, &h);
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 480);
    }
    // The viewport's top half green and bottom half blue, the window's bars red.
    void DrawTwoHalves()
    {
        Fill(RED, 0, 0, 800, 480);
        Fill(GREEN, 80, 240, 640, 240);
        Fill(BLUE, 80, 0, 640, 240);
    }
};

TEST_F(WindowTest, OpensACoreContextOfAtLeast33AndLogsTheAdapter)
{
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    const std::string log = LogText();
    EXPECT_NE(log.find("[Cradle] Initialising Cradle 2.8\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Cradle] *Video adapter: "), std::string::npos) << log;
    EXPECT_NE(log.find("[Cradle] *OpenGL version: "), std::string::npos) << log;
    EXPECT_NE(log.find("[Cradle] *GLSL version: "), std::string::npos) << log;
}

TEST(Viewport, PillarboxedPictureIsTheCentred4To3Part)
{
    const struct {
        int width, height, pillarboxing;
        GrViewport viewport;
    } cases[] = {
        {1920, 1080, 1, {240, 0, 1440, 1080}},
        {1024, 1024, 1, {0, 128, 1024, 768}},
        {1280, 960, 1, {0, 0, 1280, 960}},
        {1920, 1080, 0, {0, 0, 1920, 1080}},
        {0, 0, 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const GrViewport v = GR_ComputeViewport(c.width, c.height, c.pillarboxing);
        EXPECT_EQ((std::array{v.x, v.y, v.width, v.height}),
                  (std::array{c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height}))
            << c.width << "x" << c.height << " pillarboxing " << c.pillarboxing;
    }
}

TEST_F(WindowTest, BarsAreClearedBlackAndOnlyWithPillarboxing)
{
    Fill(RED, 0, 0, 800, 480);
    GR_UpdateViewport();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array{viewport[0], viewport[1], viewport[2], viewport[3]}), (std::array{80, 0, 640, 480}));
    EXPECT_EQ(PixelAt(40, 240), BLACK);
    EXPECT_EQ(PixelAt(760, 240), BLACK);
    EXPECT_EQ(PixelAt(400, 240), RED);
    EXPECT_EQ(PixelAt(80, 0), RED);

    g_GrSwitches.pillarboxing = 0;
    Fill(RED, 0, 0, 800, 480);
    GR_UpdateViewport();
    EXPECT_EQ(PixelAt(40, 240), RED);
    EXPECT_EQ(GR_GetViewport().width, 800);
}

TEST_F(WindowTest, ClearAndScissorStayInsideThePicture)
{
    GR_UpdateViewport();
    Fill(RED, 0, 0, 800, 480);
    glClearColor(0, 0, 1, 1);
    GR_ClearTarget();
    EXPECT_EQ(PixelAt(40, 240), RED);
    EXPECT_EQ(PixelAt(400, 240), BLUE);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // Fractions of the picture measured from its top.
    GR_SetScissorNormalised(0.25f, 0.5f, 0.5f, 0.25f);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::array{box[0], box[1], box[2], box[3]}), (std::array{240, 120, 320, 120}));
}

TEST_F(WindowTest, CapturedPictureIsRedrawnTheRightWayUp)
{
    GR_UpdateViewport();
    EXPECT_EQ(GR_RedrawCapturedFrame(), 0); // nothing captured yet
    DrawTwoHalves();
    const uint32_t frames = GR_GetFrameCounter();
    GR_RequestCapture();
    GR_Present();
    EXPECT_EQ(GR_GetFrameCounter(), frames + 1);

    Fill(RED, 0, 0, 800, 480);
    EXPECT_EQ(GR_RedrawCapturedFrame(), 1);
    EXPECT_EQ(PixelAt(400, 470), GREEN);
    EXPECT_EQ(PixelAt(400, 10), BLUE);
    EXPECT_EQ(PixelAt(40, 240), RED); // only the picture is redrawn

    // A capture of another size than the picture is not redrawn.
    g_GrSwitches.pillarboxing = 0;
    GR_UpdateViewport();
    EXPECT_EQ(GR_RedrawCapturedFrame(), 0);
}

struct MultisampledWindowTest : WindowTest {
    MultisampledWindowTest() { samples = 4; }
};

// The screenshot's copy goes the window's way: multisampled windows are resolved first.
void ExpectScreenshotTopRowFirst()
{
    int width = 0, height = 0;
    uint8_t* pixels = GR_ReadViewportPixels(&width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    auto at = [&](int x, int y) {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), GREEN);
    EXPECT_EQ(at(639, 239), GREEN);
    EXPECT_EQ(at(0, 240), BLUE);
    EXPECT_EQ(at(639, 479), BLUE);
    std::free(pixels);
}

TEST_F(WindowTest, ScreenshotPixelsComeTopRowFirst)
{
    GR_UpdateViewport();
    DrawTwoHalves();
    ExpectScreenshotTopRowFirst();
}

TEST_F(MultisampledWindowTest, ScreenshotPixelsComeTopRowFirst)
{
    GLint windowSamples = 0;
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    ASSERT_GT(windowSamples, 1);
    GR_UpdateViewport();
    DrawTwoHalves();
    ExpectScreenshotTopRowFirst();
}

// A mode the display does not have: the log says so, and names no mode as set unless it was.
TEST_F(WindowTest, FullscreenModeThatCannotBeHadIsNotReportedAsSet)
{
    testing::internal::CaptureStdout();
    GR_SetFullscreenMode(7680, 4320, 240);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[brenmoriat] no fullscreen mode near 7680x4320 @ 240 Hz\n"), 0u) << out;
    EXPECT_EQ(out.find("[brenmoriat] fullscreen mode 7680x4320 @ 240 Hz\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] fullscreen mode 7680x4320 @ 240 Hz could not be set"), std::string::npos) << out;
}

// The X window's own size, as the display server has it (SDL keeps its own count).
std::pair<int, int> ServerSize()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(GR_GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
        return {-1, -1};
    XSync(info.info.x11.display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
    return {attributes.width, attributes.height};
}

// Each display mode, from a window and back to one, and the window's size it leaves as the
// display server has it and as the viewport counts it: one line for each mode that is not the
// mode's size, empty when all are.
std::string ModesOfAnotherSize()
{
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(GR_GetWindow()), &display) != 0)
        return std::string("no display bounds: ") + SDL_GetError() + "\n";
    const struct {
        const char* mode;
        void (*set)(int, int);
        int w, h;
    } modes[] = {
        {"windowed", [](int, int) { GR_SetWindowedMode(640, 480); }, 640, 480},
        {"borderless", [](int, int) { GR_SetFullscreenDesktop(); }, display.w, display.h},
        {"windowed again", [](int, int) { GR_SetWindowedMode(640, 480); }, 640, 480},
        {"fullscreen", [](int w, int h) { GR_SetFullscreenMode(w, h, 0); }, display.w, display.h},
        {"windowed at last", [](int, int) { GR_SetWindowedMode(640, 480); }, 640, 480},
    };
    std::string wrong;
    for (const auto& m : modes) {
        m.set(display.w, display.h);
        int w = 0, h = 0;
        GR_GetWindowSize(&w, &h);
        const std::pair<int, int> server = ServerSize();
        if (server != std::pair(m.w, m.h) || std::pair(w, h) != std::pair(m.w, m.h))
            wrong += std::string(m.mode) + ": server " + std::to_string(server.first) + "x" +
                     std::to_string(server.second) + ", viewport " + std::to_string(w) + "x" + std::to_string(h) +
                     ", wanted " + std::to_string(m.w) + "x" + std::to_string(m.h) + "\n";
    }
    return wrong;
}

// On a display without a window manager (the test display has none).
TEST_F(WindowTest, EachDisplayModeGivesTheWindowTheModesSize)
{
    testing::internal::CaptureStdout();
    const std::string wrong = ModesOfAnotherSize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wrong, "");
}

// A window manager running on a display of the test's own, started and gone with the test;
// running() once it has said so on the root window (waited for at most 10 s).
class WindowManager {
public:
    explicit WindowManager(const std::string& display)
    {
        const std::string program = "/usr/bin/openbox";
        if (access(program.c_str(), X_OK) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1), dup2(quiet, 2);
            execl(program.c_str(), program.c_str(), "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* connection = XOpenDisplay(display.c_str());
        if (!connection)
            return;
        const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
        for (int tries = 0; tries < 200 && !running_; ++tries) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, AnyPropertyType,
                                   &type, &format, &count, &after, &value) == Success && value) {
                running_ = count > 0;
                XFree(value);
            }
            if (!running_)
                usleep(50000);
        }
        XCloseDisplay(connection);
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// The same under a window manager, which moves and sizes the window itself.
TEST(WindowModes, EachDisplayModeGivesTheWindowTheModesSizeUnderAWindowManager)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    WindowManager manager(display.name());
    if (!manager.running())
        GTEST_SKIP() << "no window manager to test under (openbox)";
    TempFolder folder;
    const ProcessResult r = RunInChildProcess(
        [&] {
            setenv("DISPLAY", display.name().c_str(), 1);
            Test_MapConsoleMemory();
            Cradle_Initialise((folder / "Layer").c_str(), 800, 480, 0);
            if (!Cradle_HasWindow())
                return 2;
            const std::string wrong = ModesOfAnotherSize();
            std::fprintf(stderr, "%s", wrong.c_str());
            Cradle_Shutdown();
            return wrong.empty() ? 0 : 1;
        },
        "", 60);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A listed frame's capture is the whole window: the bars beside the pillarboxed picture too.
TEST(WindowCapture, ListedFrameIsSavedWithItsBars)
{
    TempFolder folder;
    const ProcessResult r = RunInChildProcess([&folder] {
        setenv("BRENMORIAT_SHOT_FRAMES", "1", 1);
        setenv("BRENMORIAT_SHOT_DIR", folder.path().c_str(), 1);
        g_GrSwitches.pillarboxing = 1;
        Cradle_Initialise((folder / "Layer").c_str(), 800, 480, 0);
        if (!Cradle_HasWindow())
            return 1;
        Fill(RED, 0, 0, 800, 480);
        Fill(GREEN, 80, 240, 640, 240);
        Fill(BLUE, 80, 0, 640, 240);
        Trace_FrameHook();
        Cradle_Shutdown();
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    SDL_Surface* shot = SDL_LoadBMP((folder / "shot_1.bmp").c_str());
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(shot);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->w, 800);
    EXPECT_EQ(rgb->h, 480);
    auto at = [rgb](int x, int y) {
        const uint8_t* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(10, 10), RED);    // left bar
    EXPECT_EQ(at(790, 470), RED);  // right bar
    EXPECT_EQ(at(400, 10), GREEN); // top of the picture
    EXPECT_EQ(at(400, 470), BLUE); // bottom of the picture
    SDL_FreeSurface(rgb);
}

TEST(PacingLog, PicturesAreCountedByRefreshesSpanned)
{
    const struct {
        double elapsedMs;
        int refreshRate;
        int counter;
    } cases[] = {
        {33.4, 60, 2},  {16.0, 60, 1},  {3.0, 60, 0}, {33.4, 0, 2}, // unknown rate counts as 60 Hz
        {20.0, 50, 1},  {41.0, 144, 5},                             // five or more share one counter
        {500.0, 60, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GR_RefreshesPerPicture(c.elapsedMs, c.refreshRate), c.counter)
            << c.elapsedMs << " ms at " << c.refreshRate << " Hz";
}

} // namespace
