/*
 * Runs the monster state machine: a table of entry and process functions per state, with rows a
 * kind may override. Monster_SwitchState records the new state and cleans up after the old one,
 * but leaves the entry function to be run later, marked by MON_ENTERING. Monster_SwitchStateNow
 * does both at once. Monster_RunEntry and Monster_RunProcess find the row of the current state
 * through MonKind_FindState and call its function.
 */
#include "characters/monsters/core/monster_states.h"

#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/notice_states.h"
#include "engine/core/engine_log.h"
#include "engine/level/instances.h"

#include <array>

namespace {

// Progress marks of the state being left; if they stayed set, the next state would start as if its
// own movement or attack were under way.
constexpr uint32_t SWITCH_CLEARS = MON_MOVING | MON_WALK_STARTED | MON_ANIM_STARTED | MON_ATTACKING;

// The born state lasts until its first process call, which moves the monster on to watching.
void BornProcess(Instance* instance)
{
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
}

void SplashProcess(Instance* instance)
{
    Monster_SwitchState(instance, MONSTER_STATE_FALL);
}

// A macro because the role is pasted into two function names: ROW(Watch) gives MonState_WatchEntry
// and MonState_WatchProcess.
#define ROW(Role)                                                                                                      \
    {                                                                                                                  \
        FunctionWordOf(MonState_##Role##Entry), FunctionWordOf(MonState_##Role##Process)                               \
    }
// Built once, in the order of MonsterState.
const std::array<MonsterStateRow, MONSTER_STATE_COUNT> ROWS = {{
    {FunctionWordOf(MonState_Nothing), FunctionWordOf(BornProcess)},
    ROW(Pursue),
    ROW(Watch),
    ROW(Lifted),
    ROW(Fall),
    ROW(Wander),
    ROW(Attack),
    ROW(Drained),
    ROW(Hit),
    ROW(Stunned),
    ROW(Grabbed),
    ROW(Thrown),
    ROW(Slammed),
    ROW(ChooseAttack),
    ROW(Held),
    ROW(Land),
    ROW(FatalHit),
    {FunctionWordOf(MonState_Nothing), FunctionWordOf(MonState_Nothing)},
    {FunctionWordOf(MonState_SplashEntry), FunctionWordOf(SplashProcess)},
    ROW(KeepAway),
    ROW(Wait),
    {FunctionWordOf(MonState_SpecialAttackEntry), FunctionWordOf(MonState_AttackProcess)},
    ROW(Startled),
    ROW(Dead),
    ROW(NoticeClose),
    ROW(Call),
    ROW(Lurk),
    ROW(Feed),
    ROW(Missile),
    ROW(Impaled),
    ROW(Frozen),
}};
#undef ROW

// States whose entry empties the queue.
bool EmptiesQueue(int32_t state)
{
    // Messages sent before a switch to one of these states are thrown away instead of being
    // answered in it.
    return state == MONSTER_STATE_LIFTED || state == MONSTER_STATE_DRAINED || state == MONSTER_STATE_GRABBED ||
           state == MONSTER_STATE_FATAL_HIT || state == MONSTER_STATE_DEAD;
}

} // namespace

void MonState_Nothing(Instance*)
{
}

const MonsterStateRow* Monster_GenericStates()
{
    return ROWS.data();
}

const MonsterStateRow* MonKind_FindState(const Instance* instance, int32_t state)
{
    if (state < 0 || state >= MONSTER_STATE_COUNT) {
        EngineLog_Once(ONCE_MONSTER_STATE, 0, LOG_OBJECTS, "monster %d: state %d does not exist: nothing runs",
                       instance->id, state);
        // The inert row has empty functions for both calls, so callers get a valid row for a bad
        // number too.
        return &ROWS[MONSTER_STATE_INERT];
    }
    const MonsterKindTable* kind = instance->object ? Monster_KindTable(instance->object.get()) : nullptr;
    // Rows are read until state -1 and the first match wins, so a kind's list must end with -1.
    // The match is returned as a view of the override from its entry word on, which needs entry
    // and process to lie there just as in MonsterStateRow.
    if (kind && kind->overrides)
        for (const MonsterStateOverride* row = kind->overrides.get(); row->state != -1; ++row)
            if (row->state == state)
                return reinterpret_cast<const MonsterStateRow*>(&row->entry);
    return &ROWS[size_t(state)];
}

// Returns what Path_FreeSlot gives for the path slot the old state held, or -1 when there was no
// slot or no monster data. A switch to the current state is not filtered out: it enters that state
// again.
int32_t Monster_SwitchState(Instance* instance, int32_t state)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return -1;
    if (data->flags & MON_ATTACK_SPHERES)
        Monster_AttackSpheresOff(instance);
    // While an entry is still due, the current state has not begun, so it is not recorded. Going
    // from watch to hit to stunned before any entry runs leaves prevState at watch.
    if (!(data->flags & MON_ENTERING))
        data->prevState = int8_t(data->state);
    if (EmptiesQueue(state))
        State_QueueClear(&data->queue);
    data->state = state;
    data->flags = (data->flags & ~SWITCH_CLEARS) | MON_ENTERING;
    if (data->pathSlot == MONSTER_NO_PATH_SLOT)
        return -1;
    const int32_t offset = Path_FreeSlot(data->pathSlot);
    // Forgotten once freed, so the next switch cannot free a slot that may belong to another
    // monster by then.
    data->pathSlot = MONSTER_NO_PATH_SLOT;
    return offset;
}

// For callers that need the entry's effects at once. The flag is cleared after the entry has run,
// so the entry is no longer due.
int32_t Monster_SwitchStateNow(Instance* instance, int32_t state)
{
    const int32_t result = Monster_SwitchState(instance, state);
    if (MonsterData* data = Monster_Data(instance)) {
        Monster_RunEntry(instance);
        data->flags &= ~MON_ENTERING;
    }
    return result;
}

void Monster_RunEntry(Instance* instance)
{
    // A module's row without a function does nothing there.
    if (const MonsterData* data = Monster_Data(instance))
        if (const uint32_t entry = MonKind_FindState(instance, data->state)->entry)
            FunctionFromWord<MonsterStateFn>(entry)(instance);
}

// The state is read at the call, so if the entry has already switched on, the process of the newer
// state runs.
void Monster_RunProcess(Instance* instance)
{
    if (const MonsterData* data = Monster_Data(instance))
        if (const uint32_t process = MonKind_FindState(instance, data->state)->process)
            FunctionFromWord<MonsterStateFn>(process)(instance);
}
