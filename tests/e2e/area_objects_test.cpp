// The real program in the synthetic disc's area, the player with the things it works with its
// hands in under3: the stone lifted from standing, carried and put down, and the lever pulled.
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

const std::vector<std::string> AREA_UNDER3 = {"-area", "under3", "-skipmenu", "-skiplogos"};

// The action button (Square) at once from under3's start, where the stone lies within reach:
// the player lifts it into its hands off the floor. Right carries it along; then crouched (L1)
// and still going right, the action button puts it down on the floor further along, where the
// player has brought it, and the hands let it go.
TEST(AreaObjects, TheStoneIsLiftedFromStandingCarriedAndPutDown)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(AREA_UNDER3,
                                     {{"BRENMORIAT_KEYS", "60:V:3,120:D:60,200:C:60,205:D:40,220:V:3"},
                                      {"BRENMORIAT_FIXEDSTEP", "1"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(GAME_DISC_STONE_ID)}},
                                     "frame 330 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const PlayerLine before = PlayerAt(r.out, 50);
    ASSERT_TRUE(before.hasWatch) << r.out;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(before.watch[axis], GAME_DISC_STONE_AT[size_t(axis)]) << r.out;
    // Lifted from where it lay, and held off the floor.
    const PlayerLine lifted = PlayerAt(r.out, 110);
    ASSERT_TRUE(lifted.hasWatch) << r.out;
    EXPECT_GT(lifted.watch[2], 2 * GAME_DISC_STONE_HALF) << r.out;
    // Carried: it goes where the player goes.
    const StateLine walked = StateAt(r.out, 160), still = StateAt(r.out, 110);
    const PlayerLine carried = PlayerAt(r.out, 160);
    EXPECT_GT(walked.player[0] - still.player[0], 200) << r.out;
    EXPECT_NEAR(carried.watch[0] - lifted.watch[0], walked.player[0] - still.player[0], 40) << r.out;
    EXPECT_GT(carried.watch[2], 2 * GAME_DISC_STONE_HALF);
    // Put down: on the floor beside the player, far from where it lay, and staying there.
    const PlayerLine down = PlayerAt(r.out, 280), later = PlayerAt(r.out, 300);
    const StateLine last = StateAt(r.out, 300);
    ASSERT_TRUE(down.hasWatch) << r.out;
    EXPECT_LE(std::abs(down.watch[2]), 4) << r.out;
    EXPECT_GT(down.watch[0], GAME_DISC_STONE_AT[0] + 200) << r.out;
    EXPECT_LT(std::abs(down.watch[0] - last.player[0]) + std::abs(down.watch[1] - last.player[1]), 500);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(later.watch[axis], down.watch[axis]);
}

// Left from under3's start to the lever, which is then in reach ahead, and the action button
// held: the player works it, and the lever plays its pulled-on animation for as long as the
// button is held; let go, it plays its off animation. The player stands again.
TEST(AreaObjects, TheLeverIsPulledWhileTheActionButtonIsHeld)
{
    constexpr int32_t PRESSED = 150, RELEASED = 200;
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = "60:A:50," + std::to_string(PRESSED) + ":V:" + std::to_string(RELEASED - PRESSED);
    const ProcessResult r = game.Run(AREA_UNDER3,
                                     {{"BRENMORIAT_KEYS", keys},
                                      {"BRENMORIAT_FIXEDSTEP", "1"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(GAME_DISC_LEVER_ID)}},
                                     "frame 260 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const StateLine reached = StateAt(r.out, PRESSED - 10);
    EXPECT_LT(std::abs(reached.player[0] - GAME_DISC_LEVER_AT[0]), GAME_DISC_LEVER_REACH) << r.out;
    for (const auto& [frame, animation] :
         {std::pair{PRESSED - 10, GAME_DISC_LEVER_REST}, std::pair{PRESSED + 20, GAME_DISC_LEVER_ON},
          std::pair{RELEASED - 10, GAME_DISC_LEVER_ON}, std::pair{RELEASED + 20, GAME_DISC_LEVER_OFF}}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const PlayerLine line = PlayerAt(r.out, frame);
        ASSERT_TRUE(line.hasWatch) << r.out;
        EXPECT_EQ(line.watchAnimation, animation) << r.out;
    }
    EXPECT_EQ(PlayerAt(r.out, 260).mode, 1u) << "standing again";
}

} // namespace
