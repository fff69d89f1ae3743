// The engine's one game-wide record.
#pragma once

#include <cstdint>

// Only the fields that the built modules read so far; the game loop gives the whole record.
struct GameTracker {
    int32_t frameTimeMultiplier; // 4.12: 4096 = one 30 Hz step of 33 ms
};

GameTracker* Game_GetTracker();
