// The engine's one game-wide record and the engine clock.
#pragma once

#include "engine/fixed_math.h"
#include "platform/console_ptr.h"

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
constexpr uint32_t FLAGS4_ALL_WARP_GATES = 0x400000;
constexpr uint32_t GAME_FLAG_SKIP_OPTIONAL = 0x40;
constexpr uint32_t GAME_FLAGS_SIGNALS_OFF = 0x90; // scripted input, no pause

// A primitive pool in console memory: the packets of one frame, taken by moving next.
struct PrimPool {
    uint32_t count;
    ConsolePtr<uint8_t> next; // first free byte
    ConsolePtr<uint8_t> end;  // the end mark, 48 bytes before the block's end
};
static_assert(sizeof(PrimPool) == 12);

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
    // Frame time, fade and letterbox, and a warp to another unit that a terrain signal asks for
    // and the frame processing finishes.
    uint32_t lastFrameTime; // engine ms at the start of this frame
    int16_t fadeValue, fadeSpeed, fadeKind; // screen fade; kinds 10 in, 11 out
    uint32_t letterboxColour; // red, green, blue in the low three bytes
    int16_t warpPending; // 1: finishes at the next frame
    int16_t warpRoom; // index of the warp room left, -1 none
    char warpAreaName[16]; // the unit to load
    int16_t warpStart[2]; // portal number, start value
    int32_t warpUnitId; // destination unit
    uint32_t lastWarpTime; // engine ms of the last warp request
    PrimPool* primPool; // the current primitive pool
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
