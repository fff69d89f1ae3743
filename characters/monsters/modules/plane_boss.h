// The plane-walking boss (module "skinbos", entries SkinnerBoss_*): a walking boss that moves
// between the material and the spectral plane in eight levels, phases through gates and, at the
// gate zones its scripts name, runs a gate sequence that raises its gate count and its glow. It
// can only be struck while it stands wholly in the player's plane. While it exists the planner's
// lines pass phasing faces to markers (GAME_FLAG_PHASING_PATHS). Main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/core/memory_pool.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct MonsterWallContact;

// A gate set's planner markers (type 5 of the boss's unit): the plane through GA whose normal
// points to GB, the gate's width from GC to GD.
struct PlaneBossGate {
    uint8_t a, c, d, b;
};

// The kind tuning record.
#pragma pack(push, 2)
struct PlaneBossTuning {
    int16_t halfDepth;      // H: the gate zone
    int16_t beforeDepth;    // the zone before the gate
    int16_t afterDepth;     // and after it
    int16_t gatesNeeded;    // the final stage starts at this count
    int16_t amplitude;      // T of the plane weight
    int16_t spectralFrames; // wholly spectral this long
    int16_t noise[3];       // the level's noise with 1, 2 and 3 or more gates
    PlaneBossGate gates[2];
    uint8_t arenaCentre;
    uint8_t arenaInner;
    int16_t arenaOuter;
};
#pragma pack(pop)
static_assert(sizeof(PlaneBossTuning) == 30);

// The private record in kindData.
struct PlaneBossState {
    int32_t gateCount;
    int32_t level; // 0 wholly material .. 7 wholly spectral
    uint32_t phaseOutTime;
    uint32_t impactCooldownEnd;
    uint32_t waitTimer;
    int16_t action;
    int16_t randomHeading; // PLANE_BOSS_NO_HEADING none
    int16_t lastGate;
    MathVector normal; // of the phasing
    MathVector point;
};
constexpr int16_t PLANE_BOSS_NO_HEADING = 4096;
constexpr int32_t PLANE_BOSS_LEVELS = 7;

// Mode bits of flags2.
constexpr uint32_t PLANE_GATE_ORDER = 0x1;
constexpr uint32_t PLANE_GATE_SET_1 = 0x2;
constexpr uint32_t PLANE_TOUCHING_GATE = 0x4;
constexpr uint32_t PLANE_IN_ARENA = 0x8;
constexpr uint32_t PLANE_RELEASE = 0x10;
constexpr uint32_t PLANE_WAITING_RELEASE = 0x20;
constexpr uint32_t PLANE_RESET = 0x40;

// Actions of the sequencer.
enum PlaneBossAction : int16_t {
    PLANE_FREE = 0,
    PLANE_TURN_POSITIVE = 1,
    PLANE_TURN_NEGATIVE = 2,
    PLANE_WAIT = 3,
    PLANE_GATE_SEQUENCE = 6,
    PLANE_GATE_HOLD = 7,
    PLANE_GATE_WAIT_RELEASE = 8,
    PLANE_GATE_RELEASED = 9,
    PLANE_PHASE_IN = 10,
    PLANE_PHASE_OUT = 11,
    PLANE_RECOIL = 12,
    PLANE_TURNED_POSITIVE = 13,
    PLANE_TURNED_NEGATIVE = 14,
};

// Gate test results.
enum PlaneGateResult : int32_t { PLANE_GATE_NONE = 0, PLANE_GATE_BEFORE = 1, PLANE_GATE_AFTER = 2, PLANE_GATE_IN = 3 };

PlaneBossState* SkinnerBoss_State(const Instance* instance);
int32_t SkinnerBoss_GateTest(Instance* instance);
void SkinnerBoss_LevelStep(Instance* instance, int32_t target);
// 1 while an action runs.
int32_t SkinnerBoss_Action(Instance* instance);
void SkinnerBoss_StartPhase(Instance* instance, const MathVector* normal, const MathVector* point);
// A contact with an instance: a gate starts the phasing through it, at the nearer gate set's
// plane; any other instance does nothing.
void SkinnerBoss_GateContact(Instance* instance, const Instance* other);
// A wall contact: a phasing face starts the phasing through it, at its plane.
void SkinnerBoss_WallContact(Instance* instance, const MonsterWallContact* wall);
void SkinnerBoss_Collide(Instance* instance, GameTracker* tracker);
