#include "engine/game_main.h"

#include "engine/game_tracker.h"
#include "engine/not_built.h"
#include "engine/sound.h"

void Game_StartNewGame()
{
    NOT_BUILT_YET("Game_StartNewGame");
}

void* Game_LoadImageFile(const char*)
{
    NOT_BUILT_YET("Game_LoadImageFile");
    return nullptr;
}

void Game_RequestResume()
{
    Game_GetTracker()->gameFlags |= GAME_FLAG_LEAVE_MENU;
}

void Game_RequestQuitToMenu()
{
    GameTracker* tracker = Game_GetTracker();
    Sound_StopAllSound();
    tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
    tracker->levelDone = 2;
    tracker->changePending = 1;
    tracker->gameMode = GAME_MODE_PLAY;
}
