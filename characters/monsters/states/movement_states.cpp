// The generic states that move a monster about: pursue, watch, wander, keep away and wait, with the
// switch by notice behaviour.
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_upper_calls.h"
#include "engine/core/random.h"
#include "engine/level/stream_units.h"

using namespace states;

namespace {

// Given to Monster_TurnRate by the keep-away process where other states pass a MONSTER_TURN_
// value; the rate itself is what that call returns.
constexpr int32_t TURN_34 = 3;

// True only for a guard with an intro, when the point lies beyond leashRadius from the intro's
// position. With a radius of 2000, a point at 2000 is still inside and one at 2001 is away. A null
// point counts as not away, so callers may pass a target point that does not exist.
bool IsGuardAwayFrom(const Instance* instance, const MathVector* point)
{
    const MonsterData& data = *Monster_Data(instance);
    if (data.behaviourType != TYPE_GUARDS || !instance->intro || !point)
        return false;
    const MathVector& home = instance->intro->position;
    return Math_ApproxDistance3D(point->x - home.x, point->y - home.y, point->z - home.z) > data.leashRadius;
}

} // namespace

// Pursue.
void MonState_PursueEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags |= MON_MOVING;
    Monster_NewPathSlot(&data);
    Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    data.apiMode = MONSTER_MODE_WALKING;
}

// Picks a goal first (home, target or leader), then checks the ground there, then takes one step
// along the path. Every way out drains the message queue, the scripted one through
// Monster_ScriptedDrain, so a new early return has to do so too.
void MonState_PursueProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Cleared first, so the returns before the goal is settled leave no look-at point behind.
    data.lookAt = nullptr;
    if (data.flags & MON_SCRIPTED) {
        Monster_ScriptedDrain(instance);
        return;
    }
    enum { MODE_HOME, MODE_TARGET, MODE_LEADER } mode = MODE_HOME;
    int32_t stop = 0;
    const SenseRecord* record = nullptr;
    if (Monster_InTerritory(instance)) {
        // A guard past its leash goes home even when it has a target. The mode stays MODE_HOME and
        // the stop 0, as for a monster outside its territory.
        if (IsGuardAwayFrom(instance, &instance->position)) {
            data.goal = instance->intro->position;
        } else if (!data.target) {
            SwitchTo(instance, MONSTER_STATE_WATCH);
            Monster_DrainQueue(instance);
            return;
        } else if ((data.flags & MON_FEEDS) && (data.target->flags & SENSE_STRUCK_FEEDING)) {
            SwitchTo(instance, MONSTER_STATE_FEED);
            Monster_DrainQueue(instance);
            return;
        } else {
            // A follower goes for its leader only while it has one and that record lacks
            // SENSE_NEAR_LEADER. Otherwise it hunts the target itself, like a monster that follows
            // nobody.
            const bool leads = !(data.flags & MON_FOLLOWER) || !data.leader || (data.leader->flags & SENSE_NEAR_LEADER);
            const MonsterCombat* combat = Monster_CombatOf(&data);
            if (leads) {
                record = data.target.get();
                mode = MODE_TARGET;
                // This may go below zero: a group range of 150 gives -50. The walk or run choice
                // uses it as it is, while the path step gets 0 instead.
                stop = GroupRange(data) - 200;
            } else {
                record = data.leader.get();
                mode = MODE_LEADER;
                stop = combat ? combat->followDistance : 0;
            }
            if (Monster_MissileTest(instance, const_cast<SenseRecord*>(record)) == 2) {
                SwitchTo(instance, MONSTER_STATE_MISSILE);
                Monster_DrainQueue(instance);
                return;
            }
            Instance* goal = record->instance.get();
            // If the record's instance is gone, data.goal keeps its last position and the monster
            // heads there.
            if (goal)
                data.goal = goal->position;
            // A goal in a unit the monster may not enter, or beyond a guard's leash, ends the
            // chase. For a target, the watch state makes the same kind of test and turns on the
            // spot, so the monster does not switch straight back.
            if ((goal && !Monster_UnitAllowed(instance, goal->currentUnit)) || IsGuardAwayFrom(instance, &data.goal)) {
                SwitchTo(instance, MONSTER_STATE_WATCH);
                Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
                Monster_DrainQueue(instance);
                return;
            }
        }
    } else {
        data.goal = data.home;
    }
    data.lookAt = &data.goal;
    // No step is taken towards a goal without ground under it. On the way home this also zeroes
    // units[0], the same giving up as in case 2 below.
    if (!Monster_GroundAt(instance, &data.goal)) {
        Monster_NewPathSlot(&data);
        Monster_DrainQueue(instance);
        if (mode == MODE_HOME)
            data.units[0] = 0;
        return;
    }
    const MonsterAnimEntry* walk = Monster_EntryOfSlot(instance, SLOT_WALK);
    const int32_t distance = mode == MODE_HOME || !record ? 0 : record->distance;
    // It runs until the distance left is less than the stop plus one walk's root distance. With a
    // stop of 600 and a rootDistance of 400 it runs at 1000 and walks at 999. Going home, both
    // distance and stop are 0, so a walk with a positive rootDistance is always chosen.
    const int32_t slot = distance >= stop + (walk ? walk->rootDistance : 0) ? SLOT_RUN : SLOT_WALK;
    switch (Monster_StepAlongPath(instance, slot, stop < 0 ? 0 : stop)) {
    case 2:
        // A guard that cannot path home forgets its territory and hunts anywhere.
        if (mode == MODE_HOME)
            data.units[0] = 0;
        Monster_NewPathSlot(&data);
        break;
    case 3:
        SwitchTo(instance, MONSTER_STATE_WATCH);
        break;
    case 4:
        // What follows depends on the goal: home leads to the watch, a target to choosing an
        // attack. Behind a leader the state goes on with a new path slot, since the leader may
        // move again.
        if (mode == MODE_HOME)
            SwitchTo(instance, MONSTER_STATE_WATCH);
        else if (mode == MODE_TARGET)
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
        else
            Monster_NewPathSlot(&data);
        break;
    default:
        break;
    }
    Monster_DrainQueue(instance);
}

// Watch.
void MonState_WatchEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.apiMode = MONSTER_MODE_IDLE;
    if (data.target)
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    else
        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
}

void MonState_WatchProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const bool scripted = data.flags & MON_SCRIPTED;
    if (scripted) {
        if (data.flags2 & MON2_TURN_TO_HEADING) {
            // Here goal.z holds a heading, not a height. Each frame turns by at most the rate, and
            // the mask wraps at 4096: from 4000 to 100 with a rate of 64 the headings are 4064,
            // 32, 96 and 100. The last step equals the whole difference, which clears the flag.
            const int32_t difference = Math_AngleDiff(instance->rotation.z, data.goal.z);
            const int32_t rate = Monster_TurnRate(data, MONSTER_TURN_DEFAULT);
            const int32_t step = difference > rate ? rate : difference < -rate ? -rate : difference;
            instance->rotation.z = int16_t((instance->rotation.z + step) & 0xFFF);
            if (step == difference)
                data.flags2 &= ~MON2_TURN_TO_HEADING;
        }
    } else if (!Monster_InTerritory(instance)) {
        // Pursue does the walking back: outside the territory it takes data.home as its goal.
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    } else if (data.target) {
        Instance* target = Module_TargetOf(data);
        // The monster stays put and only turns when the target is beyond a guard's leash or in a
        // unit it may not enter. Otherwise keeping its distance comes before calling out a new
        // target, and that before an attack.
        const bool stays = IsGuardAwayFrom(instance, TargetPoint(data)) ||
                           (target && !Monster_UnitAllowed(instance, target->currentUnit));
        if (stays)
            TurnToTarget(instance, MONSTER_TURN_DEFAULT);
        else if (Monster_KeepDistance(instance))
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        else if (data.target->flags & SENSE_NEW)
            SwitchTo(instance, MONSTER_STATE_CALL);
        else
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
        data.lookAt = target ? &target->position : nullptr;
    } else if ((data.behaviourType == TYPE_WANDERS || data.behaviourType == TYPE_PATROLS) && AtLoopPoint(instance)) {
        SwitchTo(instance, MONSTER_STATE_WANDER);
    }
    if (!scripted && (!(data.flags & MON_ANIM_STARTED) || AtLoopPoint(instance))) {
        if (data.target)
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        else
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    Monster_AlertDrain(instance);
}

// Wander.
void MonState_WanderEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags |= MON_MOVING | MON_ATTACK_STANCE;
    if (data.flags & MON_SCRIPTED) {
        Monster_PlaySlot(instance, SLOT_WALK, MONSTER_PLAY_LOOP);
    } else {
        Monster_NewPathSlot(&data);
        // A walk already playing is kept, so a monster that goes on from one wander to the next
        // does not break its stride.
        if (!Monster_SlotIsCurrent(instance, SLOT_WALK))
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    data.flags &= ~MON_WALK_STARTED;
    // Time to find a goal: the process tries each frame without one, and after 1000 ms gives up
    // and goes back to the watch.
    data.stateTimer = Module_After(instance, 1000);
}

void MonState_WanderProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Monster_TurnToward(instance, &data.goal, Monster_TurnRate(data, MONSTER_TURN_WALK));
        const MathVector& p = instance->position;
        // A scripted walk steers straight at the goal without a path and counts as arrived within
        // an approximate distance of 300.
        if (Math_ApproxDistance3D(data.goal.x - p.x, data.goal.y - p.y, data.goal.z - p.z) < 300)
            SwitchTo(instance, MONSTER_STATE_WATCH);
        Monster_ScriptedDrain(instance);
        return;
    }
    if (data.flags & MON_HAS_GOAL) {
        const int32_t step = Monster_StepAlongPath(instance, SLOT_WALK, 100);
        if (step == 4) {
            data.flags &= ~MON_HAS_GOAL;
            if (data.behaviourType == TYPE_WAITS) {
                SwitchTo(instance, MONSTER_STATE_WAIT);
            } else if ((Random_Next() & 3) == 0) {
                data.stateTimer = Module_After(instance, 1000);
                SwitchTo(instance, MONSTER_STATE_WANDER);
            } else {
                SwitchTo(instance, MONSTER_STATE_WATCH);
            }
        } else if (step == 2 || step == 3) {
            data.flags &= ~MON_HAS_GOAL;
            SwitchTo(instance, MONSTER_STATE_WATCH);
        }
    } else if (Module_Passed(instance, data.stateTimer)) {
        SwitchTo(instance, MONSTER_STATE_WATCH);
    } else if (data.behaviourType == TYPE_PATROLS) {
        // The marker list in order, back to its start after the 0 end.
        int32_t cursor = data.markerCursor;
        // With markers 5, 9, 0 the visits run 5, 9, 5, 9: cursor 2 finds the 0 and goes back to 0.
        // The capacity test does the same for a full list with no 0 in it. An empty list gives no
        // goal, and the timer ends the state.
        if (cursor < 0 || cursor >= MONSTER_LIST_CAPACITY || data.markers[size_t(cursor)] == 0)
            cursor = 0;
        if (data.markers[size_t(cursor)] != 0) {
            data.markerId = uint8_t(data.markers[size_t(cursor)]);
            // Moved on before the marker is looked up, so one that is not found is passed over and
            // the next frame tries the one after it.
            data.markerCursor = cursor + 1;
            if (Plan_ExactMarker(Stream_GetLevelOfUnit(instance->currentUnit), &data.goal, data.markerId, 0))
                data.flags |= MON_HAS_GOAL;
        }
    } else {
        const Instance* fled = data.fledFrom ? data.fledFrom->instance.get() : nullptr;
        // A monster that fled looks for a point within 800 of what it fled from. Otherwise the
        // centre is its intro, or its own position when it has none, and wanderRadius applies.
        const MathVector centre = fled              ? fled->position
                                  : instance->intro ? instance->intro->position
                                                    : instance->position;
        if (Monster_PickRandomPoint(instance, &centre, fled ? 800 : data.wanderRadius))
            data.flags |= MON_HAS_GOAL;
    }
    Monster_ScriptedDrain(instance);
    // The state is tested again because the code above may already have switched, and that choice
    // must not be overwritten.
    if (data.target && data.state == MONSTER_STATE_WANDER && !(data.flags & MON_ENTERING)) {
        if (Monster_KeepDistance(instance))
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        data.lookAt = Module_TargetOf(data) ? &Module_TargetOf(data)->position : nullptr;
    }
}

// Keep away.
namespace {
constexpr int32_t KEEP_AWAY_ROOM = 1000; // the free distance a direction needs to run away along
} // namespace

void MonState_KeepAwayEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags = (data.flags | MON_MOVING) & ~(MON_ATTACK_STANCE | MON_WALK_STARTED);
    Monster_PlaySlot(instance, SLOT_RUN, MONSTER_PLAY_LOOP);
    data.apiMode = MONSTER_MODE_WALKING;
}

void MonState_KeepAwayProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!data.target) {
        SwitchTo(instance, MONSTER_STATE_WATCH);
        // Undoes a behaviour taken on when the target was noticed, so the watch goes on with the
        // monster's base type.
        data.behaviourType = data.baseBehaviour;
        return;
    }
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // A follower whose leader is nearer than the target joins the leader through pursue, unless
    // bit 0x4 of the attributes' type rules that out. This comes before the range test, so it also
    // holds for a target already far off.
    if ((data.flags & MON_FOLLOWER) && data.leader && data.leader->distance < data.target->distance &&
        !(attributes->type & 0x4)) {
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    } else if (data.behaviour && data.target->distance > data.behaviour->pursuitRange) {
        SwitchTo(instance, MONSTER_STATE_WANDER);
    } else if (Monster_InTerritory(instance)) {
        // Away from the target, turned to the open direction nearest that; the run's root motion
        // carries it.
        const Instance* target = Module_TargetOf(data);
        if (target) {
            // The heading from the target to the monster points directly away from it. The turn
            // towards the free direction is limited per frame and wrapped as in the watch.
            const int32_t away = Sense_FreeDirection(
                instance, Math_HeadingTo(&target->position, &instance->position) & 0xFFF, KEEP_AWAY_ROOM);
            const int32_t difference = Math_AngleDiff(instance->rotation.z, away);
            const int32_t rate = Monster_TurnRate(data, TURN_34);
            const int32_t step = difference > rate ? rate : difference < -rate ? -rate : difference;
            instance->rotation.z = int16_t((instance->rotation.z + step) & 0xFFF);
        }
        Monster_DrainQueue(instance);
    } else {
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    }
}

// Wait.
void MonState_WaitEntry(Instance* instance)
{
    Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
}

void MonState_WaitProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags & MON_SCRIPTED) && data.target) {
        // A waiting monster takes up its notice behaviour at once, while an ambusher holds still
        // until the target is in reach. Any other type goes straight to keeping away or pursuing.
        if (data.behaviourType == TYPE_WAITS) {
            Monster_SwitchByBehaviour(instance, data.noticeBehaviour);
        } else if (data.behaviourType == TYPE_AMBUSHES) {
            if (!(data.flags & MON_ATTACKING) && Monster_InReach(instance)) {
                // A sideStep of 1 goes left, any other nonzero value right, and 0 attacks from the
                // spot after facing the target. MON_ATTACKING keeps the side step from starting
                // again each frame.
                if (data.sideStep) {
                    Monster_PlaySlot(instance, data.sideStep == 1 ? SLOT_SIDE_STEP_LEFT : SLOT_SIDE_STEP_RIGHT,
                                     MONSTER_PLAY_ONCE);
                    data.flags |= MON_ATTACKING;
                } else {
                    FaceAtOnce(instance, TargetPoint(data));
                    SwitchTo(instance, MONSTER_STATE_SPECIAL_ATTACK);
                }
            }
        } else {
            SwitchTo(instance, data.behaviourType == TYPE_KEEPS_AWAY ? MONSTER_STATE_KEEP_AWAY : MONSTER_STATE_PURSUE);
        }
    }
    // The end of a side step leads on to choosing an attack. The state test leaves alone a switch
    // made above in the same frame.
    if (Ended(instance) && data.state == MONSTER_STATE_WAIT) {
        if (data.flags & MON_ATTACKING)
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
        else
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    Monster_DrainQueue(instance);
}

void Monster_SwitchByBehaviour(Instance* instance, int32_t type)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    switch (type) {
    case TYPE_WANDERS:
        SwitchTo(instance, MONSTER_STATE_WANDER);
        break;
    case TYPE_WAITS:
    case TYPE_AMBUSHES:
        SwitchTo(instance, MONSTER_STATE_WAIT);
        break;
    case TYPE_KEEPS_AWAY:
        SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        break;
    // Guards, patrols and any type not named above start with pursue.
    default:
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    }
    // Written after the switch, so whatever SwitchTo itself runs still sees the old type. Only the
    // low 8 bits of the value are kept.
    data->behaviourType = uint8_t(type);
}
