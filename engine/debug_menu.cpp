/*
 * Keeps one shared pair of levels, while the setters pass the pointed-to value to the player
 * without storing it.
 */
#include "engine/debug_menu.h"

#include "characters/player/player.h"

namespace {

DebugPlayerLevels g_levels;

} // namespace

DebugPlayerLevels* Debug_GetPlayerLevels()
{
    return &g_levels;
}

void Debug_SetHealthLevel(int32_t* level)
{
    Player_SetHealthLevel(*level);
}

void Debug_SetManaLevel(int32_t* level)
{
    Player_SetManaLevel(*level);
}

void Debug_FillHealth()
{
    Player_RefillHealth();
    Player_RefillMana();
}
