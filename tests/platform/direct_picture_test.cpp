// The direct picture paths' pieces and clipping, and on a real window: the pause while it is
// hidden, VRAM rectangles shown at once, the dirty display redrawn while the engine waits, and
// the 24-bit picture read back from the window.
#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/window.h"
#include "platform/direct_picture.h"
#include "platform/display_hooks.h"
#include "platform/focus.h"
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

// The tags of the private chain's packets, following the links from its start.
std::vector<const uint32_t*> ChainPackets()
{
    std::vector<const uint32_t*> packets;
    for (const uint32_t* tag = Display_VramPieceChain(); (*tag & PACKET_END_LINK) != PACKET_END_LINK;) {
        packets.push_back(tag);
        tag = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(*tag & PACKET_END_LINK));
    }
    return packets;
}

TEST(DirectPicture, VramRectangleIsCutAtTheTextureColumnsAndPlacedLessTheOffset)
{
    DrawEnv env{};
    env.offset[0] = 10;
    env.offset[1] = 20;
    ASSERT_EQ(Display_BuildVramPieces(&env, 200, 100, 100, 50), 2);
    const std::vector<const uint32_t*> packets = ChainPackets();
    ASSERT_EQ(packets.size(), 4u); // tile, quad, tile, quad

    const struct {
        int32_t x, w;
        uint32_t page, u0, u1;
    } pieces[] = {{200, 56, 0x100, 200, 255}, {256, 44, 0x104, 0, 43}};
    for (int i = 0; i < 2; i++) {
        const uint32_t* tile = packets[2 * i];
        const uint32_t* quad = packets[2 * i + 1];
        const auto& p = pieces[i];
        const uint32_t xy = static_cast<uint32_t>(p.x - 10) | (100u - 20) << 16;
        EXPECT_EQ(tile[0] >> 24, 3u);
        EXPECT_EQ(tile[1], 0x60000000u); // black
        EXPECT_EQ(tile[2], xy);
        EXPECT_EQ(tile[3], static_cast<uint32_t>(p.w) | 50u << 16);
        EXPECT_EQ(quad[0] >> 24, 9u);
        EXPECT_EQ(quad[1] >> 24, 0x2Du); // raw texture
        EXPECT_EQ(quad[2], xy);
        EXPECT_EQ(quad[3], p.u0 | 100u << 8); // no CLUT
        EXPECT_EQ(quad[4], xy + p.w);
        EXPECT_EQ(quad[5], p.u1 | 100u << 8 | p.page << 16) << "piece " << i;
        EXPECT_EQ(quad[7], p.u0 | 149u << 8);
        EXPECT_EQ(quad[8], xy + p.w + (50u << 16));
        EXPECT_EQ(quad[9], p.u1 | 149u << 8);
    }
}

TEST(DirectPicture, PieceChainLiesWhereItsLinksReachAndEndsWithAnEmptyTag)
{
    DrawEnv env{};
    const struct {
        int32_t x, y, w, h, pieces;
    } cases[] = {
        {0, 0, 256, 256, 1},
        {0, 0, 1024, 512, 8},
        {255, 255, 2, 2, 4},
        {0, 0, 1024, 768, MAX_VRAM_PIECES}, // pieces beyond the ninth are dropped
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Display_BuildVramPieces(&env, c.x, c.y, c.w, c.h), c.pieces);
        EXPECT_EQ(ChainPackets().size(), 2u * c.pieces);
        const uint32_t* last = ChainPackets().back();
        const auto* end = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(*last & PACKET_END_LINK));
        EXPECT_EQ(*end, PACKET_END_LINK); // link end, length 0
    }
    // A link of 24 bits at or above 0x400000 is the address itself.
    const auto address = reinterpret_cast<uintptr_t>(Display_VramPieceChain());
    EXPECT_GE(address, PACKET_STATIC_LINK);
    EXPECT_LT(address + MAX_VRAM_PIECES * 56, 0x1000000u);
}

TEST(DirectPicture, TwentyFourBitPictureIsClippedToTheVramCopy)
{
    const struct {
        int32_t x, y, w, h;
        Rgb24Area area;
    } cases[] = {
        {0, 0, 320, 240, {320, 240, 480}},   {0, 256, 321, 240, {321, 240, 482}}, // odd widths fill their last unit
        {544, 0, 320, 240, {320, 240, 480}},                                      // ends exactly at the right edge
        {900, 0, 320, 240, {82, 240, 123}}, // whole pixels that fit in the 124 units left
        {0, 400, 320, 240, {320, 112, 480}}, {1024, 0, 320, 240, {0, 0, 0}},      {0, 512, 320, 240, {0, 0, 0}},
        {-2, 0, 320, 240, {0, 0, 0}},        {0, 0, 0, 240, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rgb24Area a = Display_ClipRgb24(c.x, c.y, c.w, c.h);
        EXPECT_EQ(a.width, c.area.width) << c.x << "," << c.y;
        EXPECT_EQ(a.height, c.area.height) << c.x << "," << c.y;
        EXPECT_EQ(a.rowUnits, c.area.rowUnits) << c.x << "," << c.y;
        EXPECT_LE(c.x + a.rowUnits, VRAM_WIDTH);
    }
}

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
