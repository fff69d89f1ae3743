// The movie player module loaded from the synthetic game disc, played through its bound entry on
// the test display, and refused when its version text is not the engine's.
#include "game/front_end/cinema.h"

#include "game/events/event_local.h"
#include "game/events/event_scripts.h"
#include "game/front_end/movie_player.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "game/main/game_display.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/menu.h"
#include "platform/api/display.h"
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
        options.attractMovie = true;
        session = std::make_unique<ArchiveSession>(GameDisc_Build(options));
        InstanceWorld_Start(true);
    }
    void TearDown() override
    {
        Cinema_Unload();
        Display_SetVBlankHandler(nullptr);
        session.reset();
        LayerTest::TearDown();
    }
    std::unique_ptr<ArchiveSession> session;
};

TEST_F(CinemaModule, LoadsPlaysThroughItsEntryAndUnloads)
{
    Display_SetVBlankHandler(Game_VsyncCallback);
    ASSERT_EQ(Cinema_Load(), 1);
    EXPECT_EQ(Cinema_IsLoaded(), 1);
    EXPECT_EQ(Cinema_Play(GAME_DISC_MOVIE, -1, 2), 1);
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_EQ(Display_GetVBlankHandler(), nullptr) << "the movie removes its own handler";
    Cinema_Unload();
    EXPECT_EQ(Cinema_IsLoaded(), 0);
    // The engine's handler is back, so the vertical blanks count again.
    ASSERT_EQ(Display_GetVBlankHandler(), Game_VsyncCallback);
    const uint32_t before = Game_GetHandOff()->vblankCounter;
    Display_GetVBlankHandler()();
    EXPECT_EQ(Game_GetHandOff()->vblankCounter, before + 1);
    Display_SetVBlankHandler(nullptr);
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

// Left alone for 2000 vertical blanks, the title page plays its first attract movie through the
// movie module, which it loads for the movie and unloads after it, and starts the front end's
// sound again.
TEST_F(CinemaModule, TheTitlePagesAttractMovieLoadsPlaysAndUnloadsTheModule)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->menu = static_cast<FrontEndMenu*>(Mem_Alloc(Menu_RecordSize(), MEM_TYPE_MENU));
    Menu_Reset(tracker->menu, tracker);
    Menu_ResetPages();
    tracker->soundActive = 0;
    Display_SetVBlankHandler(nullptr);
    Game_GetHandOff()->vblankCounter = 100;
    testing::internal::CaptureStdout();
    Menu_PageTitle(tracker, 0);
    Game_GetHandOff()->vblankCounter = 100 + 2001;
    Menu_PageTitle(tracker, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Version number is wrong"), std::string::npos) << out;
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_EQ(Cinema_IsLoaded(), 0);
    EXPECT_EQ(Display_GetVBlankHandler(), Game_VsyncCallback);
    EXPECT_EQ(tracker->soundActive, 1);
    Display_SetVBlankHandler(nullptr);
    Mem_Free(tracker->menu);
    tracker->menu = nullptr;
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
