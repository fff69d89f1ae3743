// Quitting from play to the title, in several runs side by side: every run's captured frames of
// the main menu show the disc's title picture behind the prompt. The picture is shown from VRAM
// at once when the menu writes it; how the vertical-blank thread's page switches fall against
// that depends on how busy the machine is, so one run alone seldom shows a fault here.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/front_end_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The disc's title picture at a screen point, as the 640 x 480 window shows it.
uint32_t TitleColourAt(int32_t x, int32_t y)
{
    return WindowColour(ScreenPicture_Colour(x, y, GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1]));
}

// The squares of the checker away from the menu's prompt and the faces: the four corners, and
// squares down the left side.
const std::vector<std::pair<int32_t, int32_t>> TITLE_POINTS = {{16, 16}, {496, 16}, {16, 208}, {496, 208},
                                                               {48, 80}, {80, 144}, {16, 112}};

// What one run's frames showed wrong, one line a point.
std::string TitleFaults(const GameFolder& game, const std::vector<int32_t>& frames)
{
    std::string faults;
    for (int32_t frame : frames) {
        const std::string name = "shot_" + std::to_string(frame) + ".bmp";
        const CaptureShot shot = LoadCaptureShot(game.folder / name);
        if (shot.pixels.empty()) {
            faults += name + ": not captured\n";
            continue;
        }
        for (const auto& [x, y] : TITLE_POINTS) {
            const uint32_t expected = TitleColourAt(x, y);
            const uint32_t seen = shot.at(x * 640 / 512, y * 480 / 240);
            if (!NearColour(seen, expected)) {
                char line[96];
                std::snprintf(line, sizeof line, "%s: %06x for %06x at %d,%d\n", name.c_str(), seen, expected, x, y);
                faults += line;
            }
        }
    }
    return faults;
}

// Start (Escape) opens the pause menu once the level has faded in; down to quit, yes: the level
// fades out and the title comes up by frame 200 on any machine (the frames are the fixed step's).
// Eight runs at once load the machine as a busy one is: each run is bounded as every run is.
TEST(GameTitleReturn, EveryRunSideBySideShowsTheTitlePictureAfterQuitting)
{
    constexpr int RUNS = 8;
    const std::vector<int32_t> frames = {260, 280, 300, 320, 340, 360, 380, 400, 420};
    const std::string quit = "100:Escape:2,115:Down:2,125:Down:2,135:Down:2,145:Return:2,160:Down:2,175:Return:2";
    std::vector<std::unique_ptr<GameFolder>> games;
    for (int i = 0; i < RUNS; ++i)
        games.push_back(std::make_unique<GameFolder>());
    std::vector<ProcessResult> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i)
        runs.emplace_back([&, i] {
            results[i] =
                games[i]->Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", quit}, {"BRENMORIAT_SHOT_FRAMES", FrameList(frames)}},
                              "frame 430 mode 4 ");
        });
    for (std::thread& run : runs)
        run.join();
    for (int i = 0; i < RUNS; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ExpectInOrder(results[i].out,
                      {"[brenmoriat] level done 2\n", "[brenmoriat] game state 9\n", "frame 430 mode 4 "});
        EXPECT_EQ(TitleFaults(*games[i], frames), "");
    }
}

} // namespace
