/*
 * Holds the state word and records requests to change level, start a new game or leave a menu.
 * Most requests just set flags, a level-done code and a pending mark in the tracker, which take
 * effect later. Game_StartNewGame instead works in two calls, told apart by newGamePending.
 */
#include "engine/game_main.h"

#include "engine/debug_menu.h"
#include "engine/game_display.h"
#include "engine/game_start.h"
#include "engine/game_tracker.h"
#include "engine/memory_pool.h"
#include "engine/menu.h"
#include "engine/menu_faces.h"
#include "engine/seq_engine.h"
#include "engine/sound.h"
#include "render/vram.h"

#include <cstdio>

void Game_ChangeLevel(const char* name, int32_t number, GameTracker* tracker)
{
    if (tracker->changePending)
        return;
    // Built in a local buffer first, so a refused name leaves the tracker untouched. The name
    // "city" with number 12 gives "city12".
    char area[sizeof(tracker->areaName)];
    const int length = std::snprintf(area, sizeof(area), "%s%d", name, number);
    // snprintf returns the length without the terminator, so a length equal to the buffer size is
    // already cut short.
    if (length < 0 || size_t(length) >= sizeof(area)) {
        std::printf("[brenmoriat] area name %s%d is too long: the level change is refused\n", name, number);
        std::fflush(stdout);
        return;
    }
    tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
    Sound_StopEverything();
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", area);
    tracker->levelDone = GAME_LEVEL_CHANGE;
    tracker->changePending = 1;
}

namespace {

constexpr int16_t NEW_GAME_FADE_VALUE = -30;
constexpr int16_t NEW_GAME_FADE_SPEED = 30;
constexpr int32_t FRONT_END_FADE_STEP = 256;

GameState g_state;

} // namespace

GameState Game_GetState()
{
    return g_state;
}

void Game_SetState(GameState state)
{
    g_state = state;
}

void Game_StartNewGame()
{
    GameTracker* tracker = Game_GetTracker();
    GameStartFlags* flags = Game_GetStartFlags();
    if (!flags->newGamePending) {
        // The fade to black first; the menu state calls again once it has finished.
        tracker->gameMode = GAME_MODE_PLAY;
        if (tracker->menu)
            Menu_ClearPages(tracker->menu);
        flags->newGamePending = 1;
        Game_SetScreenFade(NEW_GAME_FADE_VALUE, NEW_GAME_FADE_SPEED, FADE_KIND_SCREEN);
        return;
    }
    // Second call: the front end's memory and sound bank are released, and the handles cleared so
    // that they are not released twice.
    g_state = GAME_STATE_START_LEVEL;
    Menu_FacesFree();
    Vram_FreeTemporary();
    if (flags->titlePicture) {
        Mem_Free(flags->titlePicture);
        flags->titlePicture = nullptr;
    }
    if (flags->frontEndBank) {
        Seq_UnloadBank(flags->frontEndBank);
        flags->frontEndBank = 0;
    }
    Sound_FinishBankLoads();
    Debug_OpenMenu(DEBUG_MENU_MAIN);
    flags->endOfGame = 0;
    // Clearing the mark makes the next new game begin with its fade again.
    flags->newGamePending = 0;
}

void Game_FrontEndSoundReset()
{
    Seq_MasterOff();
    Seq_FadeMaster(SOUND_MASTER_TARGET, FRONT_END_FADE_STEP, nullptr);
    Game_GetTracker()->soundActive = 1;
    Seq_SetMute(0);
}

void Game_RequestResume()
{
    Game_GetTracker()->gameFlags |= GAME_FLAG_LEAVE_MENU;
}

// Unlike Game_ChangeLevel, this does not test changePending, so it replaces a level change already
// asked for.
void Game_RequestQuitToMenu()
{
    GameTracker* tracker = Game_GetTracker();
    Sound_StopAllSound();
    tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
    tracker->levelDone = GAME_LEVEL_TO_MENU;
    tracker->changePending = 1;
    tracker->gameMode = GAME_MODE_PLAY;
}
