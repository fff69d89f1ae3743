// The engine's one game-wide record and the engine clock.
#pragma once

#include "engine/fixed_math.h"

#include <atomic>
#include <cstdint>

struct Instance;
struct InstanceList;
struct TrackedObject;

enum GameMode : int16_t {
    GAME_MODE_PLAY = 0,
    GAME_MODE_MENU = 4,
    GAME_MODE_PAUSE = 6,
    GAME_MODE_VRAM_VIEW = 7,
};

constexpr int16_t SHIFT_PROGRESS_IDLE = 1000; // no realm shift running
constexpr uint32_t FLAGS4_QUERY47 = 0x4;      // an instance answered query 47 this frame, or a shift runs
constexpr uint32_t FLAGS4_FREEZE_WORLD = 0x100000;
constexpr uint32_t FLAGS4_NO_SLEEP = 0x2000000;

// Only the fields that the built modules read so far; the game loop gives the whole record.
struct GameTracker {
    int32_t frameTimeMultiplier;         // 4.12: 4096 = one 30 Hz step of 33 ms
    std::atomic<uint32_t> vblankCounter; // all vertical blanks; counted by the engine's vertical-blank handler
    uint32_t debugFlags;                 // 0x80000 voice on, 0x80000000 CD log; set by the start options and menus
    uint32_t gameFlags;                  // 0x800 holds new loads; set by the game loop
    int16_t shiftProgress;               // realm shift 0-1000, SHIFT_PROGRESS_IDLE when none runs
    int16_t plane;                       // 0 material, 1 spectral
    Instance* physicsInstance;           // first word of the physical objects' record; cleared when it is freed
    Instance* player;
    InstanceList* instanceList;
    TrackedObject* objectTracker; // the 48 rows
    uint32_t debugFlags2;
    uint32_t gameFlags2;                 // 0x8000 keep the second list of skipped objects out
    uint32_t flags4;                     // FLAGS4_*
    int16_t gameMode;                    // GameMode
    int32_t activationRadius;            // kept awake within it: instances with flags 2 0x80000
    int32_t materialTimeScale;           // 4.12 frame multipliers of plane-bound objects, by plane
    int32_t spectralTimeScale;           //
    std::array<int16_t, 2> blendWeights; // 4.12 weight of the material and the spectral plane
    MathVector cameraPosition;           // written by the camera every frame
    int32_t currentUnitId;               // the stream units' current unit, -1 while it loads
    struct Level* currentLevel;          //
    char areaName[16];                   // the current unit's name
    int32_t streamStamp;                 // advanced on entering a unit and on every displayed frame
    int32_t dayPhase;                    // engine clock's phase: 600 dawn, 1800 dusk, 1900 night, else day
    int32_t musicVolume, effectsVolume, voiceVolume;  // 0-127; written by the sound settings
    uint8_t effectsOn, musicOn, voiceOn, soundActive; // the sound enables
    uint32_t gameTime;                // the game clock, engine ms; saved with the game
    int32_t soundWord;                // the first of the four saved sound settings
    int16_t vibrationOn;              // 1: the pad's motors may run; saved with the game
    uint8_t* primitivePool;           // console memory of the running level's primitives, null in the front end
    uint32_t primitivePoolBytes;      //
};

GameTracker* Game_GetTracker();

// The collide hook of objects that do nothing on contact.
void Game_Nothing(Instance* instance, GameTracker* tracker);

// Engine milliseconds from root counter 0 and its overflow count.
uint32_t Game_GetTime();

// Where Game_GetTime reads the time: the engine clock unless a test drives its own. Returns
// the previous source (null: the engine clock).
using GameTimeSource = uint32_t (*)();
GameTimeSource Game_SetTimeSource(GameTimeSource source);
