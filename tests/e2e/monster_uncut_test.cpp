// The real program on the synthetic game disc with -uncut: the restored content runs from the
// pad reading of every frame and says so once, and play goes on; in the possession area
// (tests/support/possession_area.h) the player aims and feeds at a monster off the middle of the
// view, steers it with the keyboard's direction keys through a visit to the debug menu while
// standing still itself, and feeds again to be itself.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/possession_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(MonsterUncut, TheOptionSaysItsPossessionOnceAndPlayGoesOn)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<std::string> arguments = AREA_UNDER1;
    arguments.push_back("-uncut");
    const ProcessResult r = game.Run(arguments, {}, "frame 120 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    EXPECT_EQ(CountOf(r.out, "[brenmoriat] -uncut: possession (aim, then Feed)\n"), 1u);
    EXPECT_EQ(r.out.find("Uncut_"), std::string::npos) << "no restored-content entry point says it is not built";
    ExpectInOrder(StateTrace(r.out), {"frame 100 mode 0 ", "frame 120 mode 0 "});
}

int32_t Moved(const MonsterLine& a, const MonsterLine& b)
{
    return std::abs(a.position[0] - b.position[0]) + std::abs(a.position[1] - b.position[1]);
}

// Q and E are L2 and R2, F is Feed (circle), W steers, Backspace opens and closes the debug menu.
TEST(MonsterUncut, AimAndFeedPossessTheMonsterOffTheViewWhichTheDirectionKeysSteerThroughTheDebugMenu)
{
    GameFolder game(PossessionArea_Options());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = "60:Q:30,60:E:30,75:F:2,"  // aim, then Feed
                             "100:W:40,100:Left Shift:40," // steer it walking (R1)
                             "150:Backspace:2,170:Backspace:2," // the debug menu and back
                             "190:W:40,190:Left Shift:40," // again, the player held still
                             "250:F:2";                 // Feed again: itself
    const ProcessResult r = game.Run({"-area", POSSESSION_UNIT, "-skipmenu", "-skiplogos", "-uncut"},
                                     {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 280 ", 200);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] -uncut: Talvor possesses brute\n",
                          "[brenmoriat] -uncut: Talvor is himself again\n"});
    EXPECT_EQ(r.out.find("dead or gone"), std::string::npos) << r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, POSSESSION_MONSTER_INTRO);
    auto at = [&](int32_t frame) {
        for (const MonsterLine& line : lines)
            if (line.frame == frame)
                return line;
        ADD_FAILURE() << "no monster line at frame " << frame << "\n" << r.out;
        return MonsterLine{};
    };
    // The monster walks where the keys steer it, before the menu and after it.
    EXPECT_GT(Moved(at(100), at(140)), 200) << r.out;
    EXPECT_GT(Moved(at(190), at(230)), 200) << r.out;
    // The player stands where it stood from the possession to its end.
    const StateLine before = StateAt(r.out, 90), after = StateAt(r.out, 240);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(before.player[axis], after.player[axis]) << axis << "\n" << r.out;
}

// White, every channel near full.
bool IsWhite(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) > 0xF0 && ((colour >> 8) & 0xFF) > 0xF0 && (colour & 0xFF) > 0xF0;
}

// Whether the capture holds a block of 8 x 8 pixels all white: the blade's sparkles are thin
// strokes, a plain square is solid.
bool HasWhiteSquare(const CaptureShot& shot)
{
    const int32_t height = shot.width ? int32_t(shot.pixels.size()) / shot.width : 0;
    for (int32_t y = 0; y + 8 <= height; ++y)
        for (int32_t x = 0; x + 8 <= shot.width; ++x) {
            bool all = true;
            for (int32_t dy = 0; dy < 8 && all; ++dy)
                for (int32_t dx = 0; dx < 8 && all; ++dx)
                    all = IsWhite(shot.at(x + dx, y + dy));
            if (all)
                return true;
        }
    return false;
}

// L2 and R2 held together look about from behind the player's head, the blade glowing close to
// the camera: its glow and sparkles are drawn, but no square of plain white.
TEST(MonsterUncut, LookingWithL2AndR2DrawsNoWhiteSquareBehindTheBladesGlow)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<std::string> arguments = AREA_UNDER1;
    arguments.push_back("-uncut");
    const ProcessResult r = game.Run(arguments,
                                     {{"BRENMORIAT_KEYS", "60:Q:80,60:E:80"}, {"BRENMORIAT_SHOT_FRAMES", "100,130"}},
                                     "frame 150 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ASSERT_NE(PlayerAt(r.out, 100).mode & 0x80000u, 0u) << "looking about\n" << r.out;
    for (const int32_t frame : {100, 130}) {
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        int32_t white = 0;
        for (const uint32_t colour : shot.pixels)
            white += IsWhite(colour);
        EXPECT_GT(white, 0) << "the sparkles' white, frame " << frame;
        EXPECT_FALSE(HasWhiteSquare(shot)) << "frame " << frame;
    }
}

} // namespace
