// The direct picture paths' pieces and clipping, and on a real window: the pause while it is
// hidden and the 24-bit picture read back from the window.
#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/window.h"
#include "platform/direct_picture.h"
#include "platform/display_hooks.h"
#include "platform/focus.h"
#include "platform/pacing.h"
#include "common/settings.h"
#include "tests/platform/display_window_fixture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
// Last: its macros would clash with the names above.
#include <X11/Xlib.h>

#include <array>
#include <cstdio>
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

std::atomic<int> s_vblanks;
void CountVBlank()
{
    ++s_vblanks;
}

// Maps the window again from a connection of our own, as a window manager would restore it.
// Unmapped first: SDL can take the hidden state from a late event of the hide after an earlier
// map, and a map of a window already mapped would then give it no event to come back by.
void MapWindowFromOutside(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XUnmapWindow(display, info.info.x11.window);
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
    std::atomic<bool> resumed{false};
    std::thread outside([&] {
        for (int i = 0; i < 500 && !Focus_IsPaused(); i++)
            SDL_Delay(10);
        sawPause = Focus_IsPaused();
        const int before = s_vblanks;
        SDL_Delay(300);
        blanksWhilePaused = s_vblanks - before;
        // Mapped again until the pause ends. Bounded: a window state that never comes back (a
        // loaded server, a lost event) fails the test instead of holding the pause loop for ever.
        for (int tries = 0; tries < 20 && !resumed; tries++) {
            MapWindowFromOutside(window);
            for (int i = 0; i < 50 && !resumed; i++)
                SDL_Delay(10);
        }
        if (!resumed) {
            std::fprintf(stderr, "the window did not come back within 10 s: the pause did not end\n");
            std::_Exit(1);
        }
    });
    testing::internal::CaptureStdout();
    Focus_Update();
    resumed = true;
    const std::string out = testing::internal::GetCapturedStdout();
    outside.join();

    EXPECT_TRUE(sawPause);
    EXPECT_LE(blanksWhilePaused, 1); // one may have been running as the pause began
    EXPECT_FALSE(Focus_IsPaused());
    EXPECT_NE(out.find("[brenmoriat] window hidden: paused\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] window back: resumed\n"), std::string::npos) << out;
    // Running again (that the missed blanks are dropped is checked with the schedule itself).
    const int before = s_vblanks;
    for (int i = 0; i < 200 && s_vblanks == before; i++)
        SDL_Delay(10);
    EXPECT_GT(s_vblanks, before);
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

} // namespace
