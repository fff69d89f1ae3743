// The real program on our synthetic game disc, under the test display with SDL's dummy audio: it
// boots to the main menu, starts a level, quits to the menu through the pause menu, closes with
// its window, and runs the same way twice.
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A program folder with the disc, its cue sheet and settings that keep the log on the standard
// output.
struct GameFolder {
    TempFolder folder;
    std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());

    explicit GameFolder(const GameDiscOptions& options = {})
    {
        GameDisc_Build(options).WriteImage(folder / "game.bin");
        Disc_WriteCueSheet(folder / "game.cue", "game.bin");
        WriteTextFile(folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\n");
    }

    ProcessResult Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                      const std::string& stopWhenOutputHas) const
    {
        arguments.insert(arguments.begin(), {"-cd", folder / "game.cue"});
        environment.emplace("SDL_AUDIODRIVER", "dummy");
        environment.emplace("BRENMORIAT_NOPAUSE", "1");
        environment.emplace("BRENMORIAT_STATETRACE", "10");
        return RunProgramUntil(program, arguments, environment, folder.path(), {stopWhenOutputHas, 60});
    }
};

// Each text is found after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "'" << part << "' after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
}

// The program ended through its window's close: the exit trace, the layer's log closed.
void ExpectClosedCleanly(const ProcessResult& r, const GameFolder& game)
{
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
    EXPECT_NE(ReadTextFile(game.folder / "Brenmoriat.log").find("---- LOG CLOSED ----\n"), std::string::npos);
}

// The state lines of a run without their engine times.
std::string StateTrace(const std::string& out)
{
    std::istringstream lines(out);
    std::string trace, line;
    const std::regex time("^\\[state\\] t [0-9]+ ");
    while (std::getline(lines, line))
        if (line.rfind("[state] ", 0) == 0)
            trace += std::regex_replace(line, time, "[state] ") + "\n";
    return trace;
}

// A 5:5:5 console colour as the window shows it, 0xRRGGBB.
uint32_t WindowColour(uint16_t colour)
{
    const auto channel = [&](int shift) { return static_cast<uint32_t>((colour >> shift & 31) << 3); };
    return channel(0) << 16 | channel(5) << 8 | channel(10);
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}

TEST(GameBoot, SkippedLogosLeadToTheMainMenuOverTheTitlePicture)
{
    GameFolder game;
    const ProcessResult r = game.Run({"-skiplogos"}, {{"BRENMORIAT_SHOT_FRAMES", "20"}}, "frame 30 mode 4 ");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[Cradle] Using '" + game.folder / "game.bin" + "' image", "[brenmoriat] start area 'under1'\n",
                          "[brenmoriat] game state 6\n", "[brenmoriat] game state 4\n", "[brenmoriat] game state 8\n",
                          "[brenmoriat] start area 'under1'\n", "[brenmoriat] game state 9\n", " mode 4 "});
    EXPECT_EQ(r.out.find("[brenmoriat] game state 2\n"), std::string::npos) << r.out;

    // The 640 x 480 window shows the 512 x 240 picture scaled: the middle of each corner square.
    const CaptureShot shot = LoadCaptureShot(game.folder / "shot_20.bmp");
    ASSERT_FALSE(shot.pixels.empty());
    for (const auto& [x, y] : {std::pair{16, 16}, {496, 16}, {16, 208}, {496, 208}, {240, 112}}) {
        const uint32_t expected =
            WindowColour(ScreenPicture_Colour(x, y, GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1]));
        const uint32_t seen = shot.at(x * 640 / 512, y * 480 / 240);
        EXPECT_TRUE(Near(seen, expected)) << std::hex << seen << " for " << expected << " at " << std::dec << x << ","
                                          << y;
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
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\[state\\] t [0-9]+ frame [0-9]+ mode 0 .* unit 1\n"))) << r.out;
    EXPECT_EQ(r.out.find("[brenmoriat] game state 9\n"), std::string::npos) << r.out;
}

// Start (Escape) opens the pause menu over play once the level has faded in; down to its last
// item, quit, down to yes (Return is Cross in menus): the level ends and the main menu comes up.
// The window's close then ends the program.
TEST(GameBoot, QuitFromThePauseMenuReturnsToTheMainMenuAndTheWindowCloseEndsTheProgram)
{
    GameFolder game;
    const std::string keys = "60:Escape:2,75:Down:2,85:Down:2,95:Down:2,105:Return:2,120:Down:2,135:Return:2";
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
