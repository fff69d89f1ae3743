// The engine's one game-wide record and the engine clock.
#pragma once

#include <atomic>
#include <cstdint>

// Only the fields that the built modules read so far; the game loop gives the whole record.
struct GameTracker {
    int32_t frameTimeMultiplier;         // 4.12: 4096 = one 30 Hz step of 33 ms
    std::atomic<uint32_t> vblankCounter; // all vertical blanks; counted by the engine's vertical-blank handler
    uint32_t debugFlags;                 // 0x80000 voice on, 0x80000000 CD log; set by the start options and menus
    uint32_t gameFlags;                  // 0x800 holds new loads; set by the game loop
    int32_t gameMode;                    // 6: paused
    int32_t plane;                       // of the realm shift: 0 material, 1 spectral
    int32_t dayPhase;                    // engine clock's phase: 600 dawn, 1800 dusk, 1900 night, else day
    int32_t musicVolume, effectsVolume, voiceVolume;  // 0-127; written by the sound settings
    uint8_t effectsOn, musicOn, voiceOn, soundActive; // the sound enables
};

GameTracker* Game_GetTracker();

// Engine milliseconds from root counter 0 and its overflow count.
uint32_t Game_GetTime();

// Where Game_GetTime reads the time: the engine clock unless a test drives its own. Returns
// the previous source (null: the engine clock).
using GameTimeSource = uint32_t (*)();
GameTimeSource Game_SetTimeSource(GameTimeSource source);
