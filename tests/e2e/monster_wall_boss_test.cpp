// The wall boss's fight in its own unit of the synthetic disc: the boss and its two heads load
// as bound modules and are born from their intros, the unit's event orders three hurts and,
// once query 30 says the boss is spent, its defeat, which ends the heads with it (the monster
// lines of the state trace).
#include "tests/e2e/game_run.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WALL_BOSS_RUN_SECONDS = 280;
constexpr int32_t DEAD = 23;

TEST(MonsterWallBoss, TheFightRunsToItsScriptedEnd)
{
    GameDiscOptions options;
    options.wallBoss = true;
    GameFolder game(options);
    const std::string defeated = "id " + std::to_string(WALL_BOSS_AREA_BOSS_INTRO) + " kind 00010102 state 23 ";
    const ProcessResult run = game.Run({"-area", WALL_BOSS_AREA_UNIT, "-skipmenu", "-skiplogos"}, {}, defeated,
                                       WALL_BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    EXPECT_EQ(run.out.find("not available on PC yet"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("monster walbos"), std::string::npos) << run.out; // nothing refused
    const std::vector<MonsterLine> boss = MonsterTrace(run.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_GE(boss.size(), 3u) << run.out;
    // It stands in the player's view, so its first line may already be its reaction to the
    // player (25) rather than its guard (2): it is alive until the script's defeat.
    EXPECT_NE(boss.front().state, DEAD);
    EXPECT_EQ(boss.back().state, DEAD);
    for (const MonsterLine& line : boss) {
        EXPECT_EQ(line.kind, WALL_BOSS_TYPE_WORD);
        EXPECT_EQ(line.position[0], WALL_BOSS_AREA_BOSS_AT[0]); // fixed to its wall
        EXPECT_EQ(line.position[1], WALL_BOSS_AREA_BOSS_AT[1]);
    }
    for (const int32_t head : WALL_BOSS_AREA_HEAD_INTROS) {
        const std::vector<MonsterLine> lines = MonsterTrace(run.out, head);
        ASSERT_FALSE(lines.empty()) << run.out;
        EXPECT_EQ(lines.front().kind, WALL_HEAD_TYPE_WORD);
        EXPECT_EQ(MonstersAt(run.out, boss.back().frame).size(), 3u) << run.out;
        for (const MonsterLine& line : MonstersAt(run.out, boss.back().frame))
            EXPECT_EQ(line.state, DEAD) << "id " << line.id;
    }
}

} // namespace
