/*
 * Prints one notice on the first call and draws nothing.
 */
#include "engine/loading_screen.h"

#include "engine/not_built.h"

void Game_LoadingScreen()
{
    NOT_BUILT_YET("Game_LoadingScreen");
}
