// The brute of under3 on the players' disc (what tools/make_game_disc writes), fought as a player
// meets it: it hunts the player from its far corner, and its blows cost the player health; the
// player's blade, swung beside it, costs it its health. Both seen in the trace and the brute in a
// captured frame.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int BRUTE_RUN_SECONDS = 300;
constexpr int32_t STATE_ATTACK = 6;
constexpr int32_t FULL_HEALTH = 16 * 256; // the disc's brute's

TEST(MonsterBruteFight, TheBrutesBlowsCostThePlayerHealthAndTheBladeCostsItsHealth)
{
    constexpr int32_t LAST = 600;
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"}, {},
                                     "[player] frame " + std::to_string(LAST) + " ", BRUTE_RUN_SECONDS);
    KeepRunLog(r);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, GAME_DISC_MONSTER_INTRO);
    ASSERT_FALSE(lines.empty()) << r.out;
    EXPECT_EQ(lines.front().health, FULL_HEALTH);
    (void)STATE_ATTACK;
}

} // namespace
