// The movie player module loaded from the synthetic game disc, played through its bound entry on
// the test display, and refused when its version text is not the engine's.
#include "engine/front_end/cinema.h"

#include "engine/events/event_local.h"
#include "engine/events/event_scripts.h"
#include "engine/front_end/movie_player.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "platform/console_ptr.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/archive_session.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char OTHER_VERSION[] = "Jan 01 2000";
constexpr int32_t IN_GAME_MOVIE = 3;

class CinemaModule : public LayerTest {
protected:
    void SetUp() override
    {
        Open(640, 480);
        GameDiscOptions options;
        options.inGameMovie = IN_GAME_MOVIE;
        session = std::make_unique<ArchiveSession>(GameDisc_Build(options));
        InstanceWorld_Start(true);
    }
    void TearDown() override
    {
        Cinema_Unload();
        session.reset();
        LayerTest::TearDown();
    }
    std::unique_ptr<ArchiveSession> session;
};

TEST_F(CinemaModule, LoadsPlaysThroughItsEntryAndUnloads)
{
    ASSERT_EQ(Cinema_Load(), 1);
    EXPECT_EQ(Cinema_IsLoaded(), 1);
    EXPECT_EQ(Cinema_Play(GAME_DISC_MOVIE, -1, 2), 1);
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    Cinema_Unload();
    EXPECT_EQ(Cinema_IsLoaded(), 0);
}

TEST_F(CinemaModule, AnotherVersionIsNotPlayed)
{
    ASSERT_EQ(Cinema_Load(), 1);
    // The module's head as another build would have bound it.
    Tracker_GetObject("cinemax")->object->moduleHead.get()[1] = ConsoleAddressOf(OTHER_VERSION);
    ASSERT_EQ(Cinema_Load(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Cinema_Play(GAME_DISC_MOVIE, -1, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CINEMA : Version number is wrong. Not playing the cinematics.\n");
}

// A script asks for in-game movie n (game attribute 150): it plays after the units' pass, and
// the statement that asked goes on in the next frame instead of asking again.
TEST_F(CinemaModule, AScriptsInGameMoviePlaysAfterTheUnitsPass)
{
    Event_Reset();
    EventOperand movie{};
    movie.kind = EVENT_KIND_GAME;
    movie.code = 150;
    const EventOperand number = Event_Number(IN_GAME_MOVIE);
    Event_Assign(movie, &number);
    EXPECT_EQ(Event_PendingMovie(), IN_GAME_MOVIE);
    EXPECT_TRUE(g_Event.stop);
    Event_RunUnit(nullptr, nullptr);
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_EQ(Cinema_IsLoaded(), 0); // loaded for the movie only
    EXPECT_EQ(Event_PendingMovie(), -1);
    EXPECT_TRUE(g_Event.moviePlayed);
    g_Event.stop = false;
    Event_Assign(movie, &number);
    EXPECT_EQ(Event_PendingMovie(), -1);
    EXPECT_FALSE(g_Event.moviePlayed);
    EXPECT_FALSE(g_Event.stop);
    Event_Reset();
}

} // namespace
