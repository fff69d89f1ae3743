// The real program on the synthetic game disc in play with -debugmenu: the port's debug-menu key
// (Backspace) opens the developer's menu over play and closes it again.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The health gauge in the lower right of the 512 x 240 screen shimmers and its halo turns from
// frame to frame: this corner holds the spiral (x 393-482, y 181-220 at every winding) and its
// halo (from x 370 and y 171), with a margin.
constexpr int GAUGE_LEFT = 360, GAUGE_TOP = 160;

// The pixels in which two captures of the same size differ, the gauge's corner left out.
size_t DifferentPixels(const CaptureShot& a, const CaptureShot& b)
{
    if (a.pixels.size() != b.pixels.size() || a.width == 0)
        return a.pixels.size() + b.pixels.size();
    const size_t height = a.pixels.size() / size_t(a.width);
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const size_t x = i % size_t(a.width), y = i / size_t(a.width);
        const bool gauge = x * 512 >= GAUGE_LEFT * size_t(a.width) && y * 240 >= GAUGE_TOP * height;
        count += !gauge && a.pixels[i] != b.pixels[i];
    }
    return count;
}

TEST(GameDebugMenu, BackspaceOpensTheDebugMenuOverPlayAndBackspaceLeavesIt)
{
    GameFolder game;
    const ProcessResult r = game.Run(
        {"-area", "under1", "-skipmenu", "-skiplogos", "-debugmenu"},
        {{"BRENMORIAT_KEYS", "100:Backspace:2,140:Backspace:2"}, {"BRENMORIAT_SHOT_FRAMES", "90,120,170"}},
        "frame 180 ");
    ExpectClosedCleanly(r, game);
    // The level has faded in by frame 90 (60 frames).
    ExpectInOrder(StateTrace(r.out), {"frame 100 mode 0 ", "frame 110 mode 4 ", "frame 140 mode 4 ",
                                      "frame 150 mode 0 ", "frame 180 mode 0 "});

    // The menu's lines are drawn over play (the ink and shadow of their letters), and gone once
    // it is left.
    const CaptureShot play = LoadCaptureShot(game.folder / "shot_90.bmp");
    const CaptureShot menu = LoadCaptureShot(game.folder / "shot_120.bmp");
    const CaptureShot after = LoadCaptureShot(game.folder / "shot_170.bmp");
    EXPECT_GT(DifferentPixels(play, menu), 2000u);
    EXPECT_LT(DifferentPixels(play, after), 100u);
}

} // namespace
