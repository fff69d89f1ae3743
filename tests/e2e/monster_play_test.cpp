// The monster of the synthetic disc in play: its object loads with the unit, it is born from its
// intro in under3, notices the player, calls and pursues (the monster lines of the state trace),
// and the pause menu saves the game near it (a monster neither falling nor held, which would keep
// the save away). Its death, the save of its revival and its return are run on the monster
// world with the disc's monster (tests/characters/monsters).
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int MONSTER_RUN_SECONDS = 280;

GameDiscOptions WithMonster()
{
    GameDiscOptions options;
    options.monster = true;
    return options;
}

// Every monster line of the run names the disc's monster, as its intro and attributes give it,
// with the player, sensed beside it before the first line, as its target throughout. Born watching
// on the ground, it calls (its notice of a far enemy) where it was born; once that animation ends it
// pursues the player, never turning back, until the pause menu holds the world.
void ExpectCallThenPursuit(const std::string& out)
{
    constexpr int32_t CALLING = 25, PURSUING = 1;
    constexpr int32_t PAUSED_BY = 110; // the pause key goes down at frame 100
    const std::vector<MonsterLine> lines = MonsterTrace(out, GAME_DISC_MONSTER_INTRO);
    ASSERT_GE(lines.size(), 5u) << out;
    const int32_t player = lines.back().target;
    EXPECT_NE(player, 0) << out;
    EXPECT_EQ(lines.front().state, CALLING);
    EXPECT_EQ(lines.front().position[0], GAME_DISC_MONSTER_AT[0]);
    EXPECT_EQ(lines.front().position[1], GAME_DISC_MONSTER_AT[1]);
    const auto away = [](const MonsterLine& line) {
        const int64_t dx = line.position[0] - GAME_DISC_MONSTER_AT[0];
        const int64_t dy = line.position[1] - GAME_DISC_MONSTER_AT[1];
        return dx * dx + dy * dy;
    };
    bool called = false;
    const MonsterLine* held = nullptr;
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.kind, 0x2u);
        EXPECT_EQ(line.health, 16 * 256);
        EXPECT_EQ(line.target, player) << line.frame;
        called = called || line.state != CALLING;
        EXPECT_EQ(line.state, called ? PURSUING : CALLING) << line.frame;
        if (&line != &lines.front()) {
            EXPECT_GE(away(line), away(*(&line - 1))) << line.frame;
        }
        if (line.frame >= PAUSED_BY && !held)
            held = &line;
        if (held) {
            EXPECT_EQ(line.position[0], held->position[0]) << line.frame;
            EXPECT_EQ(line.position[1], held->position[1]) << line.frame;
        }
    }
    EXPECT_TRUE(called) << out;
    ASSERT_NE(held, nullptr) << out;
    constexpr int64_t WELL_OFF = 1000;
    EXPECT_GT(away(*held), WELL_OFF * WELL_OFF);
}

TEST(MonsterPlay, TheDiscsMonsterIsBornCallsAndPursuesAndAGameIsSavedNearIt)
{
    GameFolder game(WithMonster());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // In play beside the monster: pause, down to save, a new save on the empty card, its OK.
    const std::string saveKeys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
    const ProcessResult first = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 300 ", MONSTER_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    EXPECT_EQ(first.out.find("monster brute___:"), std::string::npos) << first.out; // nothing refused
    ExpectInOrder(first.out, {"[brenmoriat] level under3: unit 3, player born\n", "[monster] frame ",
                              "key down Return at frame 170\n", "[brenmoriat] saved info written: "});
    ExpectCallThenPursuit(first.out);
}

} // namespace
