// The real program in the synthetic disc's wall-crawl area: with the ability, a jump at the wall
// of grab faces clings to it, and up held crawls up the wall, over its top when it is low enough.
#include "tests/e2e/game_run.h"
#include "tests/support/crawl_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The player's mode word while it hangs at a ledge.
constexpr uint32_t MODE_LEDGE = 0x100;

// How far in front of the wall the cling holds the body.
constexpr int32_t CLING_REACH = 186;

// Ahead to the wall, a jump at it with ahead still held, then ahead on the wall: the player
// clings in front of the wall and climbs it, higher with each play of its climb, and when the key
// is let go it stops and hangs where it got to, below the top.
TEST(AreaCrawl, AJumpAtAWallOfGrabFacesClingsAndCrawlsUpIt)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = std::string(ABILITY_CHEAT) + ",200:W:200,260:Space:3";
    const ProcessResult r =
        game.Run({"-area", CRAWL_AREA_UNIT, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 460 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ASSERT_EQ(StateAt(r.out, 250).unit, CRAWL_AREA_UNIT_ID) << r.out;
    ASSERT_NE(PlayerAt(r.out, 250).mode, MODE_WALL_CRAWL) << "on foot before the jump";
    int32_t below = StateAt(r.out, 300).player[2];
    const int32_t clung = below;
    for (int32_t frame = 300; frame <= 460; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        ASSERT_EQ(state.unit, CRAWL_AREA_UNIT_ID) << r.out;
        EXPECT_EQ(PlayerAt(r.out, frame).mode, MODE_WALL_CRAWL) << r.out;
        EXPECT_NEAR(state.player[1], CRAWL_AREA_WALL_Y - CLING_REACH, 4) << "in front of the wall";
        EXPECT_LT(std::abs(state.player[0] - CRAWL_AREA_START_AT[0]), 20);
        EXPECT_GE(state.player[2], below) << "it never slips down";
        EXPECT_LT(state.player[2], CRAWL_AREA_WALL_HEIGHT);
        below = state.player[2];
    }
    // Up the wall by at least four plays of the climb while the key is held.
    const int32_t climbed = StateAt(r.out, 420).player[2];
    EXPECT_GE(climbed, clung + 4 * CRAWL_AREA_CLIMB_RISE) << r.out;
    // Let go: it hangs still.
    for (int32_t frame = 440; frame <= 460; frame += 10)
        EXPECT_EQ(StateAt(r.out, frame).player[2], StateAt(r.out, 430).player[2]) << frame;
}

// A wall low enough for the climb to reach its top: up held all the way, the player crawls up
// below the top, takes the ledge at the top, pulls up and stands on the top behind the edge.
TEST(AreaCrawl, UpHeldCrawlsToTheTopOfALowWallAndClimbsOverOntoIt)
{
    constexpr int16_t WALL_HEIGHT = 1200;
    GameDiscOptions options;
    options.crawlArea.wallHeight = WALL_HEIGHT;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = std::string(ABILITY_CHEAT) + ",200:W:240,260:Space:3";
    const ProcessResult r =
        game.Run({"-area", CRAWL_AREA_UNIT, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 500 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ASSERT_EQ(StateAt(r.out, 250).unit, CRAWL_AREA_UNIT_ID) << r.out;
    // Crawling, then at the ledge, then on foot: each stage comes once and in this order.
    enum Stage { ON_FOOT_BELOW, CRAWLING, AT_THE_LEDGE, ON_THE_TOP };
    Stage stage = ON_FOOT_BELOW;
    int32_t highestCrawl = 0;
    for (int32_t frame = 250; frame <= 500; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        ASSERT_EQ(state.unit, CRAWL_AREA_UNIT_ID) << r.out;
        const uint32_t mode = PlayerAt(r.out, frame).mode;
        const Stage now = mode == MODE_WALL_CRAWL  ? CRAWLING
                          : mode == MODE_LEDGE     ? AT_THE_LEDGE
                          : stage == ON_FOOT_BELOW ? ON_FOOT_BELOW
                                                   : ON_THE_TOP;
        ASSERT_GE(now, stage) << r.out;
        stage = now;
        if (stage == CRAWLING) {
            EXPECT_LT(state.player[2], WALL_HEIGHT) << "below the top while it crawls";
            highestCrawl = std::max(highestCrawl, state.player[2]);
        }
    }
    EXPECT_EQ(stage, ON_THE_TOP) << r.out;
    // The ledge was taken at the end of the climb, within three plays of it of the top.
    EXPECT_GE(highestCrawl, WALL_HEIGHT - 3 * CRAWL_AREA_CLIMB_RISE) << r.out;
    // On the top, behind its edge.
    for (int32_t frame = 480; frame <= 500; frame += 10) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        EXPECT_NEAR(state.player[2], WALL_HEIGHT, 4) << r.out;
        EXPECT_GT(state.player[1], CRAWL_AREA_WALL_Y);
        EXPECT_LT(state.player[1], CRAWL_AREA_WALL_Y + CRAWL_AREA_TOP_DEPTH);
    }
}

} // namespace
