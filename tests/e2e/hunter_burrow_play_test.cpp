// The module monsters in play, each in a synthetic area of its own
// (tests/support/hunter_burrow_area.h): the flame hunter ahead of the player's start and the
// burrowing monster on the soft floor far ahead of it. Their states' details are tested on the
// monster world (tests/characters/monsters/modules).
#include "tests/e2e/game_run.h"
#include "tests/support/hunter_burrow_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int MODULE_RUN_SECONDS = 280;
constexpr int32_t WAIT = 20;

std::string RunIn(const char* unit)
{
    GameFolder game(HunterBurrowArea_Options());
    const ProcessResult result =
        game.Run({"-area", unit, "-skipmenu", "-skiplogos"}, {}, "frame 400 ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(result, game);
    return result.out;
}

// In play the monsters' notice of the player is posted anew while it lasts (the disc's own
// monster keeps calling likewise), so these runs show the module monsters bound, born and
// noticing the player; the flame, the burrow and the ambush run on the monster world.
TEST(MonsterHunter, TheFlameHunterIsBornArmedAndNoticesThePlayer)
{
    const std::string out = RunIn(HUNT_UNIT);
    EXPECT_NE(out.find("overlay 'hunter' bound"), std::string::npos) << out;
    EXPECT_EQ(out.find("monster hunter__:"), std::string::npos) << out; // nothing refused
    const std::vector<MonsterLine> lines = MonsterTrace(out, HUNTER_INTRO);
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_NE(lines.back().target, 0) << out;
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.position[1], HUNTER_AT[1]);
        EXPECT_EQ(line.health, 16 * 256);
    }
}

TEST(MonsterBurrower, TheBurrowerIsBornWaitingOnTheSoftFloorAndNoticesThePlayer)
{
    const std::string out = RunIn(BURROW_UNIT);
    EXPECT_NE(out.find("overlay 'skinner' bound"), std::string::npos) << out;
    EXPECT_EQ(out.find("monster skinner_:"), std::string::npos) << out;
    const std::vector<MonsterLine> lines = MonsterTrace(out, SKINNER_INTRO);
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_NE(lines.back().target, 0) << out;
    for (const MonsterLine& line : lines) {
        // With a nonzero behaviour index the wait is the burrow, which lasts while the notice does.
        EXPECT_EQ(line.state, WAIT);
        EXPECT_EQ(line.position[1], SKINNER_AT[1]);
    }
}

} // namespace
