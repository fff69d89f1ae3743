// A long fight on the fixed step: the player stands pressed against the monster area's monster and
// swings the blade at it, over and over, for 10,000 frames. Every contact and blow reaches the
// monster as a message; none may wait in a queue that nothing empties.
#include "tests/e2e/game_run.h"

#include "tests/support/monster_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t SOAK_FRAMES = 10000;
// The soak's run takes minutes of software drawing; the hang limit stays a hang limit.
constexpr int SOAK_HANG_SECONDS = 120;
constexpr int32_t PLAYER_SHIFTED = 83334; // what a forced shift into the spectral plane leaves
constexpr int32_t BLADE_BLOW = 0x3000;    // a blade blow's strength in the material plane

// The tracker comes round the wall to the player, who holds forward into it and swings every 12
// frames. Its blows take the player's material health and throw them into the spectral plane, where
// the realm shift holds the material monster still while the player goes on striking and touching
// it. Before, its queue filled there and stayed full (a line for each message dropped); now what
// it cannot take is dropped with one line. While it could take them, the blade's blows took its
// health blow by blow.
TEST(MonsterSoak, PressedAgainstTheMonsterWithTheBladeForTenThousandFramesNoMessageWaitsInAFullQueue)
{
    GameDiscOptions options;
    options.monsterArea = MonsterAreaOptions{};
    options.monsterArea->monsterTags = {{6, {MONSTER_AREA_TRACKER}}};
    options.monsterArea->bladeAtStart = true;
    options.closedFloors = true; // the blows knock the player back against the rim, not off the floor
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::map<std::string, std::string> environment = {
        {"BRENMORIAT_KEYS", "0:W:11,0:V:3"}, {"BRENMORIAT_KEYS_LOOP", "12"}, {"BRENMORIAT_STATETRACE", "10"}};
    const ProcessResult r = game.Run({"-area", MONSTER_AREA_UNIT, "-skipmenu", "-skiplogos"}, environment,
                                     "frame " + std::to_string(SOAK_FRAMES) + " ", SOAK_HANG_SECONDS, SOAK_FRAMES + 10);
    ExpectClosedCleanly(r, game);
    const std::string& out = r.out;
    ASSERT_NE(out.find("frame " + std::to_string(SOAK_FRAMES) + " "), std::string::npos) << out.substr(0, 4000);

    EXPECT_EQ(CountOf(out, "message queue full"), 0u);
    EXPECT_EQ(CountOf(out, "queue is full"), 0u);
    // Thrown into the spectral plane early on, the player fights on there for thousands of frames.
    const int32_t shifted = FirstFrameAtHealth(out, PLAYER_SHIFTED);
    ASSERT_GT(shifted, 0) << out.substr(0, 4000);
    EXPECT_LT(shifted, SOAK_FRAMES / 4);
    const std::string held = "[brenmoriat] monster " + std::to_string(MONSTER_AREA_MONSTER_INTRO) +
                             ": held still in the other plane: the touches and blows that reach it are dropped until "
                             "its plane returns\n";
    EXPECT_EQ(CountOf(out, held), 1u);
    EXPECT_GT(out.find(held), out.find("frame " + std::to_string(shifted) + " "));

    // Its health, line by line: a blade blow's worth less for each blow, down to none.
    const std::vector<MonsterLine> lines = MonsterTrace(out, MONSTER_AREA_MONSTER_INTRO);
    ASSERT_GE(lines.size(), size_t(SOAK_FRAMES / 10 - 5));
    std::vector<int32_t> healths;
    for (const MonsterLine& line : lines)
        if (healths.empty() || line.health != healths.back())
            healths.push_back(line.health);
    const int32_t full = MONSTER_AREA_HEALTH * 256;
    EXPECT_EQ(healths, (std::vector<int32_t>{full, full - BLADE_BLOW, full - 2 * BLADE_BLOW, 0}));
}

} // namespace
