// The monster of the synthetic disc in play: its object loads with the unit, it is born from its
// intro in under3, notices the player and stays in one state (the monster lines of the state
// trace), and the pause menu saves the game beside it (a monster neither falling nor held, which
// would keep the save away). Its death, the save of its revival and its return are run on the monster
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
// standing where it was born in one state; its senses find the player beside it, who stays its
// target from then on.
void ExpectIdleMonster(const std::string& out)
{
    const std::vector<MonsterLine> lines = MonsterTrace(out, GAME_DISC_MONSTER_INTRO);
    ASSERT_GE(lines.size(), 5u) << out;
    const int32_t player = lines.back().target;
    EXPECT_NE(player, 0) << out;
    bool noticed = false;
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.kind, 0x2u);
        EXPECT_EQ(line.health, 16 * 256);
        EXPECT_EQ(line.state, lines.front().state);
        noticed = noticed || line.target != 0;
        EXPECT_EQ(line.target, noticed ? player : 0);
        EXPECT_EQ(line.position[0], GAME_DISC_MONSTER_AT[0]);
        EXPECT_EQ(line.position[1], GAME_DISC_MONSTER_AT[1]);
    }
    // Born watching on the ground, it senses the player beside it before the first line and calls
    // (its notice of a far enemy); the pause comes before that animation ends.
    constexpr int32_t CALLING = 25;
    EXPECT_EQ(lines.front().state, CALLING);
}

TEST(MonsterPlay, TheDiscsMonsterIsBornIdlesAndAGameIsSavedBesideIt)
{
    GameFolder game(WithMonster());
    // In play beside the monster: pause, down to save, a new save on the empty card, its OK.
    const std::string saveKeys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
    const ProcessResult first = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 300 ", MONSTER_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    EXPECT_EQ(first.out.find("monster brute___:"), std::string::npos) << first.out; // nothing refused
    ExpectInOrder(first.out, {"[brenmoriat] level under3: unit 3, player born\n", "[monster] frame ",
                              "key down Return at frame 170\n", "[brenmoriat] saved info written: "});
    ExpectIdleMonster(first.out);
}

} // namespace
