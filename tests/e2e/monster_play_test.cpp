// The monster of the synthetic disc in play: its object loads with the unit, it is born from its
// intro in under3 and idles in its state machine (the monster lines of the state trace), a game
// saved beside it through the pause menu's card pages is loaded back by a second run, and the
// monster is born again in the loaded game.
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int MONSTER_RUN_SECONDS = 280;

GameDiscOptions WithMonster()
{
    GameDiscOptions options;
    options.monster = true;
    options.startArea = "under3"; // where a loaded game starts too
    return options;
}

// Every monster line of the run names the disc's monster, as its intro and attributes give it,
// standing where it was born in one state.
void ExpectIdleMonster(const std::string& out)
{
    const std::vector<MonsterLine> lines = MonsterTrace(out, GAME_DISC_MONSTER_INTRO);
    ASSERT_GE(lines.size(), 5u) << out;
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.kind, 0x2u);
        EXPECT_EQ(line.health, 16 * 256);
        EXPECT_EQ(line.state, lines.front().state);
        EXPECT_EQ(line.target, 0);
        EXPECT_EQ(line.position[0], GAME_DISC_MONSTER_AT[0]);
        EXPECT_EQ(line.position[1], GAME_DISC_MONSTER_AT[1]);
    }
    EXPECT_GE(lines.front().state, 0);
}

TEST(MonsterPlay, TheDiscsMonsterIsBornIdlesAndIsBornAgainInALoadedGame)
{
    GameFolder game(WithMonster());
    // In play beside the monster: pause, down to save, a new save on the empty card, its OK.
    const std::string saveKeys = "60:Escape:2,75:Down:2,85:Return:2,130:Return:2,200:Return:2";
    const ProcessResult first = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 260 ", MONSTER_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    EXPECT_EQ(first.out.find("monster brute___:"), std::string::npos) << first.out; // nothing refused
    ExpectInOrder(first.out, {"[brenmoriat] level under3: unit 3, player born\n", "[monster] frame ",
                              "key down Return at frame 130\n", "[brenmoriat] saved info written: "});
    ExpectIdleMonster(first.out);

    // The next run loads it from the title; the monster is born again with the unit.
    const std::string loadKeys = "60:Return:2,110:Return:2,150:Up:2,170:Return:2";
    const ProcessResult second =
        game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", loadKeys}}, "frame 300 ", MONSTER_RUN_SECONDS);
    ExpectClosedCleanly(second, game);
    ExpectInOrder(second.out, {"[brenmoriat] saved game loaded: ", "[brenmoriat] level under3: unit 3, player born\n",
                               "[monster] frame "});
    ExpectIdleMonster(second.out);
}

} // namespace
