// The two bosses' fights of the synthetic disc's boss areas, each to its scripted end: the boss
// is born from its intro with the unit, its event's orders reach it through the boss-order code,
// and the defeat order takes it through the fatal hit to its death (the monster lines of the
// state trace).
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t WATCH = 2, FATAL_HIT = 16, DEAD = 23;

GameDiscOptions WithBossAreas()
{
    GameDiscOptions options;
    options.roninSkinnerBosses = true;
    return options;
}

ProcessResult Fight(const char* unit)
{
    GameFolder game(WithBossAreas());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run = game.Run({"-area", unit, "-skipmenu", "-skiplogos"}, {}, " state 23 health ",
                                       BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    return run;
}

// The states of the boss's lines in the order they came, each once.
std::vector<int32_t> StatesInOrder(const std::vector<MonsterLine>& lines)
{
    std::vector<int32_t> states;
    for (const MonsterLine& line : lines)
        if (states.empty() || states.back() != line.state)
            states.push_back(line.state);
    return states;
}

int32_t FirstFrameIn(const std::vector<MonsterLine>& lines, int32_t state)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const MonsterLine& l) { return l.state == state; });
    return at == lines.end() ? -1 : at->frame;
}

TEST(MonsterCirclingBoss, WokenByItsEventItHuntsThePlayerUntilTheDefeatOrderKillsIt)
{
    const ProcessResult run = Fight(RONIN_AREA_UNIT);
    EXPECT_EQ(run.out.find("monster roninbss:"), std::string::npos) << run.out; // nothing refused
    EXPECT_EQ(run.out.find("overlay 'roninbss' not"), std::string::npos);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    const std::vector<int32_t> states = StatesInOrder(lines);
    EXPECT_EQ(states.front(), WATCH) << "dormant until the wake";
    // Awake, it leaves its dormant pose for the patrol and the hunt before the defeat.
    const int32_t fatal = FirstFrameIn(lines, FATAL_HIT), dead = FirstFrameIn(lines, DEAD);
    ASSERT_GT(fatal, 0) << run.out;
    EXPECT_GT(dead, fatal);
    bool hunted = false;
    for (const MonsterLine& line : lines)
        hunted = hunted || (line.frame < fatal && line.state != WATCH);
    EXPECT_TRUE(hunted) << run.out;
    EXPECT_EQ(lines.back().state, DEAD);
}

TEST(MonsterPlaneBoss, ItTakesOnThePlayerInItsArenaUntilTheDefeatOrderShattersIt)
{
    const ProcessResult run = Fight(SKINNER_AREA_UNIT);
    EXPECT_EQ(run.out.find("monster skinbos_:"), std::string::npos) << run.out; // nothing refused
    EXPECT_EQ(run.out.find("overlay 'skinbos' not"), std::string::npos);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    // The shatter's fatal hit goes on to the death within the frame: no line holds it.
    const int32_t dead = FirstFrameIn(lines, DEAD);
    ASSERT_GT(dead, 0) << run.out;
    bool engaged = false;
    for (const MonsterLine& line : lines)
        engaged = engaged || (line.frame < dead && line.state != WATCH);
    EXPECT_TRUE(engaged) << run.out;
    EXPECT_EQ(lines.back().state, DEAD);
}

constexpr int32_t CHOOSE = 13;
// The circle's impact, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t CIRCLE_BLOW = 20000;
constexpr int32_t CIRCLE_SHOT = 230; // half way round

// Woken, it closes in and its attack sphere strikes the player, who is stunned where they stand: it
// runs round the point of the strike, and the full circle's impact costs the player a blow's worth
// of health (the view lines' health), with its own health untouched (its lines); its body is in
// the picture of the circle.
TEST(MonsterCirclingBoss, ItsStrikeStartsACircleRoundThePlayerWhoseFullTurnHurtsThem)
{
    GameFolder game(WithBossAreas());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run = game.Run({"-area", RONIN_AREA_UNIT, "-skipmenu", "-skiplogos"},
                                       {{"BRENMORIAT_SHOT_FRAMES", std::to_string(CIRCLE_SHOT)}}, " state 16 health ",
                                       BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const int32_t fatal = FirstFrameIn(lines, FATAL_HIT);
    ASSERT_GT(fatal, 0) << run.out;
    // The circle: its lines in the close-attack state after the strike run round the player's
    // place, on every side of it.
    const StateLine player = StateAt(run.out, CIRCLE_SHOT);
    ASSERT_NE(player.unit, -2) << run.out;
    bool sides[4] = {};
    for (const MonsterLine& line : lines)
        if (line.state == CHOOSE && line.frame < fatal) {
            const int32_t dx = line.position[0] - player.player[0], dy = line.position[1] - player.player[1];
            sides[(dx > 0 ? 1 : 0) + (dy > 0 ? 2 : 0)] = true;
        }
    for (int32_t side = 0; side < 4; ++side)
        EXPECT_TRUE(sides[side]) << "quarter " << side << run.out;
    // One fall of more than the drain between two lines: the circle's blow, before the defeat.
    int32_t blows = 0;
    const std::vector<TraceFields> views = TraceLines(run.out, "view");
    for (size_t i = 1; i < views.size(); ++i) {
        const int64_t fall = views[i - 1].Number("health") - views[i].Number("health");
        if (fall > 1000) {
            ++blows;
            EXPECT_NEAR(fall, CIRCLE_BLOW, 100) << "frame " << views[i].Number("frame");
            EXPECT_LT(views[i].Number("frame"), fatal);
        }
    }
    EXPECT_EQ(blows, 1) << run.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(CIRCLE_SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_GE(BossPixels(shot), 100);
}

constexpr int32_t ATTACK = 6;
// Its blow, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t PLANE_BOSS_BLOW = 20000;
constexpr int32_t PLANE_BOSS_SHOT = 70; // in its first attack

// It walks up to the player in its arena and attacks: its attack sphere meets the player's body and
// the blow costs a blow's worth of health (the view lines' health) in that attack, with its own
// health untouched (its lines); its body is in the picture of the attack.
TEST(MonsterPlaneBoss, ItClosesInOnThePlayerAndItsAttackHurtsThem)
{
    GameFolder game(WithBossAreas());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run = game.Run({"-area", SKINNER_AREA_UNIT, "-skipmenu", "-skiplogos"},
                                       {{"BRENMORIAT_SHOT_FRAMES", std::to_string(PLANE_BOSS_SHOT)}},
                                       "frame " + std::to_string(PLANE_BOSS_SHOT + 100) + " ", BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    const int32_t attack = FirstFrameIn(lines, ATTACK);
    ASSERT_GT(attack, 0) << run.out;
    ASSERT_LE(attack, PLANE_BOSS_SHOT);
    int32_t blows = 0;
    const std::vector<TraceFields> views = TraceLines(run.out, "view");
    for (size_t i = 1; i < views.size(); ++i) {
        const int64_t fall = views[i - 1].Number("health") - views[i].Number("health");
        if (fall > 1000) {
            ++blows;
            EXPECT_NEAR(fall, PLANE_BOSS_BLOW, 100) << "frame " << views[i].Number("frame");
            EXPECT_GE(views[i].Number("frame"), attack);
        }
    }
    EXPECT_GE(blows, 1) << run.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(PLANE_BOSS_SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_GE(BossPixels(shot), 100);
}

} // namespace
