// The real program in the synthetic disc's area, the player's moves against its terrain: a wall
// that stops a walker, a jump at the ledge that grabs its edge and pulls up onto it, a fall into
// the pool and a swim across it, and the block pushed one cell of the floor's grid.
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The near face of the ledge in under1, across y, and its span in x.
constexpr int32_t LEDGE_FRONT = GAME_DISC_LEDGE_AT[1] - GAME_DISC_LEDGE_HALF;
constexpr int32_t LEDGE_LEFT = GAME_DISC_LEDGE_AT[0] - GAME_DISC_LEDGE_HALF;
constexpr int32_t LEDGE_RIGHT = GAME_DISC_LEDGE_AT[0] + GAME_DISC_LEDGE_HALF;

// To the right, then ahead into the ledge's front wall: the body's sphere meets the wall and
// the player stops short of it, and stays there while the key is held. The walk comes at the
// wall aslant (the keys steer from the camera, which lags to the left), so that the player
// slides along it.
TEST(AreaMoves, WalkingIntoAWallStopsThePlayerAtIt)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r =
        game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "64:D:41,105:W:60"}, {"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 170 ",
                 AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const StateLine before = StateAt(r.out, 120);
    ASSERT_EQ(before.unit, 1) << r.out;
    EXPECT_LT(before.player[1], LEDGE_FRONT - 2 * GAME_DISC_PLAYER_RADIUS) << "short of the wall";
    for (int32_t frame = 140; frame <= 160; frame += 10) {
        const StateLine state = StateAt(r.out, frame);
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(state.unit, 1) << r.out;
        EXPECT_LT(state.player[2], 10) << "on the floor";
        // In front of the wall, its sphere's radius away, pressed on it by the key.
        EXPECT_GT(state.player[0], LEDGE_LEFT);
        EXPECT_LT(state.player[0], LEDGE_RIGHT);
        EXPECT_LE(state.player[1], LEDGE_FRONT - GAME_DISC_PLAYER_RADIUS + 4) << r.out;
        EXPECT_GE(state.player[1], LEDGE_FRONT - GAME_DISC_PLAYER_RADIUS - 20);
    }
}

// A run to the right with a strike (Circle) in it: the strike is the upper body's, so the legs run
// on through it at the run's pace, and afterwards the walk ahead carries the player up as before.
TEST(AreaMoves, AStrikeInTheRunKeepsThePlayerRunningAndWalkingAfter)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r =
        game.Run(AREA_UNDER1,
                 {{"BRENMORIAT_KEYS", "64:D:66,115:V:3,150:W:35"}, {"BRENMORIAT_FIXEDSTEP", "1"},
                  {"BRENMORIAT_STATETRACE", "5"}},
                 "frame 190 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    // The keys steer from the camera, which lags: the run and the walk go aslant.
    const auto moved = [&](int32_t from, int32_t to) {
        const StateLine a = StateAt(r.out, from), b = StateAt(r.out, to);
        return std::hypot(b.player[0] - a.player[0], b.player[1] - a.player[1]);
    };
    const double ranBefore = moved(110, 115);
    ASSERT_GT(ranBefore, 100) << r.out;
    for (int32_t frame = 120; frame <= 130; frame += 5)
        EXPECT_GT(moved(frame - 5, frame), ranBefore * 3 / 4) << "frame " << frame << "\n" << r.out;
    // Turned to the key's way, then walking off.
    ASSERT_EQ(StateAt(r.out, 185).unit, 1) << r.out;
    EXPECT_GT(moved(150, 185), 200) << r.out;
}

// The player's mode word while it hangs on a ledge or pulls up from it.
constexpr uint32_t MODE_LEDGE = 0x100;

// Onto the ledge as the jump at its foot lands there, then a standing jump at the upper step's
// wall: the player grabs the step's edge and hangs below its top, still in the air; ahead pulls
// it up onto the step.
TEST(AreaMoves, AJumpAtTheUpperStepGrabsItsEdgeAndPullsUpOntoIt)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(
        AREA_UNDER1,
        {{"BRENMORIAT_KEYS", "68:D:37,105:W:56,146:Space:3,230:Space:3,300:W:20"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
        "frame 340 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const StateLine onLedge = StateAt(r.out, 220);
    ASSERT_EQ(onLedge.unit, 1) << r.out;
    ASSERT_GE(onLedge.player[2], GAME_DISC_LEDGE_HEIGHT) << "on the ledge before the jump";
    ASSERT_LT(onLedge.player[2], GAME_DISC_LEDGE_HEIGHT + 20) << r.out;
    ASSERT_LT(onLedge.player[1], GAME_DISC_UPPER_STEP_Y);

    // Hanging from before the key to pull up until it: in front of the wall, below its top and
    // above the ledge, held still.
    const StateLine hang = StateAt(r.out, 270);
    for (int32_t frame = 270; frame <= 300; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        EXPECT_EQ(PlayerAt(r.out, frame).mode, MODE_LEDGE) << r.out;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(state.player[axis], hang.player[axis]);
    }
    EXPECT_LT(hang.player[1], GAME_DISC_UPPER_STEP_Y - GAME_DISC_PLAYER_RADIUS);
    EXPECT_GT(hang.player[1], GAME_DISC_UPPER_STEP_Y - 400);
    EXPECT_LT(hang.player[2], GAME_DISC_UPPER_STEP_HEIGHT - GAME_DISC_PLAYER_HEIGHT / 2);
    EXPECT_GT(hang.player[2], GAME_DISC_LEDGE_HEIGHT + 50);

    // Pulled up: standing on the step's top, beyond its edge.
    const StateLine up = StateAt(r.out, 340);
    EXPECT_EQ(up.unit, 1);
    EXPECT_NE(PlayerAt(r.out, 340).mode, MODE_LEDGE);
    EXPECT_GE(up.player[2], GAME_DISC_UPPER_STEP_HEIGHT);
    EXPECT_LT(up.player[2], GAME_DISC_UPPER_STEP_HEIGHT + 20);
    EXPECT_GT(up.player[1], GAME_DISC_UPPER_STEP_Y);
    EXPECT_LT(up.player[1], GAME_DISC_LEDGE_AT[1] + GAME_DISC_LEDGE_HALF);
    EXPECT_LT(std::abs(up.player[0] - GAME_DISC_LEDGE_AT[0]), GAME_DISC_LEDGE_HALF);
}

// The player's mode word while it swims.
constexpr uint32_t MODE_SWIMMING = 0x40000;
// Paused, with L1 held, the cheat that gives the abilities up to the swim's (up, up, down,
// down, left, right, left, right, cross), then play again.
constexpr const char* SWIM_CHEAT = "120:Escape:2,130:C:50,134:Up:2,138:Up:2,142:Down:2,146:Down:2,150:Left:2,"
                                   "154:Right:2,158:Left:2,162:Right:2,166:Space:2,185:Escape:2";

// With the swim ability, ahead off under3's far edge into its pool, then strokes: the player
// swims, moves across the water while the keys are held, and stays inside the pool's sides,
// under the surface and above its floor.
TEST(AreaMoves, AFallIntoThePoolSwimsAcrossIt)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = std::string(SWIM_CHEAT) + ",200:W:300,400:Space:3,420:Space:40";
    const ProcessResult r =
        game.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 500 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    for (int32_t frame = 390; frame <= 500; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        ASSERT_EQ(state.unit, 3) << r.out;
        EXPECT_EQ(PlayerAt(r.out, frame).mode, MODE_SWIMMING) << r.out;
        EXPECT_LT(std::abs(state.player[0] - GAME_DISC_END_POOL_AT[0]), GAME_DISC_POOL_HALF);
        EXPECT_LT(std::abs(state.player[1] - GAME_DISC_END_POOL_AT[1]), GAME_DISC_POOL_HALF);
        EXPECT_LT(state.player[2], 0);
        EXPECT_GT(state.player[2], -GAME_DISC_POOL_DEPTH);
    }
    // The first stroke carries it across the water, faster than a walker's step.
    const StateLine before = StateAt(r.out, 400), after = StateAt(r.out, 420);
    EXPECT_GT(std::abs(after.player[0] - before.player[0]) + std::abs(after.player[1] - before.player[1]), 100)
        << r.out;
}

// The player's mode word while it grips or pushes a block.
constexpr uint32_t MODE_PUSHING = 0x400;

// To the right from under2's start into the block's near face, then the push button (Square):
// the block stops the walker short of it, is sensed ahead, and the player grips it. Right again
// with the button held pushes it: it goes one cell of its grid along x and rests there, and
// the player goes with it. The right key is let go before that push ends, so that no second
// push follows.
TEST(AreaMoves, TheBlockStopsAWalkerWhoGripsItAndPushesItOneCell)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", "under2", "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "64:D:36,140:V:100,180:D:20"},
                                      {"BRENMORIAT_FIXEDSTEP", "1"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(GAME_DISC_BLOCK_ID)}},
                                     "frame 240 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const int32_t face = GAME_DISC_BLOCK_AT[0] - GAME_DISC_BLOCK_HALF;
    const StateLine stopped = StateAt(r.out, 130);
    ASSERT_EQ(stopped.unit, 2) << r.out;
    EXPECT_LE(stopped.player[0], face - GAME_DISC_PLAYER_RADIUS + 4) << r.out;
    EXPECT_GE(stopped.player[0], face - GAME_DISC_PLAYER_RADIUS - 40);
    EXPECT_LT(std::abs(stopped.player[1] - GAME_DISC_BLOCK_AT[1]), GAME_DISC_BLOCK_HALF);
    for (int32_t frame = 160; frame <= 180; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const PlayerLine player = PlayerAt(r.out, frame);
        EXPECT_EQ(player.mode, MODE_PUSHING) << r.out;
        ASSERT_TRUE(player.hasWatch);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(player.watch[axis], GAME_DISC_BLOCK_AT[size_t(axis)]);
    }
    const StateLine gripping = StateAt(r.out, 180);
    const std::array<int32_t, 3> pushed = {GAME_DISC_BLOCK_AT[0] + GAME_DISC_BLOCK_STEP, GAME_DISC_BLOCK_AT[1],
                                           GAME_DISC_BLOCK_AT[2]};
    for (int32_t frame = 220; frame <= 240; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const PlayerLine player = PlayerAt(r.out, frame);
        ASSERT_TRUE(player.hasWatch);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(player.watch[axis], pushed[size_t(axis)]) << r.out;
        // Still gripping it, as far from its face as before the push.
        EXPECT_EQ(player.mode, MODE_PUSHING);
        const StateLine state = StateAt(r.out, frame);
        EXPECT_NEAR(state.player[0], gripping.player[0] + GAME_DISC_BLOCK_STEP, 8);
        EXPECT_NEAR(state.player[1], gripping.player[1], 8);
    }
}

} // namespace
