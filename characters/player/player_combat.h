// The records the combat and interaction states read from the player object's tuning record, and
// the helpers those states share (placing, aiming, the trigger time, the casts' animation
// sequences). Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstddef>
#include <cstdint>

struct CharacterState;
struct Instance;

// One step of an attack set, as the object's data holds it.
struct AttackRecord {
    uint8_t animation;
    uint8_t blend;
    uint8_t curve;
    uint8_t standBlend; // blend back to standing
    uint8_t stepFrames; // a chained step starts at this frame
    uint8_t chainFrame; // the earliest frame at which a press chains
    uint8_t unused6[2];
    uint8_t flags; // ATTACK_HIT_*
    uint8_t unused9[2];
    uint8_t ribbonFirst, ribbonLast;
    uint8_t ribbonKind, ribbonSteps;
    uint8_t impactKind;
    uint8_t unused16[2];
    uint16_t ribbonWidth;
    uint32_t ribbonColours[2];
    uint8_t unused28[4];
    uint16_t strength;
    uint16_t damageFactor;
};
static_assert(sizeof(AttackRecord) == 36 && offsetof(AttackRecord, flags) == 8 &&
              offsetof(AttackRecord, ribbonFirst) == 11 && offsetof(AttackRecord, ribbonWidth) == 18 &&
              offsetof(AttackRecord, ribbonColours) == 20 && offsetof(AttackRecord, strength) == 32);
constexpr uint8_t ATTACK_HIT_LEFT = 0x1;  // a hit record from segment 31
constexpr uint8_t ATTACK_HIT_RIGHT = 0x2; // from segment 41

// How a carried thing is wound up, aimed and thrown.
struct CarryRecord {
    uint8_t windUp, windUpBlend, windUpCurve;
    uint8_t aim, aimBlend, aimCurve;
    uint8_t throwAnimation, throwBlend;
    uint8_t throwFrames;
    uint8_t standBlend;
    int16_t pitchUp, pitchDown, yawLeft, yawRight;
    int16_t speed, lift;
    int16_t yawOffset;
    int16_t throwMode;
};
static_assert(sizeof(CarryRecord) == 26 && offsetof(CarryRecord, pitchUp) == 10 && offsetof(CarryRecord, speed) == 18);

// The carry table's entries.
enum CarryEntry : int32_t {
    CARRY_KIND_1 = 0,
    CARRY_KIND_2 = 1,
    CARRY_KIND_3 = 2,
    CARRY_GRABBED = 3,
    CARRY_KIND_8 = 4,
    CARRY_BLADE = 5,
    CARRY_ENTRIES = 6,
};

// The block the tuning record's word at byte offset points to, when bytes of it lie in the
// player object's block; else null.
const uint8_t* Player_TuningTable(int32_t offset, uint32_t bytes);
int16_t Player_TuningShort(int32_t offset);

// The aim word of a throw.
constexpr uint32_t AIM_AIMED = 0x2; // an aimed throw, at the aim point
constexpr uint32_t AIM_LOOK = 0x4;  // still winding up: the look turns the head as ever

// The aim kept inside the current carry record's limits: the pitch from the limit down (taken
// below) to the limit up, the yaw from the left limit (taken to the left) to the right one.
void Player_ClampAim(int32_t* pitch, int32_t* yaw);
// An aimed throw's aim from the look's angles: clamped, kept, the upper body turned to it, and
// the camera's override focus on the aim point.
void Player_AimThrow(Instance* instance, int32_t pitch, int32_t yaw);
// Step of an attack set, null past the set's end or outside the block.
const AttackRecord* Player_AttackRecord(int32_t set, int32_t step);
const CarryRecord* Player_CarryRecord(int32_t entry);

// The point distance ahead of reference along its heading plus turn.
MathVector Player_PointAhead(const Instance* reference, int32_t distance, int32_t turn);
// mover placed distance in front of reference, facing it.
void Player_PlaceTarget(Instance* mover, Instance* reference, int32_t distance, int32_t frames);
// The player moved over frames onto the point distance along target's heading plus turn (the
// segment's world-position controller), facing the target.
void Player_PlaceAt(Instance* player, Instance* target, int32_t distance, int32_t segment, int32_t frames,
                    int32_t turn);
// The upper body turned toward the target.
void Player_AimAt(Instance* instance, Instance* target);
// The animation of another object that a 0x40003 record names, on all the player's sections.
void Player_PlayRecordAnimation(Instance* instance, uint32_t data);
// Where an aimed throw goes.
MathVector Player_AimPoint(const Instance* instance);
// The player placed distance along the target's heading plus turn, facing the same way.
void Player_PlaceBehind(Instance* player, Instance* target, int32_t distance, int32_t turn);

// Before a glyph's cast: the blade put away, a held object faded out, impacts ignored.
void Player_PrepareCast(Instance* instance);
// Entry n of the animation sequence table played on the three sections.
void Player_StartSequence(CharacterState* state, int32_t n);
// The next entry when the message meets the current entry's end condition; true once the
// sequence has ended (or none runs).
bool Player_StepSequence(CharacterState* state, uint32_t id);
