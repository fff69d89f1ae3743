// The two bosses' fights of the synthetic disc's boss areas, each to its scripted end: the boss
// is born from its intro with the unit, its event's orders reach it through the boss-order code,
// and the defeat order takes it through the fatal hit to its death (the monster lines of the
// state trace).
#include "tests/e2e/game_run.h"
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

} // namespace
