// The real program on our synthetic game disc, under the test display with SDL's dummy audio: it
// boots to the main menu, starts a level, quits to the menu through the pause menu, closes with
// its window, and runs the same way twice.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 5:5:5 console colour as the window shows it, 0xRRGGBB.
uint32_t WindowColour(uint16_t colour)
{
    const auto channel = [&](int shift) { return static_cast<uint32_t>((colour >> shift & 31) << 3); };
    return channel(0) << 16 | channel(5) << 8 | channel(10);
}

TEST(GameBoot, SkippedLogosLeadToTheMainMenuOverTheTitlePicture)
{
    GameFolder game;
    // The title picture comes from the disc while the frames go on: frame 300 leaves a slow machine
    // fifteen times the frames a quick one needs.
    const ProcessResult r = game.Run({"-skiplogos"}, {{"BRENMORIAT_SHOT_FRAMES", "300,301"}}, "frame 310 mode 4 ");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out,
                  {"[Cradle] Using '" + game.folder / "game.bin" + "' image", "[brenmoriat] start area 'under1'\n",
                   "[brenmoriat] game state 6\n", "[brenmoriat] game state 4\n", "[brenmoriat] game state 8\n",
                   "[brenmoriat] start area 'under1'\n", "[brenmoriat] game state 9\n", " mode 4 "});
    EXPECT_EQ(r.out.find("[brenmoriat] game state 2\n"), std::string::npos) << r.out;

    // The 640 x 480 window shows the 512 x 240 picture scaled: the middle of each corner square.
    // The menu writes the same picture every frame, into either page: each frame shows it.
    for (const char* name : {"shot_300.bmp", "shot_301.bmp"}) {
        const CaptureShot shot = LoadCaptureShot(game.folder / name);
        ASSERT_FALSE(shot.pixels.empty()) << name;
        for (const auto& [x, y] : {std::pair{16, 16}, {496, 16}, {16, 208}, {496, 208}, {240, 112}}) {
            const uint32_t expected =
                WindowColour(ScreenPicture_Colour(x, y, GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1]));
            const uint32_t seen = shot.at(x * 640 / 512, y * 480 / 240);
            EXPECT_TRUE(NearColour(seen, expected))
                << name << ": " << std::hex << seen << " for " << expected << " at " << std::dec << x << "," << y;
        }
    }
}

TEST(GameBoot, AnAreaWithoutTheMenuStartsPlayWithThePlayerInItsUnit)
{
    GameFolder game;
    const ProcessResult r = game.Run({"-area", "under1", "-skipmenu", "-skiplogos"}, {}, " mode 0 ");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] start area 'under1' (no main menu)\n", "[brenmoriat] game state 6\n",
                          "[brenmoriat] game state 4\n", "[brenmoriat] game state 2\n",
                          "[brenmoriat] level under1: unit 1, player born\n", "[brenmoriat] game state 1\n"});
    EXPECT_TRUE(TextPattern("\\[state\\] t [0-9]+ frame [0-9]+ mode 0 .* unit 1\n").Search(r.out)) << r.out;
    EXPECT_EQ(r.out.find("[brenmoriat] game state 9\n"), std::string::npos) << r.out;
}

// Start (Escape) opens the pause menu over play once the level has faded in (its 30 steps of 1/30 s
// are 60 frames); down to its last item, quit, down to yes (Return is Cross in menus): the level
// ends and the main menu comes up.
// The window's close then ends the program.
TEST(GameBoot, QuitFromThePauseMenuReturnsToTheMainMenuAndTheWindowCloseEndsTheProgram)
{
    GameFolder game;
    const std::string keys = "100:Escape:2,115:Down:2,125:Down:2,135:Down:2,145:Return:2,160:Down:2,175:Return:2";
    const ProcessResult r = game.Run({"-area", "under1", "-skipmenu", "-skiplogos"}, {{"BRENMORIAT_KEYS", keys}},
                                     "[brenmoriat] game state 9\n");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] game state 1\n", " mode 6 ", "[brenmoriat] level done 2\n",
                          "[brenmoriat] game state 8\n", "[brenmoriat] game state 9\n"});
}

TEST(GameBoot, TwoRunsWithTheSameKeysGiveTheSameStates)
{
    GameFolder game;
    const std::map<std::string, std::string> keys = {{"BRENMORIAT_KEYS", "60:Escape:2,75:Down:2,90:Escape:2"}};
    const std::vector<std::string> arguments = {"-area", "under1", "-skipmenu", "-skiplogos"};
    const ProcessResult first = game.Run(arguments, keys, "frame 60 ");
    const ProcessResult second = game.Run(arguments, keys, "frame 60 ");
    ExpectClosedCleanly(first, game);
    ExpectClosedCleanly(second, game);
    const std::string trace = StateTrace(first.out);
    ASSERT_NE(trace.find("frame 60 "), std::string::npos) << first.out;
    // The window close may come a few frames later in one run than in the other.
    const auto upTo60 = [](const std::string& text) { return text.substr(0, text.find("\n", text.find("frame 60 "))); };
    EXPECT_EQ(upTo60(trace), upTo60(StateTrace(second.out)));
}

} // namespace
