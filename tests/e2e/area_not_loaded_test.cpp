// The real program asked for an area that cannot be loaded: a start area named on the command
// line ends the program with one line and exit code 1 (a level the disc holds but that is
// refused: tests/e2e/hostile_disc_test.cpp); an area asked for in play (the debug
// menu's warp) ends the level and the title shows which area did not load. Neither leaves the
// loading screen up.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/front_end_pictures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(AreaNotLoaded, AStartAreaThatCannotBeLoadedEndsTheProgramWithOneLine)
{
    struct Case {
        const char* what;
        std::string area;
        std::string line; // said once, on the standard error
    };
    const Case cases[] = {
        {"a unit the disc does not hold", "nosuch9",
         "the start area 'nosuch9' cannot be loaded: its unit file could not be read\n"},
        {"an area's name without a unit's number", "under",
         "the start area 'under' cannot be loaded: its unit file could not be read\n"},
        {"a path", "../../under1",
         "the start area '../../under1' cannot be loaded: a unit's name holds only letters, digits and '_'\n"},
        {"an empty name", "", "the start area '' cannot be loaded: the name is empty\n"},
        {"a name longer than a unit's", "under1234567890123",
         "the start area 'under1234567890123' cannot be loaded: the name is longer than 15 characters\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        // A run that went into play instead is stopped at its 30th frame.
        const ProcessResult r = game.Run({"-area", c.area, "-skipmenu", "-skiplogos"}, {}, " frame 30 ", 60);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(CountOf(r.err, "[brenmoriat] " + c.line), 1u) << r.err;
        EXPECT_EQ(CountOf(r.err + r.out, "cannot be loaded"), 1u) << r.out << r.err;
        EXPECT_EQ(r.out.find("[brenmoriat] game state 1\n"), std::string::npos) << r.out;
        // Ended through the exit handlers: the layer's log is closed.
        EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
        EXPECT_NE(ReadTextFile(game.folder / "Brenmoriat.log").find("---- LOG CLOSED ----\n"), std::string::npos);
    }
}

// "-area" with nothing after it, or with another option after it, names no area: refused as a bad
// option, and the disc's own start area is played, the options after it kept.
TEST(AreaNotLoaded, AnAreaOptionWithoutItsValueIsRefusedAndTheDiscsAreaIsPlayed)
{
    const std::vector<std::string> runs[] = {
        {"-skipmenu", "-skiplogos", "-area"},
        {"-area", "-skipmenu", "-skiplogos"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        GameFolder game;
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const ProcessResult r = game.Run(arguments, {}, " frame 20 ", AREA_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        EXPECT_EQ(CountOf(r.err, "[brenmoriat] the option -area needs a value after it, ignored\n"), 1u) << r.err;
        ExpectInOrder(r.out, {"[brenmoriat] start area 'under1' (no main menu)\n",
                              "[brenmoriat] level under1: unit 1, player born\n", " frame 20 mode 0 "});
    }
}

// In play, the debug menu's warp to an area of the game that our disc does not hold: one line, the
// level ends, and the title shows the line under its prompt (its letters over the title picture).
TEST(AreaNotLoaded, AWarpToAMissingAreaGoesBackToTheTitleWhichSaysWhy)
{
    GameFolder game;
    // Backspace opens the debug menu; down twice to LEVELS, in (Return is Cross in menus); down
    // twice to "Aluka...", in; down once to its first warp, "ALUKA 1", taken.
    const std::string keys = "100:Backspace:2,115:Down:2,125:Down:2,135:Return:2,150:Down:2,160:Down:2,170:Return:2,"
                             "185:Down:2,195:Return:2";
    const ProcessResult r =
        game.Run({"-area", "under1", "-skipmenu", "-skiplogos", "-debugmenu"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", "400"}}, " frame 410 mode 4 ");
    ExpectClosedCleanly(r, game);
    EXPECT_EQ(CountOf(r.err,
                      "[brenmoriat] area 'ALUKA1' cannot be loaded (its unit file could not be read): back to the "
                      "title\n"),
              1u)
        << r.err;
    ExpectInOrder(r.out, {"[brenmoriat] level under1: unit 1, player born\n", "[brenmoriat] level done 2\n",
                          "[brenmoriat] game state 8\n", "[brenmoriat] game state 9\n", " frame 400 mode 4 "});
    EXPECT_EQ(r.out.find("level ALUKA1"), std::string::npos) << r.out;

    // The 640 x 480 window shows the 512 x 240 screen doubled. The band of the message (y 200 on
    // the screen, centred) holds the letters' pixels; the band above the prompt holds none.
    const CaptureShot shot = LoadCaptureShot(game.folder / "shot_400.bmp");
    ASSERT_FALSE(shot.pixels.empty());
    const auto lettered = [&](int top, int bottom) {
        size_t count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 96; x < 416; ++x) {
                // The scaled window blends the picture's squares at their edges.
                if (x % 32 == 0 || x % 32 == 31)
                    continue;
                const uint32_t picture =
                    WindowColour(ScreenPicture_Colour(x, y, GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1]));
                count += !NearColour(shot.at(x * 640 / 512, y * 480 / 240), picture);
            }
        return count;
    };
    EXPECT_GT(lettered(198, 214), 200u);
    EXPECT_LT(lettered(100, 116), 20u);
}

} // namespace
