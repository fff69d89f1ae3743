// Kinds 0x8008 and 0x2008, the people of the world: friendly or hostile as the alarm counter
// says, they cower before their leader, scream and flee, are fed upon by the player and lie
// stunned after it; the armed ones carry knives or a stick and throw a knife from afar.
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/kinds/kinds_local.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "characters/monsters/states/movement_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/game_sound.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/save_data.h"
#include "render/effects/fx_records.h"

#include <cstring>

namespace kinds {
namespace {

constexpr uint32_t MASK_PLAYER = 0x1;
// These are indexes into the behaviour's sense masks, while MASK_PLAYER is a bit within each of
// those words.
constexpr int32_t MASK_ENEMY = 0, MASK_ALLY = 1, MASK_FOURTH = 3;
constexpr int16_t PEOPLE_SPAWN_VALUE = 0x4000, ARMED_SPAWN_VALUE = 0x6000, STICK_SPAWN_VALUE = 0x5000;
// Effect segments are stored from 27 on, so the hands are entries 8 and 9 of effectSegments.
constexpr int32_t SEGMENT_FIRST_HAND = 35 - 27, SEGMENT_SECOND_HAND = 36 - 27; // of the effect segments
constexpr int32_t COWER_RANGE = 2000, SCREAM_RANGE = 640;
constexpr int32_t KIND_SLOT_COWER = 0, KIND_SLOT_GET_UP = 1, KIND_SLOT_SCREAM = 2;
constexpr int32_t SCREAM_SOUND = 458, SCREAM_PITCH = -100, SCREAM_VOLUME = 92;
constexpr int32_t SECOND_SCREAM_SOUND = 459, SECOND_SCREAM_PITCH = 0, SECOND_SCREAM_VOLUME = 88;
constexpr int32_t SCREAM_DISTANCE = 3500;
constexpr int32_t DRAINED_STUN_MS = 60000;
constexpr int32_t SLOT_DRAINED_FALL = 30, SLOT_FED_ON = 37;
constexpr int32_t DEAD_FADE = 4096, DEAD_SPAWN_CAP = 4096, SHATTERED = 6;
constexpr int32_t FEED_RUMBLE_TIME = 61440;
constexpr int32_t WEAK_HEALTH = 4096;

uint32_t* Masks(const MonsterData& data)
{
    // The result points into the behaviour record itself, so a write through it changes that
    // record and not a copy. Null means the monster has no behaviour or no masks.
    return data.behaviour && data.behaviour->senseMasks ? data.behaviour->senseMasks.get() : nullptr;
}

int32_t DistanceTo(const Instance* instance, const Instance* other)
{
    return Math_ApproxDistance3D(other->position.x - instance->position.x, other->position.y - instance->position.y,
                                 other->position.z - instance->position.z);
}

// Watch: beside a leader it cowers, kneels and gets up again.
void PeopleWatchEntry(Instance* instance)
{
    MonState_WatchEntry(instance);
    // Each watch begins upright: a stage left over from an earlier watch would make the process
    // wait for an animation that is no longer playing.
    Monster_BornData(instance).flags2 &= ~(KIND2_KNEELING | KIND2_COWERING | KIND2_GETTING_UP);
}

void PeopleWatchProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // A leader counts only while it is sensed in the fourth way; otherwise the person watches as
    // any monster does.
    Instance* leader = data.leader && (data.leader->flags & SENSE_FOURTH) ? data.leader->instance.get() : nullptr;
    if ((data.flags & MON_SCRIPTED) || !leader) {
        MonState_WatchProcess(instance);
        return;
    }
    const Instance* target = Module_TargetOf(data);
    const bool targetNear = target && DistanceTo(instance, target) < COWER_RANGE;
    const bool leaderNear = DistanceTo(instance, leader) < COWER_RANGE;
    // The stages follow one another, at most one change per process: cowering until the
    // animation's event, kneeling until disturbed, getting up until the animation ends, then idle.
    // The flags are exchanged and not added, so one stage is set at a time.
    if (data.flags2 & KIND2_COWERING) {
        Monster_TurnToward(instance, &leader->position, Monster_TurnRate(data, MONSTER_TURN_DEFAULT));
        if (instance->flags2 & INSTANCE2_ANIM_EVENT)
            data.flags2 = (data.flags2 & ~KIND2_COWERING) | KIND2_KNEELING;
    } else if (data.flags2 & KIND2_KNEELING) {
        // It stays on its knees only while the leader is within 2000 and no target is. A leader
        // walking off or a target coming near is each enough to make it rise.
        if (!leaderNear || targetNear) {
            data.flags2 = (data.flags2 & ~KIND2_KNEELING) | KIND2_GETTING_UP;
            Module_PlaySlot(instance, KIND_SLOT_GET_UP, MONSTER_PLAY_ONCE);
        }
    } else if (data.flags2 & KIND2_GETTING_UP) {
        if (instance->flags2 & INSTANCE2_ANIM_ENDED) {
            // With no stage left, the next process decides afresh, and a leader who is still near
            // makes it cower again.
            data.flags2 &= ~KIND2_GETTING_UP;
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
        }
    } else if (leaderNear && !targetNear) {
        data.flags2 |= KIND2_COWERING;
        Module_PlaySlot(instance, KIND_SLOT_COWER, MONSTER_PLAY_LOOP);
    } else {
        MonState_WatchProcess(instance);
        return;
    }
    // Reached only by the stages above. The branches that ran the generic watch process have
    // returned already.
    Monster_DrainQueue(instance);
}

// Keep away: near its target it stands and screams.
void ScreamProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Module_TargetOf(data);
    if (target && DistanceTo(instance, target) < SCREAM_RANGE) {
        // The flag makes the sound and the loop start once per scream, although this branch runs
        // in each process while the target is within 640.
        if (!(data.flags2 & KIND2_SCREAMING)) {
            Module_PlaySlot(instance, KIND_SLOT_SCREAM, MONSTER_PLAY_LOOP);
            data.flags2 |= KIND2_SCREAMING;
            // The voice is settled at init from the object's name and picks sound, volume and
            // pitch together.
            const bool second = data.flags2 & KIND2_SECOND_VOICE;
            Sound_PlayAt(instance, second ? SECOND_SCREAM_SOUND : SCREAM_SOUND,
                         second ? SECOND_SCREAM_VOLUME : SCREAM_VOLUME, second ? SECOND_SCREAM_PITCH : SCREAM_PITCH,
                         SCREAM_DISTANCE);
        }
        Monster_TurnToward(instance, &target->position, Monster_TurnRate(data, MONSTER_TURN_DEFAULT));
        Monster_DrainQueue(instance);
    } else if (data.flags2 & KIND2_SCREAMING) {
        // The target has moved out of range. Entering the state anew runs MonState_KeepAwayEntry,
        // which sets up the flight again in place of the scream loop.
        Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
    } else {
        MonState_KeepAwayProcess(instance);
    }
    // Tested last, so that a switch made in any branch above is seen. If the scream flag outlived
    // the switch, the next scream would be silent and the branch above would keep switching
    // instead of fleeing.
    if (data.flags & MON_ENTERING)
        data.flags2 &= ~KIND2_SCREAMING;
}

// 13 of the armed: the knife for throwing goes to the throwing hand.
void ArmedChooseEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterCombat* combat = data.behaviour ? data.behaviour->combat.get() : nullptr;
    const MonsterAttributes* a = Monster_Attributes(instance);
    const int32_t throwing = a->effectSegments[SEGMENT_FIRST_HAND];
    const int32_t other = a->effectSegments[SEGMENT_SECOND_HAND];
    // A knife is readied only with a target inside the combat range and for behaviour 1. In other
    // cases the generic choice below works with what the hands hold.
    if (data.target && combat && data.target->distance < combat->range && data.behaviourIndex == 1) {
        Instance* child = instance->firstChild;
        bool armed = true;
        // Three cases: a single object in the other hand is moved to the throwing hand, empty
        // hands get a new knife, and anything else, such as two objects, is left alone and gives
        // no missile.
        if (child && !child->nextSibling && child->parentSegment == other) {
            Instance_FollowParent(child);
            Instance_AttachToParent(child, instance, throwing);
        } else if (!child) {
            Monster_CarryObject(instance, REGISTRY_KNIFE, throwing);
        } else {
            armed = false;
        }
        if (armed)
            data.flags |= MON_HAS_MISSILE;
    }
    // The generic entry comes last, so the missile flag and the knife are in place when it runs.
    MonState_ChooseAttackEntry(instance);
}

// Stunned: drained by the player, it lies stunned for a minute.
void StunnedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // FedOnProcess sets this flag when the player lets go before the blood has run out. Other
    // stuns take the generic pair, and StunnedProcess splits on the same flag.
    if (!(data.flags2 & KIND2_DRAINED)) {
        MonState_StunnedEntry(instance);
        return;
    }
    // The field now holds the time at which the stun ends. During feeding the same field held
    // blood units, so it must be written here before StunnedProcess reads it.
    data.stateTimer = Module_After(instance, DRAINED_STUN_MS);
    Monster_PlaySlot(instance, SLOT_DRAINED_FALL, MONSTER_PLAY_ONCE);
}

void StunnedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags2 & KIND2_DRAINED)) {
        MonState_StunnedProcess(instance);
        return;
    }
    if (instance->flags2 & INSTANCE2_ANIM_ENDED)
        Monster_PlaySlot(instance, SLOT_STUNNED, MONSTER_PLAY_LOOP);
    // The end of the minute does not switch the state. It clears the flag, so the next process is
    // the generic one, which takes over from there. The blood is refilled to four units, for armed
    // people too.
    if (Module_Passed(instance, data.stateTimer)) {
        data.flags2 &= ~KIND2_DRAINED;
        data.spawnValue = PEOPLE_SPAWN_VALUE;
    }
    Monster_DrainQueue(instance);
}

// Dead: a dead body fades away by itself.
void DeadEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // A corpse keeps a quarter of its blood, at most 4096. An armed person's 0x6000 would give
    // 6144 and is cut to 4096, while 8000 left gives 2000.
    data.spawnValue = int16_t(data.spawnValue / 4 < DEAD_SPAWN_CAP ? data.spawnValue / 4 : DEAD_SPAWN_CAP);
    MonState_DeadEntry(instance);
    // This is the start of the fade in DeadProcess. It is written after the generic entry so that
    // this value is the one that stands.
    data.timerA = Monster_Clock(instance);
    BloodChance(instance);
}

void DeadProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t fade = int32_t(Monster_Clock(instance) - data.timerA);
    // The fade is the clock time since death, held between 0 and 4096: after 1024 the body is a
    // quarter gone.
    instance->fade = int16_t(Clamp(fade, 0, DEAD_FADE));
    // A shattered body goes on to the generic process, though its fade has already been set above.
    if (data.deathMode == SHATTERED) {
        MonState_DeadProcess(instance);
        return;
    }
    // The body is finished, so the process returns at once and does nothing more with it.
    if (fade >= DEAD_FADE) {
        Monster_Finish(instance);
        return;
    }
    // Clearing the mark makes this happen once, when the time in glowEnd has passed.
    if ((data.flags & MON_KILLED) && Module_Passed(instance, data.glowEnd)) {
        data.flags &= ~MON_KILLED;
        Fx_EndColourCycles(instance, 64);
    }
    if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
    // The messages are taken and dropped, so a dead body reacts to none of them.
    EachMessage(instance, [](const Message&) {});
}

// Feed: fed upon by the player, its blood flows until it runs dry or the player stops.
int32_t FeedTimer(const MonsterData& data)
{
    // A spawn value below one unit (or a state restored without its entry) still feeds a little.
    return data.stateTimer > 0 ? int32_t(data.stateTimer) : 1;
}

void FedOnEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_FED_ON, MONSTER_PLAY_ONCE);
    Monster_BodySpheresOff(instance);
    // The timer keeps the starting blood in whole units, at least 1: 0x6000 gives 6 and 0x4000
    // gives 4. It does not count down; it sets the pace of the drain and the scale of the rumble.
    data.stateTimer = uint32_t(data.spawnValue / 4096 > 1 ? data.spawnValue / 4096 : 1);
}

void FedOnProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Instance* player = Game_GetTracker()->player;
    if (player)
        instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &player->position));
    bool stopped = false;
    // Letting go is only noted here and acted on after this frame's blood has been taken. The
    // default handler may switch the state, which is why data.state is tested again below.
    EachMessage(instance, [&](const Message& message) {
        if (message.id == MSG_FEED_HOLD)
            stopped = true;
        else
            Monster_DefaultMessage(instance, &message);
    });
    const int32_t timer = FeedTimer(data);
    // The drain is proportional to the starting units, so a full person runs dry in about the same
    // time whatever the kind. With a frame multiplier of 4096, 4 units lose 108 per frame and 6
    // units lose 162, and both last 152 frames.
    const int32_t amount = timer * Game_GetTracker()->frameTimeMultiplier * 33 / 5000;
    if (player)
        Instance_Post(player, MSG_HEAL, uint32_t(amount));
    data.spawnValue = int16_t(data.spawnValue > amount ? data.spawnValue - amount : 0);
    // The motor grows stronger as the blood goes: with a timer of 4 it gets 0 at 16384, 64 at 8192
    // and 128 when empty. FeedTimer answers at least 1, which keeps the divisor from being 0.
    Gamepad_SetLargeMotor(128 - data.spawnValue * 128 / (timer * 4096), FEED_RUMBLE_TIME);
    // Blood is left. If the player stopped, the victim falls into the long stun; if a message
    // switched the state instead, the player is told that the victim got away.
    if (data.spawnValue > 0) {
        if (stopped) {
            data.flags2 |= KIND2_DRAINED;
            Monster_SwitchState(instance, MONSTER_STATE_STUNNED);
        } else if (data.state != MONSTER_STATE_FEED && player) {
            Instance_Post(player, MSG_GRAB_ESCAPED, ConsoleAddressOf(instance));
        }
        // This covers both ways out and gives back the body spheres that FedOnEntry turned off.
        if (data.state != MONSTER_STATE_FEED)
            Monster_BodySpheresOn(instance);
        return;
    }
    // The blood has run out: the victim goes to its fatal hit, and the player is released by the
    // same message as for an escape.
    data.damageKind = 0;
    Monster_SwitchState(instance, MONSTER_STATE_FATAL_HIT);
    if (player)
        Instance_Post(player, MSG_GRAB_ESCAPED, ConsoleAddressOf(instance));
    data.spawnValue = 0;
    PlayDrainedSound(instance);
}

} // namespace
} // namespace kinds

using namespace kinds;

void MonKind_VlgrInit(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!data || !a)
        return;
    uint32_t* masks = Masks(*data);
    const SaveGlobal* global = Save_GlobalRecord();
    // Types with TYPE_CLASS_4 keep the masks they were given, whatever the counter says.
    if (!(a->type & TYPE_CLASS_4) && masks) {
        // A missing record counts as 0, which makes the player an enemy; a counter above 0 makes
        // the player an ally. The three words are changed together, so that the player is not left
        // enemy and ally at once.
        if (!global || global->monsterCounter <= 0) {
            masks[MASK_ENEMY] |= MASK_PLAYER;
            masks[MASK_ALLY] &= ~MASK_PLAYER;
            masks[MASK_FOURTH] &= ~MASK_PLAYER;
        } else {
            masks[MASK_ENEMY] &= ~MASK_PLAYER;
            masks[MASK_ALLY] |= MASK_PLAYER;
            masks[MASK_FOURTH] |= MASK_PLAYER;
        }
    }
    const char* name = Object_BoundedName(instance->object);
    // Only the first eight characters are compared, so any name that begins with them gets the
    // second voice.
    if (name && std::strncmp(name, "vlgrb___", 8) == 0)
        data->flags2 |= KIND2_SECOND_VOICE;
    MonKind_DefaultInit(instance);
    data->flags |= MON_FRAGILE;
    data->spawnValue = PEOPLE_SPAWN_VALUE;
}

void MonKind_Key2008Init(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!data || !a)
        return;
    const int32_t first = a->effectSegments[SEGMENT_FIRST_HAND], second = a->effectSegments[SEGMENT_SECOND_HAND];
    // Behaviour 0 carries a stick in the second hand alone; any other behaviour carries a knife in
    // each hand.
    const bool knives = data->behaviourIndex != 0;
    if (knives)
        Monster_CarryObject(instance, REGISTRY_KNIFE, first);
    if (Monster_CarryObject(instance, knives ? REGISTRY_KNIFE : REGISTRY_STICK, second))
        MonKind_VlgrInit(instance);
    // Written after MonKind_VlgrInit, which sets the value of unarmed people. Knife carriers end
    // with six units and stick carriers with five.
    data->spawnValue = knives ? ARMED_SPAWN_VALUE : STICK_SPAWN_VALUE;
}

uint32_t MonKind_SharedQuery(Instance* instance, uint32_t code)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!data || !a)
        return Monster_Query(instance, code);
    if (code == QUERY_STATUS) {
        // Dead and frozen are complete answers and return alone, dead first. Stunned and weak can
        // be given together.
        if (data->flags & MON_DEAD)
            return STATUS_DEAD;
        if (data->state == MONSTER_STATE_FROZEN)
            return STATUS_FROZEN;
        uint32_t answer = (data->flags & MON_STUNNED) ? STATUS_STUNNED : 0;
        // Weak means a health of 4096 or less, or a person cowering or kneeling at any health. One
        // that is already dying is not reported as weak.
        if (!(data->flags & MON_DYING) &&
            (data->health <= WEAK_HEALTH || (data->flags2 & (KIND2_KNEELING | KIND2_COWERING))))
            answer |= STATUS_WEAK;
        return answer;
    }
    if (code == QUERY_MUSIC_ENEMY) {
        const uint32_t* masks = Masks(*data);
        // The answer is the player's bit in the enemy mask, 1 or 0, so it follows what
        // MonKind_VlgrInit made of the counter. TYPE_CLASS_2 answers 0 even when its mask names
        // the player.
        return (a->type & TYPE_CLASS_2) || !masks ? 0 : masks[MASK_ENEMY] & MASK_PLAYER;
    }
    return Monster_Query(instance, code);
}

// The armed share the stunned, dead and feed pairs with the other people, but have no rows for
// watching or keeping away, so they neither cower nor scream.
const MonsterStateOverride MONKIND_ARMED_STATES[] = {
    Row<StunnedEntry, StunnedProcess>(MONSTER_STATE_STUNNED),
    Row<ArmedChooseEntry, MonState_ChooseAttackProcess>(MONSTER_STATE_CHOOSE_ATTACK),
    Row<DeadEntry, DeadProcess>(MONSTER_STATE_DEAD),
    Row<FedOnEntry, FedOnProcess>(MONSTER_STATE_FEED),
    {-1, 0, 0},
};

// Keep away pairs the generic entry with ScreamProcess, which relies on that entry when it enters
// the state anew after a scream.
const MonsterStateOverride MONKIND_PEOPLE_STATES[] = {
    Row<PeopleWatchEntry, PeopleWatchProcess>(MONSTER_STATE_WATCH),
    Row<StunnedEntry, StunnedProcess>(MONSTER_STATE_STUNNED),
    Row<MonState_KeepAwayEntry, ScreamProcess>(MONSTER_STATE_KEEP_AWAY),
    Row<DeadEntry, DeadProcess>(MONSTER_STATE_DEAD),
    Row<FedOnEntry, FedOnProcess>(MONSTER_STATE_FEED),
    {-1, 0, 0},
};
