// The wall boss's fight in its own unit of the synthetic disc: the boss and its two heads load
// as bound modules and are born from their intros, the unit's event orders three hurts and,
// once query 30 says the boss is spent, its defeat, which ends the heads with it (the monster
// lines of the state trace); and a head struck down by the player's blade, which has the boss
// launch a projectile.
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

constexpr int32_t RETRACTED = 8;
// The player walks up between the heads and swings the blade at the nearer one.
constexpr int32_t HEAD_FIGHT_SWING = 130;
constexpr int32_t HEAD_FIGHT_FRAMES = 420;
// The first instance born in the fight after the floor part and the player's blade: the boss's
// projectile.
constexpr int32_t FIRST_PROJECTILE_ID = 8195;

// A head struck down by the blade in play: it dies, the other head is ordered back while the boss
// pauses over the loss, then resumes; the boss, asking itself for a projectile after the pause,
// makes one at its hand and launches it, away from its wall toward the player's side.
TEST(MonsterWallBoss, AHeadStruckDownByTheBladeHasTheBossLaunchAProjectile)
{
    GameDiscOptions options;
    options.wallBoss = true;
    options.wallBossScriptedHurts = false; // only the play's doing
    GameFolder game(options);
    const std::string swings = std::to_string(HEAD_FIGHT_SWING) + ":V:3," + std::to_string(HEAD_FIGHT_SWING + 15) +
                               ":V:3," + std::to_string(HEAD_FIGHT_SWING + 30) + ":V:3";
    const ProcessResult run = game.Run({"-area", WALL_BOSS_AREA_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x8"},
                                       {{"BRENMORIAT_KEYS", "30:W:80," + swings},
                                        {"BRENMORIAT_STATETRACE", "5"},
                                        {"BRENMORIAT_STATEWATCH", std::to_string(FIRST_PROJECTILE_ID)}},
                                       "frame " + std::to_string(HEAD_FIGHT_FRAMES) + " ", WALL_BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> struck = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[0]);
    const std::vector<MonsterLine> other = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[1]);
    ASSERT_FALSE(struck.empty()) << run.out;
    ASSERT_FALSE(other.empty()) << run.out;
    int32_t died = -1, retracted = -1, resumed = -1;
    for (const MonsterLine& line : struck)
        if (line.state == DEAD && died < 0)
            died = line.frame;
    for (const MonsterLine& line : other) {
        if (line.state == RETRACTED && retracted < 0)
            retracted = line.frame;
        if (retracted >= 0 && line.state != RETRACTED && resumed < 0)
            resumed = line.frame;
    }
    ASSERT_GT(died, HEAD_FIGHT_SWING) << run.out;
    EXPECT_EQ(struck.back().state, DEAD);
    EXPECT_GE(retracted, died) << run.out;
    ASSERT_GT(resumed, retracted) << run.out;
    // The projectile: none before the loss; born at the boss, then flying off toward the player.
    int32_t born = -1;
    PlayerLine first, later;
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine line = PlayerAt(run.out, frame);
        if (!line.hasWatch)
            continue;
        if (born < 0) {
            born = frame;
            first = line;
        } else if (frame <= born + 30) {
            later = line;
        }
    }
    ASSERT_GT(born, died) << run.out;
    EXPECT_NEAR(first.watch[0], WALL_BOSS_AREA_BOSS_AT[0], 200) << run.out;
    EXPECT_NEAR(first.watch[1], WALL_BOSS_AREA_BOSS_AT[1], 200) << run.out;
    ASSERT_NE(later.frame, -1) << run.out;
    EXPECT_LT(later.watch[1], first.watch[1] - 300) << "launched toward the player's side";
}

} // namespace
