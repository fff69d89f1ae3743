// The module monsters in play, each in a synthetic area of its own
// (tests/support/hunter_burrow_area.h), on the fixed step: the flame hunter ahead of the player's
// start, or ahead and to the side, flames at the player, drawn with its flame, and the flame
// hurts; the burrowing monster on the soft floor far ahead sinks once the player walks toward it, travels under the
// floor to the player, comes out beside it and attacks, and burrows after a player who runs off. Their states' details
// are tested on the monster world (tests/characters/monsters/modules).
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/hunter_burrow_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int MODULE_RUN_SECONDS = 280; // a hang limit: the runs stop at their frames
constexpr int32_t PURSUE = 1, WATCH = 2, ATTACK = 6, SPECIAL_ATTACK = 21, MISSILE = 28;
constexpr int32_t BURN = HUNTER_FLAME_STRENGTH * 256 * 20000 / 4096; // the player's loss to one burn
// The most a material body's slow drain takes between two view lines (ten frames apart).
constexpr int32_t DRAIN_BETWEEN_LINES = 10 * -GAME_DISC_PLAYER_MATERIAL_RATE;

struct ModuleRun {
    GameFolder game{HunterBurrowArea_Options()};
    ProcessResult r;

    ModuleRun(const char* unit, const std::string& keys, const std::vector<int32_t>& shots, int32_t lastFrame)
    {
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        std::map<std::string, std::string> environment = {{"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}};
        if (!keys.empty())
            environment["BRENMORIAT_KEYS"] = keys;
        r = game.Run({"-area", unit, "-skipmenu", "-skiplogos"}, environment,
                     "frame " + std::to_string(lastFrame) + " ", MODULE_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
    }
    // Pixels of the kind in a box around where the point is drawn in the frame's capture.
    int32_t PixelsNear(int32_t frame, const int32_t (&at)[3], bool (*kind)(uint32_t)) const
    {
        const ViewLine view = ViewOfCapture(r.out, frame);
        if (view.frame == -1)
            return 0;
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        const auto p = Project(view, at[0], at[1], at[2] + 150);
        if (!p || shot.pixels.empty())
            return 0;
        int32_t found = 0;
        for (int32_t y = p->second - 16; y <= p->second + 16; ++y)
            for (int32_t x = p->first - 16; x <= p->first + 16; ++x)
                if (x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && kind(shot.at(x, y)))
                    ++found;
        return found;
    }
};

// The flame's puffs: orange, red well above blue.
bool IsFlamePixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) > 0x90 && ((colour >> 16) & 0xFF) > (colour & 0xFF) + 0x50;
}

const MonsterLine* FirstIn(const std::vector<MonsterLine>& lines, int32_t state, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].state == state)
            return &lines[i];
    return nullptr;
}

int32_t Apart(const MonsterLine& m, const int32_t (&p)[3])
{
    return int32_t(std::hypot(m.position[0] - p[0], m.position[1] - p[1]));
}

// Ahead of the player, or ahead and to the side, where it turns to the player first: its weapon
// turns and moves with its hand, so the flame goes where it faces.
TEST(MonsterHunter, TheFlameHunterFlamesAtThePlayerAndTheFlameHurts)
{
    struct Case {
        const char* unit;
        std::array<int16_t, 3> at;
    };
    // While it flames: before the first burn's knock-back, and later where the camera has come to
    // rest behind the player that a knock-back carried off (a capture is read only where it rests).
    const std::vector<int32_t> shots = {330, 380, 440};
    for (const Case& c : {Case{HUNT_UNIT, HUNTER_AT}, Case{HUNT_ASIDE_UNIT, HUNTER_ASIDE_AT}}) {
        SCOPED_TRACE(c.unit);
        const ModuleRun run(c.unit, "", shots, 480);
        const std::string& out = run.r.out;
        EXPECT_NE(out.find("overlay 'hunter' bound"), std::string::npos) << out;
        EXPECT_EQ(out.find("monster hunter__:"), std::string::npos) << out; // nothing refused
        const std::vector<MonsterLine> lines = MonsterTrace(out, HUNTER_INTRO);
        ASSERT_GE(lines.size(), 40u) << out;
        EXPECT_NEAR(lines.front().position[0], c.at[0], 200) << out; // where its intro puts it
        const MonsterLine* flame = FirstIn(lines, MISSILE);
        ASSERT_NE(flame, nullptr) << out;
        EXPECT_NE(flame->target, 0);
        // Whole burns off the player's health after the flame began, none before: between two
        // view lines the health falls by a material body's slow drain, or by burns besides.
        int32_t burns = 0;
        for (int32_t frame = 20; frame <= 480; frame += 10) {
            const int32_t drop = ViewAt(out, frame - 10).health - ViewAt(out, frame).health;
            if (drop <= DRAIN_BETWEEN_LINES)
                continue;
            EXPECT_GE(frame, flame->frame) << "burnt before the flame, at frame " << frame;
            EXPECT_LE(drop % BURN, DRAIN_BETWEEN_LINES) << "not whole burns at frame " << frame;
            burns += drop / BURN;
        }
        EXPECT_GT(burns, 0) << out;
        // Its flame drawn where it stands in a capture while it flames (its body is behind the
        // player's, seen from the camera behind the player).
        int32_t flamePixels = 0;
        for (const int32_t frame : shots) {
            const std::vector<MonsterLine> shot = MonstersAt(out, frame);
            if (shot.size() == 1 && shot[0].state == MISSILE)
                flamePixels = std::max(flamePixels, run.PixelsNear(frame, shot[0].position, IsFlamePixel));
        }
        EXPECT_GT(flamePixels, 10) << out;
    }
}

// It stands on the soft floor 3000 ahead and to the side, watching, until the player walking
// toward it comes into its senses; then it goes under where it stood (well after the level's
// fade-in), travels under the floor and comes out beside the player with its special attack,
// which hurts, and fights on.
TEST(MonsterBurrower, TheBurrowerTravelsUnderToThePlayerAndComesOutBesideItToAttack)
{
    constexpr int32_t WALK = 60, FADED_IN = 60;
    const ModuleRun run(BURROW_UNIT, std::to_string(WALK) + ":W:90", {}, 320);
    const std::string& out = run.r.out;
    EXPECT_NE(out.find("overlay 'skinner' bound"), std::string::npos) << out;
    EXPECT_EQ(out.find("monster skinner_:"), std::string::npos) << out;
    const std::vector<MonsterLine> lines = MonsterTrace(out, SKINNER_INTRO);
    ASSERT_GE(lines.size(), 25u) << out;
    EXPECT_EQ(lines.front().state, WATCH) << out;
    // Where it began until it went under, and there for a while after the walk began.
    const auto moved = std::find_if(lines.begin(), lines.end(), [](const MonsterLine& m) {
        return m.position[0] != SKINNER_AT[0] || m.position[1] != SKINNER_AT[1];
    });
    ASSERT_NE(moved, lines.end()) << out;
    EXPECT_GT(moved->frame, std::max(WALK, FADED_IN)) << out;
    const MonsterLine* under = FirstIn(lines, PURSUE);
    ASSERT_NE(under, nullptr) << out;
    EXPECT_LT(under->frame, moved->frame) << "it set off from where it stood";
    // Under the floor it is already beside the player, pursuing, before it comes out.
    const MonsterLine* comeOut = FirstIn(lines, SPECIAL_ATTACK);
    ASSERT_NE(comeOut, nullptr) << out;
    EXPECT_LT(moved->frame, comeOut->frame) << out;
    EXPECT_LT(Apart(*moved, StateAt(out, moved->frame).player), 600) << out;
    EXPECT_LT(Apart(*comeOut, StateAt(out, comeOut->frame).player), 600) << out;
    // Out, it hurts the player and fights on (choosing and making its attacks).
    EXPECT_GT(HealthLostBeyondDrain(out, comeOut->frame, 320), 0) << out;
    EXPECT_NE(lines.back().state, SPECIAL_ATTACK) << out;
}

// Out and fighting, it burrows again once the player has run more than 2049 away (it is slow on
// foot): the player walks toward it until it goes under, gets up from its second blow and runs off, away from it, and
// stops short of the floor's edge; it travels under to the player and comes out beside them again, and that attack
// hurts too.
TEST(MonsterBurrower, ThePlayerRunsOffAndTheBurrowerBurrowsAfterThem)
{
    constexpr int32_t RUN_OFF = 400, LAST = 750;
    const ModuleRun run(BURROW_UNIT, "60:W:90," + std::to_string(RUN_OFF) + ":W:140", {}, LAST);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(out, SKINNER_INTRO);
    ASSERT_GE(lines.size(), 50u) << out;
    const MonsterLine* first = FirstIn(lines, SPECIAL_ATTACK);
    ASSERT_NE(first, nullptr) << out;
    ASSERT_LT(first->frame, RUN_OFF) << out;
    // It came out beside the player and fought there until the player ran, its blows landing.
    const MonsterLine* fought = FirstIn(lines, ATTACK);
    ASSERT_NE(fought, nullptr) << out;
    EXPECT_LT(fought->frame, RUN_OFF) << out;
    EXPECT_GT(HealthLostBeyondDrain(out, fought->frame - 10, RUN_OFF), 0) << out;
    // After the run: far behind the player, then out again beside them.
    const MonsterLine* behind = nullptr;
    const MonsterLine* again = nullptr;
    for (const MonsterLine& line : lines) {
        if (line.frame <= RUN_OFF)
            continue;
        if (!behind && Apart(line, StateAt(out, line.frame).player) > 2049)
            behind = &line;
        if (behind && !again && line.state == SPECIAL_ATTACK)
            again = &line;
    }
    ASSERT_NE(behind, nullptr) << out;
    ASSERT_NE(again, nullptr) << "it never came out again: " << out;
    EXPECT_LT(Apart(*again, StateAt(out, again->frame).player), 600) << out;
    EXPECT_GT(HealthLostBeyondDrain(out, again->frame - 10, LAST), 0) << out; // the trace's step
}

} // namespace
