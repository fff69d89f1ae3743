// The engine's one game-wide record.
#pragma once

#include <atomic>
#include <cstdint>

// Only the fields that the built modules read so far; the game loop gives the whole record.
struct GameTracker {
    int32_t frameTimeMultiplier;         // 4.12: 4096 = one 30 Hz step of 33 ms
    std::atomic<uint32_t> vblankCounter; // all vertical blanks; counted by the engine's vertical-blank handler
};

GameTracker* Game_GetTracker();
