// The monster of the synthetic disc in play: its object loads with the unit, it is born from its
// intro in under3 and idles in its state machine (the monster lines of the state trace).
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

TEST(MonsterPlay, TheDiscsMonsterIsBornAndIdlesInItsStateMachine)
{
    GameFolder game(WithMonster());
    const ProcessResult run =
        game.Run({"-area", "under3", "-skipmenu", "-skiplogos"}, {}, "frame 120 ", MONSTER_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    EXPECT_EQ(run.out.find("monster brute___:"), std::string::npos) << run.out; // nothing refused
    ExpectInOrder(run.out, {"[brenmoriat] level under3: unit 3, player born\n", "[monster] frame "});
    ExpectIdleMonster(run.out);
}

} // namespace
