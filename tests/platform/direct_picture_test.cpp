// On a real window: the pause while it is hidden, VRAM rectangles shown at once, the dirty
// display redrawn while the engine waits, and the 24-bit picture read back from the window.
#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/window.h"
#include "platform/direct_picture.h"
#include "platform/display_hooks.h"
#include "platform/pacing.h"
#include "platform/settings.h"
#include "tests/platform/cradle/layer_fixture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
// Last: its macros would clash with the names above.
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// Within the few steps that the renderer's dithering adds to a 5-bit colour.
::testing::AssertionResult Near(const Rgb& seen, const Rgb& wanted)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(seen[i] - wanted[i]) > 4)
            return ::testing::AssertionFailure()
                   << "(" << seen[0] << "," << seen[1] << "," << seen[2] << ") is not near (" << wanted[0] << ","
                   << wanted[1] << "," << wanted[2] << ")";
    return ::testing::AssertionSuccess();
}

// The window's pixel at (x, y), y counted from the top, from the picture not yet presented.
Rgb WindowPixel(int x, int y)
{
    int w = 0, h = 0;
    GR_GetWindowSize(&w, &h);
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

std::atomic<int> g_vblanks;
void CountVBlank()
{
    ++g_vblanks;
}

struct DisplayWindowTest : LayerTest {
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_PortSettings.displayMode = DISPLAY_WINDOWED;
        g_PortSettings.pillarboxing = 1;
        g_PortSettings.scaling = 0;
    }
    void TearDown() override
    {
        Display_ResetHooks();
        LayerTest::TearDown();
    }
};

// Maps the window again from a connection of our own, as a window manager would restore it.
void MapWindowFromOutside(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XMapWindow(display, info.info.x11.window);
    XSync(display, False);
    XCloseDisplay(display);
}

TEST_F(DisplayWindowTest, HiddenWindowPausesTheGameAndTheVerticalBlanksUntilItComesBack)
{
    // The test runs set BRENMORIAT_NOPAUSE for the rest; this one needs the pause.
    const ScopedEnv pauses("BRENMORIAT_NOPAUSE", nullptr);
    Open(320, 240);
    Pace_StartVBlank();
    Display_SetVBlankHandler(CountVBlank);
    SDL_Window* window = GR_GetWindow();
    SDL_HideWindow(window);

    bool sawPause = false;
    int blanksWhilePaused = -1;
    std::thread outside([&] {
        for (int i = 0; i < 500 && !Focus_IsPaused(); i++)
            SDL_Delay(10);
        sawPause = Focus_IsPaused();
        const int before = g_vblanks;
        SDL_Delay(300);
        blanksWhilePaused = g_vblanks - before;
        MapWindowFromOutside(window);
    });
    testing::internal::CaptureStdout();
    Focus_Update();
    const std::string out = testing::internal::GetCapturedStdout();
    outside.join();

    EXPECT_TRUE(sawPause);
    EXPECT_LE(blanksWhilePaused, 1); // one may have been running as the pause began
    EXPECT_FALSE(Focus_IsPaused());
    EXPECT_NE(out.find("[brenmoriat] window hidden: paused\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] window back: resumed\n"), std::string::npos) << out;
    // Running again (that the missed blanks are dropped is checked with the schedule itself).
    const int before = g_vblanks;
    for (int i = 0; i < 200 && g_vblanks == before; i++)
        SDL_Delay(10);
    EXPECT_GT(g_vblanks, before);
}

TEST_F(DisplayWindowTest, ClosingTheWindowWhilePausedEndsTheProgram)
{
    EXPECT_EXIT(
        {
            unsetenv("BRENMORIAT_NOPAUSE");
            Open(320, 240);
            SDL_Window* window = GR_GetWindow();
            SDL_HideWindow(window);
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            close.window.windowID = SDL_GetWindowID(window);
            SDL_PushEvent(&close);
            Focus_Update();
            std::exit(7); // not paused
        },
        ::testing::ExitedWithCode(0), "");
}

// A 320 x 240 24-bit picture in VRAM whose quadrants are red, green, blue and white.
void Load24BitQuadrants(int32_t x, int32_t y)
{
    constexpr std::array<Rgb, 4> COLOURS = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}};
    std::vector<uint8_t> bytes(320 * 3 * 240);
    for (int row = 0; row < 240; row++)
        for (int column = 0; column < 320; column++) {
            const Rgb& c = COLOURS[(row >= 120) * 2 + (column >= 160)];
            for (int i = 0; i < 3; i++)
                bytes[(row * 320 + column) * 3 + i] = static_cast<uint8_t>(c[i]);
        }
    const GpuRect rect{static_cast<int16_t>(x), static_cast<int16_t>(y), 480, 240};
    Gpu_LoadImage(&rect, reinterpret_cast<const uint16_t*>(bytes.data()));
}

TEST_F(DisplayWindowTest, TwentyFourBitPictureFillsThePillarboxedAreaOfTheWindow)
{
    Open(800, 480); // the 4:3 area is 640 x 480 at x 80
    Load24BitQuadrants(0, 256);
    Display_DrawRgb24(0, 256, 320, 240);
    const struct {
        int x, y;
        Rgb colour;
    } points[] = {
        {40, 240, {0, 0, 0}},    {760, 240, {0, 0, 0}},       // the bars
        {100, 20, {255, 0, 0}},  {700, 20, {0, 255, 0}},      // top quadrants
        {100, 460, {0, 0, 255}}, {700, 460, {255, 255, 255}}, // bottom quadrants
    };
    for (const auto& p : points)
        EXPECT_EQ(WindowPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(DisplayWindowTest, TwentyFourBitPictureAtTheRightEdgeShowsOnlyWhatVramHolds)
{
    Open(640, 480);
    // Grey in the last 124 units of the top rows; the picture asks for 480 units from x 900.
    std::vector<uint16_t> grey(124 * 240, 0x8080);
    const GpuRect rect{900, 0, 124, 240};
    Gpu_LoadImage(&rect, grey.data());
    Display_DrawRgb24(900, 0, 320, 240);
    for (int x : {5, 320, 635})
        EXPECT_EQ(WindowPixel(x, 240), (Rgb{128, 128, 128})) << x;
}

TEST_F(DisplayWindowTest, EmptyTwentyFourBitPictureOnlyClearsTheWindow)
{
    Open(640, 480);
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Display_DrawRgb24(0, 0, 0, 240);
    EXPECT_EQ(WindowPixel(320, 240), (Rgb{0, 0, 0}));
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 1.0f); // the GL state it touched is given back
}

TEST_F(DisplayWindowTest, BrokenShaderStageIsLoggedAndRefused)
{
    Open(320, 240);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Display_CompileRgb24Shader(GL_FRAGMENT_SHADER, "#version 140\nvoid main() { nonsense; }\n"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[brenmoriat] rgb24 shader: "), std::string::npos);
}

// The display at the top left of VRAM, as large as the engine's, drawn 1:2 into a 640 x 480 window.
void ShowDisplayAtOrigin(bool putDrawEnv)
{
    DisplayEnv display{};
    Gpu_SetDefaultDisplayEnv(&display, 0, 0, 320, 240);
    Gpu_PutDisplayEnv(&display);
    Gpu_PutDisplayEnv(&display);
    static DrawEnv env{};
    Gpu_SetDefaultDrawEnv(&env, 0, 0, 320, 240);
    if (putDrawEnv)
        Display_ApplyDrawEnvironment(&env);
}

TEST_F(DisplayWindowTest, VramWriteIsShownAtOnceInPiecesAcrossTheTextureColumns)
{
    Open(640, 480);
    ShowDisplayAtOrigin(true);
    // Red where the rectangle lies in texture column 0, blue where it lies in column 256.
    std::vector<uint16_t> pixels(100 * 50);
    for (int i = 0; i < 100 * 50; i++)
        pixels[i] = i % 100 < 56 ? 0x001F : 0x7C00;
    const GpuRect rect{200, 100, 100, 50};
    Display_LoadVramRect(&rect, pixels.data());
    EXPECT_TRUE(Near(WindowPixel(2 * 210, 2 * 120), Rgb{248, 0, 0}));
    EXPECT_TRUE(Near(WindowPixel(2 * 254, 2 * 140), Rgb{248, 0, 0}));
    EXPECT_TRUE(Near(WindowPixel(2 * 258, 2 * 110), Rgb{0, 0, 248}));
    EXPECT_TRUE(Near(WindowPixel(2 * 298, 2 * 148), Rgb{0, 0, 248}));
    Cradle_EndFrame();
}

TEST_F(DisplayWindowTest, DirtyDisplayIsPresentedOnceWhileTheEngineWaits)
{
    Open(640, 480);
    ShowDisplayAtOrigin(false);
    std::vector<uint16_t> pixels(16 * 16, 0x7FFF);
    const struct {
        GpuRect rect;
        uint32_t presents;
    } cases[] = {{{600, 0, 16, 16}, 0}, {{100, 100, 16, 16}, 1}, {{310, 230, 16, 16}, 1}, {{0, 240, 16, 16}, 0}};
    for (const auto& c : cases) {
        Display_LoadVramRect(&c.rect, pixels.data());
        const uint32_t before = GR_GetFrameCounter();
        const int count = Display_WaitVBlank(0);
        EXPECT_EQ(GR_GetFrameCounter() - before, c.presents) << c.rect.x << "," << c.rect.y;
        Display_WaitVBlank(0);
        EXPECT_EQ(GR_GetFrameCounter() - before, c.presents) << "presented again";
        EXPECT_GE(Display_WaitVBlank(-1), count); // the layer's count, without a wait
    }
}

// The window asked to keep its next presented picture, and that picture drawn again to be read.
void KeepNextPicture()
{
    GR_RequestCapture();
}
Rgb PresentedPixel(int x, int y)
{
    EXPECT_TRUE(GR_RedrawCapturedFrame());
    return WindowPixel(x, y);
}

TEST_F(DisplayWindowTest, MovieFrameIsDrawnAndPresented)
{
    Open(640, 480);
    const uint8_t frame[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    KeepNextPicture();
    Display_PresentRgb24Frame(frame, 2, 2);
    EXPECT_EQ(PresentedPixel(100, 100), (Rgb{255, 0, 0}));
    EXPECT_EQ(PresentedPixel(540, 100), (Rgb{0, 255, 0}));
    EXPECT_EQ(PresentedPixel(100, 380), (Rgb{0, 0, 255}));
    EXPECT_EQ(PresentedPixel(540, 380), (Rgb{255, 255, 255}));
}

TEST_F(DisplayWindowTest, StreamingMoviePicturesArePresentedOncePerVerticalBlank)
{
    Open(640, 480);
    Load24BitQuadrants(0, 0);
    DisplayEnv movie{};
    Gpu_SetDefaultDisplayEnv(&movie, 0, 0, 320, 240);
    movie.flags = DISPLAY_ENV_RGB24;
    Gpu_PutDisplayEnv(&movie);
    Gpu_PutDisplayEnv(&movie);
    Pace_PresentOnVBlank(); // builds the program
    const uint32_t before = GR_GetFrameCounter();
    const uint32_t firstBlank = Cradle_VSync(-1);
    const uint64_t end = SDL_GetTicks64() + 5000;
    while (GR_GetFrameCounter() - before < 2 && SDL_GetTicks64() < end) {
        KeepNextPicture();
        Pace_PresentOnVBlank();
    }
    for (int i = 0; i < 20; i++) { // asked more often than the blanks come
        KeepNextPicture();
        Pace_PresentOnVBlank();
    }
    // One picture for each new vertical blank of the layer, however often it is asked.
    const uint32_t presents = GR_GetFrameCounter() - before;
    EXPECT_GE(presents, 2u);
    EXPECT_LE(presents, Cradle_VSync(-1) - firstBlank + 1);
    EXPECT_EQ(PresentedPixel(100, 100), (Rgb{255, 0, 0}));
    EXPECT_EQ(PresentedPixel(540, 380), (Rgb{255, 255, 255}));
}

} // namespace
