// The engine's one game-wide record, the engine clock and the frame's processing half.
//
// The tracker is a plain record on the main thread. The words the vertical-blank thread also
// writes (the vblank counts, the pending display environment, the draw-time target and the
// draw time) live beside it in GameHandOff as atomics, so the record itself can be copied and
// reset.
#pragma once

#include "engine/core/debug_flags.h"
#include "engine/core/debug_flags2.h"
#include "engine/core/fixed_math.h"
#include "engine/core/flags4.h"
#include "engine/core/game_flags.h"
#include "engine/core/port_flags.h"

#include <array>
#include <atomic>
#include <cstdint>

struct DisplayEnv;
struct FrontEndMenu;
struct Instance;
struct InstanceList;
struct InstancePool;
struct Level;
struct Object;
struct TrackedObject;

enum GameMode : int16_t {
    GAME_MODE_PLAY = 0,
    GAME_MODE_MENU = 4, // debug or front-end menu
    GAME_MODE_PAUSE = 6,
    GAME_MODE_VRAM_VIEW = 7,
};

// One 30 Hz frame in milliseconds: durations given in frames become ms of the game's clocks.
constexpr int32_t GAME_FRAME_MS = 33;
constexpr int32_t GAME_NOON_MINUTES = 720;    // the game clock starts at noon
constexpr int16_t SHIFT_PROGRESS_IDLE = 1000; // no realm shift running
constexpr int32_t ORDERING_TABLE_ENTRIES = 3072;
constexpr uint32_t PRIM_POOL_SIZE = 256012;
constexpr int32_t GAME_PORTS = 2;

// One port's buttons as the engine reads them: engine button bits, axes -128..128.
struct GamePad {
    uint32_t held;
    uint32_t pressed;  // this frame
    uint32_t released; // this frame
    int32_t horizontal;
    int32_t vertical;
};
static_assert(sizeof(GamePad) == 20);

// A primitive pool in console memory: the packets of one frame, taken by moving next.
struct PrimPool {
    uint32_t count;
    ConsolePtr<uint8_t> next; // first free byte
    ConsolePtr<uint8_t> end;  // the end mark, 48 bytes before the block's end
};
static_assert(sizeof(PrimPool) == 12);

// Game-loop blocks that the drawing takes its records from (the effects keep their tracker as a
// static record of their own). Their sizes are ours: the terrain work area holds the model
// paths' 4224 bytes of screen vertices and a colour word each for as many; the intro filter a
// count word and a word for each of the 60 pooled instances.
constexpr uint32_t GAME_INTRO_FILTER_SIZE = 4 + 4 * 60;
constexpr uint32_t GAME_TERRAIN_WORK_AREA_SIZE = 4224 + 4224 / 2;

struct GameTracker {
    uint32_t levelStartWord0; // cleared at level start
    int32_t displayBuffer;    // 0 or 1: the buffer being shown
    int16_t shiftProgress;    // realm shift 0-1000, SHIFT_PROGRESS_IDLE when none runs
    int16_t plane;            // 0 material, 1 spectral
    // The physical objects' 20-byte record: its first word is an instance, which terrain drawing
    // reads and which is cleared when that instance is freed.
    Instance* physicsInstance;
    std::array<uint32_t, 4> physicsRecord;
    FrontEndMenu* menu;
    Level* currentLevel;
    Instance* player;
    int32_t drawBuffer; // 0 or 1: the buffer being built
    InstanceList* instanceList;
    InstancePool* instancePool; // the 60 instances
    void* terrainWorkArea;
    PrimPool* primPool;           // the current pool
    TrackedObject* objectTracker; // the 48 rows
    std::array<GamePad, GAME_PORTS> pads;
    std::array<GamePad, GAME_PORTS> rawPads;      // as read from the pad layer
    std::array<GamePad, GAME_PORTS> scriptedPads; // supplied by scripts; cleared at each frame start
    uint32_t debugFlags;                          // DEBUG_*
    uint32_t debugFlags2;                         // DEBUG2_*
    int16_t fadeValue;                            // above 0 fading in, below -1 fading out, -1 faded out
    int16_t fadeSpeed;
    int16_t fadeKind;             // 10 full screen, 11 the letterbox bars
    uint16_t frameWord;           // cleared at each frame start
    uint32_t drawStamp;           // root-counter stamp of the last hand-off to the display
    DisplayEnv* displayEnvs;      // the two display environments
    uint32_t displayFrameCounter; // Game_Display calls
    uint32_t frameCounter;        // processed frames
    uint32_t stepCounter;         // whole 30 Hz steps elapsed
    uint32_t gameFlags;           // GAME_FLAG_*
    uint32_t gameFlags2;          // GAME_FLAG2_*
    uint32_t flags4;              // FLAGS4_*
    char areaName[16];            // the next area to start, "%s%d"; the current unit's name
    int16_t levelDone;
    int16_t changePending;   // set by a level change, cleared at the end of the frame
    uint16_t levelStartWord; // cleared at level start
    int16_t gameMode;        // GameMode
    uint32_t levelStartLong; // cleared at level start
    int16_t warpPending;     // 1: a warp finishes at the next frame
    int32_t currentUnitId;   // the current unit (used for drawing), -1 while it loads
    int32_t warpUnit;        // destination unit of a pending warp
    uint8_t effectsOn, musicOn, voiceOn;
    uint8_t soundActive;                 // set to 1 by the front-end sound reset
    uint8_t debugHeight;                 // 1 after the raise keys, 0 after the lower keys
    uint8_t freeFocus;                   // 1: the debug free focus moves the player
    uint32_t* orderingTable;             // current, ORDERING_TABLE_ENTRIES
    uint32_t* otherOrderingTable;        //
    uint32_t* frozenFirst;               // first and last packet of the frozen pause frame
    uint32_t* frozenLast;                //
    int32_t activationRadius;            // kept awake within it: instances with flags 2 0x80000
    uint32_t portFlags;                  // PORT_FLAG_*
    void* plannerBlock;                  // 3000 bytes
    void* pathBlock;                     // 1000 bytes
    void* introFilter;                   // GAME_INTRO_FILTER_SIZE zeroed bytes: births while drawing
    Object* fontsObject;                 // the registry's "fonts___" and "introfx_" rows,
    Object* introFxObject;               // cached at each level start
    uint16_t timeOfDay;                  // HHMM
    int32_t measuredFrameTime;           // 1 measured, 0 fixed steps
    int32_t timeMultiplier;              // game minutes per real minute
    std::array<int16_t, 2> blendWeights; // 4.12 weight of the material and the spectral plane
    uint32_t lastFrameTime;              // engine milliseconds at the last frame
    uint32_t materialTime;               // ms of play in the material plane
    uint32_t spectralTime;               // ms of play in the spectral plane
    uint32_t gameClock;                  // ms of the day clock
    int32_t frameMilliseconds;           // this frame's length; -1 while frame time is off
    int32_t frameTimeMultiplier;         // 4.12: 4096 = one 30 Hz step of 33 ms
    int32_t multiplierCopy;
    uint32_t frameStamp;      // root-counter stamp of this frame
    uint32_t frameTicks;      // ticks since the last frame stamp
    uint32_t displayTicks;    // ticks the last display hand-off waited
    int32_t stepFlag;         // 1 when this frame completed a 30 Hz step
    int32_t stepAccumulator;  // multiplier remainder, 1-4096
    int32_t frameLock;        // vertical blanks per frame, 1 or 2
    int16_t frameSlack;       // 1: a one-vblank frame may count 9 ms shorter
    uint16_t displayWord;     // cleared at each display
    uint32_t letterboxColour; // 0x00BBGGRR
    int32_t instanceCounter;
    int32_t materialTimeScale;                       // 4.12 frame multipliers of plane-bound objects, by plane
    int32_t spectralTimeScale;                       //
    int32_t streamStamp;                             // advanced on entering a unit and on every displayed frame
    int32_t dayPhase;                                // Game_GetDayPhase of the time of day
    int32_t musicVolume, effectsVolume, voiceVolume; // 0-127; written by the sound settings
    int32_t shiftTimer;                              // timer-step remainder of the realm shift
    int32_t colourTimer;                             // of the units' vertex colours
    // The rest of a pending warp, which a terrain signal asks for and the frame processing finishes.
    int16_t warpRoom;      // index of the warp room left, -1 none
    char warpAreaName[16]; // the unit to load
    int16_t warpStart[2];  // portal number, start value
    uint32_t lastWarpTime; // engine ms of the last warp request
    // Set by their owners around their probes: terrain trees of the matching flags are solid meanwhile.
    uint8_t blockPushing;       // physical-object pushing
    uint8_t playerPushing;      // the player's push state
    uint8_t pathProbing;        // path following and planning
    uint8_t monsterTerrainPass; // the terrain pass over a monster's spheres
};

// The words the vertical-blank thread shares with the frame.
struct GameHandOff {
    std::atomic<uint32_t> vblankCounter;                // all vertical blanks
    std::atomic<uint32_t> vblanksSinceSwitch;           // since the last display switch
    std::atomic<DisplayEnv*> pendingDisplayEnv;         // put at the next vertical blank
    std::atomic<std::atomic<uint32_t>*> drawTimeTarget; // where the draw-done callback stores the draw time
    std::atomic<uint32_t> drawTime;                     // ticks the last frame took to draw
    // Taken with the draw-time target, so that the callbacks never read the tracker itself.
    std::atomic<uint32_t> drawStamp;          // the draw time counts from here
    std::atomic<DisplayEnv*> drawnDisplayEnv; // what the draw-done callback queues
    std::atomic<int32_t> frameLock;           // a picture stays at least this many vblanks
};

GameTracker* Game_GetTracker();
GameHandOff* Game_GetHandOff();

// The frame's first step: the frame time and multiplier with the 30 Hz step.
void Game_FrameTime(GameTracker* tracker);

// A root-counter stamp, (overflow count << 16) | counter.
uint32_t Game_GetStamp();
// Ticks since the stamp, scaled; 0 while the engine clock is not running.
uint32_t Game_ElapsedTicks(uint32_t stamp);
void Game_SetClockRunning(int32_t running);

void Game_SetTimeOfDay(int32_t hhmm);
// The phase of the tracker's time of day: 600 dawn, 700 day, 1800 dusk, 1900 night.
int32_t Game_GetDayPhase();
// 1 dawn, 2 day, 3 dusk, 0 night.
int32_t Game_GetDayPhaseIndex(int32_t hhmm);
void Game_SetScreenFade(int16_t value, int16_t speed, int16_t kind);
void Game_SetFrameSlack();
void Game_ClearFrameSlack();

// count byte offsets from base of 32-bit words that move with a block.
struct GameRelocTable {
    int32_t count;
    const int32_t* offsets;
};
void Game_Relocate(const GameRelocTable* table, uint8_t* base, int32_t distance);

// The collide hook of objects that do nothing on contact.
void Game_Nothing(Instance* instance, GameTracker* tracker);

// Engine milliseconds from root counter 0 and its overflow count.
uint32_t Game_GetTime();

// Where Game_GetTime reads the time: the engine clock unless a test drives its own. Returns
// the previous source (null: the engine clock).
using GameTimeSource = uint32_t (*)();
GameTimeSource Game_SetTimeSource(GameTimeSource source);
