// The debug menu's player values, which its items and the cheats both change.
#pragma once

#include <cstdint>

// The "HEALTH LEVEL" (1-4) and "MANA LEVEL" (1-6) values the menu shows and edits.
struct DebugPlayerLevels {
    int32_t health = 1;
    int32_t mana = 1;
};

DebugPlayerLevels* Debug_GetPlayerLevels();

// Change callbacks of the two value items: the player takes the level held at the address.
void Debug_SetHealthLevel(int32_t* level);
void Debug_SetManaLevel(int32_t* level);

// "FILL ER UP": the player's health and mana refilled.
void Debug_FillHealth();
