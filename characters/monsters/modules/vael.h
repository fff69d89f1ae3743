// The teleporting boss ("vael"): it never walks; it fades out, reappears at the level marker
// farthest from the player, charges with a shrinking halo and a rising sound, and strikes with
// lightning arcs. It can be hurt only while charging or striking; the area's event scripts order
// the fight (MSG_BOSS_ORDER 0-7) and read it through query 30. The module's entries are the
// overlay row's (engine/level/overlay_modules.h). Main thread only.
#pragma once

#include "engine/core/memory_pool.h"
#include "render/effects/rings.h"

#include <cstdint>

struct Instance;

constexpr int32_t VAEL_ARCS = 3;
constexpr int16_t VAEL_TELEPORT_DONE = 6;

// Mode bits in MonsterData flags2.
constexpr uint32_t VAEL_TARGET_MOVES = 0x1; // far strike at its head; or the far bolt connected
constexpr uint32_t VAEL_CLOSE = 0x2;
constexpr uint32_t VAEL_BLADE_UNARMED = 0x4;
constexpr uint32_t VAEL_HURT = 0x8;
constexpr uint32_t VAEL_ARMED = 0x10;
constexpr uint32_t VAEL_DEFEATED = 0x20;
constexpr uint32_t VAEL_STRUCK_ARMED = 0x40;
constexpr uint32_t VAEL_LEAVE = 0x100;
constexpr uint32_t VAEL_STRIKE_GIVEN = 0x200;
constexpr uint32_t VAEL_STRIKE_END = 0x400;
constexpr uint32_t VAEL_SCRIPT_FADE = 0x800;
constexpr uint32_t VAEL_COME_BACK = 0x1000;
constexpr uint32_t VAEL_FADE_AND_WAIT = 0x2000;
constexpr uint32_t VAEL_RETURNING = 0x4000;

// The kind tuning record, s16 words at these byte offsets.
enum VaelTuning : uint32_t {
    VAEL_TUNE_HURTS = 0,
    VAEL_TUNE_FADE_OUT = 2,
    VAEL_TUNE_HIDDEN = 4,
    VAEL_TUNE_FADE_IN = 6,
    VAEL_TUNE_STRIKE = 8,
    VAEL_TUNE_ARC_FLIGHT = 10,
    VAEL_TUNE_CLOSE_DISTANCE = 12,
    VAEL_TUNE_MARKER_RADIUS = 14,
    VAEL_TUNE_BOLT_LENGTH = 16,
    VAEL_TUNE_CHARGES = 18, // a word per charge index
};

// The orders of the event scripts (MSG_BOSS_ORDER data).
enum VaelOrder : uint32_t {
    VAEL_ORDER_LEAVE = 0,
    VAEL_ORDER_NEXT_STAGE = 1,
    VAEL_ORDER_GIVE_OBJECT = 2,
    VAEL_ORDER_STRIKE_PLAYER = 3,
    VAEL_ORDER_END_STRIKE = 4,
    VAEL_ORDER_COME_BACK = 5,
    VAEL_ORDER_FADE_AND_WAIT = 6,
    VAEL_ORDER_START_OVER = 7,
};

// The private record in kindData (MEM_TYPE_TELEPORTING_BOSS). Effect records are the FX list's and may end
// on their own: each is checked against the list before use.
struct VaelState {
    int16_t hurts;
    int16_t teleportPhase; // 0-6, VAEL_TELEPORT_DONE when done
    uint32_t timer;
    uint32_t arcTimer;
    FxHalo* halo;
    FxArc* arcs[VAEL_ARCS];
    // The strike target by id and serial, found again every frame: a bare pointer would outlive
    // the instance.
    int32_t targetId;
    uint32_t targetSerial;
    uint8_t arcSegments[VAEL_ARCS];
    uint8_t arcCount; // 1-3
    uint8_t nextArc;
    uint8_t stage;
    int32_t chargeSound; // 0 none
    int32_t strikeSound;
    MathVector aim;
    MathVector destination;
};

// The instance's record, or null before its init or when the allocation failed.
VaelState* Vael_State(Instance* instance);
// The strike target when it is still the instance it was, else null.
Instance* Vael_StrikeTarget(Instance* instance);
