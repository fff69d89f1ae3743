// The generic states of a dying and dead monster: the fatal hit, the corpse (which burns out, lies
// on something, fades, raises its soul or rises again) and the impaled corpse, with the kind's
// default cleanup.
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "engine/core/game_tracker.h"
#include "engine/level/game_sound.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/sound/sound.h"
#include "render/effects/fx_records.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <climits>

using namespace states;

namespace {

constexpr uint32_t INSTANCE2_REVIVES = 0x20000;
constexpr uint32_t ATTRIBUTE_NO_GRAB = 0x8;
constexpr uint32_t RISE_KEEPS_FLAGS2 = 0xb8080000;

constexpr int32_t BURNING_SOUND = 35, BURNING_SOUND_VOLUME = 100;
constexpr int16_t BURNING_PROBE_HEIGHT = 512; // a burning corpse smoulders on under a roof this low

void StopBurningSound(MonsterData& data)
{
    if (data.burningSound)
        Sound_Stop(data.burningSound);
    data.burningSound = 0;
}

constexpr int32_t FADE_OUT_MS = 4096;
constexpr uint32_t DEAD_CLEARS2 = 0x200c0;
constexpr int32_t LIES_ON_REACH = 1000;  // how far a corpse looks for what it lies on
constexpr int32_t LIES_ON_SEGMENT = 3;   // the corpse's segment that holds it
constexpr int16_t ATTACH_AT_SEGMENT = 1; // the attach request's kind: fixed at the segment

void GlowEnds(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if ((data.flags & MON_KILLED) && Module_Passed(instance, data.glowEnd)) {
        data.flags &= ~MON_KILLED;
        Fx_EndColourCycles(instance, 64);
    }
}

void FollowGroundInWater(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_IN_WATER) {
        if (Monster_GroundCheck(instance))
            data.flags |= MON_ON_GROUND;
        else
            data.flags &= ~MON_ON_GROUND;
    }
    if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
}

void AlarmWhenTargetWasPlayer(Instance* instance)
{
    const Instance* target = Module_TargetOf(Monster_BornData(instance));
    if (target && target == Game_GetTracker()->player)
        Alarm_OnKill(instance);
}

// The corpse cut away from one end to the other, then the end. True once it has ended.
bool FadeOut(Instance* instance)
{
    const MonsterData& data = Monster_BornData(instance);
    const int32_t t = int32_t(Module_Now(instance) - data.timerA);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    Monster_FadeOutCut(instance,
                       t < 0             ? 0
                       : t > FADE_OUT_MS ? FADE_OUT_MS
                                         : t,
                       attributes->burnSegment, attributes->headSegment);
    if (t < FADE_OUT_MS)
        return false;
    Monster_Finish(instance);
    return true;
}

// The parentless physical object of type 0 or 3 nearest the corpse, within reach.
Instance* NearestToLieOn(const Instance* instance)
{
    const InstanceList* list = Game_GetTracker()->instanceList;
    Instance* best = nullptr;
    int32_t bestDistance = LIES_ON_REACH;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next.get()) {
        if (other->parent || !(PhysObj_IsType(other, PHYSOBJ_GENERIC) || PhysObj_IsType(other, PHYSOBJ_ATTACHABLE)))
            continue;
        const MathVector& p = other->position;
        const int32_t d =
            Math_ApproxDistance3D(p.x - instance->position.x, p.y - instance->position.y, p.z - instance->position.z);
        if (d < bestDistance) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

// A corpse that lies on something holds it at its segment 3 and keeps still until it has one:
// the one it held before (a restored corpse waits for it to be born), else the nearest physical
// object.
void LieOnSomething(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_HoldAnimations(instance, true);
    Instance* below = data.heldId ? Instance_FindById(data.heldId) : NearestToLieOn(instance);
    if (!below)
        return;
    if (PhysObj_IsType(below, PHYSOBJ_GENERIC))
        Instance_Post(below, MSG_PHYSOBJ_PICK_UP, State_MakeShortsPtr(0, 0, 0, instance, LIES_ON_SEGMENT));
    else if (PhysObj_IsType(below, PHYSOBJ_ATTACHABLE))
        Instance_Post(below, MSG_PHYSOBJ_ATTACH,
                      State_MakeInstanceShorts(instance, LIES_ON_SEGMENT, 0, 0, 0, 0, ATTACH_AT_SEGMENT));
    data.heldId = below->id;
    data.held = below;
    Monster_HoldAnimations(instance, false);
}

void LinkedInstanceUpkeep(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Instance* linked = Instance_FindById(data.linkedId);
    if (!linked) {
        Monster_SpawnLinked(instance, 1);
        return;
    }
    if (MonsterData* other = Monster_Data(linked); other && other->linkedId == 0)
        other->linkedId = instance->id;
}

void Rise(Instance* instance, uint32_t withFeeding)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (withFeeding && attributes->behaviourCount > 2 && attributes->behaviours) {
        data.flags |= MON_FEEDS;
        data.behaviourIndex = 2;
        data.behaviour = attributes->behaviours.get()[2];
    }
    data.flags &= ~(MON_DYING | MON_FRAGILE | MON_DEAD | MON_ANIMS_HELD);
    data.flags2 &= RISE_KEEPS_FLAGS2;
    data.deathMode = 0;
    data.linkedId = 0;
    Monster_AttackSpheresOn(instance);
    Monster_AttackSpheresOff(instance);
    Monster_PlaySlot(instance, SLOT_RISE, MONSTER_PLAY_ONCE);
    Monster_FreeColourBuffer(instance);
    if (instance->object && (instance->object->flags & OBJECT_PASSES_THROUGH))
        instance->flags2 |= INSTANCE2_MONSTER_CARRIED;
    if (data.flags & MON_REVIVES)
        instance->flags2 |= INSTANCE2_REVIVES;
}

// A burning corpse falls silent at its timer; out of water, with nothing over it to smoulder
// under, the burning is over.
void BurningEnds(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    StopBurningSound(data);
    if (data.flags & MON_IN_WATER)
        return;
    MathVector from = instance->position;
    MathVector to = {from.x, from.y, int16_t(from.z + BURNING_PROBE_HEIGHT)};
    CollideProbe probe{};
    probe.start = &from;
    probe.end = &to;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_ProbeRecordingWater(instance, &probe);
    if (probe.kind == COLLIDE_NONE)
        data.deathMode = DEATH_PLAIN;
}

} // namespace

// Fatal hit.
void MonState_FatalHitEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (instance->parent) {
        Monster_DropFromHolder(instance);
        instance->physics.acceleration.z = MONSTER_GRAVITY;
        data.state = MONSTER_STATE_FATAL_HIT;
    }
    // The instance's own bit keeps it awake; the animation must run on to its end here.
    instance->flags2 |= INSTANCE2_WATCHED;
    data.flags |= MON_DYING | MON_FRAGILE;
    switch (data.damageKind) {
    case DAMAGE_BURN:
        StopBurningSound(data);
        data.burningSound = Sound_PlayAt(instance, BURNING_SOUND, BURNING_SOUND_VOLUME, 0, DEATH_SOUND_DISTANCE);
        Monster_PlaySlot(instance, SLOT_BURNING, MONSTER_PLAY_LOOP);
        data.deathMode = DEATH_BURNING;
        data.stateTimer = Module_After(instance, 3000);
        data.glowEnd = Module_After(instance, 12000);
        break;
    case DAMAGE_SUN:
    case DAMAGE_WATER:
        if (attributes->type & ATTRIBUTE_NO_GRAB)
            Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        else
            Monster_PlaySlot(instance, SLOT_BURNING, MONSTER_PLAY_LOOP);
        data.deathMode = data.damageKind == DAMAGE_SUN ? DEATH_SUN : DEATH_WATER;
        data.flags |= MON_KILLED;
        data.stateTimer = Module_After(instance, 2000);
        data.glowEnd = Module_After(instance, 10000);
        Monster_GlyphColourEffect(instance, 0x4960, -1, 0, 0);
        break;
    case DAMAGE_SHATTER:
        Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        data.deathMode = DEATH_SHATTERED;
        data.stateTimer = Module_Now(instance);
        break;
    default:
        if (Instance* target = Module_TargetOf(data))
            Monster_PlaySlot(instance,
                             Monster_KnockBack(instance, target, data.impact.get()) ? SLOT_KNOCKED_FRONT
                                                                                    : SLOT_KNOCKED_BEHIND,
                             MONSTER_PLAY_ONCE);
        else
            Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        data.stateTimer = Module_Now(instance);
        data.deathMode = DEATH_PLAIN;
        Monster_AllSpheresOff(instance);
    }
    // The knock-back only turns the monster here.
    StopHorizontal(instance);
}

void MonState_FatalHitProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // A collapse slot that names no entry ends as soon as it is asked for.
    const bool collapsing =
        Monster_SlotIsCurrent(instance, SLOT_COLLAPSE) || !Monster_EntryOfSlot(instance, SLOT_COLLAPSE);
    if ((Ended(instance) && collapsing) || data.deathMode == DEATH_SHATTERED) {
        data.flags &= ~MON_STUN_EFFECT;
        SwitchTo(instance, MONSTER_STATE_DEAD);
    } else if ((AtLoopPoint(instance) || Ended(instance)) && Module_Passed(instance, data.stateTimer)) {
        Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        Monster_AllSpheresOff(instance);
    }
    if (data.flags & MON_IN_WATER) {
        if (Monster_GroundCheck(instance))
            data.flags |= MON_ON_GROUND;
        else
            data.flags &= ~MON_ON_GROUND;
    }
    if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
    EachMessage(instance, [&](Message& message) {
        if (message.id == MSG_LOST_GROUND)
            instance->physics.acceleration.z = MONSTER_GRAVITY;
    });
}

// Dead.
void MonState_DeadEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_AllSpheresOff(instance);
    AlarmWhenTargetWasPlayer(instance);
    if (data.prevState == MONSTER_STATE_NONE)
        Monster_PlaySlot(instance, SLOT_LYING_DEAD, MONSTER_PLAY_ONCE);
    data.flags |= MON_DEAD;
    instance->flags2 &= ~DEAD_CLEARS2;
    data.flags &= ~MON_ANIMS_HELD;
    data.timerA = data.spawnValue == 0 ? Module_Now(instance) : 0;
    if (data.spawnValue && !data.linkedId)
        Monster_SpawnLinked(instance, 1);
    if (data.deathMode >= DEATH_SUN && data.deathMode <= DEATH_BURNING)
        Monster_FillColours(instance, 0x101010);
    data.riseArmed = 0;
}

void MonState_DeadProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    GlowEnds(instance);
    if (data.deathMode == DEATH_SHATTERED) {
        Monster_Finish(instance);
        return;
    }
    // A rising monster is no corpse any more: its rise must play.
    if (data.deathMode == DEATH_LIES_ON && (data.flags & MON_DEAD) && !data.held)
        LieOnSomething(instance);
    if (data.deathMode == DEATH_BURNING && Module_Passed(instance, data.stateTimer))
        BurningEnds(instance);
    if (data.linkedId != 0 && data.linkedId != INT_MAX) {
        LinkedInstanceUpkeep(instance);
    } else if (data.flags & MON_DEAD) {
        if (FadeOut(instance))
            return;
    } else if (Ended(instance)) {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        SwitchTo(instance, MONSTER_STATE_WATCH);
    }
    FollowGroundInWater(instance);
    EachMessage(instance, [&](Message& message) {
        if (message.id == MSG_LOST_GROUND) {
            instance->physics.acceleration.z = MONSTER_GRAVITY;
        } else if (message.id == MSG_RISE) {
            Rise(instance, message.data);
        } else if (message.id == MSG_HELD_TAKEN) {
            data.heldId = 0;
            data.riseArmed = 1;
        }
    });
    if (data.riseArmed && data.timerA == 0) {
        data.riseArmed = 0;
        Instance_Post(instance, MSG_RISE, 0);
    }
}

// Impaled.
void MonState_ImpaledEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING | MON_OFF_GROUND_OK;
    Monster_AllSpheresOff(instance);
    Monster_ReleaseChildren(instance);
    Fx_AddEmitterPresetA(instance, attributes->effectSegment, 80);
    StopMotion(instance);
    Level* unit = Stream_GetLevelOfUnit(instance->currentUnit);
    Intro* spike = nullptr;
    if (data.corpseIntro < 0) {
        // No spike in the unit: slot 31, nothing taken, nowhere to move.
        spike = Monster_NearestSpikeIntro(instance->currentUnit, &instance->position);
        if (spike) {
            data.corpseIntro = spike->id;
            Monster_MoveOntoIntro(instance);
        }
    } else if (unit) {
        for (int32_t i = 0; i < unit->introCount && !spike; ++i)
            if (unit->intros.get()[i].id == data.corpseIntro)
                spike = &unit->intros.get()[i];
    }
    int32_t slot = SLOT_IMPALED;
    if (spike) {
        spike->flags &= ~INTRO_SPIKE;
        const int32_t tilt = spike->rotation.x & 4095;
        if (tilt > 3414 || tilt < 682)
            slot = SLOT_IMPALED_SIDE;
    }
    Monster_PlaySlot(instance, slot, MONSTER_PLAY_ONCE);
    data.deathMode = DEATH_LIES_ON;
}

void MonState_ImpaledProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags & MON_DEAD)) {
        if (Ended(instance)) {
            AlarmWhenTargetWasPlayer(instance);
            data.flags |= MON_DEAD;
            instance->flags2 &= ~INSTANCE2_MONSTER_CARRIED;
            data.timerA = Module_Now(instance);
            if (data.spawnValue && !data.linkedId)
                Monster_SpawnLinked(instance, 1);
        }
    } else if (!data.linkedId || data.linkedId == INT_MAX) {
        Level* unit = Stream_GetLevelOfUnit(instance->currentUnit);
        const int32_t t = int32_t(Module_Now(instance) - data.timerA);
        if (t >= FADE_OUT_MS && unit)
            for (int32_t i = 0; i < unit->introCount; ++i)
                if (unit->intros.get()[i].id == data.corpseIntro)
                    unit->intros.get()[i].flags |= INTRO_SPIKE;
        if (FadeOut(instance))
            return;
    } else if (!Instance_FindById(data.linkedId)) {
        Monster_SpawnLinked(instance, 1);
    }
    GlowEnds(instance);
    EachMessage(instance, [](Message&) {});
}

void MonKind_DefaultCleanup(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    Monster_ReleaseChildren(instance);
    if (instance->parent)
        Monster_DropFromHolder(instance);
    if (data->deathMode == DEATH_BURNING)
        StopBurningSound(*data);
    if (data->pathSlot != MONSTER_NO_PATH_SLOT) {
        Path_FreeSlot(data->pathSlot);
        data->pathSlot = MONSTER_NO_PATH_SLOT;
    }
    Monster_RemoveHeadControllers(instance);
    Alarm_Raise(instance);
}
