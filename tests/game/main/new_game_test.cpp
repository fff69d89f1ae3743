// The front end's way into a game: the new game's fade and its second call that frees the front
// end and moves to the start of a level, and the front-end sound reset.
#include "game/main/game_main.h"

#include "game/main/debug_menu.h"
#include "game/main/game_display.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/menu.h"
#include "render/vram.h"
#include "tests/engine/sound/seq_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

// A page to put on the menu's stack, so that the tests can see the stack emptied; what it draws
// doesn't matter.
int32_t TitlePage(GameTracker*, int32_t)
{
    return -1;
}

class NewGame : public testing::Test {
protected:
    // The tracker and the start flags live outside the fixture and are shared by the tests, so
    // each test begins by resetting them. The tracker is cleared before its menu pointer is set,
    // since clearing it afterwards would wipe the pointer.
    void SetUp() override
    {
        Test_MapConsoleMemory();
        Mem_Init();
        Vram_Init();
        Game_ResetStart();
        tracker = Game_GetTracker();
        *tracker = {};
        tracker->menu = &menu;
        Menu_Reset(&menu, tracker);
        Menu_PushPage(&menu, TitlePage);
        tracker->gameMode = GAME_MODE_MENU;
        Debug_OpenMenu(DEBUG_MENU_MAIN_PLACEHOLDER);
        Game_SetState(GAME_STATE_MENU);
        // Measured before the title picture is allocated: the free bytes can only come back to
        // this number once the picture's block is freed.
        freeBefore = Mem_FreeBytes();
        flags = Game_GetStartFlags();
        flags->titlePicture = Mem_Alloc(4096, MEM_TYPE_PICTURE);
        flags->endOfGame = 1;
    }
    // The tracker outlives the fixture and points at its menu member, so it is cleared before that
    // member is gone.
    void TearDown() override
    {
        Game_ResetStart();
        Game_SetState(GameState{});
        *tracker = {};
    }

    FrontEndMenu menu{};
    GameTracker* tracker = nullptr;
    GameStartFlags* flags = nullptr;
    uint32_t freeBefore = 0;
};

TEST_F(NewGame, TheFirstCallFadesOutAndTheSecondLeavesTheFrontEnd)
{
    Game_StartNewGame();
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    EXPECT_EQ(menu.depth, -1) << "the menu shows no page while the screen fades";
    EXPECT_EQ(flags->newGamePending, 1);
    EXPECT_EQ(tracker->fadeValue, -30);
    EXPECT_EQ(tracker->fadeSpeed, 30);
    EXPECT_EQ(tracker->fadeKind, FADE_KIND_SCREEN);
    EXPECT_EQ(Game_GetState(), GAME_STATE_MENU);
    EXPECT_NE(flags->titlePicture, nullptr);

    // The menu state calls again once the fade is done.
    Game_StartNewGame();
    EXPECT_EQ(Game_GetState(), GAME_STATE_START_LEVEL);
    EXPECT_EQ(flags->titlePicture, nullptr);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
    EXPECT_EQ(flags->newGamePending, 0);
    EXPECT_EQ(flags->endOfGame, 0);
    EXPECT_EQ(Debug_CurrentMenu(), DEBUG_MENU_MAIN);
}

TEST_F(NewGame, AGameStartedWithoutTheMenuGoesStraightToTheLevel)
{
    // The images state sets the pending flag itself before it calls.
    tracker->fadeValue = 0;
    // With the flag already set, the first call takes the path that is otherwise the second
    // call's: no fade is begun, and the picture is freed at once.
    flags->newGamePending = 1;
    Game_StartNewGame();
    EXPECT_EQ(Game_GetState(), GAME_STATE_START_LEVEL);
    EXPECT_EQ(tracker->fadeValue, 0);
    EXPECT_EQ(flags->newGamePending, 0);
    EXPECT_EQ(flags->titlePicture, nullptr);
}

class FrontEndSound : public SeqTest {};

TEST_F(FrontEndSound, TheMasterVolumeRisesFromSilenceAndTheSoundIsUnmuted)
{
    Game_GetTracker()->soundActive = 0;
    e->masterVolume = 0x2000;
    Seq_SetMute(1);
    Game_FrontEndSoundReset();
    EXPECT_EQ(e->masterVolume, 0);
    EXPECT_EQ(e->flags & SEQ_FLAG_HOLD, 0u);
    EXPECT_EQ(Game_GetTracker()->soundActive, 1);
    Ticks(1);
    // Each tick adds 256. After 63 ticks the volume is 63 * 256 = 16128; the 64th would make it
    // 16384, one over the top value, so it stops at 0x3FFF (16383).
    EXPECT_EQ(e->masterVolume, 256);
    Ticks(62);
    EXPECT_EQ(e->masterVolume, 63 * 256);
    Ticks(1);
    EXPECT_EQ(e->masterVolume, 0x3FFF);
    Game_GetTracker()->soundActive = 0;
}

} // namespace
