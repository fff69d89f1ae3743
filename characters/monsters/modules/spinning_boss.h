// The spinning boss ("alukabss"): it never leaves its place, twists its upper body toward its
// target, throws its missile once it has faced the player long enough, and winds up a spin that
// sweeps a limb over the marker where the player lingers, then strikes. Glyph casts only make it
// growl; the area's event scripts defeat it (MSG_BOSS_ORDER 0). The module's entries are the
// overlay row's (engine/level/overlay_modules.h). Main thread only.
#pragma once

#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;

constexpr uint32_t SPIN_BOSS_FACING = 0x1; // flags2: the twist faces its goal
constexpr int32_t SPIN_BOSS_TWIST_LIMIT = 400;
constexpr int32_t SPIN_BOSS_FULL_TURN = 4096;

// The kind tuning record, s16 words at these byte offsets.
enum SpinBossTuning : uint32_t {
    SPIN_TUNE_FACING_LIMIT = 0,
    SPIN_TUNE_START_SPEED = 2,
    SPIN_TUNE_FAST_SPEED = 4,
    SPIN_TUNE_TOP_SPEED = 6,
    SPIN_TUNE_ACCELERATION = 8,
    SPIN_TUNE_MARKER_RADIUS = 10,
    SPIN_TUNE_LINGER = 12, // frames
    SPIN_TUNE_FACING = 14, // frames
};

// The spin by phase: none, the wind-up, the turn, the strike's start, the wind-down.
enum SpinPhase : int16_t { SPIN_NONE = 0, SPIN_WIND_UP = 1, SPIN_TURNING = 2, SPIN_STRIKE = 3, SPIN_WIND_DOWN = 4 };

// The private record in kindData (MEM_TYPE_SPINNING_BOSS).
struct SpinBossState {
    int16_t twist; // 12-bit
    int16_t phase; // SpinPhase
    uint32_t lingerStart;
    uint32_t facingStart;
    int16_t markerX, markerY;
    int32_t turned; // summed during a spin
    uint32_t growlEnd;
    int16_t lastLimbHeading;
    uint8_t hasMarker;
};

SpinBossState* SpinBoss_State(Instance* instance);
