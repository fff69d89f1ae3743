// The real program on the synthetic game disc with the logos on: the boot's first movie plays,
// ends by itself and the boot goes on through the legal screen to the main menu.
#include "game/main/game_start.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The flat movie's colour: every block has DC 100, so Y = Cb = Cr = 200 / 8 = 25 after the
// inverse transform, and the colour conversion gives R 25 + 1.402 x 25 = 60, G 25 - 0.3437 x 25 -
// 0.7143 x 25 = -1, B 25 + 1.772 x 25 = 69, each stored plus 128.
constexpr uint32_t MOVIE_COLOUR = 0xBC7FC5;

// Points across the window: corners, edges, the middle and x 480 (the right half's middle).
std::vector<std::pair<int, int>> SamplePoints()
{
    std::vector<std::pair<int, int>> points;
    for (int y : {4, 120, 240, 360, 476})
        for (int x : {4, 160, 320, 480, 636})
            points.push_back({x, y});
    return points;
}

TEST(GameBootMovie, TheLogoMoviePlaysAtBootEndsByItselfAndTheMenuFollows)
{
    ASSERT_STREQ(Game_IntroTable()[INTRO_BOOT_ROW].name, GAME_DISC_LOGO_MOVIE);
    GameDiscOptions options;
    options.logoMovie = true;
    GameFolder game(options);
    // The movie's clock steps with the presented frames: its two seconds are 120 of them from
    // its first picture, which comes within a few frames of the start.
    const std::vector<int32_t> shots = {20, 40, 60};
    const ProcessResult r = game.Run({}, {{"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}}, "[brenmoriat] game state 9\n");
    ExpectClosedCleanly(r, game);
    // Only the second logo movie is missing; the legal screen comes after both.
    ExpectInOrder(r.out, {"[brenmoriat] game state 6\n", "file not found: \\DUNLOGO.STR;1\n",
                          "[brenmoriat] game state 4\n", "[brenmoriat] game state 8\n", "[brenmoriat] game state 9\n"});
    EXPECT_EQ(r.out.find("file not found"), r.out.rfind("file not found")) << r.out;
    EXPECT_EQ(r.out.find("cinema timeout"), std::string::npos) << r.out;

    // The movie's flat frames, 320 x 240 pixels of 24 bits, fill the 640 x 480 window.
    for (const int32_t frame : shots) {
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_FALSE(shot.pixels.empty()) << "frame " << frame;
        std::string missing;
        for (const auto& [x, y] : SamplePoints())
            if (!NearColour(shot.at(x, y), MOVIE_COLOUR))
                missing += " " + std::to_string(x) + "," + std::to_string(y);
        EXPECT_TRUE(missing.empty()) << "frame " << frame << " does not show the movie at" << missing;
    }
}

// Logo movies that are not on the disc are passed over.
TEST(GameBootMovie, WithoutTheLogoMoviesTheBootGoesOnToTheLegalScreen)
{
    GameFolder game;
    const ProcessResult r = game.Run({}, {}, "[brenmoriat] game state 9\n");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out,
                  {"[brenmoriat] game state 6\n", "file not found: \\PUBLOGO.STR;1\n",
                   "file not found: \\DUNLOGO.STR;1\n", "[brenmoriat] game state 4\n", "[brenmoriat] game state 9\n"});
}

} // namespace
