// The spinning boss: its kind entries, the twist of its upper body, the watch that decides, the
// spin, the strike and the missile, over the generic states and the shared queue drain.
#include "characters/monsters/modules/spinning_boss.h"

#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/module_support.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/player_sound.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int32_t TWIST_CONTROLLER = 14;
// Both segments carry a controller of the same number, and the twist is shared between them.
constexpr int32_t UPPER_SEGMENT = 8, LOWER_SEGMENT = 6;
constexpr int32_t ANCHOR_FROM = 36, ANCHOR_TO = 5;
constexpr int32_t LIMB_SEGMENT = 1;
// Angle units for a frame time multiplier of 4096. The upper body turns twice as fast as the whole
// model, so it leads and the yaw catches up.
constexpr int32_t TWIST_RATE = 96, YAW_RATE = 48;
constexpr int32_t LIMB_OVER_MARKER = 1280; // the limb's heading within this of the marker's quarter turn
constexpr int32_t GROWL_SOUND = 385, GROWL_VOLUME = 90, GROWL_MS = 4950;
constexpr int32_t SOUND_DISTANCE = 15500;
constexpr int32_t EFFECT_SEGMENTS = 5; // attribute bytes 27-31

enum SpinKindSlot : int32_t { KIND_WIND_UP = 0, KIND_SPIN = 1, KIND_FAST_SPIN = 2, KIND_WIND_DOWN = 3 };

// Called by each of the boss's own state processes before its other work, so that whatever moved
// the boss is undone. Only its rotation is left to change; without an intro record the position
// stays as it is and just the motion is cleared.
void StayPut(Instance* instance)
{
    if (instance->intro)
        instance->position = instance->intro->position;
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
}

// The crossing record cleared, then the probe from the hips to the chest that fills it with the
// water face it crosses.
void Anchor(Instance* instance)
{
    instance->waterCrossing.face = nullptr;
    instance->waterCrossing.terrain = nullptr;
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    const Model* model = instance->anim.model.get();
    // Testing the higher of the two segment numbers covers both. On this way out the crossing
    // record stays cleared.
    if (!matrices || !model || model->segmentCount <= ANCHOR_FROM)
        return;
    const auto point = [&](int32_t s) {
        return MathVector{int16_t(matrices[s].t[0]), int16_t(matrices[s].t[1]), int16_t(matrices[s].t[2])};
    };
    MathVector start = point(ANCHOR_FROM), end = point(ANCHOR_TO);
    GameTracker* tracker = Game_GetTracker();
    // The flag is in the shared tracker, so it is raised for this one probe and taken down
    // straight after; left set, it would change other probes.
    tracker->gameFlags |= GAME_FLAG_PROBE_WATER;
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    tracker->gameFlags &= ~GAME_FLAG_PROBE_WATER;
}

// Without a matrix for the segment the yaw stands in, so the spin can still add up its turning
// from the yaw's own steps.
int32_t HeadingToSegment(const Instance* instance, int32_t segment)
{
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    const Model* model = instance->anim.model.get();
    if (!matrices || !model || segment >= model->segmentCount)
        return instance->rotation.z;
    const MathVector at{int16_t(matrices[segment].t[0]), int16_t(matrices[segment].t[1]),
                        int16_t(matrices[segment].t[2])};
    return Math_HeadingTo(&instance->position, &at);
}

// The upper body turned toward the point (the yaw without one): 1 when it is untwisted.
int32_t Twist(Instance* instance, const MathVector* point)
{
    SpinBossState* spin = SpinBoss_State(instance);
    MonsterData& data = Monster_BornData(instance);
    const int32_t multiplier = Game_GetTracker()->frameTimeMultiplier;
    // A quarter turn, 1024, lies between the heading to the point and the yaw that faces it, and
    // the mask wraps the result: a heading of 512 gives -512, which becomes 3584. With no point
    // the goal is the present yaw, so the body just untwists.
    const int32_t goal = point ? (Math_HeadingTo(&instance->position, point) - 1024) & 0xFFF : instance->rotation.z;
    // From 0 toward a goal of 200 at multiplier 4096, the twist goes 96, 192, 200 while the yaw
    // goes 48, 96, 144, 192, 200. Where the limit allows it, the gap is thus 48, 96, 56, 8 and at
    // last 0.
    Math_TurnToward(&spin->twist, goal, multiplier * TWIST_RATE / 4096);
    Math_TurnToward(&instance->rotation.z, goal, multiplier * YAW_RATE / 4096);
    const int32_t d = std::clamp<int32_t>(Math_AngleDiff(instance->rotation.z, spin->twist), -SPIN_BOSS_TWIST_LIMIT,
                                          SPIN_BOSS_TWIST_LIMIT);
    // The clamped gap is written back, so the stored heading never runs ahead of what the body
    // shows.
    spin->twist = int16_t((instance->rotation.z + d) & 0xFFF);
    // The second part takes the remainder, so that an odd gap is not lost: 5 is split into 2 and
    // 3.
    const MathVector upper{0, 0, int16_t(d / 2)}, lower{0, 0, int16_t(d - d / 2)};
    Anim_SetControllerValue(&instance->anim, UPPER_SEGMENT, TWIST_CONTROLLER, &upper);
    Anim_SetControllerValue(&instance->anim, LOWER_SEGMENT, TWIST_CONTROLLER, &lower);
    // Facing is judged by the upper body's heading, not the yaw, and can thus be set while the
    // body is still twisted.
    if (std::abs(Math_AngleDiff(spin->twist, goal)) < Boss_Tuning(instance, SPIN_TUNE_FACING_LIMIT))
        data.flags2 |= SPIN_BOSS_FACING;
    else
        data.flags2 &= ~SPIN_BOSS_FACING;
    return d == 0;
}

void Growl(Instance* instance)
{
    SpinBossState* spin = SpinBoss_State(instance);
    // The signed difference keeps the test right when the millisecond clock wraps. Until the end
    // time is reached, further calls make no sound and do not extend it.
    if (int32_t(Module_Now(instance) - spin->growlEnd) < 0)
        return;
    Sound_PlayAt(instance, GROWL_SOUND, GROWL_VOLUME, 0, SOUND_DISTANCE);
    spin->growlEnd = Module_Now(instance) + GROWL_MS;
}

// Both waits of the watch state start over, so neither a strike nor a missile can follow at once.
void Restart(Instance* instance)
{
    SpinBossState* spin = SpinBoss_State(instance);
    spin->lingerStart = spin->facingStart = Module_Now(instance);
}

// The linger of the target by its nearest type-5 marker: how long it has stayed by the same one.
int32_t Linger(Instance* instance, const Instance* target)
{
    SpinBossState* spin = SpinBoss_State(instance);
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    MathVector marker;
    // With no marker there is nothing to strike at: the stored one is dropped and the time starts
    // over.
    if (!Plan_FindMarker(level, &target->position, &marker, 0, INT32_MAX, BOSS_MARKER_TYPE, 0)) {
        spin->lingerStart = Module_Now(instance);
        spin->hasMarker = 0;
        return 0;
    }
    // Markers are told apart by their x and y alone.
    const bool same = spin->hasMarker && marker.x == spin->markerX && marker.y == spin->markerY;
    const bool near = Math_ApproxDistance2D(target->position.x - marker.x, target->position.y - marker.y) <
                      Boss_Tuning(instance, SPIN_TUNE_MARKER_RADIUS);
    const bool dry = target->position.z > Stream_GetWaterLevel(level, target);
    // All three must hold on each call. Staying from 10000 to 13000 by one marker returns 3000;
    // stepping into water or out of the radius, or having another marker nearest, returns 0 and
    // starts again.
    if (same && near && dry)
        return int32_t(Module_Now(instance) - spin->lingerStart);
    spin->lingerStart = Module_Now(instance);
    // The spin aims at this stored position later, so it strikes where the target lingered even if
    // the target has since moved.
    spin->markerX = marker.x;
    spin->markerY = marker.y;
    spin->hasMarker = 1;
    return 0;
}

// The record can be missing after a failed allocation. The state functions test this first and
// then do nothing, which leaves the boss standing.
bool Ready(Instance* instance)
{
    return Monster_Data(instance) && SpinBoss_State(instance);
}

// Refused pursuit.
void Boss_AlukabssProcess1(Instance* instance)
{
    if (!Ready(instance))
        return;
    StayPut(instance);
    if (Monster_BornData(instance).flags & MON_SCRIPTED) {
        Monster_ScriptedDrain(instance);
    } else {
        // Pursuit is given up on its first step for the state it came from, since the boss is held
        // in its place.
        Monster_SwitchState(instance, Monster_BornData(instance).prevState);
        Monster_DrainQueue(instance);
    }
    Anchor(instance);
}

// Watch.
void Boss_AlukabssEntry2(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonState_WatchEntry(instance);
    Monster_PlaySlot(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
    Monster_BornData(instance).flags |= MON_OFF_GROUND_OK;
}

void Boss_AlukabssProcess2(Instance* instance)
{
    if (!Ready(instance))
        return;
    StayPut(instance);
    MonsterData& data = Monster_BornData(instance);
    SpinBossState* spin = SpinBoss_State(instance);
    if (data.flags & MON_SCRIPTED) {
        // Time spent under a script counts toward neither wait.
        Restart(instance);
        MonState_WatchProcess(instance);
    } else if (Instance* target = Module_TargetOf(Monster_BornData(instance))) {
        // Nothing is decided until yaw and upper body agree, so the spin and the missile both
        // begin from an untwisted body.
        if (Twist(instance, &target->position)) {
            // The tuning value is in frames and is turned into milliseconds. This test comes
            // before the missile's, so a target that has both lingered and been faced long enough
            // gets the spin.
            if (Linger(instance, target) > Boss_Tuning(instance, SPIN_TUNE_LINGER) * GAME_FRAME_MS) {
                Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
                // The choose attack row of the table has no entry function, so the first phase and
                // its animation are set here; without a phase the spin's process would go straight
                // back to watching.
                spin->phase = SPIN_WIND_UP;
                Module_PlaySlot(instance, KIND_WIND_UP, MONSTER_PLAY_ONCE);
            } else if (data.flags2 & SPIN_BOSS_FACING) {
                // The facing time runs from the last shift or missile, not from the last frame it
                // faced: a player who keeps slipping in and out of its sight is still shot at.
                if (Game_GetTracker()->shiftProgress != SHIFT_PROGRESS_IDLE)
                    spin->facingStart = Module_Now(instance);
                // Both clock values are unsigned, and the signed difference stays right across a
                // wrap.
                if (int32_t(Module_Now(instance) - spin->facingStart) >
                    Boss_Tuning(instance, SPIN_TUNE_FACING) * GAME_FRAME_MS)
                    Monster_SwitchState(instance, MONSTER_STATE_MISSILE);
            }
        }
        Monster_DrainQueue(instance);
    } else {
        // With no target the goal is the yaw itself: the model keeps its heading and the upper
        // body comes back to it.
        Twist(instance, nullptr);
        Monster_DrainQueue(instance);
    }
    Anchor(instance);
}

// The spin, in place of choose attack.
void Boss_AlukabssProcess13(Instance* instance)
{
    if (!Ready(instance))
        return;
    StayPut(instance);
    MonsterData& data = Monster_BornData(instance);
    SpinBossState* spin = SpinBoss_State(instance);
    // The phase outlives the state. Winding up leads to turning, which ends by going to the attack
    // state with the phase at strike; when the attack returns here, that phase starts the winding
    // down, and its end leads back to watching.
    switch (spin->phase) {
    case SPIN_WIND_UP:
        if (Monster_TakeAnimEnded(instance)) {
            spin->phase = SPIN_TURNING;
            Module_PlaySlot(instance, KIND_SPIN, MONSTER_PLAY_LOOP);
            // A start speed of 0 with no acceleration would never turn: at least 1.
            data.speed = int16_t(std::max(1, Boss_Tuning(instance, SPIN_TUNE_START_SPEED)));
            // Taken at the start of the turning, so that the first step adds only what the limb
            // has moved since, not a difference from an older spin.
            spin->lastLimbHeading = int16_t(HeadingToSegment(instance, LIMB_SEGMENT));
            spin->turned = 0;
        }
        break;
    case SPIN_TURNING: {
        const int32_t h = HeadingToSegment(instance, LIMB_SEGMENT);
        // Summing the steps counts whole turns, which a single heading cannot show. The angle
        // difference handles the wrap: from 4090 to 10 adds 16, not 4080.
        spin->turned += std::abs(Math_AngleDiff(spin->lastLimbHeading, h));
        spin->lastLimbHeading = int16_t(h);
        const MathVector marker{spin->markerX, spin->markerY, instance->position.z};
        const int32_t toMarker = Math_HeadingTo(&instance->position, &marker);
        // The window is wide, 1279 to either side. With the marker at heading 2048 the limb is
        // compared with 1024, so a limb at 2000 is 976 away and counts as over it.
        const bool overMarker = std::abs(Math_AngleDiff(toMarker - 1024, h)) < LIMB_OVER_MARKER;
        // Both are needed to end the spin: more than the full turn behind it, and the limb over
        // the marker. Passing the marker early does not stop it.
        if (spin->turned <= SPIN_BOSS_FULL_TURN || !overMarker) {
            instance->rotation.z = int16_t((instance->rotation.z + data.speed) & 0xFFF);
            const int32_t grown = data.speed + Boss_Tuning(instance, SPIN_TUNE_ACCELERATION) *
                                                   Game_GetTracker()->frameTimeMultiplier / 4096;
            // Started only if it is not already playing; otherwise each further step at this speed
            // would begin the loop again.
            if (grown >= Boss_Tuning(instance, SPIN_TUNE_FAST_SPEED))
                Module_PlaySlotIfNew(instance, KIND_FAST_SPIN, MONSTER_PLAY_LOOP);
            // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds
            // in order. The lower bound keeps a negative acceleration from stopping or reversing
            // the spin.
            data.speed = int16_t(std::clamp(grown, 1, std::max(1, Boss_Tuning(instance, SPIN_TUNE_TOP_SPEED))));
        } else {
            // Set before leaving, because this is what the spin finds when the attack comes back
            // to it.
            spin->phase = SPIN_STRIKE;
            Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
        }
        break;
    }
    case SPIN_STRIKE:
        // Reached when the strike's animation is over and the attack state has returned.
        spin->phase = SPIN_WIND_DOWN;
        Module_PlaySlot(instance, KIND_WIND_DOWN, MONSTER_PLAY_ONCE);
        break;
    case SPIN_WIND_DOWN:
        if (Monster_TakeAnimEnded(instance)) {
            // The waits start from the end of the winding down; the time spent spinning would
            // otherwise count as lingering and facing.
            Restart(instance);
            spin->phase = SPIN_NONE;
            Monster_PlaySlot(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        }
        break;
    // In this state without a phase, as when something other than the watch led here, the boss
    // goes back to watching.
    default:
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        break;
    }
    Monster_DrainQueue(instance);
    Anchor(instance);
}

// Refused splash.
void Boss_AlukabssEntry18(Instance* instance)
{
    if (Ready(instance))
        Monster_BornData(instance).flags |= MON_OFF_GROUND_OK;
}

void Boss_AlukabssProcess18(Instance* instance)
{
    if (!Ready(instance))
        return;
    StayPut(instance);
    const int32_t previous = Monster_BornData(instance).prevState;
    // A fall is not taken up again, as the boss is held where it stands; watching takes its place.
    Monster_SwitchState(instance, previous == MONSTER_STATE_FALL ? MONSTER_STATE_WATCH : previous);
    Anchor(instance);
}

// The missile row the combat record names, or null.
const MonsterMissile* Missile(Instance* instance)
{
    const MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour && data.behaviour->combat ? data.behaviour->combat.get() : nullptr;
    // A negative index means that the combat record names no missile.
    if (!a || !combat || !a->missiles || combat->missile < 0)
        return nullptr;
    // The index has no upper test of its own; instead the whole row must lie within the object's
    // data before it is handed out.
    const MonsterMissile* row = a->missiles.get() + combat->missile;
    return Object_Contains(instance->object.get(), row, sizeof(*row)) ? row : nullptr;
}

// Missile.
void Boss_AlukabssEntry28(Instance* instance)
{
    if (!Ready(instance))
        return;
    const MonsterMissile* missile = Missile(instance);
    Monster_PlaySlot(instance, missile ? missile->stepSlots[0] : -1, MONSTER_PLAY_ONCE);
}

void Boss_AlukabssProcess28(Instance* instance)
{
    if (!Ready(instance))
        return;
    StayPut(instance);
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Module_TargetOf(Monster_BornData(instance));
    const MonsterMissile* missile = Missile(instance);
    if (!target || Monster_TakeAnimEnded(instance)) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        // The next missile needs a full facing time again, whether this one was thrown or the
        // target was lost.
        SpinBoss_State(instance)->facingStart = Module_Now(instance);
    } else if (missile) {
        // The launch waits for the named step's animation to be the current one and for its frame
        // to pass. The step number is tested against the table size before it is used as an index.
        const int32_t launchStep = missile->bytes[5];
        if (launchStep < MONSTER_MAX_MISSILE_STEPS && data.anim &&
            data.anim.get() == Monster_EntryOfSlot(instance, missile->stepSlots[launchStep]) &&
            State_AnimPassedFrame(instance, 0, missile->bytes[4]))
            Monster_LaunchAtTarget(instance, missile, target);
    }
    // The target is not followed during the throw; the body only settles on its own yaw.
    Twist(instance, nullptr);
    Monster_DrainQueue(instance);
    Anchor(instance);
}

// Strike, the attack.
void Boss_AlukabssEntry6(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED)
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
    data.apiMode = MONSTER_MODE_ATTACKING;
    const MonsterAttributes* a = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour && data.behaviour->combat ? data.behaviour->combat.get() : nullptr;
    // Cleared first, so that a missing record or an index outside the table leaves no attack from
    // an earlier strike. The process then skips the spheres and only waits for the animation to
    // end.
    data.attack = nullptr;
    if (a && a->attacks && combat && combat->attackCount > 0 && combat->attackIndexes[0] >= 0 &&
        combat->attackIndexes[0] < a->attackCount)
        data.attack = a->attacks.get() + combat->attackIndexes[0];
    Monster_PlaySlot(instance, data.attack ? data.attack->stepSlots[0] : -1, MONSTER_PLAY_ONCE);
}

// Compares animation entries, not slot numbers, and tests the step against the table size before
// reading its slot.
bool SlotIsCurrent(Instance* instance, const MonsterAttack& attack, int32_t step)
{
    const MonsterData& data = Monster_BornData(instance);
    return step < MONSTER_MAX_STEPS && data.anim &&
           data.anim.get() == Monster_EntryOfSlot(instance, attack.stepSlots[step]);
}

void Boss_AlukabssProcess6(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else {
        if (const MonsterAttack* attack = data.attack.get()) {
            // The flag keeps the two halves in order: the sphere goes on only while none is on,
            // and off only after it was on. They are separate tests, so a step that passes both
            // frames can do both.
            if (!(data.flags & MON_ATTACK_SPHERES) && SlotIsCurrent(instance, *attack, attack->onStep) &&
                State_AnimPassedFrame(instance, 0, attack->onFrame))
                Monster_AttackSphereAt(instance, attack->segment);
            if ((data.flags & MON_ATTACK_SPHERES) && SlotIsCurrent(instance, *attack, attack->offStep) &&
                State_AnimPassedFrame(instance, 0, attack->offFrame))
                Monster_AttackSpheresOff(instance);
        }
        // Back to choose attack, where the phase left at strike starts the winding down.
        if (Monster_TakeAnimEnded(instance))
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Monster_DrainQueue(instance);
    Anchor(instance);
}

} // namespace

// Hit, lifted and stunned share one entry function and have no process of their own. A 0 marks a
// function the row does not give, and the row with MONSTER_STATE_NONE ends the table.
const MonsterStateOverride AlukaBoss_StateOverrides[] = {
    {MONSTER_STATE_PURSUE, 0, FunctionWordOf(Boss_AlukabssProcess1)},
    {MONSTER_STATE_CHOOSE_ATTACK, 0, FunctionWordOf(Boss_AlukabssProcess13)},
    {MONSTER_STATE_WATCH, FunctionWordOf(Boss_AlukabssEntry2), FunctionWordOf(Boss_AlukabssProcess2)},
    {MONSTER_STATE_SPLASH, FunctionWordOf(Boss_AlukabssEntry18), FunctionWordOf(Boss_AlukabssProcess18)},
    {MONSTER_STATE_MISSILE, FunctionWordOf(Boss_AlukabssEntry28), FunctionWordOf(Boss_AlukabssProcess28)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(Boss_AlukabssEntry6), FunctionWordOf(Boss_AlukabssProcess6)},
    {MONSTER_STATE_DEAD, FunctionWordOf(Boss_Entry23Common), FunctionWordOf(Boss_Process23Common)},
    {MONSTER_STATE_HIT, FunctionWordOf(Boss_EntryReturnToPrevious), 0},
    {MONSTER_STATE_LIFTED, FunctionWordOf(Boss_EntryReturnToPrevious), 0},
    {MONSTER_STATE_STUNNED, FunctionWordOf(Boss_EntryReturnToPrevious), 0},
    {MONSTER_STATE_NONE, 0, 0},
};

// Null without monster data or without the boss's record, so callers that have not passed the
// Ready test must check the result.
SpinBossState* SpinBoss_State(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? static_cast<SpinBossState*>(data->kindData.get()) : nullptr;
}

void AlukaBoss_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    auto* spin = static_cast<SpinBossState*>(Mem_Alloc(sizeof(SpinBossState), MEM_TYPE_SPINNING_BOSS));
    if (!spin) {
        EngineLog_Print(LOG_OBJECTS, "alukabss %d: no memory for its record: it stands still", instance->id);
        return;
    }
    *spin = {};
    // Starting at the yaw gives a gap of 0, so the first step does not swing the upper body round
    // from heading 0.
    spin->twist = instance->rotation.z;
    spin->lingerStart = spin->facingStart = Module_Now(instance);
    data->kindData = spin;
    // Added only once the record exists; the cleanup relies on this and removes them only when it
    // finds a record.
    for (int32_t segment : {UPPER_SEGMENT, LOWER_SEGMENT}) {
        Anim_AddController(&instance->anim, segment, TWIST_CONTROLLER);
        Anim_EnableController(&instance->anim, segment, TWIST_CONTROLLER);
    }
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
    data->flags |= MON_OFF_GROUND_OK;
    // The record has to be in place by now, because the watch entry does nothing without it.
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 1);
}

void AlukaBoss_CleanUp(Instance* instance)
{
    // Outside the tests below, so the status bit is cleared even for a boss whose record could not
    // be allocated.
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 0);
    if (MonsterData* data = Monster_Data(instance)) {
        if (SpinBossState* spin = SpinBoss_State(instance)) {
            Mem_Free(spin);
            for (int32_t segment : {UPPER_SEGMENT, LOWER_SEGMENT})
                Anim_RemoveController(&instance->anim, segment, TWIST_CONTROLLER);
        }
        // Cleared before the default cleanup runs, so that it does not find a pointer to freed
        // memory.
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

// A null record stands for the death effect and does nothing until the boss is marked killed;
// otherwise the record describes one hit. Burn and sun only colour the body, while the other kinds
// give a sound and a flash at the point of the hit.
void AlukaBoss_Effect(Instance* instance, const void* raw)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data || !SpinBoss_State(instance))
        return;
    if (!raw) {
        if (!(data->flags & MON_KILLED))
            return;
        if (const MonsterAttributes* a = Monster_Attributes(instance))
            for (int32_t i = 0; i < EFFECT_SEGMENTS; ++i)
                Fx_AddEmitterPresetB(instance, 0, a->effectSegments[i]);
        Monster_ColourDarkenAll(instance, &BOSS_HIT_COLOURS);
        return;
    }
    const auto* record = static_cast<const MonsterHitRecord*>(raw);
    if (record->kind == MONSTER_HIT_BURN || record->kind == MONSTER_HIT_SUN) {
        // A burn is coloured around the boss's own position, as is a sun hit whose count is 0;
        // only a sun hit with a count uses the recorded point.
        const MathVector at =
            record->kind == MONSTER_HIT_BURN || record->count == 0 ? instance->position : record->point;
        Monster_HitColourNear(instance, &at, &BOSS_HIT_COLOURS);
        return;
    }
    Boss_PlayHitSound(instance);
    Fx_EmitFlash(&record->point);
}

uint32_t AlukaBoss_Query(Instance* instance, uint32_t code)
{
    return Boss_QueryNonzero(instance, code);
}

uint32_t AlukaBoss_Message(Instance* instance, uint32_t id, uint32_t data)
{
    // Without its record the boss leaves every message to the generic handler.
    if (!Ready(instance))
        return Monster_Message(instance, id, data);
    // These are answered with a growl at most and go no further, so the generic handler never acts
    // on them.
    if (id == MSG_CONSTRICTED || (id >= MsgGlyphCast(1) && id <= MsgGlyphCast(6))) {
        Growl(instance);
        return 0;
    }
    switch (id) {
    case MSG_IMPACT: {
        const auto* impact = HostPointerOf<const ImpactRecord>(data);
        // Adds only the growl; the impact itself still reaches the generic handler below.
        if (impact && impact->source && Instance_Query(impact->source.get(), QUERY_TYPE) == BOSS_SUN_SOURCE_TYPE)
            Growl(instance);
        break;
    }
    case MSG_BOSS_ORDER:
        // Order 0 kills the boss: the damage kind is set before the switch, so that the fatal hit
        // state finds it. Other values just pass on.
        if (data == 0) {
            Monster_BornData(instance).damageKind = DAMAGE_SUN;
            Monster_SwitchStateNow(instance, MONSTER_STATE_FATAL_HIT);
        }
        break;
    case MSG_BLADE_IMPACT:
    case MSG_THROWN_IMPACT:
        // The strength is overwritten in the sender's own record before the generic handler gets
        // the message, so blade and thrown hits count alike whatever strength they came with.
        if (auto* impact = HostPointerOf<ImpactRecord>(data))
            impact->strength = BOSS_IMPACT_FULL;
        break;
    default:
        break;
    }
    return Monster_Message(instance, id, data);
}
