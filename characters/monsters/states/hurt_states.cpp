// The generic states of a hurt monster that lives on: hit, stunned, drained (which a holder may
// finish), and frozen until it thaws or is shattered.
#include "characters/monsters/states/hurt_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "world/physics.h"

using namespace states;

namespace {

// The knock-back from the target with the last impact: slot 0 when it turned to face the blow.
void KnockedBack(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t turned = Monster_KnockBack(instance, Module_TargetOf(data), data.impact.get());
    Monster_PlaySlot(instance, turned ? SLOT_KNOCKED_FRONT : SLOT_KNOCKED_BEHIND, MONSTER_PLAY_ONCE);
}

// Both the hit and the stunned entry leave this mark in the target's record. With no target there
// is no record to mark, and the knock-back still goes ahead.
void MarkTargetHit(MonsterData& data)
{
    if (data.target)
        data.target->otherState |= OTHER_HIT_US;
}

// The knock-back's slowing, stopped at rest.
void SlowDown(Instance* instance)
{
    Monster_DrainQueue(instance);
    // The stop comes between the queue and the integration, so this frame's movement already uses
    // the speed it leaves.
    Physics_StopAtSpeed(instance, 0, 0, 0);
    Monster_Integrate(instance);
}

// Called last in the hit and stunned processes, each with its own state. Because data.state is
// read after the timer tests and the queue, a change made by either in this frame also takes the
// TYPE_PHYSICAL bit off the mask.
void SenseOffUnless(Instance* instance, int32_t state)
{
    if (Monster_BornData(instance).state != state)
        instance->proximityMask &= ~TYPE_PHYSICAL;
}

} // namespace

// Drained.
void MonState_DrainedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_DRAINED, MONSTER_PLAY_ONCE);
    // MON_DYING stays on while the monster can still be finished; the process takes it back only
    // when stateTimer runs out.
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING;
    Monster_AllSpheresOff(instance);
    // The monster has 30000 ms in which it may be finished. If they pass first, the process
    // revives it by way of the fall.
    data.stateTimer = Module_After(instance, 30000);
    StopHorizontal(instance);
    Monster_ReleaseChildren(instance);
}

void MonState_DrainedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Monster_SlotIsCurrent(instance, SLOT_DRAINED))
        DrainEffects(instance);
    if (Ended(instance)) {
        // When both slots give the same entry there is no separate ending, so the end of that
        // animation means death. With two entries, the end of the first only sets the timer 1000
        // ms ahead, and the end of the second switches to dead.
        const bool twoParts =
            Monster_EntryOfSlot(instance, SLOT_DRAINED) != Monster_EntryOfSlot(instance, SLOT_DRAINED_END);
        if (Monster_SlotIsCurrent(instance, SLOT_DRAINED) && twoParts)
            data.stateTimer = Module_After(instance, 1000);
        else
            SwitchTo(instance, MONSTER_STATE_DEAD);
    } else if (Module_Passed(instance, data.stateTimer)) {
        // Undoes the entry before the switch: the dying flag goes off and the body spheres, put
        // out with all the others, come back on.
        data.flags &= ~MON_DYING;
        Monster_BodySpheresOn(instance);
        SwitchTo(instance, MONSTER_STATE_FALL);
    }
    EachMessage(instance, [&](Message& message) {
        if (message.id != MSG_FINISH)
            return;
        // The timer starts again so that a revival nearly due does not cut the ending short.
        // BeginDrained gets the holder's id, or 0 when nobody holds the monster, and only a real
        // holder is told to turn its hit spheres off.
        data.stateTimer = Module_After(instance, 30000);
        BeginDrained(instance, data.held ? uint32_t(data.held->id) : 0);
        if (Instance* holder = data.held.get())
            Instance_Post(holder, MSG_HIT_SPHERES_OFF, 7);
        data.deathMode = DEATH_LIES_ON;
        Monster_PlaySlot(instance, SLOT_DRAINED_END, MONSTER_PLAY_ONCE);
    });
}

// Hit.
void MonState_HitEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    MarkTargetHit(data);
    data.flags |= MON_ATTACK_STANCE;
    KnockedBack(instance);
    data.apiMode = MONSTER_MODE_STUNNED;
    SenseOn(instance);
    data.attackTimer = Module_After(instance, 9900);
}

// The entry does not write stateTimer itself, so this state lasts as long as the value left there
// once the entry and its calls are done. If the knock-back animation ends sooner, the stand loops
// for the rest of the time.
void MonState_HitProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Module_Passed(instance, data.stateTimer)) {
        SwitchTo(instance, (data.flags & MON_STUNNED) ? MONSTER_STATE_STUNNED : MONSTER_STATE_CHOOSE_ATTACK);
        // Cleared before SlowDown integrates, so what is left of the knock-back does not carry the
        // monster on in the frame of the switch.
        instance->physics.velocity = {};
    } else if (Ended(instance)) {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    }
    SlowDown(instance);
    SenseOffUnless(instance, MONSTER_STATE_HIT);
}

// Stunned.
void MonState_StunnedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    // Three ways in: a hit in this frame knocks the monster back, a fresh stun without a hit picks
    // its animation by damageKind, and a monster already stunned keeps the animation it has.
    if (data.flags & MON_HIT_THIS_FRAME) {
        MarkTargetHit(data);
        data.flags |= MON_GLYPH_STUNNED | MON_ATTACK_STANCE;
        KnockedBack(instance);
    } else if (!(data.flags & MON_STUNNED)) {
        switch (data.damageKind) {
        case DAMAGE_BURN:
            Monster_PlaySlot(instance, SLOT_BURNING, MONSTER_PLAY_LOOP);
            break;
        case DAMAGE_WATER:
        case DAMAGE_KNOCKDOWN:
            Monster_PlaySlot(instance, SLOT_STUNNED_HAZARD, MONSTER_PLAY_LOOP);
            break;
        case DAMAGE_STUN:
            Monster_PlaySlot(instance, SLOT_STUNNED_HAZARD_512, MONSTER_PLAY_ONCE);
            break;
        default:
            Monster_PlaySlot(instance, SLOT_STUNNED, MONSTER_PLAY_LOOP);
        }
    }
    // Set after the branches above, because they need to know whether MON_STUNNED was on before
    // this entry.
    data.flags |= MON_STUN_EFFECT | MON_STUNNED | MON_ATTACK_STANCE;
    // Without combat data both timers fall due at once. Water doubles only the stun when
    // hazards[0] is set: a stunTime of 3000 gives 6000 in timerB, while timerA keeps the plain
    // stunEffectTime.
    int32_t stunned = combat ? combat->stunTime : 0;
    if (data.damageKind == DAMAGE_WATER && data.behaviour && data.behaviour->hazards[0])
        stunned *= 2;
    data.timerA = Module_After(instance, combat ? combat->stunEffectTime : 0);
    data.timerB = Module_After(instance, stunned);
    data.apiMode = MONSTER_MODE_STUNNED;
    SenseOn(instance);
}

void MonState_StunnedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // While MON_STUNNED is on, each end of an animation plays the stunned slot again. Once it is
    // off, the next end leads to choosing an attack.
    if (Ended(instance)) {
        if (data.flags & MON_STUNNED)
            Monster_PlaySlot(instance, SLOT_STUNNED, MONSTER_PLAY_ONCE);
        else
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    if (Module_Passed(instance, data.stateTimer)) {
        instance->physics.velocity = {};
        // The slot test keeps the get-up from starting over every frame. It can then run to its
        // end, where the branch above leaves the state.
        if (!(data.flags & MON_STUNNED) && !Monster_SlotIsCurrent(instance, SLOT_GET_UP))
            Monster_PlaySlot(instance, SLOT_GET_UP, MONSTER_PLAY_ONCE);
    }
    SlowDown(instance);
    SenseOffUnless(instance, MONSTER_STATE_STUNNED);
}

// Frozen.
namespace {
constexpr int32_t FROZEN_THAW_MS = 1000, FROZEN_THAW_STEP = 4; // the glyph word in the last second: ms left x 4
} // namespace

void MonState_FrozenEntry(Instance* instance)
{
    Monster_HoldAnimations(instance, true);
    Monster_BornData(instance).stateTimer = Module_After(instance, 7000);
}

// Both ways out of this process, the thaw and the shattering, release the hold before they switch.
// A new way out must do the same, or the next state begins with its animations held.
void MonState_FrozenProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Module_Passed(instance, data.stateTimer)) {
        Monster_HoldAnimations(instance, false);
        instance->glyphWord = 0;
        SwitchTo(instance, MONSTER_STATE_WATCH);
    } else if (const int32_t left = int32_t(data.stateTimer - Monster_Clock(instance)); left < FROZEN_THAW_MS) {
        // The glyph's hold thaws over the last second.
        instance->glyphWord = int16_t(left * FROZEN_THAW_STEP);
    }
    EachMessage(instance, [&](Message& message) {
        // A blade impact shatters whatever its data, a blade finish only with data 4096.
        // damageKind is set before the switch, so the fatal hit finds the new kind.
        if (message.id == MSG_BLADE_IMPACT || (message.id == MSG_BLADE_FINISH && message.data == 4096)) {
            data.damageKind = DAMAGE_SHATTER;
            Monster_HoldAnimations(instance, false);
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        }
    });
}

void Monster_HoldAnimations(Instance* instance, bool hold)
{
    MonsterData& data = Monster_BornData(instance);
    if (hold) {
        data.flags |= MON_ANIMS_HELD;
        instance->flags2 |= INSTANCE2_WATCHED;
    } else {
        data.flags &= ~MON_ANIMS_HELD;
        instance->flags2 &= ~INSTANCE2_WATCHED;
    }
}
