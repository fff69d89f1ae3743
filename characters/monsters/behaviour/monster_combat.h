// The combat decisions of a monster with a target: which attack fits, whether a melee attack or a
// missile starts now, dodging, and whether a jump reaches a point. They read the target's sense
// record, the behaviour's combat record and the attack rows, weighed by chance tables.
#pragma once

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;

constexpr int32_t CHANCE_BITS = 12;

// Melee test results.
enum MeleeResult : int32_t {
    MELEE_REFUSED = 0,
    MELEE_ATTACK = 1,
    MELEE_NOT_SEEN = 3,
    MELEE_TOO_NEAR = 4,
    MELEE_TOO_FAR = 5,
    MELEE_NOT_IN_FRONT = 6,
    MELEE_LEADER_ATTACKS = 7,
};
constexpr int32_t MISSILE_FIRE = 2;
// Move slots.
constexpr int32_t MOVE_FORWARD = 6;
constexpr int32_t MOVE_BACK = 7;
constexpr int32_t MOVE_LEFT = 8; // facing + 1024
constexpr int32_t MOVE_RIGHT = 9;
constexpr int32_t SIDE_STEP_LEFT = 40;
constexpr int32_t SIDE_STEP_RIGHT = 41;

// The attack whose scaled range best fits the target's distance, among those of its height.
MonsterAttack* Monster_PickAttack(Instance* instance, SenseRecord* target);
// The table's percentages for the target's other-state bits against the monster's chance.
int32_t Monster_ChanceTest(Instance* instance, const SenseRecord* target, const int8_t* table);
int32_t Monster_MeleeTest(Instance* instance, SenseRecord* target, const MonsterAttack* attack);
// 1 unless the other is the player in a state that refuses attacks, or out of a guard's leash.
int32_t Monster_CanAttack(Instance* monster, Instance* other);
int32_t Monster_DodgeTest(Instance* instance);
int32_t Monster_MissileTest(Instance* instance, SenseRecord* target);
// 1 when the monster should keep away from its target rather than close in.
int32_t Monster_KeepDistance(Instance* instance);
// 1 when the target (the player without one) lies within the attack reach (and sight).
int32_t Monster_InReach(Instance* instance);
// Which side to step to away from the target's facing: -1, 0 (either), 1.
int32_t Monster_SideChoice(Instance* instance, const SenseRecord* target);
// The side-step slot (40 or 41) by the side choice.
int32_t Monster_SideStep(Instance* instance);
// The step to take when the monster cannot attack (a move slot), 0 for none; code is the melee test's.
int32_t Monster_ChooseMove(Instance* instance, int32_t code);
// 1 when a jump from one point to the other is set up (spike: a spike intro's rotation or null).
int32_t Monster_JumpTest(Instance* instance, const MathVector* from, const MathVector* to, const MathVector* spike,
                         int32_t facingTest);
