// The wall boss's heads: fixed where their intros put them, they turn within a limit around the
// intro yaw, tilt toward the target and strike with attacks of two or four steps. The nearest
// head attacks; a farther one yields a limited number of times. They obey the boss's orders.
#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/wall_boss/wall_boss_shared.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/core/memory_pool.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/object_tracker.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/render_calls.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Init adds and enables this controller on the head, Tilt writes its x rotation every time it
// runs, and CleanUp removes it.
constexpr int32_t TILT_CONTROLLER = 14, TILT_SEGMENT = 0;
constexpr uint32_t INSTANCE2_MARKER_PLACED = 0x20;
constexpr uint32_t INSTANCE2_DESTROYED = 0x80;
constexpr uint32_t SHATTER_MODE = 8;
constexpr int32_t AIM_SOUND = 377, AIM_SOUND_PITCH = -200, AIM_SOUND_VOLUME = 90;
constexpr int32_t RETRACTED_SLOT = 0;
// The dormant cycle plays slots 0 to 6 in turn and then starts again from 0.
constexpr int32_t DORMANT_LAST_SLOT = 6;
// Added to both aiming formulas in AimTilt, so a target exactly level with the head still gives a
// tilt of 128, not 0.
constexpr int32_t TILT_LIFT = 128;

// Mode bits in flags2 of a head's MonsterData.
constexpr uint32_t HEAD_MODE_RETRACTED = 0x1, HEAD_MODE_DORMANT = 0x2, HEAD_MODE_WITH_BOSS = 0x4;

// Body-turn flags.
constexpr int32_t TURN_REACHED = 0x1, TURN_FACING = 0x2;

// Byte offsets into the kind's tuning data. The two limits are angles in units of 4096 to a full
// turn, the aim, hold and pause values are frames (After turns them into clock time), and the
// yield limit is a plain count. From HEAD_TUNING_ROWS on there is one row for each attack index.
enum HeadTuning : uint32_t {
    HEAD_TUNING_TURN_LIMIT = 0,
    HEAD_TUNING_TILT_LIMIT = 2,
    HEAD_TUNING_TWO_STEP_AIM = 4,
    HEAD_TUNING_FOUR_STEP_HOLD = 6,
    HEAD_TUNING_FOUR_STEP_AIM = 8,
    HEAD_TUNING_TWO_STEP_PAUSE = 10,
    HEAD_TUNING_YIELD_LIMIT = 12,
    HEAD_TUNING_ROWS = 16,
};
constexpr uint32_t HEAD_TUNING_ROW_BYTES = 4;

// A head's private record, kept in kindData and zeroed at init. It owns the marker, a child
// instance that KillMarker must remove before the record is freed.
struct HeadState {
    uint32_t presenceTimer;
    int16_t presencePhase;
    // The tilt last written to the controller. Tilt steps from this value, so whoever sets the
    // controller directly must set this too, as the scripted branch of Process2 does.
    int16_t tilt;
    // How often this head has given way since the last YieldReset. The limit is tested against the
    // sum over all heads, not against this value alone.
    int16_t yield;
    // Null when the "autoface" object is not found or its birth fails, and again after KillMarker;
    // each user tests it first.
    ConsolePtr<Instance> marker;
};

// Null when the instance has no MonsterData or its record could not be allocated, so callers must
// test the result.
HeadState* StateOf(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? static_cast<HeadState*>(data->kindData.get()) : nullptr;
}




int32_t DefaultRate(const MonsterData& data)
{
    return data.behaviour ? data.behaviour->turnRates[0] : 0;
}

// Centre of the head's turning range. Without an intro it is the current yaw, so the turn home in
// Process2 then has nowhere to go.
int32_t IntroYaw(const Instance* instance)
{
    return instance->intro ? instance->intro->rotation.z : instance->rotation.z;
}

// A deadline for Module_Passed, on the same clock as Module_Now.
uint32_t After(Instance* instance, int32_t frames)
{
    return Module_Now(instance) + uint32_t(frames * GAME_FRAME_MS);
}

// The record keeps the phase in 16 bits while WallBoss_Presence works on a 32-bit value, so it
// goes through a local and must be stored back after the call.
bool Busy(Instance* instance, HeadState& state)
{
    int32_t phase = state.presencePhase;
    const int32_t busy = WallBoss_Presence(instance, &state.presenceTimer, &phase);
    state.presencePhase = int16_t(phase);
    return busy;
}

// The boss is addressed by its type, so a head keeps no pointer to it.
void PostBoss(uint32_t order)
{
    WallBoss_PostToType(WALL_BOSS_TYPE, MSG_BOSS_ORDER, order, true);
}

// True once the head is dying or dead. Orders and the realm shift test this so that they do not
// pull such a head back into a living state.
bool OrderedOut(const MonsterData& data)
{
    return data.state == MONSTER_STATE_FATAL_HIT || data.state == MONSTER_STATE_DEAD;
}

// Brings a 12-bit angle difference to its shortest signed form, so that its size can be compared
// with a limit. For example 2049 becomes 2048 - (-1 & 0xfff) = 2048 - 4095 = -2047, and -2048
// becomes 2048.
int32_t Wrap(int32_t angle)
{
    // -2047..2048
    return 2048 - ((2048 - angle) & 0xfff);
}

// Turns toward the point within the turn limit around the intro yaw, or its reverse.
int32_t TurnBody(Instance* instance, const MathVector& point, int32_t rate)
{
    const WallTuning tuning(instance);
    const int32_t intro = IntroYaw(instance);
    const int32_t heading = Math_HeadingTo(&instance->position, &point);
    // back is the turn from the intro yaw that puts the head's reverse toward the point, front the
    // turn that puts its yaw on it. With intro 0, limit 300 and heading 2148, back is 100 and the
    // goal is 100; with heading 100, back is -1948 and too large, but front is 100, so the goal is
    // again 100, this time with TURN_FACING.
    const int32_t back = Wrap(heading - intro - 2048), front = Wrap(heading - intro);
    const int32_t limit = tuning.S16(HEAD_TUNING_TURN_LIMIT);
    // If the point lies outside both ranges the goal stays the intro yaw. TURN_REACHED then means
    // that the head is back at its intro yaw, not that it points at the target.
    int32_t goal = intro, flags = 0;
    if (std::abs(back) <= limit) {
        goal = intro + back;
    } else if (std::abs(front) <= limit) {
        goal = intro + front;
        flags = TURN_FACING;
    }
    // The goal is masked to 12 bits because intro plus offset can fall below 0 or pass 4095; the
    // comparison below masks the yaw in the same way.
    goal &= 0xfff;
    Math_TurnToward(&instance->rotation.z, goal, Module_PerFrame(rate));
    if ((instance->rotation.z & 0xfff) == goal)
        flags |= TURN_REACHED;
    return flags;
}

void Tilt(Instance* instance, HeadState& state, int32_t angle, int32_t rate)
{
    // The absolute value keeps the lower bound of the clamp below the upper one even if the tuning
    // holds a negative limit.
    const int32_t limit = std::abs(WallTuning(instance).S16(HEAD_TUNING_TILT_LIMIT));
    const int32_t goal = std::clamp(angle, -limit, limit);
    const int32_t step = Module_PerFrame(rate);
    // Moves at most one step per call and stops exactly on the goal: from 0 toward 100 with a step
    // of 30 the tilt runs 30, 60, 90, 100.
    state.tilt = int16_t(state.tilt + std::clamp(goal - state.tilt, -step, step));
    const MathVector rotation = {state.tilt, 0, 0};
    Anim_SetControllerValue(&instance->anim, TILT_SEGMENT, TILT_CONTROLLER, &rotation);
}

void AimTilt(Instance* instance, HeadState& state, const MathVector& point, int32_t rate, int32_t turnFlags)
{
    // 1024 is a quarter turn. The sign depends on which side TurnBody turned to the target, since
    // the same x rotation tips the two sides opposite ways. A pitch of 1100 gives 76 + 128 = 204
    // when facing and -76 + 128 = 52 when reversed.
    const int32_t pitch = Math_PitchTo(&instance->position, &point);
    Tilt(instance, state, ((turnFlags & TURN_FACING) ? pitch - 1024 : 1024 - pitch) + TILT_LIFT, rate);
}

// Whether this head should leave the attack to another. Without a target it answers true, which
// keeps the head from attacking. Only living heads with a target of their own compete, and the
// comparison is strict, so two heads at equal distance do not block each other.
bool NearerHead(Instance* instance)
{
    const MonsterData& data = Monster_BornData(instance);
    if (!data.target)
        return true;
    for (Instance* other = Game_GetTracker()->instanceList->first; other; other = other->next) {
        if (other == instance || !WallBoss_HeadAlive(other))
            continue;
        const MonsterData* otherData = Monster_Data(other);
        if (otherData->target && otherData->target->distance < data.target->distance)
            return true;
    }
    return false;
}

// Walks the whole instance list and picks heads by type, dead ones included as long as their
// record exists; heads without a record are passed over.
template <typename Each> void EachHeadState(Each&& each)
{
    for (Instance* other = Game_GetTracker()->instanceList->first; other; other = other->next)
        if (Instance_Query(other, QUERY_TYPE) == WALL_BOSS_HEAD_TYPE)
            if (HeadState* state = StateOf(other))
                each(*state);
}

// The allowance is shared: with a limit of 3, two yields by one head and one by another use it up,
// and no head yields again until YieldReset.
int32_t YieldSum()
{
    int32_t sum = 0;
    EachHeadState([&](HeadState& state) { sum += state.yield; });
    return sum;
}

// Called when a head completes its aim, which gives all heads the full allowance again.
void YieldReset()
{
    EachHeadState([](HeadState& state) { state.yield = 0; });
}

// Puts the marker on the centre of the body sphere closest to the player. If there is no player,
// no matrices or no matching sphere, the marker stays where it was with its flag unchanged.
void MarkNearest(Instance* instance, HeadState& state)
{
    Instance* marker = state.marker.get();
    const Instance* player = Game_GetTracker()->player;
    if (!marker || !player || !instance->matrices)
        return;
    int32_t count = 0;
    const HitPrim* prims = Collide_CurrentPrims(instance, &count);
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    const Model* model = instance->anim.model;
    int32_t nearest = 999999;
    for (int32_t i = 0; prims && model && i < count; ++i) {
        const HitPrim& prim = prims[i];
        // The kind must be tested before the shape is read as a sphere, and the segment must be
        // within the model because it indexes the matrices below.
        if (prim.kind != HIT_KIND_SPHERE || !prim.shape || prim.segment >= model->segmentCount ||
            reinterpret_cast<const HitSphere*>(prim.shape.get())->id != WALL_BOSS_BODY_SPHERE)
            continue;
        MathVector point{};
        Monster_PrimitiveCentre(&matrices[prim.segment], &prim, &point);
        const int32_t distance = Math_ApproxDistance3D(point.x - player->position.x, point.y - player->position.y,
                                                       point.z - player->position.z);
        // The marker is moved at each improvement, so after the loop it stands at the nearest
        // sphere; the placed flag is set only if one was found.
        if (distance < nearest) {
            nearest = distance;
            marker->position = point;
            marker->flags2 |= INSTANCE2_MARKER_PLACED;
        }
    }
}

// Undoes MarkNearest: the marker returns to the head's own position and loses its placed flag.
void MarkHome(Instance* instance, HeadState& state)
{
    if (Instance* marker = state.marker.get()) {
        marker->flags2 &= ~INSTANCE2_MARKER_PLACED;
        marker->position = instance->position;
    }
}


// Only attacks of two or four steps have a way through the attack.
bool StepCountRuns(const MonsterAttack* attack)
{
    return attack->stepCount == 2 || attack->stepCount == 4;
}

// Watch: guard or dormant cycling.
void Entry2(Instance* instance)
{
    if (!StateOf(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        MonState_WatchEntry(instance);
    } else if (data.flags2 & HEAD_MODE_DORMANT) {
        // While the head is dormant attackStep holds the slot being played, and Process2 moves it
        // on.
        data.attackStep = 0;
        Module_PlaySlot(instance, 0, MONSTER_PLAY_ONCE);
    } else {
        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
}

void Process2(Instance* instance)
{
    HeadState* state = StateOf(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        // Under a script the head snaps to its intro yaw and level tilt at once, whereas the
        // normal path below turns back gradually. The record's tilt is cleared along with the
        // controller so that the two agree.
        instance->rotation.z = int16_t(IntroYaw(instance));
        state->tilt = 0;
        const MathVector rest = {0, 0, 0};
        Anim_SetControllerValue(&instance->anim, TILT_SEGMENT, TILT_CONTROLLER, &rest);
        MonState_WatchProcess(instance);
        return;
    }
    Math_TurnToward(&instance->rotation.z, IntroYaw(instance) & 0xfff, Module_PerFrame(DefaultRate(data)));
    Tilt(instance, *state, 0, DefaultRate(data));
    // While the boss's presence keeps the head busy it neither moves on in the dormant cycle nor
    // starts an attack; it only returns to its rest pose.
    if (!Busy(instance, *state)) {
        // A dormant head does not look at its target at all, so no distance brings it out of the
        // cycle until an order clears the mode.
        if (data.flags2 & HEAD_MODE_DORMANT) {
            if (Monster_TakeAnimEnded(instance)) {
                data.attackStep = uint8_t(data.attackStep >= DORMANT_LAST_SLOT ? 0 : data.attackStep + 1);
                Module_PlaySlot(instance, data.attackStep, MONSTER_PLAY_ONCE);
            }
        } else if (data.target && data.target->distance < Boss_AttackRange(data)) {
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
        }
    }
    Monster_AlertDrain(instance);
}

// Choose attack.
void Entry13(Instance* instance)
{
    MonState_ChooseAttackEntry(instance);
    Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    // An attack can be broken off while the marker stands on a body sphere, for instance when the
    // target is lost, so it is brought home here as well as in FourSteps.
    if (HeadState* state = StateOf(instance))
        MarkHome(instance, *state);
}

// The index whose scaled range best fits the distance (the first of equal ones), among rows of
// two or four steps; -1 for none.
int32_t PickAttack(Instance* instance, int32_t distance)
{
    int32_t best = -1, bestError = INT_MAX;
    for (int32_t i = 0; i < WallBoss_AttackCount(instance); ++i) {
        const MonsterAttack* attack = WallBoss_AttackOfIndex(instance, i);
        if (!attack || !StepCountRuns(attack))
            continue;
        // The error can have either sign and only its size counts: errors of -40, 25 and 25 pick
        // index 1.
        const int32_t error = std::abs(WallBoss_RangeError(instance, attack, distance));
        if (error < bestError) {
            best = i;
            bestError = error;
        }
    }
    return best;
}

// Runs each frame until an attack is taken: turn toward the target with the tilt levelled, pick
// the best row for the distance, then test it. Nothing is remembered from a refused choice, so the
// next frame picks and tests afresh.
void Process13(Instance* instance)
{
    HeadState* state = StateOf(instance);
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Module_TargetOf(data);
    if (!state || (data.flags & MON_SCRIPTED) || !target) {
        WallBoss_GiveUpChoice(instance);
        return;
    }
    const int32_t turn = TurnBody(instance, target->position, DefaultRate(data));
    Tilt(instance, *state, 0, DefaultRate(data));
    if (WallBoss_GivesUpOutOfRange(instance, data))
        return;
    const int32_t distance = data.target->distance;
    const WallTuning tuning(instance);
    const int32_t index = PickAttack(instance, distance);
    // Process6 starts from this step. The attack routines leave it at 3 or 4, values that match
    // none of their cases, so without the reset the next attack would stand still.
    data.attackStep = 0;
    MonsterAttack* attack = WallBoss_AttackOfIndex(instance, index);
    // Index 2 gives 16 + 2 * 4 = 24. With no attack picked the index is -1 and the offset means
    // nothing; it is used only after the attack has been found non-null.
    const uint32_t row = HEAD_TUNING_ROWS + uint32_t(index) * HEAD_TUNING_ROW_BYTES;
    // A farther head stops here, so normally only the nearest one goes on to the chance test.
    bool taken = tuning.Exists() && !WallBoss_PlayerHeldByOther(instance) && attack &&
                 tuning.Has(row, HEAD_TUNING_ROW_BYTES) && !NearerHead(instance);
    if (taken) {
        // Stored before the tests and left in place when they fail; it has effect only through the
        // attack state.
        data.attack = attack;
        taken = Monster_ChanceTest(instance, data.target.get(), attack->chances) &&
                WallBoss_WithinWindow(tuning, row, attack, distance);
    }
    if (taken) {
        data.target->otherState = 0;
        // If the turn is not finished the choice is dropped, and the head must pass the chance and
        // range tests again on a later frame.
        if (turn & TURN_REACHED)
            Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
    }
    Monster_AlertDrain(instance);
}

// Attack.
void Entry6(Instance* instance)
{
    // Sets the deadline of the aiming step and loops the first slot, because the timer and not the
    // animation ends the aim. It does not touch attackStep, which must already be 0 when this
    // state is entered.
    MonsterData& data = Monster_BornData(instance);
    data.apiMode = MONSTER_MODE_ATTACKING;
    const MonsterAttack* attack = data.attack.get();
    if (!attack)
        return;
    const WallTuning tuning(instance);
    if (attack->stepCount == 2) {
        data.stateTimer = After(instance, tuning.S16(HEAD_TUNING_TWO_STEP_AIM));
    } else if (attack->stepCount == 4) {
        data.stateTimer = After(instance, tuning.S16(HEAD_TUNING_FOUR_STEP_AIM));
        Sound_PlayAt(instance, AIM_SOUND, AIM_SOUND_VOLUME, AIM_SOUND_PITCH, WALL_BOSS_SOUND_RANGE);
    }
    Monster_PlaySlot(instance, attack->stepSlots[0], MONSTER_PLAY_LOOP);
}


// While aiming a farther head may give way to the nearer one, a limited number of times.
bool Yields(Instance* instance, HeadState& state)
{
    // The shared allowance keeps heads from handing the attack back and forth without end: once it
    // is spent, the aiming head carries on even if another is nearer.
    if (YieldSum() >= WallTuning(instance).S16(HEAD_TUNING_YIELD_LIMIT) || !NearerHead(instance))
        return false;
    state.yield = int16_t(state.yield + 1);
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    return true;
}

// Step 0 aims until the deadline, step 1 waits out the pause, step 2 plays the strike once, and
// then the head chooses again.
void TwoSteps(Instance* instance, HeadState& state, const MonsterAttack* attack, const MathVector& point)
{
    MonsterData& data = Monster_BornData(instance);
    const bool timerPassed = Module_Passed(instance, data.stateTimer);
    switch (data.attackStep) {
    case 0:
        if (!timerPassed) {
            const int32_t turn = TurnBody(instance, point, DefaultRate(data));
            AimTilt(instance, state, point, DefaultRate(data), turn);
            Yields(instance, state);
        } else {
            // From here on the head no longer turns or tilts, so the strike goes where it pointed
            // at the end of the aim and the player has the pause to move away.
            YieldReset();
            data.attackStep = 1;
            data.stateTimer = After(instance, WallTuning(instance).S16(HEAD_TUNING_TWO_STEP_PAUSE));
        }
        break;
    case 1:
        if (timerPassed) {
            Monster_PlaySlot(instance, attack->stepSlots[1], MONSTER_PLAY_ONCE);
            data.attackStep = 2;
        }
        break;
    case 2:
        if (Monster_TakeAnimEnded(instance)) {
            // Step 3 has no case, so the strike is not repeated if this runs again before the
            // state changes.
            data.attackStep = 3;
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
        }
        break;
    default:
        break;
    }
}

// Step 0 aims until the deadline, step 1 plays a lead-in once, step 2 loops the third slot for the
// tuned hold, and step 3 plays the closing slot once. The marker sits on a body sphere during the
// hold only.
void FourSteps(Instance* instance, HeadState& state, const MonsterAttack* attack, const MathVector& point)
{
    MonsterData& data = Monster_BornData(instance);
    const bool timerPassed = Module_Passed(instance, data.stateTimer);
    switch (data.attackStep) {
    case 0: {
        // Unlike in TwoSteps, the aim is also updated on the frame in which the deadline passes.
        const int32_t turn = TurnBody(instance, point, DefaultRate(data));
        AimTilt(instance, state, point, DefaultRate(data), turn);
        if (!timerPassed) {
            Yields(instance, state);
        } else {
            YieldReset();
            data.attackStep = 1;
            Monster_PlaySlot(instance, attack->stepSlots[1], MONSTER_PLAY_ONCE);
        }
        break;
    }
    case 1:
        if (Monster_TakeAnimEnded(instance)) {
            data.attackStep = 2;
            Monster_PlaySlot(instance, attack->stepSlots[2], MONSTER_PLAY_LOOP);
            // The looped slot has no end to wait for, so the hold gets its own deadline.
            data.stateTimer = After(instance, WallTuning(instance).S16(HEAD_TUNING_FOUR_STEP_HOLD));
            MarkNearest(instance, state);
        }
        break;
    case 2:
        if (timerPassed) {
            MarkHome(instance, state);
            data.attackStep = 3;
            Monster_PlaySlot(instance, attack->stepSlots[3], MONSTER_PLAY_ONCE);
        }
        break;
    case 3:
        if (Monster_TakeAnimEnded(instance)) {
            // Step 4 matches no case and so does nothing until the state changes.
            data.attackStep = 4;
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
        }
        break;
    default:
        break;
    }
}

// Drives the attack that Process13 stored. A script sends the head back to watching, a lost target
// back to choosing; otherwise the attack's spheres are set up first and the step routine for its
// step count runs.
void Process6(Instance* instance)
{
    HeadState* state = StateOf(instance);
    MonsterData& data = Monster_BornData(instance);
    const MonsterAttack* attack = data.attack.get();
    if (!state || !WallTuning(instance).Exists() || !attack)
        return;
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else if (Instance* target = Module_TargetOf(data)) {
        WallBoss_AttackSpheres(instance, attack, true);
        if (attack->stepCount == 2)
            TwoSteps(instance, *state, attack, target->position);
        else if (attack->stepCount == 4)
            FourSteps(instance, *state, attack, target->position);
        else
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK); // a row no choice takes
    } else {
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Monster_DrainQueue(instance);
}

// Hit and lifted: a flinch, or held back by the boss.
void Entry8(Instance* instance)
{
    HeadState* state = StateOf(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    // The retracted mode is tested first because the retract order uses this state to hold the
    // head: it loops its slot with no flinch and asks the boss for nothing.
    if (data.flags2 & HEAD_MODE_RETRACTED) {
        Monster_PlaySlot(instance, RETRACTED_SLOT, MONSTER_PLAY_LOOP);
    } else if (Busy(instance, *state)) {
        // During the boss's presence a hit causes no flinch and no projectile; the head goes
        // straight back to watching.
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
    } else {
        WallBoss_Flinch(instance);
        // Each flinch asks the boss for a projectile, so hitting a head is what provokes one.
        PostBoss(BOSS_ORDER_PROJECTILE);
    }
    MarkHome(instance, *state);
    data.apiMode = MONSTER_MODE_STUNNED;
}

void Process8(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // A retracted head stays here until the resume order. Otherwise the state ends with its
    // animation, or at once if none was started, as there would then be no end to wait for.
    if (!(data.flags2 & HEAD_MODE_RETRACTED) &&
        (!(data.flags & MON_ANIM_STARTED) || (instance->flags2 & INSTANCE2_ANIM_ENDED)))
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    Monster_DrainQueue(instance);
}

// Fatal hit: destroyed, the boss is told, the head shatters.
void Entry16(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The boss is told on entry, before Process16 hides and shatters the head.
    PostBoss(BOSS_ORDER_HEAD_LOST);
    instance->flags2 |= INSTANCE2_DESTROYED;
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING | MON_FRAGILE;
    instance->physics.velocity.x = instance->physics.velocity.y = 0;
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
}

// Clears the pointer after the kill, so the call from CleanUp does nothing if Process16 has
// already removed the marker.
void KillMarker(Instance* instance)
{
    HeadState* state = StateOf(instance);
    if (state && state->marker) {
        Instance_KillIfAlive(state->marker.get());
        state->marker = nullptr;
    }
}

// Hidden as the boss hides its floor part: not drawn, and in both flag words, so that the
// player's senses pass the dead head by as a foe.
void Hide(Instance* instance)
{
    instance->flags |= INSTANCE_MONSTER_HIDDEN;
    instance->flags2 |= INSTANCE2_HIDDEN;
}

// Runs once, since it ends by moving on to the dead state. A head defeated together with the boss
// is sent straight to that state by its order, so the hiding and shattering here belong to a head
// killed on its own.
void Process16(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    KillMarker(instance);
    if (!(data.flags2 & HEAD_MODE_WITH_BOSS)) {
        instance->flags2 |= INSTANCE2_QUIET_DEATH;
        Hide(instance);
        if (const MonsterAttributes* attributes = Monster_Attributes(instance))
            Fx_ShatterInstance(instance, 0, nullptr, 0, int32_t(attributes->shatter.address), nullptr, nullptr, nullptr,
                               SHATTER_MODE);
    }
    data.flags &= ~MON_STUN_EFFECT;
    Anim_ClearLoopAll(&instance->anim);
    Monster_SwitchState(instance, MONSTER_STATE_DEAD);
}

// Dead.
void Process23(Instance* instance)
{
    // Hides the head again on every frame unless it fell with the boss, in which case it stays
    // visible. Queued messages are thrown away, so nothing in the queue can wake it.
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags2 & HEAD_MODE_WITH_BOSS))
        Hide(instance);
    State_QueueClear(&data.queue);
}

void Order(Instance* instance, uint32_t order)
{
    MonsterData& data = Monster_BornData(instance);
    switch (order) {
    case HEAD_ORDER_DEFEAT:
        if (OrderedOut(data))
            break;
        // Set before the switch because the dead state reads it to decide whether the head stays
        // visible.
        data.flags2 |= HEAD_MODE_WITH_BOSS;
        Monster_SwitchStateNow(instance, MONSTER_STATE_DEAD);
        break;
    case HEAD_ORDER_RETRACT:
        if (OrderedOut(data))
            break;
        // Must be set before the switch: Entry8 and Process8 tell a retraction from an ordinary
        // hit by this bit alone.
        data.flags2 |= HEAD_MODE_RETRACTED;
        Monster_SwitchStateNow(instance, MONSTER_STATE_HIT);
        break;
    case HEAD_ORDER_RESUME:
        if (OrderedOut(data))
            break;
        // Cleared first, or the next hit would hold the head in Process8 again.
        data.flags2 &= ~HEAD_MODE_RETRACTED;
        Monster_SwitchStateNow(instance, MONSTER_STATE_CHOOSE_ATTACK);
        break;
    case HEAD_ORDER_TOGGLE_DORMANT:
        // Switching the mode on forces the watch state, where the dormant cycle runs. Switching it
        // off only clears the bit, and the head goes on from whatever state it is in.
        if (data.flags2 & HEAD_MODE_DORMANT) {
            data.flags2 &= ~HEAD_MODE_DORMANT;
        } else {
            data.flags2 |= HEAD_MODE_DORMANT;
            Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        }
        break;
    case HEAD_ORDER_WAKE:
        data.flags2 &= ~HEAD_MODE_DORMANT;
        break;
    default:
        break;
    }
}

void HeadCollide(Instance* instance, GameTracker* tracker)
{
    if (Instance* other = WallBoss_AttackSphereContact(instance)) {
        const uint32_t type = Instance_Query(other, QUERY_TYPE);
        if (type == WALL_BOSS_TYPE || type == WALL_BOSS_HEAD_TYPE)
            return; // the boss's parts do not strike each other
    }
    Monster_Collide(instance, tracker);
}

} // namespace

// Builds on the default init, then adds the record, the marker and the tilt controller, and starts
// the head in the watch state.
void WallBossB_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    auto* state = static_cast<HeadState*>(Mem_Alloc(sizeof(HeadState), MEM_TYPE_WALL_BOSS_HEAD));
    data->kindData = state;
    // If the allocation fails the head still exists, but without record or marker; the state
    // routines that need the record then return early or give up their choice.
    if (state) {
        *state = HeadState{};
        Object* object = Tracker_FindObjectByName("autoface");
        if (Instance* marker = object ? Instance_BirthChild(instance, object, 0) : nullptr) {
            marker->flags |= INSTANCE_MONSTER_HIDDEN;
            marker->flags2 &= ~INSTANCE2_MARKER_PLACED;
            state->marker = marker;
            MarkNearest(instance, *state);
        }
    }
    // The controller has to be there before the first Process2, which writes the tilt through it.
    Anim_AddController(&instance->anim, TILT_SEGMENT, TILT_CONTROLLER);
    Anim_EnableController(&instance->anim, TILT_SEGMENT, TILT_CONTROLLER);
    instance->physics.velocity = {};
    data->flags |= MON_OFF_GROUND_OK;
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    Module_PlaySlot(instance, 0, MONSTER_PLAY_ONCE);
    data->flags2 |= MON2_NO_OBSTACLE_PROBE;
    data->flags |= MON_FRAGILE;
    // Assigned after the default init so that this hook is the one that stands.
    instance->collideHook = FunctionWordOf(HeadCollide);
    data->spawnValue = 0;
    data->fadeTarget = 0;
}

void WallBossB_CleanUp(Instance* instance)
{
    if (MonsterData* data = Monster_Data(instance)) {
        Anim_RemoveController(&instance->anim, TILT_SEGMENT, TILT_CONTROLLER);
        // Must come before the record is freed, because the marker is reached through it.
        KillMarker(instance);
        if (void* state = data->kindData.get())
            Mem_Free(state);
        // Cleared so that the default cleanup does not find a pointer to freed memory.
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

uint32_t WallBossB_Query(Instance* instance, uint32_t code)
{
    return Boss_QueryNonzero(instance, code);
}

uint32_t WallBossB_Message(Instance* instance, uint32_t id, uint32_t data)
{
    MonsterData* monster = Monster_Data(instance);
    if (!monster)
        return 0;
    // The handling shared with the boss goes first and gets Order as the routine for the head's
    // orders. The answer may be read only when the call returns true.
    if (uint32_t answer; WallBoss_SharedMessage(instance, id, data, Order, &answer))
        return answer;
    switch (id) {
    // The sound is played only for a hit that carries data; the general handler gets the message
    // in either case.
    case MSG_HIT:
        if (data)
            Boss_PlayHitSound(instance);
        return Monster_Message(instance, id, data);
    // A realm shift breaks off whatever the head is doing and returns it to watching, unless it is
    // scripted, dying or dead.
    case MSG_REALM_SHIFT_START:
        if (!(monster->flags & MON_SCRIPTED) && !OrderedOut(*monster))
            Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return 0;
    default:
        return Monster_Message(instance, id, data);
    }
}

// Replaces the common states with the head's own. Hit and lifted share one pair, so lifting a head
// only makes it flinch. The five states that use Boss_EntryReturnToPrevious have a process that
// does nothing, as the entry itself sends the head back. The MONSTER_STATE_NONE row ends the table
// and must stay last.
const MonsterStateOverride WallBossB_StateOverrides[] = {
    {MONSTER_STATE_WATCH, FunctionWordOf(Entry2), FunctionWordOf(Process2)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(Entry13), FunctionWordOf(Process13)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(Entry6), FunctionWordOf(Process6)},
    {MONSTER_STATE_HIT, FunctionWordOf(Entry8), FunctionWordOf(Process8)},
    {MONSTER_STATE_LIFTED, FunctionWordOf(Entry8), FunctionWordOf(Process8)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_STARTLED, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_FALL, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_CALL, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_FATAL_HIT, FunctionWordOf(Entry16), FunctionWordOf(Process16)},
    {MONSTER_STATE_DEAD, FunctionWordOf(Boss_Entry23Common), FunctionWordOf(Process23)},
    {MONSTER_STATE_NONE, 0, 0},
};
