// The real program on the synthetic game disc with the logos on: the boot's first movie plays,
// ends by itself and the boot goes on through the legal screen to the main menu.
#include "engine/game/game_start.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameBootMovie, TheLogoMoviePlaysAtBootEndsByItselfAndTheMenuFollows)
{
    ASSERT_STREQ(Game_IntroTable()[INTRO_BOOT_ROW].name, GAME_DISC_LOGO_MOVIE);
    GameDiscOptions options;
    options.logoMovie = true;
    GameFolder game(options);
    // The first presented frames are the movie's, one a vertical blank: the 16th falls within
    // the half second it lasts.
    const ProcessResult r = game.Run({}, {{"BRENMORIAT_SHOT_FRAMES", "16"}}, "[brenmoriat] game state 9\n");
    ExpectClosedCleanly(r, game);
    // Only the second logo movie is missing; the legal screen comes after both.
    ExpectInOrder(r.out, {"[brenmoriat] game state 6\n", "file not found\n", "[brenmoriat] game state 4\n",
                          "[brenmoriat] game state 8\n", "[brenmoriat] game state 9\n"});
    EXPECT_EQ(r.out.find("file not found\n"), r.out.rfind("file not found\n")) << r.out;
    EXPECT_EQ(r.out.find("cinema timeout"), std::string::npos) << r.out;

    // The movie's flat frames, 320 x 240 pixels of 24 bits, fill the 640 x 480 window with one
    // colour that is not black.
    const CaptureShot shot = LoadCaptureShot(game.folder / "shot_16.bmp");
    ASSERT_FALSE(shot.pixels.empty());
    const uint32_t middle = shot.at(320, 240);
    EXPECT_FALSE(NearColour(middle, 0)) << std::hex << middle;
    for (const auto& [x, y] : {std::pair{4, 4}, {636, 4}, {4, 476}, {636, 476}, {480, 240}})
        EXPECT_TRUE(NearColour(shot.at(x, y), middle))
            << std::hex << shot.at(x, y) << " for " << middle << " at " << std::dec << x << "," << y;
}

// Logo movies that are not on the disc are passed over.
TEST(GameBootMovie, WithoutTheLogoMoviesTheBootGoesOnToTheLegalScreen)
{
    GameFolder game;
    const ProcessResult r = game.Run({}, {}, "[brenmoriat] game state 9\n");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] game state 6\n", "file not found\n", "file not found\n",
                          "[brenmoriat] game state 4\n", "[brenmoriat] game state 9\n"});
}

} // namespace
