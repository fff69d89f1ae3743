// The generic states of a monster's attacks: choose attack, the attack and the special attack, the
// missile, and feeding on a struck target.
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_upper_calls.h"
#include "characters/player/player_modes.h"
#include "engine/core/game_tracker.h"
#include "engine/level/query_ids.h"

using namespace states;

namespace {

// Tested in the flags of the target's record, beside SENSE_STRUCK_FEEDING; once it is clear,
// feeding goes back to choosing an attack.
constexpr uint16_t TARGET_HAS_FOOD = 0x20;

const MonsterAttack* CurrentAttack(const MonsterData& data)
{
    return data.attack.get();
}

// Answers -1 without an attack or for a step outside the table, and callers pass that on as the
// slot. The bound is the table's size, not stepCount, because onStep and offStep come through here
// too.
int32_t StepSlot(const MonsterAttack* attack, int32_t step)
{
    return attack && step >= 0 && step < MONSTER_MAX_STEPS ? attack->stepSlots[step] : -1;
}

// Clamped so that a larger stepCount cannot run past stepSlots. Without an attack it is 0, so the
// first animation end leaves the attack state.
int32_t StepCount(const MonsterAttack* attack)
{
    return attack ? (attack->stepCount < MONSTER_MAX_STEPS ? attack->stepCount : MONSTER_MAX_STEPS) : 0;
}

// Common start of both attack states. It plays whatever data.attack already holds, so the choice
// must be made before this call.
void BeginAttack(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttack* attack = CurrentAttack(data);
    data.apiMode = MONSTER_MODE_ATTACKING;
    data.attackStep = 0;
    Monster_PlaySlot(instance, StepSlot(attack, 0), MONSTER_PLAY_ONCE);
    // The duration counts frames and the timer milliseconds, hence the factor. This timer does not
    // end the attack, which lasts until its steps have played; it only decides how long turning to
    // the target is unconditional.
    data.stateTimer = Module_After(instance, attack ? attack->duration * GAME_FRAME_MS : 0);
}

} // namespace

// The behaviour's missile number is an index into the attributes' table: 0 is the first row, and a
// negative number means no missile and gives null.
const MonsterMissile* Monster_CombatMissile(Instance* instance)
{
    const MonsterData& data = *Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour && data.behaviour->combat ? data.behaviour->combat.get() : nullptr;
    if (!combat || !attributes->missiles || combat->missile < 0)
        return nullptr;
    return attributes->missiles.get() + combat->missile;
}

// Attack and special attack.
void MonState_AttackEntry(Instance* instance)
{
    BeginAttack(instance);
}

void MonState_AttackProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttack* attack = CurrentAttack(data);
    const MonsterAnimEntry* step = Monster_EntryOfSlot(instance, StepSlot(attack, data.attackStep));
    // The step's own distance drives the monster only when Monster_RootMoves denies that the
    // animation does; otherwise both would move it.
    if (step && step->framesDistance && !Monster_RootMoves(instance)) {
        data.speed = step->framesDistance;
        Monster_MoveForward(instance);
    }
    const MonsterAnimEntry* current = data.anim.get();
    if (attack && current) {
        // Compares the entry now playing with that of onStep, so the frame counts only in the
        // right animation. With onStep 1 and onFrame 5, passing frame 5 of step 0 does nothing.
        if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->onStep)) &&
            State_AnimPassedFrame(instance, 0, attack->onFrame)) {
            Monster_AttackSphereAt(instance, attack->segment);
        } else if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->offStep)) &&
                   State_AnimPassedFrame(instance, 0, attack->offFrame) && (data.flags & MON_ATTACK_SPHERES)) {
            // Reached only while MON_ATTACK_SPHERES is set, so a swing whose spheres never came on
            // does not tell the target that an attack ended.
            Monster_AttackSpheresOff(instance);
            if (data.target)
                data.target->otherState |= OTHER_OUR_ATTACK_ENDED;
        }
    }
    // With a stepCount of 2, the first end raises attackStep to 1 and plays that slot; the second
    // raises it to 2 and returns to choosing an attack.
    if (Monster_TakeAnimEnded(instance)) {
        data.attackStep = uint8_t(data.attackStep + 1);
        if (data.attackStep < StepCount(attack))
            Monster_PlaySlot(instance, StepSlot(attack, data.attackStep), MONSTER_PLAY_ONCE);
        else
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Instance* target = Module_TargetOf(data);
    // Turning stops only when the timer has run out and the target is in a lock-on mode as well;
    // either one alone lets the monster go on tracking.
    if (target && !Uncut_IsPossessed(instance) &&
        (!Module_Passed(instance, data.stateTimer) || !(Instance_Query(target, QUERY_MODE) & MODE_LOCK_ON)))
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    Monster_DrainQueue(instance);
}

void MonState_SpecialAttackEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    // A special number outside the attack table leaves data.attack as it was, and BeginAttack then
    // plays that earlier choice.
    if (combat && attributes->attacks && combat->special >= 0 && combat->special < attributes->attackCount)
        data.attack = attributes->attacks.get() + combat->special;
    BeginAttack(instance);
    // The ambush is over once its attack starts. An ambushType of 255 means that none is set, so
    // the base behaviour takes over.
    if (data.behaviourType == TYPE_AMBUSHES)
        data.behaviourType = data.ambushType == 255 ? data.baseBehaviour : data.ambushType;
}

// Choose attack.
void MonState_ChooseAttackEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.apiMode = MONSTER_MODE_CHOOSING;
    data.flags = (data.flags | MON_ATTACK_STANCE) & ~MON_HAS_GOAL;
}

// The tests run by priority: a lost target or a script first, then feeding, territory, distance,
// and last the attack itself. In range the state drains its alerts and returns early; the later
// branches share the drain at the end.
void MonState_ChooseAttackProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!data.target || (data.flags & MON_SCRIPTED)) {
        SwitchTo(instance, MONSTER_STATE_WATCH);
        return;
    }
    if ((data.flags & MON_FEEDS) && (data.target->flags & SENSE_STRUCK_FEEDING)) {
        SwitchTo(instance, MONSTER_STATE_FEED);
        return;
    }
    const bool inTerritory = Monster_InTerritory(instance);
    // Outside its territory the monster still fights until attackTimer has passed, and only then
    // goes to pursue.
    if (inTerritory || !Module_Passed(instance, data.attackTimer)) {
        data.lookAt = const_cast<MathVector*>(TargetPoint(data));
        if (Monster_KeepDistance(instance)) {
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        } else if (data.target->distance < GroupRange(data) || data.behaviourType == TYPE_MISSILE_ONLY) {
            // Both flags drop when the move's animation loops or ends, before the tests below, so
            // a new choice can follow in the same call.
            if ((data.flags & MON_WALK_STARTED) && (AtLoopPoint(instance) || Ended(instance)))
                data.flags &= ~(MON_WALK_STARTED | MON_ATTACKING);
            if (Monster_DodgeTest(instance)) {
                Monster_PlaySlot(instance, Monster_SideStep(instance), MONSTER_PLAY_ONCE);
                // Setting both flags bars the attack tests until the side step is over. An
                // ordinary move sets only MON_WALK_STARTED, so an attack can still interrupt it.
                data.flags |= MON_ATTACKING | MON_WALK_STARTED;
            } else if (!(data.flags & MON_ATTACKING)) {
                int32_t result;
                if (data.behaviourType == TYPE_MISSILE_ONLY) {
                    result = Monster_MissileTest(instance, data.target.get());
                } else {
                    MonsterAttack* attack = Monster_PickAttack(instance, data.target.get());
                    result = Monster_MeleeTest(instance, data.target.get(), attack);
                    // Stored only when the melee test grants the attack; any other result leaves
                    // the previous choice in place.
                    if (result == 1)
                        data.attack = attack;
                }
                // Result 1 starts the attack and 2 the missile. Any other result goes to
                // Monster_ChooseMove, where a move of 0 means standing, and only if no move is
                // still playing.
                if (result == 1) {
                    SwitchTo(instance, MONSTER_STATE_ATTACK);
                } else if (result == 2) {
                    SwitchTo(instance, MONSTER_STATE_MISSILE);
                } else if (!(data.flags & MON_WALK_STARTED)) {
                    if (const int32_t move = Monster_ChooseMove(instance, result)) {
                        Monster_PlaySlot(instance, move, MONSTER_PLAY_ONCE);
                        data.flags |= MON_WALK_STARTED;
                    } else {
                        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
                    }
                }
            }
            TurnToTarget(instance, MONSTER_TURN_DEFAULT);
            Monster_AlertDrain(instance);
            return;
        } else if (data.behaviourType == TYPE_KEEPS_AWAY) {
            SwitchTo(instance, MONSTER_STATE_WANDER);
        } else if ((data.flags & MON_FOLLOWER) && !data.leader) {
            // A follower without a leader does not pursue a distant target by itself.
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        } else {
            SwitchTo(instance, MONSTER_STATE_PURSUE);
        }
    } else {
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    }
    Monster_AlertDrain(instance);
}

// Feed.
void MonState_FeedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_FEED, MONSTER_PLAY_LOOP);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    // Without combat data the time is 0; the process would leave the state in that case anyway.
    data.stateTimer = Module_After(instance, combat ? combat->feedTime : 0);
}

void MonState_FeedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    Instance* target = Module_TargetOf(data);
    if (!data.target) {
        SwitchTo(instance, MONSTER_STATE_WATCH);
    } else if (!combat || !target || data.target->distance > combat->feedRange ||
               !(data.target->flags & SENSE_STRUCK_FEEDING) || !(data.target->flags & TARGET_HAS_FOOD) ||
               (data.flags & MON_SCRIPTED) || Module_Passed(instance, data.stateTimer)) {
        SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    } else {
        Monster_DrainBeam(instance, target);
        // Posted on each call while feeding lasts. A feedStrength of 16 drains 4096 from the
        // target and heals the monster by 2; the division drops the remainder, so a strength of 4
        // heals 0.
        Instance_Post(target, MSG_HEALTH_DRAIN, uint32_t(combat->feedStrength * 256));
        Instance_Post(instance, MSG_HEAL, uint32_t(combat->feedStrength / 8));
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    }
    Monster_DrainQueue(instance);
    // Checked after the drain, so that a state change made there counts too. If the mark stayed
    // set, the choose-attack state would send a feeding monster straight back here.
    if (data.state != MONSTER_STATE_FEED && data.target)
        data.target->flags &= uint16_t(~SENSE_STRUCK_FEEDING);
}

// Missile.
void MonState_MissileEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterMissile* missile = Monster_CombatMissile(instance);
    Monster_PlaySlot(instance, missile ? missile->stepSlots[0] : -1, MONSTER_PLAY_ONCE);
    data.attackStep = 0;
}

void MonState_MissileProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // A possessed monster may shoot without a target, since its shot goes through Uncut_AimAhead.
    const bool possessed = Uncut_IsPossessed(instance);
    Instance* target = Module_TargetOf(data);
    const MonsterMissile* missile = Monster_CombatMissile(instance);
    if ((target || possessed) && missile) {
        const int32_t steps =
            missile->stepCount < MONSTER_MAX_MISSILE_STEPS ? missile->stepCount : MONSTER_MAX_MISSILE_STEPS;
        if (Monster_TakeAnimEnded(instance)) {
            data.attackStep = uint8_t(data.attackStep + 1);
            if (data.attackStep < steps)
                Monster_PlaySlot(instance, missile->stepSlots[data.attackStep], MONSTER_PLAY_ONCE);
            else
                SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
        }
        // bytes[5] holds the step that launches and bytes[4] the frame within it. The bound keeps
        // the step inside stepSlots; a number beyond it plays the steps without launching.
        const int32_t launchStep = missile->bytes[5];
        if (launchStep < MONSTER_MAX_MISSILE_STEPS && data.anim &&
            data.anim.get() == Monster_EntryOfSlot(instance, missile->stepSlots[launchStep]) &&
            State_AnimPassedFrame(instance, 0, missile->bytes[4])) {
            if (possessed)
                Uncut_AimAhead(instance, missile);
            else
                Monster_LaunchAtTarget(instance, missile, target);
            // A nonzero bytes[11] makes the launch use up the monster's missile flag; with zero
            // the flag survives the shot.
            if (missile->bytes[11])
                data.flags &= ~MON_HAS_MISSILE;
        }
        if (!possessed)
            TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    } else {
        SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Monster_DrainQueue(instance);
}
