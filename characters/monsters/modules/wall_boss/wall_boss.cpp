// The wall boss: fixed to its wall, it turns a turret toward the player, spawns projectiles that
// only hurt it when thrown back lit, and steers its heads with MSG_BOSS_ORDER.
#include "characters/monsters/modules/wall_boss/wall_boss.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/wall_boss/wall_boss_shared.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "characters/player/player_sound.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/object_tracker.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/save_data.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The same id must be used to add, enable, set and remove the controller, since the turret's
// controller is found by segment and id together.
constexpr int32_t TURRET_CONTROLLER = 14;
constexpr int32_t HEAD_LOSS_PAUSE_MS = 1485;
constexpr int32_t HURT_SOUND = 370, HURT_SOUND_VOLUME = 90;
constexpr int32_t GRAB_SLOT = 29, RESTORED_SLOT = 36;

// Kind slots.
enum WallBossKindSlot : int32_t {
    KIND_SLOT_SPAWN = 0,
    KIND_SLOT_LAUNCH = 1,
    KIND_SLOT_HURT = 2,
    KIND_SLOT_HURT_LAST = 3,
    KIND_SLOT_BORN = 5,
};

// The projectile's launch: no target, its speed, lift and fall.
constexpr int32_t LAUNCH_KIND = 1, LAUNCH_SPEED = 60, LAUNCH_LIFT = -16, LAUNCH_C = 40, LAUNCH_D = 1024;





void HurtSound(Instance* instance)
{
    Sound_PlayAt(instance, HURT_SOUND, HURT_SOUND_VOLUME, 0, WALL_BOSS_SOUND_RANGE);
}

// Stores the angle and writes it to the animation controller together, so the angle the other
// methods read and the turret's pose don't drift apart. Without a tuning record the angle is still
// kept, but nothing is posed.
void SetTurret(Instance* instance, WalbossState& state, int32_t angle)
{
    state.turret = int16_t(angle & 0xfff);
    // With a = 1024 the result is 600. With a = 3072, which stands for -1024, 3072 * 600 >> 10 is
    // 1800 and adding 1696 gives 3496, which is -600 in a 4096 turn.
    const int32_t a = state.turret;
    // The signed angle scaled by 600/1024, the wrap kept.
    const int32_t r = a <= 2048 ? (a * 600 >> 10) : (a * 600 >> 10) + 1696;
    const MathVector rotation = {0, 0, int16_t(r)};
    const WallTuning tuning(instance);
    if (tuning.Exists())
        Anim_SetControllerValue(&instance->anim, tuning.S16(BOSS_TUNING_TURRET_SEGMENT), TURRET_CONTROLLER, &rotation);
}

// Turns the turret one frame's step toward delta, an angle relative to the boss's own rotation. A
// delta of 0 brings it back to the front.
void TurnTurret(Instance* instance, WalbossState& state, int32_t delta)
{
    const WallTuning tuning(instance);
    const int32_t limit = std::abs(tuning.S16(BOSS_TUNING_TURRET_LIMIT));
    // Folds the angle into -2048..2047 so the clamp sees the short way round: a delta of 3000
    // becomes -1096. Clamping before the fold would send the turret to the wrong side.
    int32_t goal = ((delta + 2048) & 0xfff) - 2048;
    // A player beyond the limit leaves the turret resting at the nearer end. The limit's absolute
    // value above keeps the clamp's low bound from exceeding its high one.
    goal = std::clamp(goal, -limit, limit);
    const MonsterData& data = Monster_BornData(instance);
    const int32_t rate = data.behaviour ? data.behaviour->turnRates[0] : 0;
    // The multiplier is fixed point with 4096 as one, so a rate of 32 at 8192 gives a step of 64.
    // The product is taken in 64 bits so that it can't overflow before the shift.
    const int32_t step = int32_t(int64_t(rate) * Game_GetTracker()->frameTimeMultiplier >> 12);
    int16_t angle = state.turret;
    // The goal is masked back to 0..4095 because the stored angle uses that range. The turn is
    // made on a copy, and SetTurret then stores the result.
    Math_TurnToward(&angle, goal & 0xfff, step);
    SetTurret(instance, state, angle);
}

void AimTurret(Instance* instance, WalbossState& state, const MathVector& point)
{
    // The heading is in world terms, so the boss's rotation is taken off. The difference may lie
    // outside half a turn, which TurnTurret folds.
    TurnTurret(instance, state, Math_HeadingTo(&instance->position, &point) - instance->rotation.z);
}

// Reads the translation of the head segment's matrix, cut to 16 bits. It falls back to the
// instance's position when there are no attributes, matrices or model, or when the segment number
// is beyond the model's count, which would index past the matrices.
MathVector HeadSegmentPosition(const Instance* instance)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const Model* model = instance->anim.model;
    if (!attributes || !instance->matrices || !model || attributes->headSegment >= model->segmentCount)
        return instance->position;
    const MathMatrix& matrix = static_cast<const MathMatrix*>(instance->matrices.get())[attributes->headSegment];
    return {int16_t(matrix.t[0]), int16_t(matrix.t[1]), int16_t(matrix.t[2])};
}

// The head tracking's point this frame, the turret's turn taken out of it.
void LookAt(Instance* instance, WalbossState& state, const MathVector& point)
{
    const MathVector head = HeadSegmentPosition(instance);
    const int32_t x = point.x - head.x, y = point.y - head.y;
    // Rotates the offset from the head by the negative turret angle about the vertical axis;
    // height is untouched. With the turret at 1024, an offset of (0, 100) becomes (100, 0).
    const int32_t c = Hasm_Cos(-state.turret), s = Hasm_Sin(-state.turret);
    state.lookPoint = {int16_t(head.x + ((x * c - y * s) >> 12)), int16_t(head.y + ((x * s + y * c) >> 12)), point.z};
    // The monster data keeps a pointer, not a copy, so the point has to live in the state record;
    // a local would be gone when the method returns.
    Monster_BornData(instance).lookAt = &state.lookPoint;
}

void PostHeads(uint32_t order)
{
    WallBoss_PostToType(WALL_BOSS_HEAD_TYPE, MSG_BOSS_ORDER, order);
}

bool AnyHeadAlive()
{
    for (Instance* instance = Game_GetTracker()->instanceList->first; instance; instance = instance->next)
        if (WallBoss_HeadAlive(instance))
            return true;
    return false;
}

// Passes the stored timer and phase by address and writes the phase back, so a call can move the
// presence sequence on as well as report it. The local copy is there because the record keeps the
// phase unsigned.
bool Busy(Instance* instance, WalbossState& state)
{
    int32_t phase = int32_t(state.presencePhase);
    const int32_t busy = WallBoss_Presence(instance, &state.presenceTimer, &phase);
    state.presencePhase = uint32_t(phase);
    return busy;
}

// An instance with no animation started counts as ready, so the caller starts one instead of
// waiting for a loop that will not come.
bool NoAnimationOrLooped(Instance* instance)
{
    return !(Monster_BornData(instance).flags & MON_ANIM_STARTED) || (instance->flags2 & INSTANCE2_ANIM_EVENT);
}

// The projectile's two frames of the launch animation: created at one, thrown at the other.
void SpawnProjectile(Instance* instance, WalbossState& state)
{
    // Runs in phases: 0 waits for the spawn animation that Entry2 started, 1 plays the launch
    // animation with its create and throw frames, and 2 is finished. RunPending calls it each time
    // until the spawning bit is cleared.
    const WallTuning tuning(instance);
    if (!tuning.Exists())
        return;
    const int32_t segment = tuning.U8(BOSS_TUNING_PROJECTILE_SEGMENT);
    if (state.projectilePhase == 0) {
        if (Monster_TakeAnimEnded(instance)) {
            Module_PlaySlot(instance, KIND_SLOT_LAUNCH, MONSTER_PLAY_ONCE);
            state.projectilePhase = 1;
        }
        return;
    }
    if (state.projectilePhase != 1)
        return;
    // The end of the launch animation closes the spawn whether or not a projectile was created, so
    // a failed birth can't hold the boss in this mode.
    if (Monster_TakeAnimEnded(instance)) {
        state.projectilePhase = 2;
        Monster_BornData(instance).flags2 &= ~BOSS_MODE_SPAWNING;
        return;
    }
    // The frame numbers below belong to the launch animation and mean nothing in another one.
    if (!Module_SlotIsCurrent(instance, KIND_SLOT_LAUNCH))
        return;
    if (State_AnimPassedFrame(instance, 0, tuning.U8(BOSS_TUNING_CREATE_FRAME))) {
        Object* object = Tracker_FindObjectByName(WALL_BOSS_PROJECTILE_OBJECT);
        Instance* projectile = object ? Instance_BirthChild(instance, object, 0) : nullptr;
        if (!projectile)
            return;
        if (PhysObjState* physical = PhysObj_State(projectile))
            physical->timer = int32_t(Monster_Clock(projectile));
        Instance_Post(projectile, MSG_PHYSOBJ_OSCILLATION, 2);
        State_AnimPlayMode(projectile, 0, 0, 0, 0, MONSTER_PLAY_LOOP);
        // The attachment holds the projectile at the segment until the throw, and the throw frame
        // looks it up by this same segment number.
        Instance_AttachToParent(projectile, instance, segment);
        WallBoss_ArmProjectile(projectile);
    } else if (State_AnimPassedFrame(instance, 0, tuning.U8(BOSS_TUNING_LAUNCH_FRAME))) {
        Instance* projectile = Instance_FindChild(instance, segment);
        if (!projectile)
            return;
        State_AnimPlayMode(projectile, 0, 1, 0, 0, MONSTER_PLAY_LOOP);
        Instance_Post(projectile, MSG_LAUNCH,
                      State_MakeMsg800010(nullptr, nullptr, LAUNCH_KIND, 0, LAUNCH_SPEED, LAUNCH_LIFT, LAUNCH_C,
                                          LAUNCH_D));
    }
}

// Takes one hit off and starts the timed pause. A waiting or running spawn is dropped here, while
// a head-loss pause leaves a spawn request standing. From 3 hits, the first leaves 2 and plays the
// hurt slot, the second leaves 1 and plays the last-hurt slot, and the third leaves 0 and returns
// early.
void BeginHurtPause(Instance* instance, WalbossState& state)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags2 = (data.flags2 & ~(BOSS_MODE_SPAWN_REQUESTED | BOSS_MODE_SPAWNING | BOSS_MODE_HURT_REQUESTED)) |
                  BOSS_MODE_HURT_PAUSE;
    state.hitsLeft = int16_t(state.hitsLeft - 1);
    if (state.hitsLeft < 1)
        return; // query 30 now answers true; the scripts' defeat order ends the fight
    // The tuning gives the pause in frames; it is turned into milliseconds and stored as a
    // deadline on the module clock.
    data.stateTimer = Module_Now(instance) +
                      uint32_t(WallTuning(instance).S16(BOSS_TUNING_HURT_PAUSE) * GAME_FRAME_MS);
    Module_PlaySlot(instance, state.hitsLeft == 1 ? KIND_SLOT_HURT_LAST : KIND_SLOT_HURT, MONSTER_PLAY_LOOP);
    HurtSound(instance);
}

// Costs no hit: losing a head shows the same hurt animation and sound but leaves hitsLeft alone.
// RunPending follows this pause with a projectile.
void BeginHeadLossPause(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags2 = (data.flags2 & ~BOSS_MODE_HEAD_LOST) | BOSS_MODE_HEAD_PAUSE;
    data.stateTimer = Module_Now(instance) + HEAD_LOSS_PAUSE_MS;
    Module_PlaySlot(instance, KIND_SLOT_HURT, MONSTER_PLAY_LOOP);
    HurtSound(instance);
}

// The pauses and the spawn in their order; true when one ran.
bool RunPending(Instance* instance, WalbossState& state)
{
    // A pause comes before a spawn. True is also returned on the frame a pause runs out, so the
    // watch makes no choice of its own until a later frame.
    MonsterData& data = Monster_BornData(instance);
    if (data.flags2 & (BOSS_MODE_HURT_PAUSE | BOSS_MODE_HEAD_PAUSE)) {
        if (Module_Passed(instance, data.stateTimer)) {
            // Read before the bits are cleared below, since afterwards the two kinds of pause
            // can't be told apart.
            const bool headLost = data.flags2 & BOSS_MODE_HEAD_PAUSE;
            // Drops an end mark left by the pause's animation, which could otherwise be taken for
            // the end of the next one.
            instance->flags2 &= ~INSTANCE2_ANIM_ENDED;
            data.flags2 &= ~(BOSS_MODE_HURT_PAUSE | BOSS_MODE_HEAD_PAUSE);
            // The heads were told to retract when the hurt or head-loss order arrived; this lets
            // them go on.
            PostHeads(HEAD_ORDER_RESUME);
            if (headLost)
                Instance_Post(instance, MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
        }
        return true;
    }
    if (data.flags2 & BOSS_MODE_SPAWNING) {
        SpawnProjectile(instance, state);
        return true;
    }
    return false;
}

// Watch, the guard: hosts the spawn, the hurt and the head-loss pauses.
void Entry2(Instance* instance)
{
    // Acts on the request bits that Order sets just before switching here. Hurt wins over a lost
    // head, and a lost head over a spawn. With no request, the common watch entry runs unless a
    // pause or spawn is under way or a script is in control.
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags2 & BOSS_MODE_HURT_REQUESTED) {
        BeginHurtPause(instance, *state);
    } else if (data.flags2 & BOSS_MODE_HEAD_LOST) {
        BeginHeadLossPause(instance);
    } else if (data.flags2 & BOSS_MODE_SPAWN_REQUESTED) {
        // The phase still holds its value from the previous spawn, and SpawnProjectile would do
        // nothing if it began at 2.
        state->projectilePhase = 0;
        data.flags2 = (data.flags2 & ~BOSS_MODE_SPAWN_REQUESTED) | BOSS_MODE_SPAWNING;
        Module_PlaySlot(instance, KIND_SLOT_SPAWN, MONSTER_PLAY_ONCE);
    } else if (!(data.flags2 & BOSS_MODE_RUNNING) && !(data.flags & MON_SCRIPTED)) {
        MonState_WatchEntry(instance);
    }
}

void Process2(Instance* instance)
{
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    // With no target the turret drifts back to the front. A target in attack range adds a second
    // turn, toward it, in the same frame.
    TurnTurret(instance, *state, 0);
    if (data.flags & MON_SCRIPTED) {
        MonState_WatchProcess(instance);
        return;
    }
    WallBoss_FloorPart(instance);
    bool switched = false;
    // The order matters: while Busy answers true, RunPending isn't called, so pauses and spawns
    // wait for the presence sequence.
    if (!Busy(instance, *state) && !RunPending(instance, *state)) {
        if (Instance* target = Module_TargetOf(data)) {
            // A newly sensed target gets the call reaction first, even when it is already close
            // enough to attack.
            if (data.target->flags & SENSE_NEW) {
                Monster_SwitchState(instance, MONSTER_STATE_CALL);
            } else if (data.target->distance < Boss_AttackRange(data)) {
                AimTurret(instance, *state, target->position);
                Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
                switched = true;
            }
            LookAt(instance, *state, target->position);
        }
    }
    // A pause or a spawn keeps its own animation.
    if (!(data.flags2 & BOSS_MODE_RUNNING) && NoAnimationOrLooped(instance)) {
        // When an attack is about to be chosen the stand is started instead of the idle.
        if (switched)
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        else
            Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    }
    Monster_AlertDrain(instance);
}

// Choose attack.
void Process13(Instance* instance)
{
    // Picks an attack, then checks it against the tuning row, the chance roll and the distance
    // window. When a check fails the boss stands and stays in this state, so the choice is made
    // again next time.
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Module_TargetOf(data);
    if ((data.flags & MON_SCRIPTED) || !target) {
        WallBoss_GiveUpChoice(instance);
        return;
    }
    AimTurret(instance, *state, target->position);
    LookAt(instance, *state, target->position);
    if (WallBoss_GivesUpOutOfRange(instance, data))
        return;
    const int32_t distance = data.target->distance;
    const WallTuning tuning(instance);
    // The index is -1 when no attack in the turret's group qualifies.
    const int32_t index = WallBoss_PickAttack(instance, distance);
    MonsterAttack* attack = WallBoss_AttackOfIndex(instance, index);
    const uint32_t row = BOSS_TUNING_ROWS + uint32_t(index) * BOSS_TUNING_ROW_BYTES;
    bool taken = tuning.Exists() && !WallBoss_PlayerHeldByOther(instance) && attack && tuning.Has(row, 4) &&
                 Monster_ChanceTest(instance, data.target.get(), attack->chances);
    // The window is tested last because it reads the tuning row, which the line above has first
    // found to be present.
    taken = taken && WallBoss_WithinWindow(tuning, row, attack, distance);
    if (taken) {
        data.attack = attack;
        data.target->otherState = 0;
        Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
    } else {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    }
    Monster_AlertDrain(instance);
}

// Attack: the chosen attack.
void Entry6(Instance* instance)
{
    // Plays step 0 to match attackStep, which WallBoss_PickAttack reset when it chose the attack.
    MonsterData& data = Monster_BornData(instance);
    data.apiMode = MONSTER_MODE_ATTACKING;
    if (const MonsterAttack* attack = data.attack.get())
        Monster_PlaySlot(instance, attack->stepSlots[0], MONSTER_PLAY_ONCE);
}



void Process6(Instance* instance)
{
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        Monster_DrainQueue(instance);
        return;
    }
    // Aiming goes on through the attack. If the target is lost the turret heads back to the front,
    // but the steps still play to their end.
    if (Instance* target = Module_TargetOf(data)) {
        AimTurret(instance, *state, target->position);
        LookAt(instance, *state, target->position);
    } else {
        TurnTurret(instance, *state, 0);
    }
    const MonsterAttack* attack = data.attack.get();
    if (attack)
        WallBoss_AttackSpheres(instance, attack, false);
    if (Monster_TakeAnimEnded(instance)) {
        // With two steps, the first end raises the count to 1 and plays slot 1; the second raises
        // it to 2 and returns to the choice. The check against MONSTER_MAX_STEPS bounds the index
        // into stepSlots.
        data.attackStep = uint8_t(data.attackStep + 1);
        if (attack && data.attackStep < attack->stepCount && data.attackStep < MONSTER_MAX_STEPS)
            Monster_PlaySlot(instance, attack->stepSlots[data.attackStep], MONSTER_PLAY_ONCE);
        else
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Monster_DrainQueue(instance);
}

// Call: a grab's reaction.
void Entry25(Instance* instance)
{
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    // The reaction would replace the animation of a running pause or spawn, so the boss goes back
    // to the watch, which hosts them.
    if (Busy(instance, *state) || (Monster_BornData(instance).flags2 & BOSS_MODE_RUNNING)) {
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return;
    }
    Monster_PlaySlot(instance, GRAB_SLOT, MONSTER_PLAY_ONCE);
}

void Process25(Instance* instance)
{
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    // Leads on to the attack choice when the reaction ends. The head follows the target meanwhile,
    // but the turret isn't turned.
    if (Monster_TakeAnimEnded(instance))
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    if (Instance* target = Module_TargetOf(data))
        LookAt(instance, *state, target->position);
    Monster_AlertDrain(instance);
}

// Hit, lifted and stunned: a flinch while a head fights, else a projectile.
void Entry8(Instance* instance)
{
    // A pause, a spawn or the presence sequence outranks the flinch. With no head alive the boss
    // orders a projectile from itself through its own message, so Order's checks apply, including
    // the one for a projectile already out.
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return;
    MonsterData& data = Monster_BornData(instance);
    if (Busy(instance, *state) || (data.flags2 & BOSS_MODE_RUNNING)) {
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return;
    }
    if (!AnyHeadAlive()) {
        Instance_Post(instance, MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
        return;
    }
    WallBoss_Flinch(instance);
    data.apiMode = MONSTER_MODE_STUNNED;
}

void Process8(Instance* instance)
{
    // A missing animation counts as finished. This also covers an entry that started no flinch,
    // which would otherwise wait here for an end.
    if (!(Monster_BornData(instance).flags & MON_ANIM_STARTED) || (instance->flags2 & INSTANCE2_ANIM_ENDED))
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    Monster_DrainQueue(instance);
}

// Dead: defeated.
void Entry23(Instance* instance)
{
    Monster_BornData(instance).spawnValue = 0;
    MonState_DeadEntry(instance);
    // Comes after the common dead entry so that this call has the last word on the body spheres.
    Monster_BodySpheresOn(instance);
}

void Process23(Instance* instance)
{
    // Queued messages are thrown away unread, so none of them can move the boss out of this state.
    State_QueueClear(&Monster_BornData(instance).queue);
}

// Orders don't act directly. They set a request bit and then enter the watch, whose entry reads
// it, so the bit has to be set before the switch. Defeat goes straight to the dead state.
void Order(Instance* instance, uint32_t order)
{
    MonsterData& data = Monster_BornData(instance);
    // A defeated boss takes no more orders: a late projectile must not wake it.
    if (data.state == MONSTER_STATE_DEAD && order != BOSS_ORDER_DEFEAT)
        return;
    switch (order) {
    case BOSS_ORDER_DEFEAT:
        PostHeads(HEAD_ORDER_DEFEAT);
        Monster_SwitchStateNow(instance, MONSTER_STATE_DEAD);
        break;
    case BOSS_ORDER_PROJECTILE:
        if (WallBoss_PhysicalOfObjectExists(WALL_BOSS_PROJECTILE_OBJECT))
            break; // one projectile out at a time
        data.flags2 |= BOSS_MODE_SPAWN_REQUESTED;
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        break;
    case BOSS_ORDER_HURT:
        // Taken even when something else is pending, unlike a lost head, because Entry2 puts hurt
        // first and BeginHurtPause clears the spawn bits.
        data.flags2 |= BOSS_MODE_HURT_REQUESTED;
        PostHeads(HEAD_ORDER_RETRACT);
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        break;
    case BOSS_ORDER_HEAD_LOST:
        // A lost head is ignored while another request is pending, and the heads are then not told
        // to retract.
        if (data.flags2 & BOSS_MODE_PENDING)
            break;
        data.flags2 |= BOSS_MODE_HEAD_LOST;
        PostHeads(HEAD_ORDER_RETRACT);
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        break;
    default:
        break;
    }
}

void BossCollide(Instance* instance, GameTracker* tracker)
{
    // Contact between the boss's attack sphere and one of its own heads is dropped whole, before
    // any common collision handling.
    Instance* other = WallBoss_AttackSphereContact(instance);
    if (other && Instance_Query(other, QUERY_TYPE) == WALL_BOSS_HEAD_TYPE)
        return;
    // Has to be cleared before Monster_Collide, which is handed the same instance and its
    // collision record.
    if (auto* info = static_cast<CollisionInfo*>(instance->collision.get()))
        info->push = {0, 0, 0}; // the wall boss is never pushed
    Monster_Collide(instance, tracker);
}

// Creates the part hidden, with its own collision and animation hooks. If the object isn't loaded
// or the birth fails, state.part stays null, which is why its users test it.
void BirthFloorPart(Instance* instance, WalbossState& state)
{
    Object* object = Tracker_FindObjectByName("walbosc_");
    Instance* part = object ? Instance_BirthChild(instance, object, 0) : nullptr;
    if (!part)
        return;
    state.part = part;
    state.partPhase = PART_UP;
    part->collideHook = FunctionWordOf(WallBoss_PartCollide);
    Anim_SetCallbackAll(&part->anim, WallBoss_PartAnimEvent, 0);
    part->flags |= INSTANCE_MONSTER_HIDDEN;
    part->flags2 |= INSTANCE2_HIDDEN;
    Save_SetKilled(part);
}

} // namespace

// Null when the instance has no monster data or the record's allocation failed. The state methods
// test for this and return.
WalbossState* WallBoss_State(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? static_cast<WalbossState*>(data->kindData.get()) : nullptr;
}

Instance* WallBoss_Find()
{
    for (Instance* instance = Game_GetTracker()->instanceList->first; instance; instance = instance->next)
        if (Instance_Query(instance, QUERY_TYPE) == WALL_BOSS_TYPE)
            return instance;
    return nullptr;
}

// Attacks are split into two groups by index: those below the split serve a turret near the front,
// the rest one turned past the group angle. Within the group, the attack whose range best fits the
// distance wins. Answers -1 when none qualifies.
int32_t WallBoss_PickAttack(Instance* instance, int32_t distance)
{
    MonsterData& data = Monster_BornData(instance);
    const WalbossState* state = WallBoss_State(instance);
    const WallTuning tuning(instance);
    const int32_t count = WallBoss_AttackCount(instance);
    // Clamped so that a tuning value outside the attack list can't push the loop past either end.
    const int32_t split = std::clamp(tuning.S16(BOSS_TUNING_SECOND_GROUP), 0, count);
    // Gives the turn away from the front regardless of side: a stored 3896 stands for -200 and
    // folds to 200.
    const int32_t folded = std::abs(((state ? state->turret : 0) + 2048) % 4096 - 2048);
    const bool secondGroup = folded > tuning.S16(BOSS_TUNING_GROUP_ANGLE);
    int32_t best = -1, bestError = 0;
    for (int32_t i = secondGroup ? split : 0; i < (secondGroup ? count : split); ++i) {
        const uint32_t row = BOSS_TUNING_ROWS + uint32_t(i) * BOSS_TUNING_ROW_BYTES;
        const MonsterAttack* attack = WallBoss_AttackOfIndex(instance, i);
        // The word at offset 4 of a row is the least health at which the attack may be picked. The
        // row's presence is tested before it is read.
        if (!attack || !tuning.Has(row, BOSS_TUNING_ROW_BYTES) || data.health < tuning.S16(row + 4))
            continue;
        const int32_t error = std::abs(WallBoss_RangeError(instance, attack, distance));
        // An equal error is settled by a coin toss: with errors 50, 20 and 20, the second and
        // third attacks are each picked half the time.
        if (best < 0 || error < bestError || (error == bestError && (Random_Next() & 1))) {
            best = i;
            bestError = error;
        }
    }
    data.attackStep = 0;
    return best;
}

void WallBoss_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // The memory comes back raw, so the record is assigned a default value before use. If the
    // allocation fails, the rest of the setup is skipped and the boss has no state.
    auto* state = static_cast<WalbossState*>(Mem_Alloc(sizeof(WalbossState), MEM_TYPE_WALL_BOSS));
    data->kindData = state;
    if (!state)
        return;
    *state = WalbossState{};
    const WallTuning tuning(instance);
    state->hitsLeft = int16_t(tuning.U8(BOSS_TUNING_HITS));
    BirthFloorPart(instance, *state);
    instance->physics.velocity = {};
    if (tuning.Exists()) {
        const int32_t segment = tuning.S16(BOSS_TUNING_TURRET_SEGMENT);
        Anim_AddController(&instance->anim, segment, TURRET_CONTROLLER);
        Anim_EnableController(&instance->anim, segment, TURRET_CONTROLLER);
    }
    // Follows the adding and enabling of the controller, since it writes that controller's value.
    SetTurret(instance, *state, 0);
    instance->collideHook = FunctionWordOf(BossCollide);
    data->flags |= MON_OFF_GROUND_OK;
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    Module_PlaySlot(instance, KIND_SLOT_BORN, MONSTER_PLAY_ONCE);
    data->flags2 |= MON2_NO_OBSTACLE_PROBE;
    data->spawnValue = 0;
    data->fadeTarget = 0;
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 1);
}

void WallBoss_CleanUp(Instance* instance)
{
    // Undoes the bit set at the end of WallBoss_Init.
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 0);
    if (MonsterData* data = Monster_Data(instance)) {
        const WallTuning tuning(instance);
        // The controller is removed while the tuning that names its segment can still be read,
        // before the default cleanup.
        if (tuning.Exists())
            Anim_RemoveController(&instance->anim, tuning.S16(BOSS_TUNING_TURRET_SEGMENT), TURRET_CONTROLLER);
        if (void* state = data->kindData.get())
            Mem_Free(state);
        // Cleared so that the default cleanup and later calls to WallBoss_State don't find the
        // freed record.
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

void WallBoss_Effect(Instance* instance, const void* record)
{
    if (!record)
        return;
    Boss_PlayHitSound(instance);
    const auto* hit = static_cast<const HitRecord*>(record);
    Fx_EmitFlash(&hit->point);
}

uint32_t WallBoss_Query(Instance* instance, uint32_t code)
{
    const WalbossState* state = WallBoss_State(instance);
    // Without a state record the boss answers as an ordinary monster.
    if (!state)
        return Monster_Query(instance, code);
    switch (code) {
    case QUERY_STATUS:
        return 0;
    case QUERY_HEAD_MATRIX:
        // This is the address of the whole matrix array, not of the head's entry in it.
        return instance->matrices.address;
    case QUERY_BOSS_PROGRESS:
        // Turns to 1 when BeginHurtPause takes the last hit, while the boss itself still waits for
        // the defeat order.
        return state->hitsLeft <= 0;
    default:
        return Monster_Query(instance, code);
    }
}

uint32_t WallBoss_Message(Instance* instance, uint32_t id, uint32_t data)
{
    WalbossState* state = WallBoss_State(instance);
    if (!state)
        return 0;
    // The shared handler goes first and is given Order to carry out boss orders. The cases below
    // see just the messages it leaves unanswered.
    if (uint32_t answer; WallBoss_SharedMessage(instance, id, data, Order, &answer))
        return answer;
    MonsterData& monster = Monster_BornData(instance);
    switch (id) {
    case MSG_RESTORE_DATA: {
        const uint32_t result = Monster_Message(instance, id, data);
        // Played after the common restore, so that the restored pose replaces what that handling
        // started.
        Monster_PlaySlot(instance, RESTORED_SLOT, MONSTER_PLAY_ONCE);
        return result;
    }
    case MSG_REALM_SHIFT_START:
        // Cleared before the watch is entered below, as its entry would otherwise act on the old
        // requests.
        monster.flags2 &= ~BOSS_MODE_PENDING;
        if (!(monster.flags & MON_SCRIPTED) && monster.state != MONSTER_STATE_DEAD &&
            monster.state != MONSTER_STATE_FATAL_HIT) {
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
            Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        }
        // The floor part is told even when the boss is scripted or dead.
        if (Instance* part = state->part.get())
            Instance_Post(part, MSG_BOSS_ORDER, 0);
        return 0;
    default:
        return Monster_Message(instance, id, data);
    }
}

// Replaces the common entry and process handlers of the listed states; the row with
// MONSTER_STATE_NONE ends the table and must stay last. Hit, lifted and stunned share one
// reaction, while startled, fall and notice-close hand back to the previous state at once.
const MonsterStateOverride WallBoss_StateOverrides[] = {
    {MONSTER_STATE_WATCH, FunctionWordOf(Entry2), FunctionWordOf(Process2)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(MonState_ChooseAttackEntry), FunctionWordOf(Process13)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(Entry6), FunctionWordOf(Process6)},
    {MONSTER_STATE_CALL, FunctionWordOf(Entry25), FunctionWordOf(Process25)},
    {MONSTER_STATE_HIT, FunctionWordOf(Entry8), FunctionWordOf(Process8)},
    {MONSTER_STATE_LIFTED, FunctionWordOf(Entry8), FunctionWordOf(Process8)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(Entry8), FunctionWordOf(Process8)},
    {MONSTER_STATE_STARTLED, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_FALL, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_DEAD, FunctionWordOf(Entry23), FunctionWordOf(Process23)},
    {MONSTER_STATE_NONE, 0, 0},
};
