// Kind 4, the soul a dead monster leaves: it floats with a bob, wanders near its intro, flees
// whoever comes near, drifts into the spectral plane, returns to its body to raise it, or is
// drawn in by a creature that feeds on it (the drawn-in state the glow kinds share).
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/kinds/kinds_local.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/realm_shift.h"
#include "engine/level/save_data.h"
#include "world/collision_probe.h"
#include "world/physics.h"

namespace kinds {
namespace {

// Set together by the init. Pulled later clears MON_OFF_GROUND_OK when the closing pull begins,
// and DrawnInProcess reads that to stop the bob.
constexpr uint32_t SOUL_FLAGS = MON_DYING | MON_OFF_GROUND_OK | MON_ANIMS_HELD;
constexpr int32_t SOUL_PLANE_DELAY_MS = 6500;
// The bob's counter runs by game time, in eighths of a 30 Hz step (the console counted one a
// frame, turning every 16): counted a frame at a higher rate, its halves grow too short for the
// falling one to undo the rising one, and the soul drifts up out of reach.
constexpr int32_t BOB_ACCELERATION = 4, BOB_COUNT_UNIT = 4096 / 8, BOB_PHASE = 0x10 * 8;
constexpr int32_t RISE_HEIGHT = 120, RETURN_HEIGHT = 160, RETURN_REACH = 250, RETURN_PULL = 16;
constexpr int32_t WANDER_REACH = 100, FLEE_SPEED = 2000, FLEE_FREE_DISTANCE = 500;
// The drawn-in state.
constexpr int32_t PULL_REACH = 6999, PULL_NEAR = 1280, PULL_HEIGHT = 199, PULL_DONE = 50, PULL_STUCK_FRAMES = 10;
constexpr int32_t SLOT_PULLED_IN = 45;
constexpr uint32_t INSTANCE2_PULLED = 0x20000000;
constexpr int32_t PULL_SPEED = 600;

// Gives the soul its vertical swing and then integrates the frame, so a process sets its
// horizontal acceleration before the call. With addToCurrent the bob rides on the z acceleration
// already there, as the return's pull needs; otherwise it replaces it.
void BobAndIntegrate(Instance* instance, bool addToCurrent)
{
    MonsterData& data = Monster_BornData(instance);
    // data.speed is the bob's counter here, not a speed. A 30 Hz step has a multiplier of 4096 and
    // adds 8, so bit 128 turns after 16 steps; at 60 Hz each frame adds 4 and it turns after 32.
    // The int16 wrap leaves the rhythm as it is, because 65536 is a whole number of 256-count
    // swings.
    const int32_t bob = (data.speed & BOB_PHASE) ? -BOB_ACCELERATION : BOB_ACCELERATION;
    instance->physics.acceleration.z = addToCurrent ? instance->physics.acceleration.z + bob : bob;
    data.speed = int16_t(data.speed + Game_GetTracker()->frameTimeMultiplier / BOB_COUNT_UNIT);
    Monster_Integrate(instance);
}

void MoveToSpectral(Instance* instance)
{
    instance->flags2 |= INSTANCE2_SPECTRAL;
    Morph_UpdateInstancePlane(instance);
}

// Entry 0: rises a little above where it was left.
void BornEntry(Instance* instance)
{
    instance->position.z = int16_t(instance->position.z + RISE_HEIGHT);
    SetMaxSpeeds(instance, 15, 15, 17);
    instance->physics.velocity.z = 0;
    instance->physics.acceleration.z = 0;
    Monster_BornData(instance).stateTimer = Module_After(instance, 1500);
}

void BornProcess(Instance* instance)
{
    BobAndIntegrate(instance, false);
    if (Module_Passed(instance, Monster_BornData(instance).stateTimer))
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    MonKind_SoulDrain(instance);
}

void HoverEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    SetMaxSpeeds(instance, 15, 15, 17);
    data.stateTimer = Module_After(instance, 3000 + Random_Next() % 3000);
    // WanderEntry keeps a goal that is already marked; clearing the mark here makes the next
    // wander pick a new point.
    data.flags &= ~MON_HAS_GOAL;
}

void HoverProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PhysicsState& physics = instance->physics;
    // Brakes the sideways drift by at most 3 and by no more than the velocity itself: 20 is
    // answered with -3, 2 with -2.
    physics.acceleration.x = Clamp(-physics.velocity.x, -3, 3);
    physics.acceleration.y = Clamp(-physics.velocity.y, -3, 3);
    BobAndIntegrate(instance, false);
    if (!(data.flags & MON_SCRIPTED)) {
        if (data.target)
            Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
        else if (Module_Passed(instance, data.stateTimer))
            Monster_SwitchState(instance, MONSTER_STATE_WANDER);
        MonKind_SoulPlaneCheck(instance);
    }
    MonKind_SoulDrain(instance);
}

void PickGoal(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MathVector* centre = instance->intro ? &instance->intro->position : nullptr;
    Monster_PickRandomPoint(instance, centre, data.wanderRadius);
}

void WanderEntry(Instance* instance)
{
    SetMaxSpeeds(instance, 10, 10, 17);
    if (!(Monster_BornData(instance).flags & MON_HAS_GOAL))
        PickGoal(instance);
}

// Drifts toward the goal in x and y while the bob alone governs the height. Coming within 100, or
// still having no goal after a pick, sends it back to watch.
void WanderProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(data.flags & MON_HAS_GOAL))
        PickGoal(instance);
    const int32_t dx = data.goal.x - instance->position.x, dy = data.goal.y - instance->position.y;
    if ((data.flags & MON_HAS_GOAL) && Math_ApproxDistance2D(dx, dy) > WANDER_REACH) {
        instance->physics.acceleration.x = Clamp(dx, -2, 2);
        instance->physics.acceleration.y = Clamp(dy, -2, 2);
    } else {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
    BobAndIntegrate(instance, false);
    if (!(data.flags & MON_SCRIPTED)) {
        MonKind_SoulPlaneCheck(instance);
        if (data.target)
            Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
    }
    MonKind_SoulDrain(instance);
}

void FleeEntry(Instance* instance)
{
    SetMaxSpeeds(instance, 15, 15, 17);
    MonState_KeepAwayEntry(instance);
}

void FleeProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const Instance* target = Module_TargetOf(data);
    if (target) {
        // The heading runs from the target to the soul, so following it leads away;
        // Sense_FreeDirection is then asked for a free heading over a distance of 500.
        const int32_t away = Math_HeadingTo(&target->position, &instance->position);
        const int32_t heading = Sense_FreeDirection(instance, away, FLEE_FREE_DISTANCE);
        // A heading h points along (sin h, -cos h), and taking off a quarter turn, 1024, yields
        // that from cos and sin: heading 1024 gives cos 0, 4096, so x is 2000 and y is 0. The
        // shift removes the 4096 scale.
        const int32_t wantedX = FLEE_SPEED * Hasm_Cos(heading - 1024) >> 12;
        const int32_t wantedY = FLEE_SPEED * Hasm_Sin(heading - 1024) >> 12;
        instance->physics.acceleration.x = Clamp(wantedX - instance->physics.velocity.x, -2, 2);
        instance->physics.acceleration.y = Clamp(wantedY - instance->physics.velocity.y, -2, 2);
    } else {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
    BobAndIntegrate(instance, !target);
    MonKind_SoulDrain(instance);
    if (!(instance->flags2 & INSTANCE2_SPECTRAL))
        MonKind_SoulPlaneCheck(instance);
}

// Dead, the return: to 160 above its body, which then rises.
void ReturnEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (const Instance* body = Instance_FindById(data.linkedId)) {
        data.goal = body->position;
        data.goal.z = int16_t(data.goal.z + RETURN_HEIGHT);
    } else {
        data.goal = instance->position; // its process ends it
    }
    Monster_BodySpheresOff(instance);
}

void ReturnProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Instance* body = Instance_FindById(data.linkedId);
    // With no body to raise, or one marked INSTANCE_DEAD, the soul ends here and posts no
    // MSG_RISE.
    if (!body || (body->flags & INSTANCE_DEAD)) {
        Monster_Finish(instance);
        return;
    }
    PhysicsState& physics = instance->physics;
    auto pull = [](int32_t goal, int32_t position, int32_t velocity) {
        // Taking the velocity off the distance brakes the approach: 100 away at speed 95 pulls by
        // 5, at speed 110 by -10. Far off, the pull stays at 16.
        return Clamp(goal - position - velocity, -RETURN_PULL, RETURN_PULL);
    };
    physics.acceleration.x = pull(data.goal.x, instance->position.x, physics.velocity.x);
    physics.acceleration.y = pull(data.goal.y, instance->position.y, physics.velocity.y);
    physics.acceleration.z = pull(data.goal.z, instance->position.z, physics.velocity.z);
    BobAndIntegrate(instance, true);
    const int32_t reach = Math_ApproxDistance2D(data.goal.x - instance->position.x, data.goal.y - instance->position.y);
    // Reach is measured in x and y alone, so the soul counts as arrived even while it is still
    // above or below the goal height.
    if (reach < RETURN_REACH) {
        Instance_Post(body, MSG_RISE, 0);
        Save_DeleteInstance(instance);
        Monster_Finish(instance);
        return;
    }
    // The queue is emptied unread: a soul on its way back answers no message, not even a second
    // MSG_RISE.
    EachMessage(instance, [](const Message&) {});
}

// The monster and its segment matrices moved together.
void MoveWithMatrices(Instance* instance, const MathVector& by)
{
    instance->position = {int16_t(instance->position.x + by.x), int16_t(instance->position.y + by.y),
                          int16_t(instance->position.z + by.z)};
    auto* matrices = static_cast<MathMatrix*>(instance->matrices.get());
    const int32_t count = matrices && instance->anim.model ? instance->anim.model->segmentCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        matrices[i].t[0] += by.x;
        matrices[i].t[1] += by.y;
        matrices[i].t[2] += by.z;
    }
}

// The per-axis pull toward the goal: harder when the monster moves away from it.
int32_t PullAxis(int32_t towards, int32_t velocity, int32_t d)
{
    // d must not be 0; Pulled handles that case itself. The xor is negative when the signs differ,
    // and a velocity of 0 is excluded since it would pass against a negative pull. With towards
    // 300 and d 600, velocity 10 gives 300 * 5 / 600 = 2 and velocity -10 gives 300 * 16 / 600 =
    // 8.
    return towards * ((velocity ^ towards) < 0 && velocity != 0 ? 16 : 5) / d;
}

// What one frame's messages add up to; DrawnInProcess acts on it after the queue is empty. A
// puller still null then means nothing drew the soul this frame, and it is let go.
struct PullFrame {
    Instance* puller = nullptr;
    bool reached = false;
    int32_t contacts = 0;
};

// Works out one frame of the draw from a MSG_FEED. Beyond 6999 the acceleration is cleared and no
// puller is recorded. Down to 1280, or at any nearer distance without slot 45, the soul
// accelerates toward the goal; otherwise the slot's animation times the approach.
void Pulled(Instance* instance, const Message& message, PullFrame& frame)
{
    MonsterData& data = Monster_BornData(instance);
    const auto* point = HostPointerOf<const InstancePointRecord>(message.data);
    if (!point)
        return;
    data.goal = {point->point.x, point->point.y,
                 (data.flags & MON_OFF_GROUND_OK) ? point->point.z : instance->position.z};
    const int32_t d = Math_Distance(&data.goal, &instance->position);
    PhysicsState& physics = instance->physics;
    if (d > PULL_REACH) {
        physics.acceleration = {};
        return;
    }
    frame.puller = point->instance.get();
    if (frame.puller)
        Sense_Force(instance, frame.puller);
    const int32_t dx = data.goal.x - instance->position.x, dy = data.goal.y - instance->position.y,
                  dz = data.goal.z - instance->position.z;
    const MonsterAnimEntry* pullSlot = Monster_EntryOfSlot(instance, SLOT_PULLED_IN);
    if (!pullSlot || d > PULL_NEAR) {
        if (d == 0) {
            // On the goal already: nothing to pull along, and it counts as taken in.
            physics.acceleration = {};
            frame.reached = true;
        } else {
            physics.acceleration = {PullAxis(dx, physics.velocity.x, d), PullAxis(dy, physics.velocity.y, d),
                                    PullAxis(dz, physics.velocity.z, d)};
        }
        SetMaxSpeeds(instance, PULL_SPEED, PULL_SPEED, 17);
        return;
    }
    // Too far above or below for the closing animation: the soul keeps the motion it has, and as
    // its puller is already recorded it stays in this state.
    if (dz > PULL_HEIGHT || dz < -PULL_HEIGHT)
        return;
    if (!Monster_SlotIsCurrent(instance, SLOT_PULLED_IN) && d > PULL_DONE) {
        Monster_PlaySlot(instance, SLOT_PULLED_IN, MONSTER_PLAY_ONCE);
        instance->flags2 |= INSTANCE2_PULLED;
    }
    const AnimSection& section = instance->anim.sections[0];
    const int32_t left = section.loopEnd - section.time;
    // Speed that covers what is left in the time the section has left: 300 away with 12288 to go
    // gives 100. At 0 or less the division is skipped and the last velocity stands.
    if (left > 0)
        physics.velocity = {dx * 4096 / left, dy * 4096 / left, dz * 4096 / left};
    physics.acceleration = {};
    if (frame.puller)
        Monster_TurnToward(instance, &frame.puller->position, 4096);
    const bool started = data.flags & MON_ANIM_STARTED;
    // From here DrawnInProcess integrates without the bob, and the next MSG_FEED takes the soul's
    // own height as the goal's, so dz becomes 0.
    data.flags &= ~MON_OFF_GROUND_OK;
    if (!started)
        frame.reached = true;
}

} // namespace

// Grabbed: drawn in by a creature that feeds on souls.
void DrawnInEntry(Instance* instance)
{
    instance->flags &= ~INSTANCE_MONSTER_HIDDEN;
    SetMaxSpeeds(instance, PULL_SPEED, PULL_SPEED, 17);
}

// Held in this state by a MSG_FEED each frame. The queue is read out first, then come the stuck
// check, the motion, and last the outcome: taken in, let go or still on its way.
void DrawnInProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PullFrame frame;
    EachMessage(instance, [&](const Message& message) {
        if (message.id == MSG_FEED) {
            Pulled(instance, message, frame);
            return;
        }
        if (message.id == MSG_CONTACT || message.id == MSG_HIT_WALL)
            ++frame.contacts;
        if (message.id == MSG_CONTACT) {
            // A touch ends the draw for a soul without slot 45 or with MON_ANIM_STARTED clear. It
            // takes effect below if a MSG_FEED named a puller in the same frame, whichever came
            // first.
            if (!Monster_EntryOfSlot(instance, SLOT_PULLED_IN) || !(data.flags & MON_ANIM_STARTED))
                frame.reached = true;
        }
        if (message.id != MSG_HIT_WALL)
            Monster_DefaultMessage(instance, &message);
    });
    // Held against something on its way: after a while it is put where a probe toward the
    // puller stops.
    if (frame.contacts && frame.puller) {
        // stateTimer counts frames here instead of holding a time. A frame without contact or
        // puller sets it back to 0, so the count grows through an unbroken hold.
        if (++data.stateTimer > uint32_t(PULL_STUCK_FRAMES)) {
            data.stateTimer = 0;
            const MathMatrix* from = Collide_SegmentMatrix(instance, 0);
            const MathMatrix* to = Collide_SegmentMatrix(frame.puller, 0);
            if (from && to) {
                MathVector start = {int16_t(from->t[0]), int16_t(from->t[1]), int16_t(from->t[2])};
                MathVector end = {int16_t(to->t[0]), int16_t(to->t[1]), int16_t(to->t[2])};
                CollideProbe probe = {};
                Physics_ProbeAll(instance, &start, &end, &probe);
                const MathVector by = {int16_t(end.x - start.x), int16_t(end.y - start.y), int16_t(end.z - start.z)};
                MoveWithMatrices(instance, by);
            }
        }
    } else {
        data.stateTimer = 0;
    }
    if (data.flags & MON_OFF_GROUND_OK)
        BobAndIntegrate(instance, true);
    else
        Monster_Integrate(instance);
    if (frame.reached && frame.puller) {
        // The answer uses the same id as the pull: MSG_FEED toward the puller reports where the
        // soul was taken in, and MSG_HEAL carries its spawnValue.
        Instance_Post(
            frame.puller, MSG_FEED,
            State_MakeInstancePoint(instance, instance->position.x, instance->position.y, instance->position.z));
        Instance_Post(frame.puller, MSG_HEAL, uint32_t(data.spawnValue));
        PlayDrainedSound(instance);
        if (frame.puller == Game_GetTracker()->player)
            Gamepad_SetLargeMotor(128, 20480);
        if (Instance* body = Instance_FindById(data.linkedId))
            RestartDeathTime(body);
        Save_DeleteInstance(instance);
        Monster_Finish(instance);
        return;
    }
    if (!frame.puller) {
        instance->flags2 &= ~INSTANCE2_PULLED;
        Monster_SwitchState(instance, data.target ? MONSTER_STATE_KEEP_AWAY : MONSTER_STATE_WATCH);
    }
}

} // namespace kinds

using namespace kinds;

void MonKind_Key4Init(Instance* instance)
{
    if (!Monster_Data(instance))
        return;
    MonKind_DefaultInit(instance);
    MonsterData& data = Monster_BornData(instance);
    data.flags |= SOUL_FLAGS;
    instance->flags2 |= INSTANCE2_SAVED;
    SetMaxSpeeds(instance, PULL_SPEED, PULL_SPEED, PULL_SPEED);
    data.speed = 0;
    data.timerA = Module_After(instance, SOUL_PLANE_DELAY_MS);
    if (instance->creator)
        data.linkedId = instance->creator->id;
    // A soul without INSTANCE_NOT_INTRO_BOUND starts spectral and in watch. The others get there
    // through MonKind_SoulPlaneCheck, whose wait was set above.
    if (!(instance->flags & INSTANCE_NOT_INTRO_BOUND)) {
        MoveToSpectral(instance);
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
}

// The queue drain of the soul's ordinary states. MSG_RISE leads to MONSTER_STATE_DEAD, which for
// this kind is the return to the body; the soul posts the same id to the body on arrival.
void MonKind_SoulDrain(Instance* instance)
{
    EachMessage(instance, [&](const Message& message) {
        if (message.id == MSG_RISE)
            Monster_SwitchState(instance, MONSTER_STATE_DEAD);
        else
            Monster_DefaultMessage(instance, &message);
    });
}

// Takes the soul into the spectral plane over several calls: first the wait runs out, then a fade
// to 4096 is started, and the call that finds the fade complete makes the move and sets the fade
// back to 0.
void MonKind_SoulPlaneCheck(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (instance->flags2 & INSTANCE2_SPECTRAL)
        return;
    if (Game_GetTracker()->gameFlags & GAME_FLAG_SOUL_TIMER_HELD) {
        data.timerA = Module_After(instance, SOUL_PLANE_DELAY_MS);
        return;
    }
    if (!Module_Passed(instance, data.timerA))
        return;
    if (instance->fade >= 4096) {
        MoveToSpectral(instance);
        instance->fade = 0;
        data.flags2 &= ~MON2_PLANE_FADE;
    } else if (!(data.flags2 & MON2_PLANE_FADE)) {
        Monster_StartFade(instance, 4096, 100);
    }
}

const MonsterStateOverride MONKIND_SOUL_STATES[] = {
    Row<BornEntry, BornProcess>(MONSTER_STATE_BORN),
    Row<HoverEntry, HoverProcess>(MONSTER_STATE_WATCH),
    Row<WanderEntry, WanderProcess>(MONSTER_STATE_WANDER),
    Row<DrawnInEntry, DrawnInProcess>(MONSTER_STATE_GRABBED),
    Row<FleeEntry, FleeProcess>(MONSTER_STATE_KEEP_AWAY),
    Row<ReturnEntry, ReturnProcess>(MONSTER_STATE_DEAD),
    {-1, 0, 0},
};
