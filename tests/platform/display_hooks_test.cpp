// The display hooks' bookkeeping (page-load bits and frame-copy mode), and on a real window:
// VRAM rectangles shown at once, the dirty display redrawn while the engine waits, and the
// streaming movie's pictures.
#include "platform/display_hooks.h"

#include "engine/core/game_tracker.h"
#include "platform/api/engine_hooks.h"
#include "platform/console_ptr.h"
#include "platform/cradle/cradle.h"
#include "platform/direct_picture.h"
#include "tests/platform/display_window_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <utility>
#include <vector>

namespace {

// An empty table: one end tag, in static data where a 24-bit link reaches it.
const PacketTag EMPTY_TABLE = PACKET_END_LINK;

TEST(DisplayHooks, LoadedImagesMarkTheDisplayPagesTheyReach)
{
    const struct {
        GpuRect rect;
        bool upper, lower;
    } cases[] = {
        {{0, 200, 64, 100}, true, true}, // crosses row 256
        {{0, 0, 64, 256}, true, false},  // ends exactly at row 256
        {{100, 300, 64, 10}, false, true},
        {{512, 0, 64, 512}, false, false}, // right of the display pages
    };
    std::vector<uint16_t> pixels(64 * 512);
    for (const auto& c : cases) {
        Display_DrawOrderingTable(ConsoleAddressOf(&EMPTY_TABLE)); // a new frame clears the bits
        ASSERT_TRUE(Display_PageUntouched(0));
        ASSERT_TRUE(Display_PageUntouched(300));
        Display_LoadVramRect(&c.rect, pixels.data());
        EXPECT_EQ(!Display_PageUntouched(255), c.upper) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(!Display_PageUntouched(256), c.lower) << c.rect.x << "," << c.rect.y;
    }
    Display_DrawOrderingTable(ConsoleAddressOf(&EMPTY_TABLE));
}

TEST(DisplayHooks, FrameCopyCountsAsRecentForNinetyVerticalBlanks)
{
    EngineHooks_Fill();
    std::atomic<uint32_t>& count = Game_GetHandOff()->vblankCounter;
    count = 1000;
    Display_SetFrameCopy(1);
    EXPECT_FALSE(Display_PageUntouched(0)); // the renderer must not trust VRAM while copying
    count = 1089;
    Display_SetFrameCopy(1); // still on: the start stays
    EXPECT_TRUE(Display_FrameCopyRecent());
    count = 1090;
    EXPECT_FALSE(Display_FrameCopyRecent());
    Display_SetFrameCopy(0);
    count = 1000;
    EXPECT_FALSE(Display_FrameCopyRecent());
    EXPECT_TRUE(Display_PageUntouched(0));
    g_EngineHooks = {};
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

// The display of the top left of VRAM moved to row y, presented.
void PresentDisplayAt(int16_t x, int16_t y)
{
    DisplayEnv display{};
    Gpu_SetDefaultDisplayEnv(&display, x, y, 320, 240);
    // The second put presents it: the first presents the page drawn while it is put.
    Gpu_PutDisplayEnv(&display);
    Gpu_PutDisplayEnv(&display);
}

// A picture over the whole display, as the title menu writes its own every frame: written again
// unchanged (at the same page, or at the other page with the drawing offset there) the window
// shows the same; a changed pixel shows at once.
TEST_F(DisplayWindowTest, APictureWrittenAgainOverTheDisplayShowsTheSameAndItsChanges)
{
    Open(640, 480);
    ShowDisplayAtOrigin(true);
    // Red on the left, blue on the right, and a square of black texels, which let the black
    // under them show.
    std::vector<uint16_t> picture(320 * 240);
    for (int i = 0; i < 320 * 240; i++) {
        const int x = i % 320, y = i / 320;
        picture[i] = (x >= 100 && x < 140 && y >= 100 && y < 140) ? 0 : x < 160 ? 0x001F : 0x7C00;
    }
    const struct {
        int x, y;
    } points[] = {{20, 20}, {150, 200}, {120, 120}, {170, 20}, {300, 230}};
    const Rgb red{248, 0, 0}, blue{0, 0, 248}, black{0, 0, 0};
    const Rgb expected[] = {red, red, black, blue, blue};
    static DrawEnv lower{};
    Gpu_SetDefaultDrawEnv(&lower, 0, 256, 320, 240);
    const GpuRect upperRect{0, 0, 320, 240}, lowerRect{0, 256, 320, 240};
    const struct {
        const char* what;
        const GpuRect* rect;
        bool lowerPage;
        bool changed;
    } frames[] = {{"first", &upperRect, false, false},
                  {"again", &upperRect, false, false},
                  {"the other page", &lowerRect, true, false},
                  {"a pixel changed", &upperRect, false, true},
                  {"the change again", &upperRect, false, true}};
    for (const auto& f : frames) {
        if (f.lowerPage) {
            // The other page is drawn while it is presented, as the vertical-blank thread's switch
            // lets the menu draw it.
            PresentDisplayAt(0, 256);
            Display_ApplyDrawEnvironment(&lower);
        } else {
            ShowDisplayAtOrigin(true);
        }
        picture[30 * 320 + 30] = f.changed ? 0x03E0 : 0x001F; // green at (30, 30)
        GR_ClearTarget();
        Display_LoadVramRect(f.rect, picture.data());
        for (size_t i = 0; i < std::size(points); i++)
            EXPECT_TRUE(Near(WindowPixel(2 * points[i].x, 2 * points[i].y), expected[i]))
                << f.what << " at " << points[i].x << "," << points[i].y;
        EXPECT_TRUE(Near(WindowPixel(61, 61), f.changed ? Rgb{0, 248, 0} : red)) << f.what;
        Cradle_EndFrame();
    }
}

// The title menu writes its picture into the page it draws; when the vertical-blank thread has
// already switched the display to the other page, the picture lands off the window. Written again
// once its page is presented, it shows: what the window held the first time is not kept for it.
TEST_F(DisplayWindowTest, APictureWrittenWhileTheOtherPageIsPresentedShowsWhenItsPageIs)
{
    Open(640, 480);
    std::vector<uint16_t> picture(320 * 240, 0x001F); // red
    const GpuRect rect{0, 0, 320, 240};
    const struct {
        const char* what;
        int16_t presentedY;
        Rgb expected;
    } frames[] = {{"the lower page presented", 256, Rgb{0, 0, 0}},
                  {"its own page presented", 0, Rgb{248, 0, 0}},
                  {"again", 0, Rgb{248, 0, 0}}};
    for (const auto& f : frames) {
        ShowDisplayAtOrigin(true);
        PresentDisplayAt(0, f.presentedY);
        GR_ClearTarget();
        Display_LoadVramRect(&rect, picture.data());
        for (const auto& [x, y] : {std::pair{20, 20}, {300, 230}})
            EXPECT_TRUE(Near(WindowPixel(2 * x, 2 * y), f.expected)) << f.what << " at " << x << "," << y;
        Cradle_EndFrame();
    }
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

TEST_F(DisplayWindowTest, StreamingMoviePicturesArePresentedOncePerVerticalBlank)
{
    Open(640, 480);
    Load24BitQuadrants(0, 0);
    DisplayEnv movie{};
    Gpu_SetDefaultDisplayEnv(&movie, 0, 0, 480, 240); // 320 pixels of 24 bits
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
