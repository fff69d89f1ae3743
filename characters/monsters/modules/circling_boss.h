// The circling boss (module "roninbss", entries RoninBoss_*): dormant until the area's scripts
// wake it with boss orders, it hunts the player in its own unit, stuns with a two-step ranged
// attack, and after its attack sphere strikes it runs round the point of the strike trailing the
// sole ribbon: a closed circle with the player still inside strikes the player, then it drains the
// player's health at close range. It can also be sent to circle a partner object. Main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;

// The kind tuning record (s16 unless said).
struct RoninBossTuning {
    int16_t sightDistance;      // a target nearer than this ends the patrol
    int16_t rangedNear;         // the ranged attack between these two distances
    int16_t rangedFar;          //
    int16_t circleFrames;       // circle time limit
    int16_t circleTurnRate;     //
    int16_t drainRange;         //
    int16_t partnerDistance;    // the circle at the partner starts within this
    int16_t rangedStrikeFrame;  // of kind slot 8
    int16_t rangedStun;         // x 4096 / 30
    int16_t rangedCooldown;     // frames
    int16_t strikeStun;         // x 4096 / 30, when the attack sphere strikes
    int16_t ribbonSegments[2];  // first and last
    int16_t spectralMarker;     // type-5 marker id of the spectral stand
    int16_t circleImpact;       // x 256
    int16_t drainPerFrame;      // x 256
    int16_t rangedWindUp;       // frames
    int16_t unused34;
    char partner[8]; // the partner's object name
};
static_assert(sizeof(RoninBossTuning) == 44);

// The private record in kindData.
struct RoninBossState {
    uint32_t lastUnit;
    uint32_t circleTimer;
    uint32_t rangedCooldownEnd;
    uint16_t step; // of the circle and of the awakening
    int16_t patrolMarker; // -1 none
    int16_t lastHeading;  // from the circle centre
    int16_t circleAngle;  // accumulated
    MathVector centre;
    MathVector lastPosition;
    int16_t resetMode;
    uint32_t impactCooldownEnd;
    uint32_t windUpEnd;
};

// The orders of the event scripts (MSG_BOSS_ORDER data).
enum RoninOrder : uint32_t {
    RONIN_ORDER_DEFEAT = 0,     // the sun takes it: its fatal hit
    RONIN_ORDER_GESTURE = 1,
    RONIN_ORDER_AWAKEN = 2,     // it starts to wake, the gesture over
    RONIN_ORDER_TO_PARTNER = 3, // it goes to its partner
    RONIN_ORDER_WAKE = 4,       // awake at once
    RONIN_ORDER_SPECTRAL = 5,
};

// Mode bits of flags2.
constexpr uint32_t RONIN_CIRCLING = 0x1;
constexpr uint32_t RONIN_RANGED = 0x2;
constexpr uint32_t RONIN_AWAKE = 0x4;
constexpr uint32_t RONIN_GESTURE = 0x8;
constexpr uint32_t RONIN_AWAKENING = 0x10;
constexpr uint32_t RONIN_RIBBON = 0x20;
constexpr uint32_t RONIN_TO_PARTNER = 0x40;
constexpr uint32_t RONIN_AT_PARTNER = 0x80;
constexpr uint32_t RONIN_RESET = 0x100;
constexpr uint32_t RONIN_SPECTRAL = 0x200;
constexpr uint32_t RONIN_PARTNER_GOAL = 0x400;
constexpr uint32_t RONIN_PARTNER_DONE = 0x800;
constexpr uint32_t RONIN_RESET_ARMED = 0x1000;
constexpr uint32_t RONIN_BUMPED = 0x2000;

// The circle's results.
enum RoninCircleResult : int32_t { RONIN_CIRCLE_RUNNING = 0, RONIN_CIRCLE_CLOSED = 1, RONIN_CIRCLE_ENDED = 2 };
// A full circle of accumulated heading.
constexpr int32_t RONIN_FULL_CIRCLE = 4096;

RoninBossState* RoninBoss_State(const Instance* instance);
void RoninBoss_StartCircle(Instance* instance, const MathVector* point);
int32_t RoninBoss_Circle(Instance* instance);
void RoninBoss_Collide(Instance* instance, struct GameTracker* tracker);
