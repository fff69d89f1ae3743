#include "engine/game_tracker.h"

namespace {
GameTracker g_GameTracker;
} // namespace

// Will give the game loop's tracker.
GameTracker* Game_GetTracker()
{
    return &g_GameTracker;
}

void Game_Nothing(Instance*, GameTracker*) {}
