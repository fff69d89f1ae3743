// Button sequences that a player enters while the game is paused, holding L1 or R1: each one
// grants abilities, fills health or mana, raises the health level or hurts the player.
#pragma once

#include <cstdint>

struct GameTracker;

constexpr int32_t CHEAT_COUNT = 23;
constexpr int32_t CHEAT_MAX_PRESSES = 12;

// One sequence as the table holds it: button numbers, their count, and how far it was entered.
struct CheatRow {
    uint8_t buttons[CHEAT_MAX_PRESSES]; // CheatButton
    uint16_t length;
    uint16_t progress; // presses matched so far; kept across frames and pauses
};
static_assert(sizeof(CheatRow) == 16);

enum CheatButton : uint8_t {
    CHEAT_UP,
    CHEAT_DOWN,
    CHEAT_LEFT,
    CHEAT_RIGHT,
    CHEAT_TRIANGLE,
    CHEAT_SQUARE,
    CHEAT_CIRCLE,
    CHEAT_CROSS,
};

// Offers this frame's pad-0 words (held, and newly pressed) to every sequence. Called once a
// frame in the pause mode, before the pause menu runs.
void Cheat_Process(GameTracker* tracker, uint32_t held, uint32_t pressed);

// The table's row (0-22), for the key list and for tests.
const CheatRow& Cheat_Row(int32_t row);

// Forgets every sequence's progress and the last frame's presses.
void Cheat_Reset();
