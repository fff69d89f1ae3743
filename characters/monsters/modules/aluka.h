// The swimming monster bound under the key "aluka": in water it swims in three dimensions below
// a ceiling that may follow the time of day, banks its fins through nine controllers, bites,
// spits missiles and feeds, and leaps out of the water toward a waypoint and back in; out of
// water its states hand over to the generic ones. Its entry points are Aluka_* of the overlay
// table (engine/level/overlay_modules.h). Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"

#include <cstddef>
#include <cstdint>

struct Instance;

constexpr uint32_t ALUKA_TUNING_BYTES = 56;
constexpr int32_t ALUKA_KIND_SLOTS = 15;

// The kind tuning record (offsets in bytes; s16 unless said).
enum AlukaTuning : uint32_t {
    ALUKA_MISSILE_WAIT = 0, // seconds (x 990 ms)
    ALUKA_CRUISE_SPEED = 2,
    ALUKA_CHASE_SPEED = 4,
    ALUKA_BITE_SPEED = 6,
    ALUKA_NIGHT_DEPTH = 8,
    ALUKA_CHASE_SIDE = 12,
    ALUKA_ROAM_RADIUS = 14,
    ALUKA_FIN_SWING = 16,
    ALUKA_BITE_DISTANCE = 18,
    ALUKA_TARGET_HEIGHT = 20,
    ALUKA_SURFACING_RATE = 22,
    ALUKA_YAW_ACCEL = 24,
    ALUKA_PITCH_ACCEL = 26,
    ALUKA_SPEED_ACCEL = 28,
    ALUKA_YAW_LIMITS = 30,   // cruise, chase, bite, missile
    ALUKA_PITCH_LIMITS = 38, // the same four
    ALUKA_MISSILE_DELAY = 50, // u8, frames
    ALUKA_LEAP_WINDUP = 51,   // u8, frames
    ALUKA_DAY_DEPTH = 52,
    ALUKA_SENSE_CLOSE = 54,
};

// Animation codes of the private record.
enum AlukaAnim : int16_t {
    ALUKA_ANIM_NONE = -1,
    ALUKA_ANIM_HOVER = 0,
    ALUKA_ANIM_SWIM_SLOW = 1,
    ALUKA_ANIM_SWIM_FAST = 2,
    ALUKA_ANIM_BITE = 3,
    ALUKA_ANIM_STUNNED = 7,
    ALUKA_ANIM_RECOVER = 8,
    ALUKA_ANIM_MISSILE = 9,
    ALUKA_ANIM_SLOWING = 10,
    ALUKA_ANIM_FEED = 12,
    ALUKA_ANIM_DYING = 13,
};

// The module's bits of MonsterData flags2.
constexpr uint32_t ALUKA_LEAPING = 0x1;
constexpr uint32_t ALUKA_LEAP_INTO_WATER = 0x2;
constexpr uint32_t ALUKA_IN_AIR = 0x4;
constexpr uint32_t ALUKA_CHASE_LEFT = 0x8;
constexpr uint32_t ALUKA_LEFT_WATER = 0x10;

// The private record (kindData), freed by the cleanup.
struct AlukaState {
    uint32_t timer;
    int16_t yawRate;
    int16_t pitchRate;
    int16_t surfacing; // 0..1024
    int16_t surfacingRate;
    int16_t targetSpeed;
    int16_t yawLimit;
    int16_t pitchLimit;
    int16_t yawClamp, pitchClamp, yawAccel, pitchAccel; // recomputed every swim step
    int16_t anim;                                       // AlukaAnim
    MathVector leapPoint;
    int16_t pathResult; // 0..3
    int16_t bodyPitch;  // 12-bit
};

// The swim ceiling: the unit's water height less the depth of the time of day (hhmm); the
// depth follows the day only where the level's water does.
int32_t MonKind_AlukaCeiling(int32_t waterHeight, bool followsDay, int32_t hhmm, int32_t nightDepth,
                             int32_t dayDepth);
// Whether the angle between a and b is at least the one whose cosine is c / 2^s.
bool MonKind_AlukaWithinCone(const MathVector* a, const MathVector* b, int32_t cosine, int32_t shift);
// The vertical speed and the flight time (frames, at least 1) of a leap; false when the drop
// gives no real root (no leap then).
struct AlukaLeapFlight {
    int32_t vertical;
    int32_t frames;
};
bool MonKind_AlukaLeapFlight(bool intoWater, int32_t heightDifference, AlukaLeapFlight* out);
// The roam goal's height: z lowered by twice the part of the random point above the water.
int32_t MonKind_AlukaRoamHeight(int32_t introZ, int32_t goalZ, int32_t waterHeight, int32_t radius);
// The chase goal around the point (the chase's target) into MonsterData goal: the chase side off
// the heading from the point toward the monster, kept clear of the terrain and under the ceiling.
void MonKind_AlukaChaseGoal(Instance* instance, const MathVector* point);
// A leap toward the point, out of the water or into it; the chase state flies it.
void MonKind_AlukaStartLeap(Instance* instance, const MathVector* point, bool intoWater);
