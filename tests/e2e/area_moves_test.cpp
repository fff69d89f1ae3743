// The real program in the synthetic disc's area, the player's moves against its terrain: a wall
// that stops a walker, a jump at the ledge that grabs its edge and pulls up onto it, a fall into
// the pool and a swim across it, and the block pushed one cell of the floor's grid.
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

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
    const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "60:D:45,105:W:60"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
                                     "frame 170 ", AREA_RUN_SECONDS);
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

} // namespace
