/*
 * Runs a boss who patrols markers, hunts his target, circles the player once his attack sphere
 * touches him, and strikes or drains from there. The state table puts these functions over generic
 * monster states; they read mode bits in MonsterData flags2, which orders, messages and the
 * collision hook also set. RoninBossState keeps the circle's centre, the timers and one step
 * counter shared by the circle, the ranged attack and the awakening, so whatever starts one of
 * them must zero it. Init has to run first, and cleanup ends the ribbon before it frees that
 * record.
 */
#include "characters/monsters/modules/circling_boss.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/notice_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "characters/player/player_sound.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/world_calls.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "render/effects/ribbons.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Kind slots.
constexpr int32_t KIND_CIRCLE_END = 0, KIND_DRAIN_START = 1, KIND_DRAIN = 2, KIND_RANGED_START = 3, KIND_DORMANT = 4,
                  KIND_GESTURE = 5, KIND_WAKE_FIRST = 6, KIND_WAKE_SECOND = 7, KIND_RANGED_STRIKE = 8;
// A quarter of the 4096-unit turn: the angle between running along the circle and facing its
// centre.
constexpr int32_t SIDEWAYS = 1024;
constexpr int32_t IMPACT_COOLDOWN_MS = 4950;
constexpr int32_t CIRCLE_STRIKE_RADIUS = 320;
constexpr int32_t PATROL_REACHED = 50, PATROL_TURN_FIRST = 100;
constexpr int32_t DEATH_EMITTERS = 5; // attribute bytes 27-31
constexpr int32_t SHAKE_TIME = 60, SHAKE_STRENGTH = 2048, SOUND_SEQUENCE_FRAMES = 60;
constexpr int32_t MARKER_UNTYPED = 4;
constexpr uint32_t INSTANCE2_BOSS_MARK = 0x4;      // the second instance word bit the boss sets
constexpr uint32_t OBJECT_PARTNER_ACTIVE = 0x4000000; // the partner object's flag
// The bits a restore takes over from the saved word; the rest of that word is masked off.
constexpr uint32_t SAVED_MODES = RONIN_TO_PARTNER | RONIN_AWAKE;

const RoninBossTuning* Tuning(const Instance* instance)
{
    // Null when the object's block cannot hold the whole record, so callers test the result before
    // they read a field.
    return reinterpret_cast<const RoninBossTuning*>(Module_Tuning(instance, sizeof(RoninBossTuning)));
}

bool ShiftSettled()
{
    return Game_GetTracker()->shiftProgress == SHIFT_PROGRESS_IDLE;
}

bool PlayerSpectralSettled()
{
    return ShiftSettled() && Game_GetTracker()->plane == 1;
}

// The material plane as the boss sees it: settled there, or leaving the spectral one.
bool InMaterialPlane()
{
    const GameTracker* tracker = Game_GetTracker();
    return ShiftSettled() ? tracker->plane == 0 : tracker->plane == 1;
}

bool Awake(const MonsterData& data)
{
    return data.flags2 & RONIN_AWAKE;
}

bool Acting(const MonsterData& data)
{
    // Awake he acts in both planes. Otherwise he needs the spectral order and a finished shift
    // into the spectral plane, so a shift back makes this false again.
    return Awake(data) || (PlayerSpectralSettled() && (data.flags2 & RONIN_SPECTRAL));
}

// Tuning stuns and drains come in thirtieths of a second and 256ths.
uint32_t StunOf(int32_t value)
{
    // 4096 stands for one second: a tuning of 30 gives 4096, and 45 gives 6144.
    return uint32_t(value * 4096 / 30);
}

// Breaks off the circle and the ranged attack when another state takes over. The partner bits
// stay, so a run to the partner resumes on the next hunt.
void ClearRun(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The bit records that this boss started the sole ribbon; without the test, a call with no
    // circle running would end a ribbon he does not own.
    if (data.flags2 & RONIN_RIBBON) {
        Fx_EndSoleRibbon(0, nullptr);
        data.flags2 &= ~RONIN_RIBBON;
    }
    data.flags2 &= ~(RONIN_CIRCLING | RONIN_RANGED);
}

// The circle's own way to end the ribbon. A closed circle passes aim, which hands the ribbon the
// boss himself; a circle that failed passes nothing. The mode bits are left for the caller, who
// still has to react to the result.
void EndRibbon(Instance* instance, bool aim)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags2 & RONIN_RIBBON)
        Fx_EndSoleRibbon(aim ? 1 : 0, aim ? instance : nullptr);
    data.flags2 &= ~RONIN_RIBBON;
}

Level* OwnLevel(const Instance* instance)
{
    return Stream_GetLevelOfUnit(instance->currentUnit);
}

void Settle(Instance* instance)
{
    // Works on a copy, so that without ground below the position stays as it was.
    MathVector ground = instance->position;
    if (Monster_GroundAt(instance, &ground))
        instance->position = ground;
}

void EmptyUnits(MonsterData& data)
{
    // A 0 ends the list, as in Init, which writes one unit and then 0; in the first entry it
    // leaves no units at all.
    data.units[0] = 0;
}

// Does not switch state itself: the dormant process finds him acting on its next pass and goes to
// wander from there.
void Wake(MonsterData& data)
{
    EmptyUnits(data);
    data.flags2 |= RONIN_AWAKE;
}

// At the spectral stand (mode 0) or the intro's spot (mode 1); the rotation the intro's.
void PlaceForPlane(Instance* instance, const RoninBossTuning* tuning, int32_t mode)
{
    MonsterData& data = Monster_BornData(instance);
    // The fade target and the disarming apply to an awake boss too; the return below spares just
    // his place, rotation and animation.
    data.fadeTarget = int16_t(mode == 0 ? 4096 : 0);
    data.flags2 &= ~RONIN_RESET_ARMED;
    if (Awake(data))
        return;
    if (const Intro* intro = instance->intro.get())
        instance->rotation = intro->rotation;
    if (mode == 0) {
        MathVector at;
        // Without the marker he stays where he is, and Settle still looks for ground there.
        if (Plan_ExactMarker(OwnLevel(instance), &at, tuning->spectralMarker, BOSS_MARKER_TYPE))
            instance->position = at;
        Settle(instance);
        Monster_PlaySlot(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
    } else {
        if (const Intro* intro = instance->intro.get())
            instance->position = intro->position;
        Module_PlaySlot(instance, KIND_DORMANT, MONSTER_PLAY_ONCE);
    }
}

// The nearest untyped marker of the boss's unit (2-D): its id, -1 when none.
int16_t NearestMarker(const Instance* instance)
{
    const Level* level = OwnLevel(instance);
    int16_t best = -1;
    int32_t bestDistance = INT32_MAX;
    for (int32_t m = 0; level && level->markers && m < level->markerCount; ++m) {
        const PlanMarker& marker = level->markers.get()[m];
        // From 0x1000 up the flags hold more than a plain id, so such markers are passed over;
        // below that the flags are the id itself.
        if (marker.flags >= 0x1000)
            continue;
        const int32_t d = Boss_Distance2D({marker.x, marker.y, marker.z}, instance->position);
        // Strictly less, so of two markers equally far the earlier in the level's list wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = int16_t(marker.flags);
        }
    }
    return best;
}

// Finds the partner by object name with a walk over the whole instance list, skipping himself and
// dead instances. An empty name in the tuning means there is no partner. Nothing is cached, so
// callers must expect null on a later call even after an earlier one succeeded.
Instance* FindPartner(const Instance* instance)
{
    const RoninBossTuning* tuning = Tuning(instance);
    const InstanceList* list = Game_GetTracker()->instanceList;
    if (!tuning || !list || !tuning->partner[0])
        return nullptr;
    for (Instance* other = list->first.get(); other; other = other->next.get())
        if (other != instance && other->object && !(other->flags & INSTANCE_DEAD) &&
            std::strncmp(Object_BoundedName(other->object.get()), tuning->partner, sizeof(tuning->partner)) == 0)
            return other;
    return nullptr;
}

// Stands facing the intro's heading.
void StandAtHome(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (const Intro* intro = instance->intro.get()) {
        // The turn works on a copy, and the mask brings the result back to 0..4095 before it is
        // stored.
        int16_t yaw = instance->rotation.z;
        Math_TurnToward(&yaw, intro->rotation.z, Monster_TurnRate(data, MONSTER_TURN_RUN));
        instance->rotation.z = int16_t(yaw & 0xFFF);
    }
    data.flags &= ~MON_WALK_STARTED;
    Monster_PlaySlotIfNew(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
}

// The centre kept 1024 to the side while turning at the rate; 1 once it lies there.
int32_t TurnSideways(Instance* instance, const MathVector& centre, int32_t rate)
{
    // The rotation is shifted by a quarter turn, turned toward the centre and shifted back. With
    // the centre at heading 0 and a rotation of 1100, the turn sees 76 and works toward 0, so he
    // comes to rest at 1024. Both shifts must stay paired, or he would jump a quarter turn on each
    // call.
    instance->rotation.z = int16_t((instance->rotation.z - SIDEWAYS) & 0xFFF);
    const int32_t reached = Monster_TurnToward(instance, &centre, rate);
    instance->rotation.z = int16_t((instance->rotation.z + SIDEWAYS) & 0xFFF);
    return reached;
}

// Where the point lies on the circle, as an angle of 0..4095 seen from the centre; the circle adds
// up the changes of this angle.
int32_t HeadingFrom(const MathVector& centre, const MathVector& point)
{
    return Math_HeadingTo(&centre, &point) & 0xFFF;
}

} // namespace

// Null without monster data, after a failed allocation and after cleanup, so users of the record
// test it.
RoninBossState* RoninBoss_State(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? static_cast<RoninBossState*>(data->kindData.get()) : nullptr;
}

// Copies the point, so the centre stays put when the player or the partner moves on. It sets no
// mode bit: the caller must set RONIN_CIRCLING or RONIN_AT_PARTNER as well, or nothing will step
// the circle.
void RoninBoss_StartCircle(Instance* instance, const MathVector* point)
{
    RoninBossState* state = RoninBoss_State(instance);
    if (!state)
        return;
    state->centre = *point;
    state->step = 0;
    state->lastPosition = instance->position;
}

// Advances the circle by one step per call: stand, turn sideways, run round, play the closing
// animation, done. CLOSED is returned by a single call, at the moment the angle is complete. The
// calls during the closing animation return RUNNING, and after it, or after a failure, each
// further call returns ENDED until StartCircle is called again.
int32_t RoninBoss_Circle(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    RoninBossState* state = RoninBoss_State(instance);
    const RoninBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return RONIN_CIRCLE_ENDED;
    int32_t result = RONIN_CIRCLE_RUNNING;
    switch (state->step) {
    case 0:
        data.flags &= ~MON_WALK_STARTED;
        Monster_PlaySlot(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
        state->lastHeading = int16_t(HeadingFrom(state->centre, instance->position));
        state->circleAngle = 0;
        // The time allowance starts before the sideways turn, so a slow turn uses it up, though it
        // is not tested until the run in step 2.
        state->circleTimer = Boss_AfterFrames(instance, tuning->circleFrames);
        state->step = 1;
        break;
    case 1:
        if (TurnSideways(instance, state->centre, tuning->circleTurnRate)) {
            Monster_PlaySlot(instance, SLOT_RUN, MONSTER_PLAY_LOOP);
            data.flags |= MON_WALK_STARTED;
            state->step = 2;
            // The circle can be restarted while its ribbon is still up; the bit keeps a second one
            // from being started.
            if (!(data.flags2 & RONIN_RIBBON)) {
                // The ribbon is given the address of the centre inside the private record, so it
                // has to end before that record is freed.
                Fx_StartSoleRibbon(instance, &state->centre, tuning->ribbonSegments[0], tuning->ribbonSegments[1]);
                data.flags2 |= RONIN_RIBBON;
            }
        }
        break;
    case 2: {
        TurnSideways(instance, state->centre, tuning->circleTurnRate);
        const int32_t heading = HeadingFrom(state->centre, instance->position);
        // Negative differences are progress. They sum up in circleAngle, and movement the other
        // way takes progress back.
        const int32_t difference = Math_AngleDiff(state->lastHeading, heading);
        state->lastHeading = int16_t(heading);
        // Saturated: circling the wrong way for long must not wrap round into a closed circle.
        state->circleAngle = int16_t(std::clamp(state->circleAngle + difference, int32_t(INT16_MIN), int32_t(INT16_MAX)));
        // True once the sum reaches -RONIN_FULL_CIRCLE or goes past it.
        if (state->circleAngle < -(RONIN_FULL_CIRCLE - 1)) {
            // Undoes the sideways stance so that he faces the centre for the closing animation:
            // running at 1024 with the centre at heading 0, he is set to 0.
            instance->rotation.z = int16_t((instance->rotation.z - SIDEWAYS) & 0xFFF);
            Module_PlaySlot(instance, KIND_CIRCLE_END, MONSTER_PLAY_ONCE);
            EndRibbon(instance, true);
            state->step = 3;
            result = RONIN_CIRCLE_CLOSED;
            break;
        }
        bool blocked = false;
        // A call that makes progress without a bump moves the deadline on, so the allowance is
        // spent by calls where he is stuck, bumped or going backwards. If the line from the last
        // position is not clear, he has passed through something and the circle ends at once,
        // whatever time is left.
        if (!(data.flags2 & RONIN_BUMPED) && difference < 0) {
            if (Path_LineClear(&state->lastPosition, &instance->position))
                state->circleTimer += uint32_t(Module_PerFrame(GAME_FRAME_MS));
            else
                blocked = true;
        }
        if (blocked || Module_Passed(instance, state->circleTimer)) {
            EndRibbon(instance, false);
            // Step 5 has no case of its own, so later calls fall to the default and keep answering
            // ENDED.
            state->step = 5;
            result = RONIN_CIRCLE_ENDED;
        }
        break;
    }
    case 3:
        if (Monster_TakeAnimEnded(instance)) {
            data.flags &= ~MON_WALK_STARTED;
            state->step = 4;
        }
        break;
    default:
        result = RONIN_CIRCLE_ENDED;
        break;
    }
    // A bump counts for one step: the collision hook sets the bit between calls and it is dropped
    // here once used.
    data.flags2 &= ~RONIN_BUMPED;
    // The next call tests its line from here, so this has to follow the use of the old value
    // above.
    state->lastPosition = instance->position;
    return result;
}

// The low byte of the code names the shape of his own that was hit, the byte above it the other's
// shape. A touch on a sphere other than the attack one just marks a bump for the circle. The
// attack sphere on the player's body sphere stuns him and starts the circle. The generic handler
// runs last in either case.
void RoninBoss_Collide(Instance* instance, GameTracker* tracker)
{
    MonsterData* data = Monster_Data(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    if (data && info && (info->code & 0xFF) == COLLIDE_SPHERE) {
        const auto* own = static_cast<const HitSphere*>(info->receiverShape.get());
        const int32_t otherKind = info->code >> 8;
        auto* other = static_cast<Instance*>(info->hitter.get());
        if (!own || own->id != MONSTER_SPHERE_ATTACK) {
            if (otherKind == COLLIDE_MODEL_FACE || otherKind == COLLIDE_TERRAIN_FACE || otherKind == COLLIDE_BOX)
                data->flags2 |= RONIN_BUMPED;
        } else if (otherKind == COLLIDE_SPHERE && other && other == Module_Player()) {
            const auto* sphere = static_cast<const HitSphere*>(info->hitterShape.get());
            const RoninBossTuning* tuning = Tuning(instance);
            if (sphere && sphere->id == MONSTER_SPHERE_BODY && tuning) {
                Instance_Post(other, MSG_STUN, StunOf(tuning->strikeStun));
                // The centre is where the player stands at the touch. Starting the circle before
                // setting the mode bit means the close attack finds step 0 when it first looks.
                RoninBoss_StartCircle(instance, &other->position);
                data->flags2 |= RONIN_CIRCLING;
            }
        }
    }
    Monster_Collide(instance, tracker);
}

namespace {

// Watch: dormant, and the orders of the scripts.
void DormantEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        MonState_WatchEntry(instance);
        return;
    }
    data.flags &= ~MON_WALK_STARTED;
    // During a reset the plane counts although the shift has not settled, so that he stands rather
    // than lies dormant while the change is under way.
    const bool spectral = Game_GetTracker()->plane == 1 && (ShiftSettled() || (data.flags2 & RONIN_RESET));
    if (Awake(data) || spectral)
        Monster_PlaySlotIfNew(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
    else
        Module_PlaySlotIfNew(instance, KIND_DORMANT, MONSTER_PLAY_ONCE);
}

// The modes are tested in a fixed order: script, reset, acting, gesture, awakening. A reset
// therefore holds back the rest until the shift has settled, and a gesture ordered before the
// awakening is played first.
void DormantProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    RoninBossState* state = RoninBoss_State(instance);
    const RoninBossTuning* tuning = Tuning(instance);
    if (!tuning || !state)
        return;
    if (data.flags & MON_SCRIPTED) {
        MonState_WatchProcess(instance);
        return;
    }
    if (data.flags2 & RONIN_RESET) {
        // He is moved when the fade stands at 4096. PlaceForPlane disarms the bit, so this happens
        // once per shift even if the fade stays there.
        if (instance->fade == 4096 && (data.flags2 & RONIN_RESET_ARMED))
            PlaceForPlane(instance, tuning, state->resetMode);
        if (ShiftSettled())
            data.flags2 &= ~RONIN_RESET;
    } else if (Acting(data)) {
        Monster_SwitchState(instance, MONSTER_STATE_WANDER);
    } else if (data.flags2 & RONIN_GESTURE) {
        Module_PlaySlot(instance, KIND_GESTURE, MONSTER_PLAY_ONCE);
        data.flags2 &= ~RONIN_GESTURE;
    } else if (data.flags2 & RONIN_AWAKENING) {
        // Two animations in a row: step 0 starts the first, its end starts the second at step 1,
        // and the end of that wakes him at step 2. The ordering message zeroes the step.
        if (state->step == 0) {
            Module_PlaySlot(instance, KIND_WAKE_FIRST, MONSTER_PLAY_ONCE);
            state->step = 1;
        } else if (Monster_TakeAnimEnded(instance)) {
            if (state->step == 1) {
                Module_PlaySlot(instance, KIND_WAKE_SECOND, MONSTER_PLAY_ONCE);
                state->step = 2;
            } else {
                Wake(data);
                data.flags2 &= ~RONIN_AWAKENING;
            }
        }
    }
    Monster_DrainQueue(instance);
}

// Wander: the patrol of numbered markers toward id 1.
void PatrolEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        MonState_WanderEntry(instance);
        return;
    }
    if (!Acting(data)) {
        // Switched at once, because the patrol has no meaning for a sleeping boss; watch is where
        // he waits for his orders.
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return;
    }
    if (RoninBossState* state = RoninBoss_State(instance)) {
        // The patrol begins at whichever marker is nearest and counts down from its id.
        state->patrolMarker = NearestMarker(instance);
        state->lastUnit = uint32_t(instance->currentUnit);
    }
}

void PatrolProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    RoninBossState* state = RoninBoss_State(instance);
    const RoninBossTuning* tuning = Tuning(instance);
    if (data.flags & MON_SCRIPTED) {
        MonState_WanderProcess(instance);
        return;
    }
    if (!state || !tuning) {
        Monster_DrainQueue(instance);
        return;
    }
    const Instance* target = Module_TargetOf(data);
    // Asleep but acting, he keeps to his permitted units and ignores a target outside them; awake,
    // the unit no longer matters. The distance is three-dimensional, unlike the marker distances
    // below.
    if (target && (Awake(data) || Monster_UnitAllowed(instance, target->currentUnit)) &&
        Module_Distance3D(target->position, instance->position) < tuning->sightDistance) {
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        Monster_DrainQueue(instance);
        return;
    }
    // Markers belong to the unit's level, so after crossing into another unit the old id may mean
    // another place or none.
    if (state->lastUnit != uint32_t(instance->currentUnit)) {
        state->patrolMarker = NearestMarker(instance);
        state->lastUnit = uint32_t(instance->currentUnit);
    }
    MathVector marker;
    Level* level = OwnLevel(instance);
    if (!level || state->patrolMarker < 0 || !Plan_ExactMarker(level, &marker, state->patrolMarker, MARKER_UNTYPED)) {
        StandAtHome(instance);
    } else {
        const int32_t d = Boss_Distance2D(marker, instance->position);
        bool stop = false;
        if (d < PATROL_REACHED) {
            // Reaching marker 3 lowers the id to 2 and the walk goes on; reaching 2 lowers it to 1
            // and he stands for this call.
            --state->patrolMarker;
            // The lookup also overwrites marker with the new place, so the distance and the turn
            // below refer to the next marker, not the one just reached.
            stop = state->patrolMarker <= 1 || !Plan_ExactMarker(level, &marker, state->patrolMarker, MARKER_UNTYPED);
        }
        if (stop) {
            StandAtHome(instance);
        } else if (Boss_Distance2D(marker, instance->position) < PATROL_TURN_FIRST &&
                   !Monster_TurnToward(instance, &marker, Monster_TurnRate(data, MONSTER_TURN_RUN))) {
            // A marker this close is turned to on the spot first; walking while turning could
            // carry him round it.
            Monster_PlaySlotIfNew(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
        } else {
            Monster_TurnToward(instance, &marker, Monster_TurnRate(data, MONSTER_TURN_RUN));
            Monster_PlaySlotIfNew(instance, SLOT_WALK, MONSTER_PLAY_LOOP);
        }
    }
    Monster_DrainQueue(instance);
}

// Pursue: hunt, the partner run and the ranged attack.
void HuntEntry(Instance* instance)
{
    // Cleared ahead of the test, so that the ribbon also ends when he is sent straight back to
    // watch.
    ClearRun(instance);
    if (Acting(Monster_BornData(instance)))
        MonState_PursueEntry(instance);
    else
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
}

// 1 while the ranged attack runs.
bool RangedStep(Instance* instance, MonsterData& data, RoninBossState& state, const RoninBossTuning& tuning)
{
    // The attack lives as long as one of its two animations is playing. If something else has
    // replaced them, the bit is dropped and the hunt continues in the same call.
    if (!Module_SlotIsCurrent(instance, KIND_RANGED_START) && !Module_SlotIsCurrent(instance, KIND_RANGED_STRIKE)) {
        data.flags2 &= ~RONIN_RANGED;
        return false;
    }
    // Step 0 waits for the opening animation, step 1 for the wind-up time, and step 2 plays the
    // strike until it ends.
    if (state.step == 0) {
        if (Monster_TakeAnimEnded(instance)) {
            state.windUpEnd = Boss_AfterFrames(instance, tuning.rangedWindUp);
            state.step = 1;
        }
    } else if (state.step == 1) {
        if (Module_Passed(instance, state.windUpEnd)) {
            Module_PlaySlot(instance, KIND_RANGED_STRIKE, MONSTER_PLAY_ONCE);
            state.step = 2;
        }
    } else {
        // The strike does not test distance or sight: once the animation passes its frame, the
        // player is stunned wherever he is.
        if (State_AnimPassedFrame(instance, 0, tuning.rangedStrikeFrame) && Module_Player()) {
            Instance_Post(Module_Player(), MSG_STUN, StunOf(tuning.rangedStun));
            // The wait starts with the strike, so an attack broken off earlier does not use it up.
            state.rangedCooldownEnd = Boss_AfterFrames(instance, tuning.rangedCooldown);
            Camera_Shake(SHAKE_TIME, SHAKE_STRENGTH);
            Instance_Post(Module_Player(), MSG_SOUND_SEQUENCE, SOUND_SEQUENCE_FRAMES);
        }
        if (Monster_TakeAnimEnded(instance))
            data.flags2 &= ~RONIN_RANGED;
    }
    return true;
}

// The partner run; 1 when the walk goes to the partner (goal set), 0 when the hunt goes on.
bool PartnerStep(Instance* instance, MonsterData& data, const RoninBossTuning& tuning)
{
    Instance* partner = FindPartner(instance);
    // Reached on the call after the circle closed: the flag cleared then is set again, so it stays
    // clear from one call to the next. Dropping RONIN_TO_PARTNER then returns him to the ordinary
    // hunt.
    if (data.flags2 & RONIN_PARTNER_DONE) {
        if (partner)
            partner->object->flags |= OBJECT_PARTNER_ACTIVE;
        data.flags2 &= ~(RONIN_PARTNER_DONE | RONIN_TO_PARTNER);
        return false;
    }
    if (data.flags2 & RONIN_AT_PARTNER) {
        const int32_t result = RoninBoss_Circle(instance);
        if (result == RONIN_CIRCLE_CLOSED) {
            // The partner reads the turn it was given from its spare word, and its object's flag
            // tells it the circle closed.
            if (partner) {
                // The angle goes through int32_t to keep its sign: -4100 is stored as 0xFFFFEFFC.
                // The word is a number in a pointer's field and must not be followed.
                partner->collision =
                    ConsolePtr<void>::FromAddress(uint32_t(int32_t(RoninBoss_State(instance)->circleAngle)));
                partner->object->flags &= ~OBJECT_PARTNER_ACTIVE;
            }
            // Leaving RONIN_AT_PARTNER here means the closing animation's steps are not waited
            // for; the next call goes to the branch for a finished run.
            data.flags2 = (data.flags2 | RONIN_PARTNER_DONE) & ~(RONIN_AT_PARTNER | RONIN_PARTNER_GOAL);
        } else if (result == RONIN_CIRCLE_ENDED) {
            // A circle that failed forgets the goal but keeps the order, so the next call reads
            // the partner's position afresh and he tries again.
            data.flags2 &= ~(RONIN_AT_PARTNER | RONIN_PARTNER_GOAL);
        }
        return true;
    }
    if (!(data.flags2 & RONIN_PARTNER_GOAL)) {
        if (!partner) {
            data.flags2 &= ~RONIN_TO_PARTNER;
            return false;
        }
        // The goal is read once per approach; he walks to this place even if the partner moves
        // meanwhile.
        data.goal = partner->position;
        data.flags2 |= RONIN_PARTNER_GOAL;
    } else if (Boss_Distance2D(data.goal, instance->position) < tuning.partnerDistance) {
        // The centre is the stored goal, not the partner's present position. The caller sees
        // RONIN_AT_PARTNER and skips the walk.
        RoninBoss_StartCircle(instance, &data.goal);
        data.flags2 |= RONIN_AT_PARTNER;
        return true;
    }
    return true;
}

void WalkToGoal(Instance* instance, MonsterData& data)
{
    if (data.pathSlot == MONSTER_NO_PATH_SLOT)
        Monster_NewPathSlot(&data);
    // Starts out as the goal, so that the turn below has a point to face if the path step leaves
    // it unchanged.
    MathVector waypoint = data.goal;
    const int32_t result = Path_Step(instance, &waypoint, data.pathSlot, &data.goal, PATH_FILTER_FLOOR);
    // While the path is pending or has failed he stands and turns instead of walking. A failure
    // also takes a new path slot, so the next call does not go on with the failed one.
    if (result == PATH_RESULT_FAILED || result == PATH_RESULT_WAITING) {
        if (result == PATH_RESULT_FAILED)
            Monster_NewPathSlot(&data);
        Monster_PlaySlotIfNew(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
        Monster_TurnToward(instance, &waypoint, Monster_TurnRate(data, MONSTER_TURN_DEFAULT));
        return;
    }
    const int32_t range = Boss_AttackRange(data);
    const MonsterAnimEntry* walk = Monster_SlotEntry(instance, SLOT_WALK);
    const int32_t distance = Boss_Distance2D(data.goal, instance->position);
    // He runs while at least one walk animation's length lies between him and his range: with
    // range 400 and a walk of 200 he runs from 600 up and walks below it.
    const bool run = distance >= range + (walk ? walk->rootDistance : 0);
    const int32_t slot = run ? SLOT_RUN : SLOT_WALK;
    const MonsterAnimEntry* entry = Monster_SlotEntry(instance, slot);
    int32_t rate = Monster_TurnRate(data, run ? MONSTER_TURN_RUN : MONSTER_TURN_WALK);
    // Near the goal the turn is tripled so that he bends in rather than running round it. With
    // framesDistance 30 and rate 32 the product is 3840, so the rate becomes 96 below 1280. The
    // test for rate > 0 guards the division, and 64 bits hold the products.
    if (rate > 0 && entry && int64_t(distance) * 3 < int64_t(entry->framesDistance) * 4096 / rate)
        rate *= 3;
    const bool facing = Monster_TurnToward(instance, &waypoint, rate);
    // The first stride waits until he faces the waypoint. After that, a change between walk and
    // run waits for the animation's event, so a stride is not cut in the middle when the distance
    // hovers at the limit.
    if (facing && (!(data.flags & MON_WALK_STARTED) || (instance->flags2 & INSTANCE2_ANIM_EVENT))) {
        Monster_PlaySlotIfNew(instance, slot, MONSTER_PLAY_LOOP);
        data.flags |= MON_WALK_STARTED;
    }
    // An animation without root distance does not carry him, so he is moved here instead.
    if (!entry || entry->rootDistance == 0)
        Monster_MoveForward(instance);
}

void HuntProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    RoninBossState* state = RoninBoss_State(instance);
    const RoninBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    if (data.flags & MON_SCRIPTED) {
        MonState_PursueProcess(instance);
        return;
    }
    // Messages come first, as one of them may change the state; the test below then stops the hunt
    // from steering a boss who has already left it.
    Monster_DrainQueue(instance);
    if (data.state != MONSTER_STATE_PURSUE || (data.flags & MON_ENTERING))
        return;
    if ((data.flags2 & RONIN_RANGED) && RangedStep(instance, data, *state, *tuning))
        return;
    // Without the partner order PartnerStep is not called. With it, a false result means the run
    // is over or impossible, and the target is hunted in this same call.
    if (!(data.flags2 & RONIN_TO_PARTNER) || !PartnerStep(instance, data, *tuning)) {
        Instance* target = Module_TargetOf(data);
        if (!target) {
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
            return;
        }
        data.goal = target->position;
        // Points at the goal inside MonsterData, a copy, so it does not depend on the target
        // instance staying alive.
        data.lookAt = &data.goal;
        const int32_t range = Boss_AttackRange(data);
        const int32_t d = Module_Distance3D(target->position, instance->position);
        // In range by the target record's distance, the one the close attack reads: by another
        // measure the two states would hand a target at the edge back and forth for ever.
        if (data.target->distance < range) {
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
            return;
        }
        // Both limits are exclusive, and the attack also waits for the time set by its last
        // strike.
        if (d > tuning->rangedNear && d < tuning->rangedFar && Module_Passed(instance, state->rangedCooldownEnd)) {
            data.flags &= ~MON_WALK_STARTED;
            Module_PlaySlot(instance, KIND_RANGED_START, MONSTER_PLAY_ONCE);
            // Zeroed because a circle or an awakening may have left the shared counter at another
            // value.
            state->step = 0;
            data.flags2 |= RONIN_RANGED;
            return;
        }
        // While not awake he breaks off rather than follow a target out of his permitted units.
        if (!Awake(data) && !Monster_UnitAllowed(instance, target->currentUnit)) {
            data.flags &= ~MON_WALK_STARTED;
            Monster_PlaySlotIfNew(instance, SLOT_STAND, MONSTER_PLAY_LOOP);
            Monster_SwitchState(instance, MONSTER_STATE_WANDER);
            return;
        }
    } else if (data.flags2 & RONIN_AT_PARTNER) {
        return;
    }
    WalkToGoal(instance, data);
}

// Choose attack: the close attack, the circle and the drain.
void CloseEntry(Instance* instance)
{
    MonState_ChooseAttackEntry(instance);
    // The drain counts its steps here, so a value left from an earlier attack would skip its
    // opening animation.
    Monster_BornData(instance).attackStep = 0;
    // Without this the first line test would start from wherever he last circled or attacked and
    // could meet a wall in between.
    if (RoninBossState* state = RoninBoss_State(instance))
        state->lastPosition = instance->position;
}

// Plays the opening animation, then loops the drain for as long as the player is seen and within
// range. Losing him clears RONIN_CIRCLING, which returns the close attack to its ordinary choice
// on the next call.
void DrainStep(Instance* instance, MonsterData& data, const RoninBossTuning& tuning)
{
    Instance* player = Module_Player();
    switch (data.attackStep) {
    case 0:
        data.flags &= ~MON_WALK_STARTED;
        Module_PlaySlot(instance, KIND_DRAIN_START, MONSTER_PLAY_ONCE);
        data.attackStep = 1;
        break;
    case 1:
        if (const Instance* target = Module_TargetOf(data))
            Monster_TurnToward(instance, &target->position, Monster_TurnRate(data, MONSTER_TURN_RUN));
        if (Monster_TakeAnimEnded(instance)) {
            Module_PlaySlot(instance, KIND_DRAIN, MONSTER_PLAY_LOOP);
            data.attackStep = 2;
        }
        break;
    default:
        // The player may be gone, and the target record too, so both are tested before use.
        if (player && data.target && (data.target->flags & SENSE_SEEN) &&
            Module_Distance3D(player->position, instance->position) < tuning.drainRange) {
            instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &player->position) & 0xFFF);
            // A tuning of 2 posts 512, on each call rather than per second.
            Instance_Post(player, MSG_HEALTH_DRAIN, uint32_t(tuning.drainPerFrame * 256));
            Monster_DrainBeam(instance, player);
        } else {
            data.flags2 &= ~RONIN_CIRCLING;
        }
        break;
    }
}

// The attack whose scaled range lies nearest the distance (0 when scripted or in range).
void ChooseAttack(Instance* instance, MonsterData& data)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour ? data.behaviour->combat.get() : nullptr;
    if (!attributes || !combat || !attributes->attacks)
        return;
    // The caller has made sure that the target record exists. Distance 0 favours the attack with
    // the shortest range.
    const int32_t d = (data.flags & MON_SCRIPTED) || (data.target->flags & SENSE_PREY) ? 0 : data.target->distance;
    const int32_t scale = data.behaviour->scale;
    int32_t best = INT32_MAX;
    for (int32_t i = 0; i < combat->attackCount; ++i) {
        const int32_t index = combat->attackIndexes[i];
        // Indexes outside the attribute table are skipped; if none is usable, data.attack keeps
        // its previous value.
        if (index < 0 || index >= attributes->attackCount)
            continue;
        MonsterAttack* attack = attributes->attacks.get() + index;
        // A scale of 4096 means unchanged. A range of 500 at scale 8192 becomes 1000, which at
        // distance 900 gives a fit of 100. On a tie the attack listed first stays.
        const int32_t fit = std::abs(attack->range * scale / 4096 - d);
        if (fit < best) {
            best = fit;
            data.attack = attack;
        }
    }
}

// Two modes share this state. With RONIN_CIRCLING set, the circle runs and leads into the drain;
// without it, he picks an attack and closes in. Both end by draining the queue and noting the
// position for the next line test.
void CloseProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    RoninBossState* state = RoninBoss_State(instance);
    const RoninBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    if (data.flags2 & RONIN_CIRCLING) {
        const int32_t result = RoninBoss_Circle(instance);
        Instance* player = Module_Player();
        // CLOSED comes once per circle, so the blow lands once. The player escapes it by being 320
        // or more from the centre on the ground; his height does not count.
        if (result == RONIN_CIRCLE_CLOSED && player &&
            Boss_Distance2D(player->position, state->centre) < CIRCLE_STRIKE_RADIUS)
            Instance_Post(player, MSG_IMPACT, State_MakeImpact(instance, player, tuning->circleImpact * 256, 0, 0));
        else if (result == RONIN_CIRCLE_ENDED)
            DrainStep(instance, data, *tuning);
    } else if (!data.target || (data.flags & MON_SCRIPTED)) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else {
        Instance* target = Module_TargetOf(data);
        data.lookAt = target ? &target->position : nullptr;
        const int32_t range = Boss_AttackRange(data);
        if (data.target->distance < range) {
            // No attack is chosen when something lies between his last position and this one; he
            // stands and goes on turning.
            if (Path_LineClear(&state->lastPosition, &instance->position)) {
                ChooseAttack(instance, data);
                data.attackStep = 0;
                const int32_t melee = Monster_MeleeTest(instance, data.target.get(), data.attack.get());
                if (melee == MELEE_ATTACK) {
                    Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
                } else if (melee == MELEE_TOO_NEAR || melee == MELEE_TOO_FAR) {
                    // Too near and too far both walk: the turn below keeps him facing the target,
                    // and the melee test is made again on the next call.
                    data.flags |= MON_WALK_STARTED;
                    Monster_PlaySlotIfNew(instance, SLOT_WALK, MONSTER_PLAY_LOOP);
                } else {
                    Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
                }
            } else {
                Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
            }
            if (target)
                Monster_TurnToward(instance, &target->position, Monster_TurnRate(data, MONSTER_TURN_DEFAULT));
        } else {
            // Uses the same distance and range as the hunt: below the range he stays here, and at
            // exactly the range he pursues, so no distance suits both states.
            Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        }
    }
    Monster_DrainQueue(instance);
    state->lastPosition = instance->position;
}

// Hit and lifted: the flinch, ended like a startle.
void FlinchEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    ClearRun(instance);
    data.flags &= ~MON_WALK_STARTED;
    // Looser than Acting: in the settled spectral plane he flinches even without the spectral
    // order.
    if (!Awake(data) && !PlayerSpectralSettled()) {
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return;
    }
    // A blow does not stop the run to the partner; he goes straight back to the hunt without
    // playing the flinch.
    if (data.flags2 & RONIN_TO_PARTNER) {
        Monster_SwitchStateNow(instance, MONSTER_STATE_PURSUE);
        return;
    }
    const int32_t slot = Boss_FlinchSlot(instance, data);
    // Without an attacker to judge the side by, he is knocked as if from behind, which needs no
    // turn.
    Monster_PlaySlot(instance, slot >= 0 ? slot : SLOT_KNOCKED_BEHIND, MONSTER_PLAY_ONCE);
    data.apiMode = MONSTER_MODE_STUNNED;
}

void AttackEntry(Instance* instance)
{
    MonState_AttackEntry(instance);
    // Cleared on entry, so if the bit is set later, the attack sphere has touched the player since
    // this attack began.
    Monster_BornData(instance).flags2 &= ~RONIN_CIRCLING;
}

void FallEntry(Instance* instance)
{
    ClearRun(instance);
    if (Monster_BornData(instance).flags & MON_SCRIPTED) {
        // A script's boss does not fall: he is put on the ground below, if there is some, and goes
        // back to watch.
        Settle(instance);
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return;
    }
    MonState_FallEntry(instance);
}

void RefusedEntry(Instance* instance)
{
    // The circle and its ribbon end even though the state itself is refused; he then resumes the
    // state he came from.
    ClearRun(instance);
    Boss_EntryReturnToPrevious(instance);
}

} // namespace

// Pairs state numbers with entry and process functions; the row with -1 ends the table. Where a
// process needs no change, the generic one is paired with an entry from here, and refused states
// get an empty process because their entry leaves at once.
const MonsterStateOverride RoninBoss_StateOverrides[] = {
    {MONSTER_STATE_PURSUE, FunctionWordOf(HuntEntry), FunctionWordOf(HuntProcess)},
    {MONSTER_STATE_HIT, FunctionWordOf(FlinchEntry), FunctionWordOf(MonState_StartledProcess)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(CloseEntry), FunctionWordOf(CloseProcess)},
    {MONSTER_STATE_LIFTED, FunctionWordOf(FlinchEntry), FunctionWordOf(MonState_StartledProcess)},
    {MONSTER_STATE_WATCH, FunctionWordOf(DormantEntry), FunctionWordOf(DormantProcess)},
    {MONSTER_STATE_WANDER, FunctionWordOf(PatrolEntry), FunctionWordOf(PatrolProcess)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(AttackEntry), FunctionWordOf(MonState_AttackProcess)},
    {MONSTER_STATE_FALL, FunctionWordOf(FallEntry), FunctionWordOf(MonState_FallProcess)},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(RefusedEntry), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_CALL, FunctionWordOf(RefusedEntry), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(RefusedEntry), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_DEAD, FunctionWordOf(Boss_Entry23Common), FunctionWordOf(Boss_Process23Common)},
    {-1, 0, 0},
};

void RoninBoss_Init(Instance* instance)
{
    // Has to come first: the monster data fetched on the next line is what the rest fills in.
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // Set after the default init, so that this hook is the one that stays; it passes each
    // collision on to the generic handler.
    instance->collideHook = FunctionWordOf(RoninBoss_Collide);
    auto* state = static_cast<RoninBossState*>(Mem_Alloc(sizeof(RoninBossState), MEM_TYPE_CIRCLING_BOSS));
    if (state) {
        *state = {};
        // 0 could be a marker's id, so -1 says that none has been picked.
        state->patrolMarker = -1;
    }
    // Stored even when the allocation failed: the null makes the states, the circle and the
    // messages return early.
    data->kindData = state;
    // Until he wakes, his permitted units are just the one he starts in.
    data->units[0] = int16_t(instance->currentUnit);
    data->units[1] = 0;
    if (const RoninBossTuning* tuning = Tuning(instance); tuning && !Awake(*data))
        PlaceForPlane(instance, tuning, InMaterialPlane() ? 1 : 0);
    data->flags2 |= MON2_NO_OBSTACLE_PROBE;
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    instance->flags2 |= INSTANCE2_BOSS_MARK;
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 1);
}

void RoninBoss_CleanUp(Instance* instance)
{
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 0);
    Tracker_ClearSkipFlag();
    if (MonsterData* data = Monster_Data(instance); data && data->kindData) {
        // The ribbon uses the centre inside the record, so it must end before the memory goes.
        ClearRun(instance);
        Mem_Free(data->kindData.get());
        // From here RoninBoss_State answers null, so a late call cannot reach the freed record.
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

// Has two uses: with a hit record it shows that hit, and with null it is the dying effect, which
// does nothing until MON_KILLED is set.
void RoninBoss_Effect(Instance* instance, const void* record)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (const auto* hit = static_cast<const MonsterHitRecord*>(record)) {
        if (hit->kind == MONSTER_HIT_BURN) {
            Monster_HitColourNear(instance, &instance->position, &BOSS_HIT_COLOURS);
        } else if (hit->kind == MONSTER_HIT_SUN) {
            // A point of 0, 0, 0 counts as not given, and the greying is then centred on the boss
            // himself.
            const bool hasPoint = hit->point.x || hit->point.y || hit->point.z;
            Monster_HitColourNear(instance, hasPoint ? &hit->point : &instance->position, &BOSS_HIT_COLOURS);
        } else {
            Boss_PlayHitSound(instance);
            Fx_EmitFlash(&hit->point);
        }
        return;
    }
    if (!(data->flags & MON_KILLED))
        return;
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // One emitter for each of the five segments named in the attributes.
    for (int32_t i = 0; attributes && i < DEATH_EMITTERS; ++i)
        Fx_AddEmitterPresetB(instance, 0, attributes->effectSegments[i]);
    const Model* model = instance->anim.model.get();
    // Needs the colour buffer; without one there is nothing to fade and the loop does not run.
    for (int32_t v = 0; model && instance->vertexColours && v < model->vertexCount; ++v)
        Monster_ColourFadeBack(instance, v, BOSS_HIT_COLOURS.darken);
}

uint32_t RoninBoss_Query(Instance* instance, uint32_t code)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data)
        return Monster_Query(instance, code);
    switch (code) {
    case QUERY_STATUS:
        return Awake(*data) ? STATUS_BOSS_AWAKE : STATUS_DEAD; // asleep it passes for dead
    case QUERY_HEAD_MATRIX: {
        const Model* model = instance->anim.model.get();
        // The matrix with index 2 exists just when the model has at least three segments.
        if (!instance->matrices || !model || model->segmentCount <= 2)
            return 0;
        return ConsoleAddressOf(static_cast<MathMatrix*>(instance->matrices.get()) + 2);
    }
    case QUERY_SAVE_DATA: {
        // The word is taken from scratch memory, so it outlives this call. Its layout has to match
        // what MSG_RESTORE_DATA reads back: one 32-bit word of flags2 bits.
        auto* word = static_cast<uint32_t*>(State_ScratchAlloc(sizeof(uint32_t)));
        *word = data->flags2 & RONIN_AWAKE;
        return State_MakeDataRef(sizeof(uint32_t), word);
    }
    case QUERY_BOSS_PROGRESS:
        return Awake(*data) ? 1 : 0;
    default:
        return Monster_Query(instance, code);
    }
}

namespace {

// Blows count once per cooldown, each at full strength.
bool TakeImpact(Instance* instance, RoninBossState& state)
{
    // The signed difference survives the clock's wrap. A blow at 10000 sets the end to 14950;
    // another at 14950 is still refused, and one at 14951 counts.
    if (int32_t(Module_Now(instance) - state.impactCooldownEnd) <= 0)
        return false;
    state.impactCooldownEnd = Module_Now(instance) + IMPACT_COOLDOWN_MS;
    return true;
}

void MoveBy(MathVector& point, const MathVector& by)
{
    // The sums are cut back to the 16 bits of a coordinate.
    point = {int16_t(point.x + by.x), int16_t(point.y + by.y), int16_t(point.z + by.z)};
}

// Carries out a script's order. Defeat, the partner run and the wake act here at once; the
// gesture, the awakening and the spectral order just leave bits for the state functions to pick
// up.
void Order(Instance* instance, MonsterData& data, RoninBossState& state, uint32_t order)
{
    switch (order) {
    case RONIN_ORDER_DEFEAT: {
        ClearRun(instance);
        // Set before the switch, so that the fatal state's entry already finds the kind of damage.
        data.damageKind = DAMAGE_SUN;
        Monster_SwitchStateNow(instance, MONSTER_STATE_FATAL_HIT);
        MonsterHitRecord hit = {};
        // The record's point stays zero, which makes the effect grey him around his own position.
        hit.kind = MONSTER_HIT_SUN;
        RoninBoss_Effect(instance, &hit);
        break;
    }
    case RONIN_ORDER_GESTURE:
        data.flags2 |= RONIN_GESTURE;
        break;
    case RONIN_ORDER_AWAKEN:
        // Drops a gesture still waiting, which would otherwise be played ahead of the awakening,
        // and restarts the shared step counter for the two animations.
        data.flags2 = (data.flags2 | RONIN_AWAKENING) & ~RONIN_GESTURE;
        state.step = 0;
        break;
    case RONIN_ORDER_TO_PARTNER:
        data.flags2 = (data.flags2 | RONIN_TO_PARTNER) & ~RONIN_AT_PARTNER;
        // The hunt's entry sends him on to watch if he is not acting; the order bit stays set and
        // takes effect at the next hunt.
        Monster_SwitchStateNow(instance, MONSTER_STATE_PURSUE);
        break;
    case RONIN_ORDER_WAKE:
        Wake(data);
        Tracker_DropSkipListed();
        break;
    case RONIN_ORDER_SPECTRAL:
        data.flags2 |= RONIN_SPECTRAL;
        break;
    default:
        break;
    }
}

} // namespace

uint32_t RoninBoss_Message(Instance* instance, uint32_t id, uint32_t message)
{
    MonsterData* data = Monster_Data(instance);
    RoninBossState* state = RoninBoss_State(instance);
    if (!data || !state)
        return 0;
    switch (id) {
    // Swallowed, so the generic handler does not hear of it.
    case MSG_CONSTRICTED:
        return 0;
    case MSG_RESTORE_DATA: {
        const auto* ref = HostPointerOf<const StateDataRef>(message);
        // A missing or short record leaves the present modes as they are.
        if (!ref || ref->size < int32_t(sizeof(uint32_t)) || !ref->pointer)
            return 0;
        uint32_t saved = 0;
        std::memcpy(&saved, ref->pointer.get(), sizeof(saved));
        data->flags2 = saved & SAVED_MODES;
        if (Awake(*data)) {
            // The bit alone is not enough: the permitted units have to be emptied too, as when he
            // wakes in play.
            EmptyUnits(*data);
            Tracker_DropSkipListed();
        }
        return 0;
    }
    case MSG_WORLD_SHIFT:
        // The centre and the last position are world coordinates of his own. Left unshifted, the
        // circle would run round a wrong place and the line test would span the whole shift. The
        // patrol needs nothing, as it holds a marker id.
        if (const auto* by = HostPointerOf<const MathVector>(message)) {
            MoveBy(state->centre, *by);
            MoveBy(state->lastPosition, *by);
        }
        return Monster_Message(instance, id, message);
    case MSG_IMPACT:
    case MSG_BLADE_IMPACT:
    case MSG_THROWN_IMPACT:
        // A blow within the cooldown is dropped before the generic handler sees it, so it causes
        // neither damage nor a flinch.
        if (!TakeImpact(instance, *state))
            return 0;
        // Overwrites the strength in the sender's record, so a weak blow and a strong one cost him
        // the same.
        if (auto* impact = HostPointerOf<ImpactRecord>(message))
            impact->strength = BOSS_IMPACT_FULL;
        return Monster_Message(instance, id, message);
    case MSG_BLADE_FINISH:
        // A finish below full strength is ignored, and is tested first so that it does not start
        // the cooldown.
        if (message != uint32_t(BOSS_IMPACT_FULL) || !TakeImpact(instance, *state))
            return 0;
        // Goes to the generic handler directly; sent through the impact case above, it would be
        // refused by the cooldown it has just started.
        return Monster_Message(instance, MSG_BLADE_IMPACT, State_MakeImpact(Module_Player(), instance, BOSS_IMPACT_FULL, 0, 0));
    case MSG_REALM_SHIFT_START:
        ClearRun(instance);
        // The message value is the mode for PlaceForPlane: 0 for the spectral stand, otherwise the
        // intro's spot.
        state->resetMode = int16_t(message);
        state->step = 0;
        data->flags2 |= RONIN_RESET | RONIN_RESET_ARMED;
        // Switched after the bits are set, because the dormant entry reads RONIN_RESET to choose
        // its animation.
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return 0;
    case MSG_BOSS_ORDER:
        Order(instance, *data, *state, message);
        return 0;
    default:
        // Glyph casts 1 to 6 have no effect on him.
        if (id >= MsgGlyphCast(1) && id <= MsgGlyphCast(6))
            return 0;
        return Monster_Message(instance, id, message);
    }
}
