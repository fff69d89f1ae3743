// The players' disc (what tools/make_game_disc writes): a game started on it has the blade by the
// disc's own events, with no start option, and that blade defeats a boss.
#include "tests/e2e/game_run.h"
#include "tests/support/boss_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t ABILITY_BLADE = 0x8;
constexpr int PLAYERS_DISC_RUN_SECONDS = 300;
constexpr int32_t BOSS_CHARGE = 13;

// New game from the main menu (Return on the title, Return on New game): on the players' disc the
// player born in under1 holds the blade from its first frames; the tests' own disc, whose units
// carry no gain, starts without it.
TEST(MonsterPlayersDisc, ANewGameHasTheBladeByTheDiscsOwnEvents)
{
    for (const bool players : {true, false}) {
        SCOPED_TRACE(players ? "players' disc" : "tests' disc");
        GameFolder game(players ? GameDisc_PlayerDisc() : GameDiscOptions{});
        const ProcessResult r = game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", "150:Return:2,250:Return:2"}},
                                         "[player] frame 450 ", PLAYERS_DISC_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        ExpectInOrder(r.out, {"key down Return at frame 250", "[brenmoriat] level under1: unit 1, player born\n"});
        const std::vector<TraceFields> lines = TraceLines(r.out, "player");
        ASSERT_GE(lines.size(), 5u) << r.out;
        // A few frames after the birth the gain has been taken (the birth itself starts without).
        for (size_t i = 3; i < lines.size(); ++i) {
            const auto abilities = uint32_t(lines[i].Number("abilities", 16));
            EXPECT_EQ((abilities & ABILITY_BLADE) != 0, players) << "frame " << lines[i].Number("frame");
        }
    }
}

// In the teleporting boss's arena, started with no abilities given: the blade the disc's event
// gives swings at the boss charging at its marker ahead of the start, and defeats it.
TEST(MonsterPlayersDisc, TheDiscsBladeDefeatsTheTeleportingBoss)
{
    GameFolder game(GameDisc_PlayerDisc());
    constexpr int32_t SWING = 100;
    const ProcessResult r = game.Run({"-area", BOSS_AREA_VAEL_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", std::to_string(SWING) + ":V:3"}}, "frame 400 ",
                                     PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] overlay 'vael' bound", "key down V at frame " + std::to_string(SWING)});
    const PlayerLine before = PlayerAt(r.out, SWING);
    ASSERT_EQ(before.frame, SWING) << r.out;
    EXPECT_NE(before.abilities & ABILITY_BLADE, 0u) << r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, BOSS_AREA_VAEL_INTRO);
    ASSERT_FALSE(lines.empty()) << r.out;
    bool charging = false;
    for (const MonsterLine& line : lines)
        charging = charging || (line.frame < SWING && line.state == BOSS_CHARGE);
    EXPECT_TRUE(charging) << "charging when the blade swings";
    // Gone soon after the swing, where a whole charge would still run.
    EXPECT_LT(lines.back().frame, SWING + 60) << r.out;
}

} // namespace
