// The 31 generic monster states' entries and processes, with the throw, the drop and the
// switch by notice behaviour they share.
#include "characters/monsters/planning.h"
#include "characters/monsters/monster_generic_states.h"

#include "characters/monsters/monster_kinds.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/monster.h"
#include "characters/monsters/monster_animation.h"
#include "characters/monsters/monster_body_effects.h"
#include "characters/monsters/monster_carry.h"
#include "characters/monsters/monster_combat.h"
#include "characters/monsters/monster_damage.h"
#include "characters/monsters/monster_movement.h"
#include "characters/monsters/monster_paths.h"
#include "characters/monsters/monster_senses.h"
#include "characters/monsters/monster_states.h"
#include "characters/monsters/monster_upper_calls.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "characters/player/player_modes.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/core/instance_flags.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "engine/sound/sound.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <climits>

namespace {

constexpr uint16_t TARGET_HAS_FOOD = 0x20;
constexpr uint32_t INSTANCE2_REVIVES = 0x20000;
constexpr uint32_t INSTANCE2_LURKING = 0x20000000;
constexpr uint32_t ATTRIBUTE_NO_GRAB = 0x8;
// Rise ANDs the monster's flags2 with this mask: bits 31, 29, 28, 27 and 19 survive and the rest
// go. Module bits in the low word, such as the wall crawler's 0x1 to 0x20, are therefore cleared
// when a corpse gets up.
constexpr uint32_t RISE_KEEPS_FLAGS2 = 0xb8080000;

// The damage kind a fragile monster with no health left dies of.
constexpr int16_t DAMAGE_FRAGILE_END = 0x4000;

// Chosen by the entries of lifted, fatal hit and impaled and by the finish of a drained monster;
// read by the dead state to pick the corpse's end. The order of the values matters: the dead entry
// tests the range from DEATH_SUN to DEATH_BURNING, 1 to 3, to darken the corpse.
enum DeathMode : uint8_t {
    DEATH_LIES_ON = 0,
    DEATH_SUN = 1,
    DEATH_WATER = 2,
    DEATH_BURNING = 3,
    DEATH_SHATTERED = 6,
    DEATH_PLAIN = 7,
};

constexpr int32_t LIFTED_SOUND = 39, LIFTED_SOUND_VOLUME = 100, LIFTED_SOUND_PITCH = -100;
constexpr int32_t BURNING_SOUND = 35, BURNING_SOUND_VOLUME = 100;
constexpr int32_t DEATH_SOUND_DISTANCE = 16000;
constexpr int16_t BURNING_PROBE_HEIGHT = 512; // a burning corpse smoulders on under a roof this low

// Among the live instances of the registry row's object near the monster's intro, the one
// nearest the player.
Instance* Monster_NearestHost(Instance* instance, int32_t row)
{
    const MonsterData& data = *Monster_Data(instance);
    const Object* object = Object_NamedRows()[size_t(row)].object;
    const InstanceList* list = Game_GetTracker()->instanceList;
    const Instance* player = Game_GetTracker()->player;
    // Measured from the intro because a lurking monster is moved onto its host each tick. From its
    // own position the search area would wander along with the host; that is used only when there
    // is no intro.
    const MathVector& centre = instance->intro ? instance->intro->position : instance->position;
    Instance* best = nullptr;
    int32_t bestDistance = INT_MAX;
    // With no instance list or no loaded object the loop has nothing to start from and the result
    // is null.
    for (Instance* other = list && object ? list->first.get() : nullptr; other; other = other->next.get()) {
        if (other->object.get() != object || (other->flags & INSTANCE_DEAD))
            continue;
        const MathVector& p = other->position;
        if (Math_ApproxDistance3D(p.x - centre.x, p.y - centre.y, p.z - centre.z) >= data.wanderRadius)
            continue;
        // Without a player the distance is 0 for each candidate, and since the comparison below is
        // strict the first host in range is kept.
        const int32_t d =
            player ? Math_ApproxDistance3D(p.x - player->position.x, p.y - player->position.y, p.z - player->position.z)
                   : 0;
        if (d < bestDistance) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

// Null when the monster has no behaviour, no combat record or no missile table, or when the combat
// record's missile index is negative. The missile state takes null as a reason to go back to
// choosing an attack.
const MonsterMissile* Monster_CombatMissile(Instance* instance)
{
    const MonsterData& data = *Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour && data.behaviour->combat ? data.behaviour->combat.get() : nullptr;
    if (!combat || !attributes->missiles || combat->missile < 0)
        return nullptr;
    return attributes->missiles.get() + combat->missile;
}

namespace {

// Handle 0 means no sound is playing. Clearing it makes a second call harmless, which matters
// because BurningEnds can run on many ticks in a row for a corpse in water and the cleanup may
// stop the sound again.
void StopBurningSound(MonsterData& data)
{
    if (data.burningSound)
        Sound_Stop(data.burningSound);
    data.burningSound = 0;
}

constexpr int32_t TURN_34 = 3;

// The pointer leads into the target instance itself, so a lookAt set from it follows the target as
// it moves. Null when the target record is missing or has no instance.
const MathVector* TargetPoint(const MonsterData& data)
{
    const Instance* target = Module_TargetOf(data);
    return target ? &target->position : nullptr;
}

bool Ended(const Instance* instance)
{
    return instance->flags2 & INSTANCE2_ANIM_ENDED;
}

bool AtLoopPoint(const Instance* instance)
{
    return instance->flags2 & INSTANCE2_ANIM_EVENT;
}

void StopMotion(Instance* instance)
{
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
}

// Leaves z alone, so a monster struck or lifted in the air keeps its vertical speed and its
// gravity.
void StopHorizontal(Instance* instance)
{
    instance->physics.velocity.x = instance->physics.velocity.y = 0;
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
}

void FaceAtOnce(Instance* instance, const MathVector* point)
{
    // A full turn is 4096 units, and the mask brings any heading into 0..4095: -1024 becomes 3072.
    if (point)
        instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, point) & 0xFFF);
}

void TurnToTarget(Instance* instance, int32_t rate)
{
    MonsterData& data = Monster_BornData(instance);
    if (const MathVector* point = TargetPoint(data))
        Monster_TurnToward(instance, point, Monster_TurnRate(data, rate));
}

void SenseOn(Instance* instance)
{
    instance->proximityMask |= TYPE_PHYSICAL;
}

// Call this after the tick's other work. It looks at the state as it is then, so a switch made
// earlier in the same tick, by the process or by a drained message, already takes the physical
// objects out of the senses, while a monster still in the state keeps them.
void SenseOffUnless(Instance* instance, int32_t state)
{
    if (Monster_BornData(instance).state != state)
        instance->proximityMask &= ~TYPE_PHYSICAL;
}

// Every queued message: the handler's choice, the rest discarded.
template <typename Handle> void EachMessage(Instance* instance, Handle&& handle)
{
    // Runs until the queue gives null. A return inside the handler ends the handling of that one
    // message, not the drain, so a handler that ignores a message has still removed it from the
    // queue.
    MonsterData& data = Monster_BornData(instance);
    while (Message* message = State_QueueTake(&data.queue))
        handle(*message);
}

// The falling state uses this to keep wall contacts from the default handler; all other messages
// are handled as usual.
void DrainExcept(Instance* instance, uint32_t dropped)
{
    EachMessage(instance, [&](Message& message) {
        if (message.id != dropped)
            Monster_DefaultMessage(instance, &message);
    });
}

void SwitchTo(Instance* instance, int32_t state)
{
    Monster_SwitchState(instance, state);
}

void StandOrWatch(Instance* instance)
{
    SwitchTo(instance, Monster_BornData(instance).target ? MONSTER_STATE_CHOOSE_ATTACK : MONSTER_STATE_WATCH);
}

// Sparks and an emitter as the drain's animation passes its two effect frames.
void DrainEffects(Instance* instance)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const int32_t now = State_AnimCurrentFrame(instance, 0), last = State_AnimLastFrame(instance, 0);
    const int32_t segment = attributes->effectSegment;
    // The window is open at the last frame and closed at the current one, so a frame that playback
    // jumps over still counts, and counts once. With last 10 and now 13, frame 12 passes; on the
    // next tick last is 13 and it does not. When the animation wraps and now is below last,
    // nothing passes.
    const auto passes = [&](int32_t frame) { return last < frame && frame <= now; };
    if (passes(attributes->drainFrames[0]))
        Fx_EmitAlongSegment(instance, segment, instance, segment);
    else if (passes(attributes->drainFrames[1]))
        Fx_AddEmitterPresetA(instance, segment, 80);
}

// Remembers the id of what holds the corpse and asks that instance to take it up. An id of 0 means
// nothing holds it, and the dead state then looks for the nearest fitting object by itself.
void BeginDrained(Instance* instance, uint32_t holderId)
{
    MonsterData& data = Monster_BornData(instance);
    data.heldId = int32_t(holderId);
    if (Instance* holder = data.held.get())
        Instance_Post(holder, MSG_PHYSOBJ_PICK_UP, State_MakeInstancePair(instance, 3, 0));
}

// Run this after the drain, because a drained hazard is what switches to the fatal hit. The test
// on prevState ties the kill to the calling state, so a fatal hit entered from elsewhere is left
// alone. Burning, shattering and blows do not qualify and play their fatal hit out.
void FatalHitKills(Instance* instance, int32_t state)
{
    // A hazard that killed during the flight: the monster stays with the killed flag and dies on
    // landing.
    if (Monster_BornData(instance).state == MONSTER_STATE_FATAL_HIT && Monster_BornData(instance).prevState == state &&
        (Monster_BornData(instance).damageKind == DAMAGE_SUN || Monster_BornData(instance).damageKind == DAMAGE_WATER))
        Monster_Kill(instance, state);
}

// Two states share this number. Choosing an attack holds its ground while the target is nearer
// than the range, and pursuit aims to stop 200 short of it: at range 1000 it stops at 800, well
// inside. Without a combat record the range is 0.
int32_t GroupRange(const MonsterData& data)
{
    const MonsterCombat* combat = Monster_CombatOf(&data);
    return combat ? combat->range : 0;
}

// True only for a guard that has an intro, and only when the point lies strictly beyond the leash
// radius from that intro. Other behaviours and a null point give false, so callers need no test of
// their own.
bool IsGuardAwayFrom(const Instance* instance, const MathVector* point)
{
    const MonsterData& data = *Monster_Data(instance);
    if (data.behaviourType != TYPE_GUARDS || !instance->intro || !point)
        return false;
    const MathVector& home = instance->intro->position;
    return Math_ApproxDistance3D(point->x - home.x, point->y - home.y, point->z - home.z) > data.leashRadius;
}

} // namespace

// 1, pursue.
void MonState_PursueEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags |= MON_MOVING;
    Monster_NewPathSlot(&data);
    Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    data.apiMode = MONSTER_MODE_WALKING;
}

// Picks a goal in order of urgency, puts it on the floor and takes one step along the path.
// Outside the territory the goal is home; inside, a strayed guard returns to its intro, and the
// others follow their target or leader. The early branches switch state, drain the queue and
// return, so no step is taken in a tick that has already decided to leave.
void MonState_PursueProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Cleared first, so that the branches that return early do not leave the head tracking an old
    // point.
    data.lookAt = nullptr;
    if (data.flags & MON_SCRIPTED) {
        Monster_ScriptedDrain(instance);
        return;
    }
    // MODE_HOME also covers the guard that walks back to its intro. In that mode there is no sense
    // record, and both the stop distance and the measured distance stay 0.
    enum { MODE_HOME, MODE_TARGET, MODE_LEADER } mode = MODE_HOME;
    int32_t stop = 0;
    const SenseRecord* record = nullptr;
    if (Monster_InTerritory(instance)) {
        if (IsGuardAwayFrom(instance, &instance->position)) {
            // Tested before the target: a guard that has gone past its leash turns back even with
            // a target in sight.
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
            // A follower hunts the target itself when it has no leader or when its leader record
            // carries SENSE_NEAR_LEADER. Otherwise it trails the leader and stops at the follow
            // distance.
            const bool leads = !(data.flags & MON_FOLLOWER) || !data.leader || (data.leader->flags & SENSE_NEAR_LEADER);
            const MonsterCombat* combat = Monster_CombatOf(&data);
            if (leads) {
                record = data.target.get();
                mode = MODE_TARGET;
                // May be negative for a short range. It is clamped to 0 for the path step but goes
                // unclamped into the choice between walk and run.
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
            // A record without an instance leaves the goal as it was, so the monster goes on to
            // the last place it knew.
            if (goal)
                data.goal = goal->position;
            // The watch state applies the same two tests before it lets go of a target, so a
            // monster that may not follow stands and watches.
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
    // A goal with no ground the monster may use gives up the tick and asks for a new path slot. On
    // the way home it also drops the territory, as the failed path does further down.
    if (!Monster_GroundAt(instance, &data.goal)) {
        Monster_NewPathSlot(&data);
        Monster_DrainQueue(instance);
        if (mode == MODE_HOME)
            data.units[0] = 0;
        return;
    }
    const MonsterAnimEntry* walk = Monster_EntryOfSlot(instance, SLOT_WALK);
    const int32_t distance = mode == MODE_HOME || !record ? 0 : record->distance;
    // Runs while a whole walk cycle still fits before the stopping point. With stop 800 and a walk
    // that covers 300, it runs from distance 1100 up and walks below that. Going home the distance
    // is 0, so it walks, unless the walk entry is missing or covers no ground: 0 >= 0 then picks
    // the run.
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
        // Result 4 is the arrival. At home it turns to watching and at the target it chooses an
        // attack, but behind a leader it stays in pursuit with a fresh path, since the leader will
        // move on.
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

// 2, watch.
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
    // Taken once at the top; it also keeps the idle replay near the end from disturbing an
    // animation that a script has started.
    const bool scripted = data.flags & MON_SCRIPTED;
    if (scripted) {
        if (data.flags2 & MON2_TURN_TO_HEADING) {
            // While MON2_TURN_TO_HEADING is set, goal.z holds a heading and not a height. The turn
            // is limited to the rate per tick: with 250 to go at rate 100 it turns 100, 100 and
            // 50, and the step that equals the remaining difference clears the flag.
            const int32_t difference = Math_AngleDiff(instance->rotation.z, data.goal.z);
            const int32_t rate = Monster_TurnRate(data, MONSTER_TURN_DEFAULT);
            const int32_t step = difference > rate ? rate : difference < -rate ? -rate : difference;
            instance->rotation.z = int16_t((instance->rotation.z + step) & 0xFFF);
            if (step == difference)
                data.flags2 &= ~MON2_TURN_TO_HEADING;
        }
    } else if (!Monster_InTerritory(instance)) {
        // Pursuit is also the way home: outside the territory it takes the home position as its
        // goal.
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    } else if (data.target) {
        Instance* target = Module_TargetOf(data);
        // These are the grounds on which pursuit sends a monster back here. Without them a target
        // out of bounds would make it swap between the two states instead of standing and turning.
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
        // Waits for the idle's loop point, so that the walk does not cut the idle short.
        SwitchTo(instance, MONSTER_STATE_WANDER);
    }
    // Stand or idle is chosen anew at each loop point, so the pose follows a target gained or lost
    // since the entry.
    if (!scripted && (!(data.flags & MON_ANIM_STARTED) || AtLoopPoint(instance))) {
        if (data.target)
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        else
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    Monster_AlertDrain(instance);
}

// 3, lifted.
void MonState_LiftedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    StopHorizontal(instance);
    Monster_PlaySlot(instance, SLOT_LIFTED, MONSTER_PLAY_ONCE);
    Sound_PlayAt(instance, LIFTED_SOUND, LIFTED_SOUND_VOLUME, LIFTED_SOUND_PITCH, DEATH_SOUND_DISTANCE);
    // MON_DYING goes on, and with it the spheres go off and the children are let go. The death
    // mode set below makes the corpse stay on what holds it once the dead state takes over.
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING;
    Monster_AllSpheresOff(instance);
    data.deathMode = DEATH_LIES_ON;
    Monster_ReleaseChildren(instance);
    BeginDrained(instance, data.held ? uint32_t(data.held->id) : 0);
}

void MonState_LiftedProcess(Instance* instance)
{
    DrainEffects(instance);
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_DEAD);
    // Messages are taken and thrown away, so no hit, hazard or grab can pull the monster out of
    // this animation.
    EachMessage(instance, [](Message&) {});
}

// 4, fall.
void MonState_FallEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t before = data.prevState;
    // From these four states the monster went over an edge under its own movement, and it gets a
    // push forward and up to carry it clear. After a throw, a slam or a hold the speed it already
    // has is kept.
    if (before == MONSTER_STATE_PURSUE || before == MONSTER_STATE_WANDER || before == MONSTER_STATE_CHOOSE_ATTACK ||
        before == MONSTER_STATE_KEEP_AWAY) {
        Physics_SetForwardMotion(instance, 40, 0);
        instance->physics.velocity.z = 40;
    }
    if (before == MONSTER_STATE_HELD)
        Monster_PlaySlot(instance, SLOT_FALL_DROPPED, MONSTER_PLAY_ONCE);
    else
        Monster_PlaySlot(instance, SLOT_FALL, MONSTER_PLAY_LOOP);
    instance->physics.acceleration.z = MONSTER_GRAVITY;
    data.apiMode = MONSTER_MODE_AIRBORNE;
    // For these 2000 ms a monster that does not move is left alone; after that the process takes
    // it as stuck.
    data.stateTimer = Module_After(instance, 2000);
}

void MonState_FallProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Ground is tested before water, so a monster with both flags lands first, and the land state
    // then sends it on to the splash.
    if (data.flags & MON_ON_GROUND) {
        SwitchTo(instance, MONSTER_STATE_LAND);
    } else if (data.flags & MON_IN_WATER) {
        SwitchTo(instance, MONSTER_STATE_SPLASH);
    } else {
        Monster_Integrate(instance);
        const bool still = instance->position.x == instance->oldPosition.x &&
                           instance->position.y == instance->oldPosition.y &&
                           instance->position.z == instance->oldPosition.z;
        // Caught on something: a random nudge frees it.
        if (Module_Passed(instance, data.stateTimer) && still) {
            // A draw that leaves 0 gives -63 and one that leaves 127 gives 64. The timer is not
            // renewed, so each further tick without movement nudges again until the monster falls
            // freely.
            instance->position.x = int16_t(instance->position.x + Random_Next() % 128 - 63);
            instance->position.y = int16_t(instance->position.y + Random_Next() % 128 - 63);
        }
    }
    DrainExcept(instance, MSG_HIT_WALL);
    FatalHitKills(instance, MONSTER_STATE_FALL);
}

// 5, wander.
void MonState_WanderEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags |= MON_MOVING | MON_ATTACK_STANCE;
    if (data.flags & MON_SCRIPTED) {
        // A scripted walk has its goal already and heads straight for it, so no path slot is
        // requested.
        Monster_PlaySlot(instance, SLOT_WALK, MONSTER_PLAY_LOOP);
    } else {
        Monster_NewPathSlot(&data);
        // Arriving at a point can lead straight back into this state. A walk that is still playing
        // is kept, so the monster goes on to the next point without a stop.
        if (!Monster_SlotIsCurrent(instance, SLOT_WALK))
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    data.flags &= ~MON_WALK_STARTED;
    // The time allowed for finding a goal. If the process has none when it runs out, the monster
    // goes back to watching and tries again later.
    data.stateTimer = Module_After(instance, 1000);
}

// Three jobs in one state: a scripted walk straight to the goal, a path walk while MON_HAS_GOAL is
// set, and otherwise the search for the next goal, tried again each tick until one is found or the
// timer passes.
void MonState_WanderProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Monster_TurnToward(instance, &data.goal, Monster_TurnRate(data, MONSTER_TURN_WALK));
        const MathVector& p = instance->position;
        // Close enough at under 300 units: 299 ends the walk, 300 goes on.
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
                // A draw whose low two bits are 0, one in four, walks on to another point at once;
                // the others rest in the watch state first.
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
        // With markers 5, 8, 0 the cursor yields 5, then 8, then meets the 0 and starts over at 5.
        // The range test covers a cursor that has run off the end of a full list with no 0 in it.
        // A list that begins with 0 gives no goal, and the timer ends the search.
        if (cursor < 0 || cursor >= MONSTER_LIST_CAPACITY || data.markers[size_t(cursor)] == 0)
            cursor = 0;
        if (data.markers[size_t(cursor)] != 0) {
            data.markerId = uint8_t(data.markers[size_t(cursor)]);
            // Moved on before the marker is looked up, so a marker that cannot be found is skipped
            // and the next tick tries the one after it.
            data.markerCursor = cursor + 1;
            if (Plan_ExactMarker(Stream_GetLevelOfUnit(instance->currentUnit), &data.goal, data.markerId, 0))
                data.flags |= MON_HAS_GOAL;
        }
    } else {
        const Instance* fled = data.fledFrom ? data.fledFrom->instance.get() : nullptr;
        // The centre of the search: what the monster fled from, within 800, else its intro, else
        // where it stands, within the wander radius.
        const MathVector centre = fled              ? fled->position
                                  : instance->intro ? instance->intro->position
                                                    : instance->position;
        if (Monster_PickRandomPoint(instance, &centre, fled ? 800 : data.wanderRadius))
            data.flags |= MON_HAS_GOAL;
    }
    Monster_ScriptedDrain(instance);
    // The state is checked again because a branch above or a drained message may have left
    // wandering; that decision must not be overwritten here.
    if (data.target && data.state == MONSTER_STATE_WANDER && !(data.flags & MON_ENTERING)) {
        if (Monster_KeepDistance(instance))
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        data.lookAt = Module_TargetOf(data) ? &Module_TargetOf(data)->position : nullptr;
    }
}

namespace {

const MonsterAttack* CurrentAttack(const MonsterData& data)
{
    return data.attack.get();
}

// -1 for no attack or for a step outside the table. The attack's own on and off steps come through
// here as well, so they cannot index past the slots.
int32_t StepSlot(const MonsterAttack* attack, int32_t step)
{
    return attack && step >= 0 && step < MONSTER_MAX_STEPS ? attack->stepSlots[step] : -1;
}

// Clamped to the size of the slot table, so that a larger count in the data cannot carry the step
// index past it.
int32_t StepCount(const MonsterAttack* attack)
{
    return attack ? (attack->stepCount < MONSTER_MAX_STEPS ? attack->stepCount : MONSTER_MAX_STEPS) : 0;
}

void BeginAttack(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttack* attack = CurrentAttack(data);
    data.apiMode = MONSTER_MODE_ATTACKING;
    data.attackStep = 0;
    Monster_PlaySlot(instance, StepSlot(attack, 0), MONSTER_PLAY_ONCE);
    // The duration is in frames and the timer in milliseconds. The attack process uses it as the
    // time in which the monster keeps turning with its target; without an attack it expires at
    // once.
    data.stateTimer = Module_After(instance, attack ? attack->duration * GAME_FRAME_MS : 0);
}

// The knock-back from the target with the last impact: slot 0 when it turned to face the blow.
void KnockedBack(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t turned = Monster_KnockBack(instance, Module_TargetOf(data), data.impact.get());
    Monster_PlaySlot(instance, turned ? SLOT_KNOCKED_FRONT : SLOT_KNOCKED_BEHIND, MONSTER_PLAY_ONCE);
}

void MarkTargetHit(MonsterData& data)
{
    if (data.target)
        data.target->otherState |= OTHER_HIT_US;
}

// The knock-back's slowing, stopped at rest.
void SlowDown(Instance* instance)
{
    // The order counts: messages first, so that a speed changed by one of them is in force, then
    // the slowing, then the movement.
    Monster_DrainQueue(instance);
    Physics_StopAtSpeed(instance, 0, 0, 0);
    Monster_Integrate(instance);
}

} // namespace

// 6 and 21, attack.
void MonState_AttackEntry(Instance* instance)
{
    // The attack itself must be in place by now. Choosing an attack stores it just before it
    // switches here, and the special attack's entry picks its own.
    BeginAttack(instance);
}

// Plays the attack's steps one after another, switches its spheres on and off at the frames the
// attack names, and turns with the target while it may. When the last step ends the monster goes
// back to choosing.
void MonState_AttackProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttack* attack = CurrentAttack(data);
    const MonsterAnimEntry* step = Monster_EntryOfSlot(instance, StepSlot(attack, data.attackStep));
    // A step whose animation has no root motion of its own would stay on the spot; its distance
    // per frame is used as the speed instead.
    if (step && step->framesDistance && !Monster_RootMoves(instance)) {
        data.speed = step->framesDistance;
        Monster_MoveForward(instance);
    }
    const MonsterAnimEntry* current = data.anim.get();
    if (attack && current) {
        // The step is recognised by its animation entry and not by attackStep, so the frame is
        // compared only while the right animation is really playing.
        if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->onStep)) &&
            State_AnimPassedFrame(instance, 0, attack->onFrame)) {
            Monster_AttackSphereAt(instance, attack->segment);
        } else if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->offStep)) &&
                   State_AnimPassedFrame(instance, 0, attack->offFrame) && (data.flags & MON_ATTACK_SPHERES)) {
            Monster_AttackSpheresOff(instance);
            if (data.target)
                data.target->otherState |= OTHER_OUR_ATTACK_ENDED;
        }
    }
    if (Monster_TakeAnimEnded(instance)) {
        // With three steps the index goes 0, 1, 2, and the end of the third makes it 3, which is
        // no longer below the count. Without an attack the count is 0, so the first animation end
        // leaves the state.
        data.attackStep = uint8_t(data.attackStep + 1);
        if (data.attackStep < StepCount(attack))
            Monster_PlaySlot(instance, StepSlot(attack, data.attackStep), MONSTER_PLAY_ONCE);
        else
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Instance* target = Module_TargetOf(data);
    // Until the timer passes the monster turns with any target. Afterwards it still turns, unless
    // the target is in a lock-on mode: then the heading stays fixed and the target can step out of
    // the blow. A possessed monster is not turned here.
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
    // An index outside the table leaves the attack chosen earlier in place.
    if (combat && attributes->attacks && combat->special >= 0 && combat->special < attributes->attackCount)
        data.attack = attributes->attacks.get() + combat->special;
    BeginAttack(instance);
    // An ambush is sprung once. With this attack the monster takes on the behaviour meant to
    // follow, where 255 stands for its base behaviour.
    if (data.behaviourType == TYPE_AMBUSHES)
        data.behaviourType = data.ambushType == 255 ? data.baseBehaviour : data.ambushType;
}

// 7, drained.
void MonState_DrainedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_DRAINED, MONSTER_PLAY_ONCE);
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING;
    Monster_AllSpheresOff(instance);
    // The monster hangs here for up to 30 seconds while its attacker decides; if nothing finishes
    // it, the process lets it go.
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
        // When both slots name the same animation there is no second part to wait for, and its end
        // means death. With two parts, the end of the first puts the timer one second ahead: the
        // finish has to come before that runs out.
        const bool twoParts =
            Monster_EntryOfSlot(instance, SLOT_DRAINED) != Monster_EntryOfSlot(instance, SLOT_DRAINED_END);
        if (Monster_SlotIsCurrent(instance, SLOT_DRAINED) && twoParts)
            data.stateTimer = Module_After(instance, 1000);
        else
            SwitchTo(instance, MONSTER_STATE_DEAD);
    } else if (Module_Passed(instance, data.stateTimer)) {
        // Not finished in time: the monster is no longer dying, its body can be hit again, and it
        // drops out of the hold by way of the fall.
        data.flags &= ~MON_DYING;
        Monster_BodySpheresOn(instance);
        SwitchTo(instance, MONSTER_STATE_FALL);
    }
    EachMessage(instance, [&](Message& message) {
        if (message.id != MSG_FINISH)
            return;
        // The finishing message restarts the long timer, so that the release above cannot
        // interrupt the second part. The end of that animation then switches to the dead state.
        data.stateTimer = Module_After(instance, 30000);
        BeginDrained(instance, data.held ? uint32_t(data.held->id) : 0);
        if (Instance* holder = data.held.get())
            Instance_Post(holder, MSG_HIT_SPHERES_OFF, 7);
        data.deathMode = DEATH_LIES_ON;
        Monster_PlaySlot(instance, SLOT_DRAINED_END, MONSTER_PLAY_ONCE);
    });
}

// 8, hit.
void MonState_HitEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    MarkTargetHit(data);
    data.flags |= MON_ATTACK_STANCE;
    KnockedBack(instance);
    data.apiMode = MONSTER_MODE_STUNNED;
    SenseOn(instance);
    // For these 9900 ms a struck monster goes on choosing attacks even outside its territory; once
    // they have passed, that state sends it home.
    data.attackTimer = Module_After(instance, 9900);
}

void MonState_HitProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Module_Passed(instance, data.stateTimer)) {
        // A blow to a stunned monster passes through this state and returns it to the stun. The
        // speed is cleared below so that the knock does not carry on into the next state.
        SwitchTo(instance, (data.flags & MON_STUNNED) ? MONSTER_STATE_STUNNED : MONSTER_STATE_CHOOSE_ATTACK);
        instance->physics.velocity = {};
    } else if (Ended(instance)) {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    }
    SlowDown(instance);
    SenseOffUnless(instance, MONSTER_STATE_HIT);
}

// 9, stunned.
void MonState_StunnedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    // A blow gives the knock-back animation whatever the damage kind. Without one the damage kind
    // picks the animation, but only if the stun is new: a monster already stunned keeps what it is
    // playing.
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
    data.flags |= MON_STUN_EFFECT | MON_STUNNED | MON_ATTACK_STANCE;
    int32_t stunned = combat ? combat->stunTime : 0;
    // Water doubles the stun for a behaviour whose first hazard entry is set: a stun time of 3000
    // becomes 6000. The effect's own timer, timerA, is not stretched.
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
    if (Ended(instance)) {
        // The stun animation is started again for as long as MON_STUNNED is set. Once the flag is
        // gone, the end of whatever plays, normally getting up, leads back to choosing an attack.
        if (data.flags & MON_STUNNED)
            Monster_PlaySlot(instance, SLOT_STUNNED, MONSTER_PLAY_ONCE);
        else
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    if (Module_Passed(instance, data.stateTimer)) {
        instance->physics.velocity = {};
        // Checked against the current slot because this branch is reached on each tick after the
        // timer; without that, getting up would restart over and over and not reach its end.
        if (!(data.flags & MON_STUNNED) && !Monster_SlotIsCurrent(instance, SLOT_GET_UP))
            Monster_PlaySlot(instance, SLOT_GET_UP, MONSTER_PLAY_ONCE);
    }
    SlowDown(instance);
    SenseOffUnless(instance, MONSTER_STATE_STUNNED);
}

namespace {

constexpr int32_t GRAB_SEGMENT = 49;
constexpr uint32_t WALL_DROPS = 0x2000; // a wall face's attribute flag that ends a hold

void PassesThroughWhenCarried(Instance* instance)
{
    if (instance->object && (instance->object->flags & OBJECT_PASSES_THROUGH))
        instance->flags2 |= INSTANCE2_MONSTER_CARRIED;
}

void FaceAwayFromHolder(Instance* instance)
{
    // Half a turn from the holder's heading, wrapped to a full turn: a holder at 3000 gives 5048,
    // which becomes 952.
    if (const Instance* holder = Module_TargetOf(Monster_BornData(instance)))
        instance->rotation.z = int16_t((holder->rotation.z + 2048) & 0xFFF);
}

// States 10 and 14 after their own first step.
void HeldProcess(Instance* instance, int32_t state)
{
    // Shared by the two carried states; the caller passes its own number so that a switch made by
    // a message can be told from staying. Facing comes first, then the messages, then the check
    // whether the parent is still there.
    MonsterData& data = Monster_BornData(instance);
    FaceAwayFromHolder(instance);
    EachMessage(instance, [&](Message& message) {
        switch (message.id) {
        // A carried monster is already grabbed and has no ground under it, so both messages mean
        // nothing here and must not reach the default handler.
        case MSG_GRAB:
        case MSG_LOST_GROUND:
            return;
        case MSG_THROWN: {
            // The third word is the heading and the fourth the speed of the throw; the upward
            // speed is fixed at 50. Without data the monster only follows its parent.
            const auto* words = HostPointerOf<const int32_t>(message.data);
            Instance_FollowParent(instance);
            if (words)
                Monster_Throw(instance, words[2], words[3], 50);
            return;
        }
        case MSG_HIT_WALL: {
            const auto* wall = HostPointerOf<const MonsterWallContact>(message.data);
            if (wall && (wall->attributeFlags & WALL_DROPS))
                Monster_DropFromHolder(instance);
            return;
        }
        default:
            Monster_DefaultMessage(instance, &message);
        }
    });
    if (instance->parent) {
        // Speed serves as a marker here: the grabbed entry sets it to 0 and a tick with a parent
        // sets it to 1. A monster with no parent and a non-zero speed was therefore held and has
        // been let go, so it falls; with 0 it has not yet been attached.
        data.speed = 1;
        if (data.state != state)
            Monster_DropFromHolder(instance);
    } else if (data.state == state && data.speed) {
        Monster_BodySpheresOn(instance);
        SwitchTo(instance, MONSTER_STATE_FALL);
        if (const Instance* player = Game_GetTracker()->player)
            instance->rotation.z = int16_t((player->rotation.z + 2048) & 0xFFF);
    }
    // The monster is kept upright, whatever tilt it took from following its parent.
    instance->rotation.x = instance->rotation.y = 0;
}

} // namespace

// 10, grabbed.
void MonState_GrabbedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // If being grabbed and being held share one animation there is nothing to change over to, so
    // it loops from the start.
    const bool same = Monster_EntryOfSlot(instance, SLOT_GRABBED) == Monster_EntryOfSlot(instance, SLOT_HELD);
    Monster_PlaySlot(instance, SLOT_GRABBED, same ? MONSTER_PLAY_LOOP : MONSTER_PLAY_ONCE);
    instance->flags2 &= ~INSTANCE2_MONSTER_CARRIED;
    const MonsterCombat* combat = Monster_CombatOf(&data);
    // The time the monster can be held before it starts to work free.
    data.stateTimer = Module_After(instance, combat ? combat->grabTime : 0);
    if (Instance* player = Game_GetTracker()->player)
        Instance_AttachToParent(instance, player, GRAB_SEGMENT);
    FaceAwayFromHolder(instance);
    // Marks that no parent has been seen yet; HeldProcess relies on it to tell a release from a
    // hold that has not begun.
    data.speed = 0;
    SenseOn(instance);
}

void MonState_GrabbedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Ended(instance))
        Monster_PlaySlot(instance, SLOT_HELD, MONSTER_PLAY_LOOP);
    Instance* holder = Module_TargetOf(data);
    // The hold does not run out while the holder is in its throwing mode, so a throw under way is
    // not broken off by the timer.
    if (Module_Passed(instance, data.stateTimer) && holder && Instance_Query(holder, QUERY_MODE) != MODE_THROWING)
        SwitchTo(instance, MONSTER_STATE_HELD);
    HeldProcess(instance, MONSTER_STATE_GRABBED);
}

// 14, held.
void MonState_HeldEntry(Instance* instance)
{
    Monster_PlaySlot(instance, SLOT_HELD_END, MONSTER_PLAY_ONCE);
    Monster_BornData(instance).apiMode = MONSTER_MODE_AIRBORNE;
    PassesThroughWhenCarried(instance);
}

void MonState_HeldProcess(Instance* instance)
{
    // The end of this one animation is the escape. Returning at once keeps the shared hold from
    // acting on a monster that has just been dropped.
    if (Ended(instance)) {
        Monster_DropFromHolder(instance);
        return;
    }
    HeldProcess(instance, MONSTER_STATE_HELD);
}

// 11, thrown.
void MonState_ThrownEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    instance->physics.acceleration.z = -8;
    Monster_PlaySlot(instance, SLOT_THROWN, MONSTER_PLAY_LOOP);
    data.apiMode = MONSTER_MODE_AIRBORNE;
    PassesThroughWhenCarried(instance);
    SenseOn(instance);
    // The flag may still be set from where the monster stood. Left on, the first tick of the
    // process would take the throw as already landed.
    data.flags &= ~MON_ON_GROUND;
}

void MonState_ThrownProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_ON_GROUND) {
        // Spikes are looked for before the ordinary landing. The monster posts the message to
        // itself and drains it in the same tick, so that the impalement replaces the landing.
        if (Intro* spike = Monster_ImpalingPoint(instance, Stream_GetLevelOfUnit(instance->currentUnit))) {
            Instance_Post(instance, MSG_IMPALE, uint32_t(spike->id));
            Monster_DrainQueue(instance);
            return;
        }
        instance->physics.acceleration = {};
        SwitchTo(instance, MONSTER_STATE_LAND);
        return;
    }
    Monster_Integrate(instance);
    EachMessage(instance, [&](Message& message) {
        if (message.id == MSG_HIT_WALL) {
            const auto* wall = HostPointerOf<const MonsterWallContact>(message.data);
            if (wall) {
                const MathVector origin{};
                // The wall's normal is read as a direction from the origin, and the monster is set
                // a quarter turn from it: a heading of 3500 gives 4524, wrapped to 428.
                instance->rotation.z = int16_t((Math_HeadingTo(&origin, &wall->normal) + 1024) & 0xFFF);
            }
            // Hitting a wall ends the flight. Contacts with other instances are dropped, so
            // brushing past one does not disturb it.
            SwitchTo(instance, MONSTER_STATE_SLAMMED);
        } else if (message.id != MSG_CONTACT) {
            Monster_DefaultMessage(instance, &message);
        }
    });
    FatalHitKills(instance, MONSTER_STATE_THROWN);
}

// 12, slammed.
void MonState_SlammedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_SLAMMED, MONSTER_PLAY_ONCE);
    instance->physics.velocity = {};
    data.apiMode = MONSTER_MODE_AIRBORNE;
    // The slam costs 12288 health as a blow. A non-zero result means the health ran out, and the
    // monster then shows the stun effect for its set time.
    if (Monster_TakeDamage(instance, 0x3000, 256)) {
        data.flags |= MON_GLYPH_STUNNED | MON_STUN_EFFECT;
        const MonsterCombat* combat = Monster_CombatOf(&data);
        data.timerA = Module_After(instance, combat ? combat->stunEffectTime : 0);
    }
    MonsterHitRecord record{};
    Monster_MakeTargetPoint(instance, &record, 0, 0);
    MonKind_EffectFn(instance)(instance, &record);
    // Undoes the sense of physical objects that the thrown state switched on; the flight is over.
    instance->proximityMask &= ~TYPE_PHYSICAL;
}

void MonState_SlammedProcess(Instance* instance)
{
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_FALL);
    Monster_DrainQueue(instance);
    FatalHitKills(instance, MONSTER_STATE_SLAMMED);
}

// Throws the monster along the heading with its face turned back the way it came: a heading of
// 1000 gives a rotation of 3048. Spheres go off before the switch so that the body hits nothing in
// flight. An instance without monster data is left alone.
void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    instance->rotation.z = int16_t((heading + 2048) & 0xFFF);
    instance->rotation.x = 0;
    instance->physics.acceleration = {0, 0, -8};
    // Aimed throws at a spike or a pit need the jump test; a plain throw flies the heading.
    Physics_SetHeadingSpeed(instance, heading, speed);
    instance->physics.velocity.z = upward;
    Monster_AllSpheresOff(instance);
    SwitchTo(instance, MONSTER_STATE_THROWN);
}

void Monster_DropFromHolder(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // Grabs make the holder the target; without one the monster only leaves its parent.
    Instance* holder = Module_TargetOf(*data);
    // The order matters: the monster takes its place from the parent first, while the link still
    // exists, and the holder is told last, when the monster is already falling.
    Instance_FollowParent(instance);
    if (!holder)
        Instance_DetachFromParent(instance);
    Monster_AttackSpheresOff(instance);
    SwitchTo(instance, MONSTER_STATE_FALL);
    if (!holder)
        return;
    if (const auto* rotation = HostPointerOf<const MathVector>(Instance_Query(holder, QUERY_ROTATION))) {
        // The whole rotation is copied from the holder and only then turned by half, so the
        // monster ends up facing away from it.
        instance->rotation = *rotation;
        instance->rotation.z = int16_t((rotation->z + 2048) & 0xFFF);
    }
    Instance_Post(holder, MSG_GRAB_ESCAPED, ConsoleAddressOf(instance));
}

// Finds a free spike near the airborne monster's grab primitive. Outside the airborne mode, or
// without a primitive or matrices, there is none. The first spike in the unit's list that lies
// within reach is taken, which need not be the nearest.
Intro* Monster_ImpalingPoint(Instance* instance, Level* level)
{
    const MonsterData* data = Monster_Data(instance);
    const HitPrim* grab = Monster_GrabPrimitive(instance);
    if (!data || data->apiMode != MONSTER_MODE_AIRBORNE || !level || !grab || !instance->matrices)
        return nullptr;
    MathVector point{};
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    Monster_PrimitiveCentre(&matrices[grab->segment], grab, &point);
    // Three times the shape's seventh 16-bit word, and strict: a word of 100 takes spikes at up to
    // 299.
    const int32_t reach = 3 * reinterpret_cast<const uint16_t*>(grab->shape.get())[6];
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        // The bit is taken off a spike while a corpse hangs on it, so an occupied spike is passed
        // over here.
        if (!(intro.flags & INTRO_SPIKE))
            continue;
        const MathVector& p = intro.position;
        if (Math_ApproxDistance3D(p.x - point.x, p.y - point.y, p.z - point.z) < reach)
            return &intro;
    }
    return nullptr;
}

// 13, choose attack.
void MonState_ChooseAttackEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.apiMode = MONSTER_MODE_CHOOSING;
    // An old wander goal is dropped, so the next wandering looks for a new one.
    data.flags = (data.flags | MON_ATTACK_STANCE) & ~MON_HAS_GOAL;
}

// The hub of the fight. It first checks whether there is still a target worth fighting from here,
// then dodges, attacks, launches or moves, one at a time; a target out of reach sends the monster
// on to another state by its behaviour.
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
    // Outside its territory the monster goes on fighting until the attack timer passes, so a
    // recent hit keeps it from simply turning away.
    if (inTerritory || !Module_Passed(instance, data.attackTimer)) {
        data.lookAt = const_cast<MathVector*>(TargetPoint(data));
        if (Monster_KeepDistance(instance)) {
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        } else if (data.target->distance < GroupRange(data) || data.behaviourType == TYPE_MISSILE_ONLY) {
            // The move or dodge started earlier is over at its loop point or its end, and both
            // flags come off so that a new choice can be made below.
            if ((data.flags & MON_WALK_STARTED) && (AtLoopPoint(instance) || Ended(instance)))
                data.flags &= ~(MON_WALK_STARTED | MON_ATTACKING);
            if (Monster_DodgeTest(instance)) {
                Monster_PlaySlot(instance, Monster_SideStep(instance), MONSTER_PLAY_ONCE);
                // A dodge sets both flags: MON_ATTACKING blocks a new attack and MON_WALK_STARTED
                // lets the test above clear them once the side step is done.
                data.flags |= MON_ATTACKING | MON_WALK_STARTED;
            } else if (!(data.flags & MON_ATTACKING)) {
                int32_t result;
                if (data.behaviourType == TYPE_MISSILE_ONLY) {
                    result = Monster_MissileTest(instance, data.target.get());
                } else {
                    MonsterAttack* attack = Monster_PickAttack(instance, data.target.get());
                    result = Monster_MeleeTest(instance, data.target.get(), attack);
                    // Stored only when the melee test accepts it, so a rejected candidate does not
                    // replace the attack in use.
                    if (result == 1)
                        data.attack = attack;
                }
                // 1 starts the attack and 2 the missile. Any other result goes to the choice of a
                // move, which may answer 0 for standing still.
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
            // The target is out of range. A monster that keeps away has what it wants and wanders,
            // a follower without a leader keeps its distance, and the rest close in.
            SwitchTo(instance, MONSTER_STATE_WANDER);
        } else if ((data.flags & MON_FOLLOWER) && !data.leader) {
            SwitchTo(instance, MONSTER_STATE_KEEP_AWAY);
        } else {
            SwitchTo(instance, MONSTER_STATE_PURSUE);
        }
    } else {
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    }
    Monster_AlertDrain(instance);
}

// 15, land.
void MonState_LandEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Read before the speed is cleared at the end, because it decides the damage of the fall.
    const int32_t vertical = instance->physics.velocity.z;
    if (data.prevState == MONSTER_STATE_THROWN) {
        Monster_PlaySlot(instance, SLOT_LAND_THROWN, MONSTER_PLAY_ONCE);
        instance->physics.acceleration.z = MONSTER_GRAVITY;
    } else {
        Monster_PlaySlot(instance, SLOT_LAND, MONSTER_PLAY_ONCE);
        instance->physics.acceleration.z = 0;
    }
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    // Down to -101 the landing is free; -102 to -246 costs 4096, -247 to -349 costs 8192, and from
    // -350 on it costs 12288.
    if (vertical < -101)
        Monster_TakeDamage(instance, vertical >= -246 ? 4096 : vertical < -349 ? 0x3000 : 8192, 0x40000);
    instance->proximityMask &= ~TYPE_PHYSICAL;
    instance->physics.velocity = {};
}

void MonState_LandProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_DrainQueue(instance);
    FatalHitKills(instance, MONSTER_STATE_LAND);
    if (Ended(instance)) {
        // The order is the rule here. A spectral monster gets up whatever its health; then come
        // the fragile one with no health left and the one already killed, which both die. Standing
        // up needs health left or no damage kind on record.
        if (data.behaviour && data.behaviour->spectral)
            StandOrWatch(instance);
        else if ((data.flags & MON_FRAGILE) && data.health <= 0) {
            data.damageKind = DAMAGE_FRAGILE_END;
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        } else if (data.flags & MON_KILLED)
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        else if (data.health > 0 || data.damageKind == 0)
            StandOrWatch(instance);
        else {
            // The stun entry picks an animation by damage kind only for a monster not yet stunned,
            // so the flag comes off first.
            data.flags &= ~MON_STUNNED;
            SwitchTo(instance, MONSTER_STATE_STUNNED);
        }
    }
    if (data.flags & MON_IN_WATER)
        SwitchTo(instance, MONSTER_STATE_SPLASH);
    else if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
    // However the state was left, by a message, the animation's end or water, the next one starts
    // without leftover motion.
    if (data.state != MONSTER_STATE_LAND)
        StopMotion(instance);
}

// 16, fatal hit.
void MonState_FatalHitEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // The drop leads to the falling state, so the state number is put back afterwards; otherwise
    // the monster would fall and not die.
    if (instance->parent) {
        Monster_DropFromHolder(instance);
        instance->physics.acceleration.z = MONSTER_GRAVITY;
        data.state = MONSTER_STATE_FATAL_HIT;
    }
    // The instance's own bit keeps it awake; the animation must run on to its end here.
    instance->flags2 |= INSTANCE2_WATCHED;
    data.flags |= MON_DYING | MON_FRAGILE;
    // Each kind of damage sets the death mode the corpse keeps and the time before the collapse:
    // 3000 ms of burning, 2000 ms for sun and water, none for the others. Only the default case
    // takes the spheres off here; after burning, sun or water that waits for the collapse.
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
        // Marks the colour effect as running: the dead state ends it at glowEnd and clears the
        // flag.
        data.flags |= MON_KILLED;
        data.stateTimer = Module_After(instance, 2000);
        data.glowEnd = Module_After(instance, 10000);
        Monster_GlyphColourEffect(instance, 0x4960, -1, 0, 0);
        break;
    case DAMAGE_SHATTER:
        Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        data.deathMode = DEATH_SHATTERED;
        // The present time, so there is no wait; the process goes to the dead state on the death
        // mode alone.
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
        // Reached at a loop point or an end once the timer has passed, so the burning loop is not
        // cut in the middle. The collapse then plays once, and its end leads to the dead state.
        Monster_PlaySlot(instance, SLOT_COLLAPSE, MONSTER_PLAY_ONCE);
        Monster_AllSpheresOff(instance);
    }
    if (data.flags & MON_IN_WATER) {
        // In water the ground flag is measured again on each tick, so the body sinks until it
        // finds the bottom.
        if (Monster_GroundCheck(instance))
            data.flags |= MON_ON_GROUND;
        else
            data.flags &= ~MON_ON_GROUND;
    }
    if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
    EachMessage(instance, [&](Message& message) {
        // The monster is past being hurt: losing the ground starts its fall and other messages are
        // discarded.
        if (message.id == MSG_LOST_GROUND)
            instance->physics.acceleration.z = MONSTER_GRAVITY;
    });
}

// 18, splash.
void MonState_SplashEntry(Instance* instance)
{
    instance->proximityMask &= ~TYPE_PHYSICAL;
}

// 19, keep away.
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
        // With the target gone the reason to flee is gone too, so the behaviour it was born with
        // comes back.
        data.behaviourType = data.baseBehaviour;
        return;
    }
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // A follower nearer to its leader than to the target goes back to the leader through pursuit,
    // unless bit 0x4 of its type rules that out.
    if ((data.flags & MON_FOLLOWER) && data.leader && data.leader->distance < data.target->distance &&
        !(attributes->type & 0x4)) {
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    } else if (data.behaviour && data.target->distance > data.behaviour->pursuitRange) {
        SwitchTo(instance, MONSTER_STATE_WANDER);
    } else if (Monster_InTerritory(instance)) {
        // Away from the target; the run's root motion carries it.
        const Instance* target = Module_TargetOf(data);
        if (target) {
            // The heading from the target to the monster, so turning to it means turning its back.
            // The turn is limited as usual: a difference of -300 at rate 128 turns -128 this tick.
            const int32_t away = Math_HeadingTo(&target->position, &instance->position) & 0xFFF;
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

// 20, wait.
void MonState_WaitEntry(Instance* instance)
{
    Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
}

void MonState_WaitProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags & MON_SCRIPTED) && data.target) {
        if (data.behaviourType == TYPE_WAITS) {
            // The first target ends the waiting: the monster takes up its notice behaviour and the
            // state that goes with it.
            Monster_SwitchByBehaviour(instance, data.noticeBehaviour);
        } else if (data.behaviourType == TYPE_AMBUSHES) {
            // The ambusher lets the target come within reach. With a side step set it first steps
            // out, 1 to the left and any other value to the right, and MON_ATTACKING keeps that
            // from starting twice; without one it faces the target and strikes at once.
            if (!(data.flags & MON_ATTACKING) && Monster_InReach(instance)) {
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
    // The state is checked because a branch above may just have switched; the idle must not play
    // over the new state's animation. An ended side step leads to choosing an attack.
    if (Ended(instance) && data.state == MONSTER_STATE_WAIT) {
        if (data.flags & MON_ATTACKING)
            SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
        else
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    Monster_DrainQueue(instance);
}

// 22, startled.
void MonState_StartledEntry(Instance* instance)
{
    Monster_PlaySlot(instance, SLOT_STARTLED, MONSTER_PLAY_ONCE);
    FaceAtOnce(instance, TargetPoint(Monster_BornData(instance)));
}

void MonState_StartledProcess(Instance* instance)
{
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    Monster_DrainQueue(instance);
}

namespace {

// States 24 and 25 after their animation: the ambusher waits, others choose.
void NoticeProcess(Instance* instance, bool timed)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t next = data.behaviourType == TYPE_AMBUSHES ? MONSTER_STATE_WAIT : MONSTER_STATE_CHOOSE_ATTACK;
    // Two ways out: the timed notice stands after its animation until the timer passes, the
    // untimed one leaves when the animation ends.
    if (Ended(instance)) {
        if (timed)
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        else
            SwitchTo(instance, next);
    }
    if (timed && Module_Passed(instance, data.stateTimer))
        SwitchTo(instance, next);
    data.lookAt = const_cast<MathVector*>(TargetPoint(data));
    if (!Uncut_IsPossessed(instance))
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    Monster_DrainQueue(instance);
}

} // namespace

// 24, notice close.
void MonState_NoticeCloseEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_NOTICE_CLOSE, MONSTER_PLAY_ONCE);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    data.stateTimer = Module_After(instance, combat ? combat->noticeTime : 0);
}

void MonState_NoticeCloseProcess(Instance* instance)
{
    NoticeProcess(instance, true);
}

// 25, call.
void MonState_CallEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const uint32_t* masks = data.behaviour && data.behaviour->senseMasks ? data.behaviour->senseMasks.get() : nullptr;
    Instance* target = Module_TargetOf(data);
    // A call needs the ability, a non-zero second sense mask to say who hears it, and a target to
    // report. The broadcast hands the listeners that target and its position; otherwise the
    // monster reacts alone and nobody is told.
    if ((data.flags2 & MON2_CALLS_ALLIES) && masks && masks[1] && target) {
        Monster_PlaySlot(instance, SLOT_NOTICE_CALL, MONSTER_PLAY_ONCE);
        Instance_Broadcast(instance, masks[1], MSG_NOTICE, State_MakeMsg1000011(target, &target->position, 2));
    } else {
        Monster_PlaySlot(instance, SLOT_NOTICE_ALONE, MONSTER_PLAY_ONCE);
    }
}

void MonState_CallProcess(Instance* instance)
{
    NoticeProcess(instance, false);
}

namespace {

constexpr int32_t FADE_OUT_MS = 4096;
// Includes INSTANCE2_REVIVES, 0x20000, which a monster that can revive gets back when it rises.
constexpr uint32_t DEAD_CLEARS2 = 0x200c0;
constexpr int32_t REGISTRY_ROWS = 27;
constexpr int32_t LIES_ON_REACH = 1000;  // how far a corpse looks for what it lies on
constexpr int32_t LIES_ON_SEGMENT = 3;   // the corpse's segment that holds it
constexpr int16_t ATTACH_AT_SEGMENT = 1; // the attach request's kind: fixed at the segment

void GlowEnds(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Clearing the flag makes this run once; it also means a monster without the colour effect is
    // passed over.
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
    // Only a monster that dies with the player as its target raises the alarm.
    if (target && target == Game_GetTracker()->player)
        Alarm_OnKill(instance);
}

// The corpse cut away from one end to the other, then the end. True once it has ended.
bool FadeOut(Instance* instance)
{
    const MonsterData& data = Monster_BornData(instance);
    // The signed difference stays right when the clock wraps. It is clamped to 0..4096: after 1000
    // ms the cut stands at 1000, and at 5000 ms it is 4096 and the monster is finished. Callers
    // return as soon as this gives true and do not touch the instance again.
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
    // Starting from the reach makes it the limit as well: an object at 1000 is too far, one at 999
    // will do.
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
    // A remembered id is looked up and nothing else is accepted for it, so a corpse whose support
    // is not there yet holds its pose and tries again on the next tick.
    Instance* below = data.heldId ? Instance_FindById(data.heldId) : NearestToLieOn(instance);
    if (!below)
        return;
    if (PhysObj_IsType(below, PHYSOBJ_GENERIC))
        Instance_Post(below, MSG_PHYSOBJ_PICK_UP, State_MakeShortsPtr(0, 0, 0, instance, LIES_ON_SEGMENT));
    else if (PhysObj_IsType(below, PHYSOBJ_ATTACHABLE))
        Instance_Post(below, MSG_PHYSOBJ_ATTACH,
                      State_MakeInstanceShorts(instance, LIES_ON_SEGMENT, 0, 0, 0, 0, ATTACH_AT_SEGMENT));
    // Both are set because the dead state calls this only while held is empty; the id is what can
    // be looked up again later.
    data.heldId = below->id;
    data.held = below;
    Monster_HoldAnimations(instance, false);
}

void LinkedInstanceUpkeep(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The linked instance is created again if it is gone. If it is there and has no link of its
    // own, it gets this one's id, so each can find the other; an existing link is not overwritten.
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
    // Index 2 exists only with at least three behaviours; with fewer the monster rises with the
    // behaviour it had.
    if (withFeeding && attributes->behaviourCount > 2 && attributes->behaviours) {
        data.flags |= MON_FEEDS;
        data.behaviourIndex = 2;
        data.behaviour = attributes->behaviours.get()[2];
    }
    // Taking off MON_DEAD is what turns the corpse back: the dead state then stops fading it and
    // waits for the rise animation to end.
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

} // namespace

// 23, dead.
void MonState_DeadEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_AllSpheresOff(instance);
    AlarmWhenTargetWasPlayer(instance);
    // A monster with no earlier state has had no death animation, so it is put straight into the
    // lying pose.
    if (data.prevState == MONSTER_STATE_NONE)
        Monster_PlaySlot(instance, SLOT_LYING_DEAD, MONSTER_PLAY_ONCE);
    data.flags |= MON_DEAD;
    instance->flags2 &= ~DEAD_CLEARS2;
    data.flags &= ~MON_ANIMS_HELD;
    // 0 marks a corpse with a spawn value, and the process lets only such a corpse rise when what
    // held it is taken. For the others this is the start of the fade.
    data.timerA = data.spawnValue == 0 ? Module_Now(instance) : 0;
    if (data.spawnValue && !data.linkedId)
        Monster_SpawnLinked(instance, 1);
    if (data.deathMode >= DEATH_SUN && data.deathMode <= DEATH_BURNING)
        Monster_FillColours(instance, 0x101010);
    data.riseArmed = 0;
}

// A burning corpse falls silent at its timer; out of water, with nothing over it to smoulder
// under, the burning is over.
void BurningEnds(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    StopBurningSound(data);
    // In water the sound stops but the death mode stays, so the check is made again on later
    // ticks.
    if (data.flags & MON_IN_WATER)
        return;
    MathVector from = instance->position;
    MathVector to = {from.x, from.y, int16_t(from.z + BURNING_PROBE_HEIGHT)};
    CollideProbe probe{};
    probe.start = &from;
    probe.end = &to;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_ProbeRecordingWater(instance, &probe);
    // Nothing within 512 units overhead: the corpse becomes a plain one and is not probed again.
    // Under a roof the mode stays burning.
    if (probe.kind == COLLIDE_NONE)
        data.deathMode = DEATH_PLAIN;
}

// Serves the corpse and the monster getting up alike, told apart by MON_DEAD. A corpse fades and
// is finished; one with a linked instance is kept and looks after the link; a riser plays its
// animation out and goes on to watch.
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
    // 0 and INT_MAX both count as having no linked instance. With a real link the fade is not
    // reached, so the corpse lasts as long as the link does.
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
            // What held the corpse has been taken. The id is forgotten, and the rise is armed for
            // the test below.
            data.heldId = 0;
            data.riseArmed = 1;
        }
    });
    // The rise is posted to the monster itself and handled in a later drain. Disarming first keeps
    // it from being posted twice.
    if (data.riseArmed && data.timerA == 0) {
        data.riseArmed = 0;
        Instance_Post(instance, MSG_RISE, 0);
    }
}

// 26, lurk.
void MonState_LurkEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    instance->flags |= INSTANCE_MONSTER_HIDDEN;
    instance->flags2 |= INSTANCE2_LURKING;
    // Between 2000 and 6095 ms. While lurking, glowEnd serves as the timer for stirring the host.
    data.glowEnd = Module_After(instance, 2000 + (Random_Next() & 4095));
}

// Two phases, told apart by the hidden flag: first the monster sits unseen on its host, then it
// has come out and plays the animation to its end, after which its notice behaviour takes over.
void MonState_LurkProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(instance->flags & INSTANCE_MONSTER_HIDDEN)) {
        Monster_DrainQueue(instance);
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
        if (Ended(instance))
            Monster_SwitchByBehaviour(instance, data.noticeBehaviour);
        return;
    }
    Monster_LurkDrain(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // The host object is a row of the named-object registry; anything past its rows names none.
    const int32_t row = attributes->lurkHost < REGISTRY_ROWS ? attributes->lurkHost : -1;
    Instance* host = row >= 0 ? Monster_NearestHost(instance, row) : nullptr;
    if (host) {
        instance->position = host->position;
        // Once the timer has passed, each tick has one chance in 16 of animating the host, so the
        // moment cannot be foreseen.
        if (Module_Passed(instance, data.glowEnd) && (Random_Next() & 15) == 0) {
            Instance_Post(host, MSG_PLAY_ANIMATION, State_MakeMsg8000008(host, 0, 0, 0, 1));
            data.glowEnd = Module_After(instance, 2000 + (Random_Next() & 4095));
        }
    }
    // The drain may have moved the monster to another state, and then neither the end nor the leap
    // out applies.
    if (data.state != MONSTER_STATE_LURK)
        return;
    // A monster that should have a host but finds none is finished, with no revival delay. One
    // whose data names no row has no host to lose and goes on lurking.
    if (row >= 0 && !host) {
        data.revivalDelay = 0;
        Monster_Finish(instance);
    } else if (Monster_InReach(instance)) {
        Monster_PlaySlot(instance, SLOT_LEAVE_LURK, MONSTER_PLAY_ONCE);
        instance->flags &= ~INSTANCE_MONSTER_HIDDEN;
        instance->flags2 &= ~INSTANCE2_LURKING;
        data.flags &= ~MON_ANIMS_HELD;
        // The host is sent its death as the monster comes out of it.
        if (host)
            Instance_Post(host, MSG_DEATH, 5);
    }
}

// 27, feed.
void MonState_FeedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_FEED, MONSTER_PLAY_LOOP);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    data.stateTimer = Module_After(instance, combat ? combat->feedTime : 0);
}

// Feeds as long as a list of conditions holds: a target in feeding range, struck and with
// something to give, no script, and time left. The first one that fails sends the monster back to
// choosing an attack, or to watching if the target is gone.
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
        // The strength is scaled differently for the two sides: 16 drains 4096 from the target and
        // heals the monster by 2 per tick.
        Instance_Post(target, MSG_HEALTH_DRAIN, uint32_t(combat->feedStrength * 256));
        Instance_Post(instance, MSG_HEAL, uint32_t(combat->feedStrength / 8));
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    }
    Monster_DrainQueue(instance);
    // Pursuit and choosing an attack both start feeding when they see this flag, so it is taken
    // off on the way out; otherwise they would come straight back here.
    if (data.state != MONSTER_STATE_FEED && data.target)
        data.target->flags &= uint16_t(~SENSE_STRUCK_FEEDING);
}

// 28, missile.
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
    const bool possessed = Uncut_IsPossessed(instance);
    Instance* target = Module_TargetOf(data);
    const MonsterMissile* missile = Monster_CombatMissile(instance);
    // A possessed monster can fire without a target; it then aims ahead and is not turned.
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
        const int32_t launchStep = missile->bytes[5];
        // Launches when the animation of the step named in byte 5 passes the frame in byte 4. The
        // step is bounded first, as it indexes the slot table.
        if (launchStep < MONSTER_MAX_MISSILE_STEPS && data.anim &&
            data.anim.get() == Monster_EntryOfSlot(instance, missile->stepSlots[launchStep]) &&
            State_AnimPassedFrame(instance, 0, missile->bytes[4])) {
            if (possessed)
                Uncut_AimAhead(instance, missile);
            else
                Monster_LaunchAtTarget(instance, missile, target);
            // A non-zero byte 11 means the launch uses up the missile the monster carries.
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

// 29, impaled.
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
    // A negative id means the monster has just been impaled: it takes the nearest spike and moves
    // onto it. Otherwise the id is already known, and the spike is found again in the unit's list.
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
        // The spike is occupied now and is not offered to another thrown monster until the process
        // gives it back.
        spike->flags &= ~INTRO_SPIKE;
        const int32_t tilt = spike->rotation.x & 4095;
        // Within 681 units of 0 on either side, about 60 degrees, the other slot is used: tilts of
        // 300 and 4000 take it, 1024 does not.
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
        // The spike is freed before the fade is asked for, because at the same moment FadeOut
        // finishes the monster and this function returns.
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

// 30, frozen.
void MonState_FrozenEntry(Instance* instance)
{
    Monster_HoldAnimations(instance, true);
    // The ice holds for 7000 ms; after that the animations run again and the monster goes back to
    // watching.
    Monster_BornData(instance).stateTimer = Module_After(instance, 7000);
}

void MonState_FrozenProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Module_Passed(instance, data.stateTimer)) {
        Monster_HoldAnimations(instance, false);
        SwitchTo(instance, MONSTER_STATE_WATCH);
    }
    EachMessage(instance, [&](Message& message) {
        // Only a blade's impact, or a finish whose data is 4096, breaks a frozen monster; other
        // messages are lost. The hold is lifted before the switch so that the death animation can
        // run.
        if (message.id == MSG_BLADE_IMPACT || (message.id == MSG_BLADE_FINISH && message.data == 4096)) {
            data.damageKind = DAMAGE_SHATTER;
            Monster_HoldAnimations(instance, false);
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        }
    });
}

// The two flags go on and off together: one stops the animations, the other is the instance's own
// bit that keeps it awake meanwhile.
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
    default:
        SwitchTo(instance, MONSTER_STATE_PURSUE);
    }
    // Written after the switch, so whatever the switch runs still sees the old behaviour. A type
    // with no case of its own, guards for example, pursues and is stored all the same.
    data->behaviourType = uint8_t(type);
}

// Gives back what the monster holds outside its own data: children, its place with a holder, the
// burning sound, the path slot and the head controllers.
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
        // Marked as free so that a second cleanup does not release a slot that may belong to
        // another monster by then.
        data->pathSlot = MONSTER_NO_PATH_SLOT;
    }
    Monster_RemoveHeadControllers(instance);
}
