// The calls from the platform layer up into the engine, as one table of function pointers: the
// engine fills it at start with EngineHooks_Fill, and the platform calls through it, so that no
// platform file includes an engine header. A hook left null keeps the layer's own behaviour,
// which each entry states.
#pragma once

#include <cstdint>

constexpr int32_t STATE_SAMPLE_MOVING = 8;   // sections and path instances a sample holds
constexpr int32_t STATE_SAMPLE_MONSTERS = 8; // monsters a sample holds

// What the state trace prints of the game each time.
struct EngineStateSample {
    uint32_t time; // engine milliseconds
    int32_t mode;  // game mode
    uint32_t gameFlags;
    uint32_t debugFlags;
    int32_t x, y, z; // the player's position, 0 without a player
    int32_t unit;    // the player's unit, -1 without a player
    // The view line that follows the state line when hasView is set: the camera's position,
    // its world-to-screen matrix (rows 4.12, x scaled to the 512-wide screen, and its
    // translation), the player's health, and the loaded units' ids (unitCount of them).
    bool hasView;
    int32_t camera[3];
    int16_t matrix[3][3];
    int32_t translation[3];
    int32_t health;
    int32_t unitCount;
    int32_t units[8];
    // The moving line after them: the loaded units' scripted terrain sections (unit id, section
    // id, origin) and the instances that have a path (instance id, position).
    int32_t sectionCount;
    struct {
        int32_t unit, id, x, y, z;
    } sections[STATE_SAMPLE_MOVING];
    int32_t pathCount;
    struct {
        int32_t id, x, y, z;
    } paths[STATE_SAMPLE_MOVING];
    // The player line: the player record's mode word (on foot, on a ledge, swimming, pushing...),
    // its ability bits (the blade, glyphs, swimming...) and, when the trace's watched id names a live instance, its position and the animation its
    // first section plays (-1: it has none).
    uint32_t playerMode;
    uint32_t playerAbilities;
    bool hasWatch;
    int32_t watch[3];
    // A monster line each: its id, kind (the type word), state, health, position, its target's
    // id (0 none), its death mode and its facing.
    int32_t monsterCount;
    struct {
        int32_t id;
        uint32_t kind;
        int32_t state, health, x, y, z, target, death, facing;
    } monsters[STATE_SAMPLE_MONSTERS];
    int32_t watchAnimation;
};

struct EngineHooks {
    // The tracker's count of all vertical blanks (frame pacing at limit 30, the frame-copy
    // mode's age). Null: 0.
    uint32_t (*vblankCount)();
    // The tracker's frame-time multiplier, 4.12 (4096 = one 30 Hz step). Null: 0.
    int32_t (*frameTimeMultiplier)();
    // The 2048 bytes of a virtual sector at or past the disc image's end, or null when no file
    // of the mods store covers it. Null hook: no virtual sectors.
    const uint8_t* (*readVirtualSector)(int32_t sector);
    // Overwrites the user data of a disc sector inside the archive's merged directory. Null:
    // sectors stay as the image holds them.
    void (*readDirectorySector)(int32_t sector, uint8_t* userData);
    // One step of the archive reader's state machine, after every CD pump. Null: nothing.
    void (*archiveStep)();
    // Starts presence reporting at start-up. Null: nothing.
    void (*startPresence)();
    // Prints the notice line with the engine's font at (10, 12) in the glyphs' own colours.
    // Null: the notice only expires.
    void (*printNotice)(const char* text);
    // The game's state for the state trace, with the position of the instance of id watchId (0:
    // none). Null: no state line.
    void (*sampleState)(int32_t watchId, EngineStateSample* sample);
    // The debug check of the pointers held into the memory pool, run when the player's unit changed
    // since the last call (the frame numbers its lines). Null: nothing.
    void (*checkHeldPointers)(int32_t frame);
    // Prints the player model's segments when they exist. Null: nothing.
    void (*dumpSegments)();
    // Enters the engine, which runs the game and does not return in normal use. Null: start-up
    // ends with the platform shut down.
    void (*enterEngine)();
};

// The one table; all null until the engine fills it.
extern EngineHooks g_EngineHooks;

// Defined by the engine: fills g_EngineHooks with the engine's own functions.
void EngineHooks_Fill();

// The counting hooks with their null behaviour, for the platform's several readers.
inline uint32_t EngineHooks_VBlankCount()
{
    return g_EngineHooks.vblankCount ? g_EngineHooks.vblankCount() : 0;
}
inline int32_t EngineHooks_FrameTimeMultiplier()
{
    return g_EngineHooks.frameTimeMultiplier ? g_EngineHooks.frameTimeMultiplier() : 0;
}
