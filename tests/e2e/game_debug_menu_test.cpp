// The real program on the synthetic game disc in play with -debugmenu: the port's debug-menu key
// (Backspace) opens the developer's menu over play and closes it again.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pixels in which two captures of the same size differ.
size_t DifferentPixels(const CaptureShot& a, const CaptureShot& b)
{
    if (a.pixels.size() != b.pixels.size())
        return a.pixels.size() + b.pixels.size();
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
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
