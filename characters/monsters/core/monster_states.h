// The monster state machine: the 31 generic {entry, process} rows, a kind's overrides of them,
// and the switching rules (the entry of a new state runs after the process that switched, or at
// once with Monster_SwitchStateNow). Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;

enum MonsterState : int32_t {
    MONSTER_STATE_BORN = 0,
    MONSTER_STATE_PURSUE = 1,
    MONSTER_STATE_WATCH = 2,
    MONSTER_STATE_LIFTED = 3,
    MONSTER_STATE_FALL = 4,
    MONSTER_STATE_WANDER = 5,
    MONSTER_STATE_ATTACK = 6,
    MONSTER_STATE_DRAINED = 7,
    MONSTER_STATE_HIT = 8,
    MONSTER_STATE_STUNNED = 9,
    MONSTER_STATE_GRABBED = 10,
    MONSTER_STATE_THROWN = 11,
    MONSTER_STATE_SLAMMED = 12,
    MONSTER_STATE_CHOOSE_ATTACK = 13,
    MONSTER_STATE_HELD = 14,
    MONSTER_STATE_LAND = 15,
    MONSTER_STATE_FATAL_HIT = 16,
    MONSTER_STATE_INERT = 17,
    MONSTER_STATE_SPLASH = 18,
    MONSTER_STATE_KEEP_AWAY = 19,
    MONSTER_STATE_WAIT = 20,
    MONSTER_STATE_SPECIAL_ATTACK = 21,
    MONSTER_STATE_STARTLED = 22,
    MONSTER_STATE_DEAD = 23,
    MONSTER_STATE_NOTICE_CLOSE = 24,
    MONSTER_STATE_CALL = 25,
    MONSTER_STATE_LURK = 26,
    MONSTER_STATE_FEED = 27,
    MONSTER_STATE_MISSILE = 28,
    MONSTER_STATE_IMPALED = 29,
    MONSTER_STATE_FROZEN = 30,
};

// The generic rows, indexed by state.
const MonsterStateRow* Monster_GenericStates();
// The pair of the state for this monster's kind: the first override row with its id, else the
// generic row. An id outside 0..30 gets the inert pair (nothing runs), reported once.
const MonsterStateRow* MonKind_FindState(const Instance* instance, int32_t state);
// The switch's bookkeeping; the entry runs after the current process. The freed path slot's
// offset, else -1.
int32_t Monster_SwitchState(Instance* instance, int32_t state);
int32_t Monster_SwitchStateNow(Instance* instance, int32_t state);
// The state's entry or process for the monster's kind.
void Monster_RunEntry(Instance* instance);
void Monster_RunProcess(Instance* instance);

// The generic states' pairs are declared by family in characters/monsters/states/.

// The empty function of the rows that do nothing.
void MonState_Nothing(Instance* instance);
