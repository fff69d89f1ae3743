#include "engine/game_main.h"

#include "engine/game_tracker.h"
#include "engine/not_built.h"
#include "engine/sound.h"

#include <cstdio>

void Game_ChangeLevel(const char* name, int32_t number, GameTracker* tracker)
{
    if (tracker->changePending)
        return;
    char area[sizeof(tracker->areaName)];
    const int length = std::snprintf(area, sizeof(area), "%s%d", name, number);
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
    NOT_BUILT_YET("Game_StartNewGame");
}

void Game_FrontEndSoundReset()
{
    NOT_BUILT_YET("Game_FrontEndSoundReset");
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
    tracker->levelDone = GAME_LEVEL_TO_MENU;
    tracker->changePending = 1;
    tracker->gameMode = GAME_MODE_PLAY;
}
