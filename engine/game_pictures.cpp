/*
 * Reports both picture calls as not built; loading gives null, a missing picture.
 */
#include "engine/game_pictures.h"

#include "engine/not_built.h"

void Game_ShowImageFile(const char*)
{
    NOT_BUILT_YET("Game_ShowImageFile");
}

void* Game_LoadImageFile(const char*)
{
    NOT_BUILT_YET("Game_LoadImageFile");
    return nullptr;
}
