/*
 * Takes the monster through a chain of state overrides that share the three module bits of flags2.
 * Pursue or wait sinks it with the burrowing bit, the end of the animation hides it and sets the
 * burrowed bit, and the special attack swaps that for the emerging bit and brings it out. The
 * soft-ground search writes data.goal and the journey reads it, so the search has to succeed
 * first. What sinking switches off, namely the body spheres and burn avoidance, comes back only
 * when the special attack state is left.
 */
#include "characters/monsters/modules/skinner.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/notice_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/stream_units.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"

#include <cstdlib>

namespace {

constexpr int32_t RUMBLE_STRENGTH = 64, RUMBLE_DURATION = 0x1E000;
constexpr int32_t SINK_SLOT = 0; // kind slot
// Under ground the monster passes beneath burning faces.
constexpr uint16_t AVOID_UNDERGROUND = uint16_t(DAMAGE_BURN);
// Any of these bits makes the special attack an emergence; leaving that attack clears all three
// together.
constexpr uint32_t SKINNER_BITS = SKINNER_BURROWING | SKINNER_EMERGING | SKINNER_BURROWED;

// Both limits are inclusive. At distance 2048 a burrow does not start (2049 is the least), yet a
// journey already under way goes on, since it needs only 205. Without a target the answer is
// false.
bool DistanceWithin(const MonsterData& data, int32_t nearest)
{
    return data.target && data.target->distance >= nearest && data.target->distance <= SKINNER_FARTHEST;
}

void CutAtFloor(Instance* instance)
{
    const Terrain* terrain = nullptr;
    if (const TerrainFace* face = Monster_FloorFace(instance, &terrain))
        MonKind_SkinnerCutPlane(instance, terrain, face);
}

// Sunk through: hidden, its cut no longer needed, its blows off.
void GoUnder(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The plane matters only while part of the model shows; the special attack's entry sets a new
    // one for the place where the monster comes out.
    instance->cutPlane.flags = 0;
    data.flags2 = (data.flags2 & ~SKINNER_BURROWING) | SKINNER_BURROWED;
    instance->flags |= INSTANCE_MONSTER_HIDDEN;
    Monster_AttackSpheresOff(instance);
}

// A journey toward the target's side when soft ground lies there.
bool TravelOn(Instance* instance)
{
    // The search must come first: it puts the journey's end in data.goal, which the journey then
    // reads. When it fails, goal and timer are unchanged and the caller brings the monster out.
    Instance* target = Module_TargetOf(Monster_BornData(instance));
    if (!target || !MonKind_SkinnerSoftPoint(instance, &target->position))
        return false;
    MonKind_SkinnerTravel(instance, &target->position);
    return true;
}

// Empties the queue without acting on what it takes, so nothing queued during a pursue step is
// left for a later state.
void DiscardMessages(Instance* instance)
{
    while (State_QueueTake(&Monster_BornData(instance).queue)) {
    }
}

} // namespace

// The ground is tested before anything is changed, so a result of 0 leaves the monster as it was.
// Pursue relies on that to walk on in the same step, and wait falls through to wandering.
int32_t MonKind_SkinnerStartBurrow(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const Terrain* terrain = nullptr;
    const TerrainFace* face = Monster_FloorFace(instance, &terrain);
    if (!face || !(Collide_FaceAttributeFlags(terrain, face) & FACE_ATTRIBUTE_SOFT))
        return 0;
    data.flags2 |= SKINNER_BURROWING;
    Monster_BodySpheresOff(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    Monster_PlayFromList(instance, attributes->kindSlots.get(), SINK_SLOT, MONSTER_PLAY_ONCE);
    MonKind_SkinnerCutPlane(instance, terrain, face);
    // Taken out of the mask for the time under ground; the special attack's process puts it back
    // when that state ends.
    data.avoidMask = uint16_t(data.avoidMask & ~AVOID_UNDERGROUND);
    return 1;
}

// Taking the animation's end is what moves the sinking on, so the caller gets 1 once and has to
// start the journey in that same step.
int32_t MonKind_SkinnerBurrowEnded(Instance* instance)
{
    if (!Monster_TakeAnimEnded(instance))
        return 0;
    GoUnder(instance);
    return 1;
}

// The monster is not moved step by step: it is put at the goal at once, hidden, and the timer
// stands for the time the way would take. With 3000 units along x and 2120 along y the sum is
// 5120, and 5120 * 1000 / 2560 gives 2000 ms.
void MonKind_SkinnerTravel(Instance* instance, const MathVector* faceToward)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t manhattan =
        std::abs(data.goal.x - instance->position.x) + std::abs(data.goal.y - instance->position.y);
    data.stateTimer = Monster_Clock(instance) + uint32_t(manhattan * 1000 / SKINNER_TRAVEL_SPEED);
    // After the distance has been measured, which needs the old position, and before the turn, so
    // that the heading is taken from the new place.
    instance->position = data.goal;
    Monster_TurnToward(instance, faceToward, 4096);
}

int32_t MonKind_SkinnerSoftPoint(Instance* instance, const MathVector* point)
{
    MonsterData& data = Monster_BornData(instance);
    // The point lies on a ring round the target, not on it. A draw of 16384 adds 16384 * 76 /
    // 32768 = 38 for a radius of 166, and the same draw as an angle gives 2048, half a turn.
    const int32_t radius = SKINNER_SOFT_RADIUS + Random_Next() * SKINNER_SOFT_RADIUS_SPREAD / 32768;
    const int32_t angle = Random_Next() * 4096 / 32768;
    const auto x = int16_t(point->x + radius * Hasm_Cos(angle) / 4096);
    const auto y = int16_t(point->y + radius * Hasm_Sin(angle) / 4096);
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    if (!level || !level->terrain)
        return 0;
    // A vertical probe from 341 above the point's height to 341 below it; the hit height is then
    // read back from end.z.
    MathVector start = {x, y, int16_t(point->z + SKINNER_SOFT_PROBE)};
    MathVector end = {x, y, int16_t(point->z - SKINNER_SOFT_PROBE)};
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PROBE_TERRAIN;
    Collide_Probe(&probe, level);
    const auto* face = static_cast<const TerrainFace*>(probe.what);
    // The kind is tested before the face is used, and the hit must be in this level, because the
    // attributes are read from this level's terrain. Ground exactly at the water level is refused
    // too.
    if (probe.kind != COLLIDE_TERRAIN_FACE || probe.where != level ||
        !(Collide_FaceAttributeFlags(level->terrain.get(), face) & FACE_ATTRIBUTE_SOFT) ||
        end.z <= Stream_GetWaterLevel(level, instance))
        return 0;
    // The only write to goal, made after every test has passed, so a failed search keeps the
    // earlier goal.
    data.goal = {x, y, end.z};
    return 1;
}

void MonKind_SkinnerCutPlane(Instance* instance, const Terrain* terrain, const TerrainFace* face)
{
    Module_SetGroundPlane(instance, terrain, face);
}

// Pursue: burrow toward a far target, travel hidden while it stays in range, come out beside it.
void MonKind_SkinnerProcess1(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!Module_TargetOf(data)) {
        MonState_PursueProcess(instance);
    } else if (data.flags2 & SKINNER_BURROWING) {
        // The goal was chosen before the sinking began; only the facing uses the target's present
        // position.
        if (MonKind_SkinnerBurrowEnded(instance))
            MonKind_SkinnerTravel(instance, &Module_TargetOf(data)->position);
    } else if (data.flags2 & SKINNER_BURROWED) {
        // When the timer runs out, another leg starts if the target is still in range and has soft
        // ground near it, which also renews the timer. Otherwise the monster comes out where it
        // is.
        if (Module_Passed(instance, data.stateTimer) && !(DistanceWithin(data, SKINNER_TRAVEL_NEAREST) && TravelOn(instance)))
            Monster_SwitchState(instance, MONSTER_STATE_SPECIAL_ATTACK);
    } else if (!(data.flags2 & SKINNER_EMERGING)) {
        // The soft point stays the goal even when the burrow then cannot start.
        if (!(data.behaviourIndex && DistanceWithin(data, SKINNER_BURROW_NEAREST) &&
              MonKind_SkinnerSoftPoint(instance, &Module_TargetOf(data)->position) && MonKind_SkinnerStartBurrow(instance)))
            MonState_PursueProcess(instance);
    }
    DiscardMessages(instance);
}

// Wait: under ground until the player comes.
void MonKind_SkinnerEntry20(Instance* instance)
{
    if (Monster_BornData(instance).behaviourIndex == 0)
        MonState_WaitEntry(instance);
    else
        MonKind_SkinnerStartBurrow(instance);
}

void MonKind_SkinnerProcess20(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.behaviourIndex == 0) {
        MonState_WaitProcess(instance);
        return;
    }
    if (data.flags2 & SKINNER_BURROWING) {
        if (Monster_TakeAnimEnded(instance))
            GoUnder(instance);
    } else if (!(data.flags2 & SKINNER_BURROWED)) {
        // Neither sinking nor under: the entry found no soft ground to start on, so it gives up
        // waiting in hiding.
        Monster_SwitchState(instance, MONSTER_STATE_WANDER);
    } else if (Sense_FindRecord(&data, Game_GetTracker()->player)) {
        if (data.behaviourType == TYPE_WAITS) {
            Monster_SwitchByBehaviour(instance, data.noticeBehaviour);
        } else if (data.behaviourType == TYPE_AMBUSHES) {
            if (Module_TargetOf(data)) {
                Monster_TurnToward(instance, &Module_TargetOf(data)->position,
                                   data.behaviour ? data.behaviour->turnRates[0] : 0);
                // An ambusher stays under, turning with the target, until the target is nearer
                // than its attack reach.
                if (data.target->distance < data.attackReach)
                    Monster_SwitchState(instance, MONSTER_STATE_SPECIAL_ATTACK);
            }
        } else {
            // The player noticed while it sank: the notice has already made its behaviour the
            // notice behaviour, which neither waits nor ambushes, so it would stay under for good.
            Monster_SwitchByBehaviour(instance, data.behaviourType);
        }
    }
    Monster_DrainQueue(instance);
}

// Special attack: out of the ground through the cut plane, with a rumble.
void MonKind_SkinnerEntry21(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Without a module bit this is an ordinary special attack above ground, with no cut and no
    // rumble.
    if (data.flags2 & SKINNER_BITS) {
        data.flags2 = (data.flags2 & ~SKINNER_BURROWED) | SKINNER_EMERGING;
        instance->flags &= ~INSTANCE_MONSTER_HIDDEN;
        // The floor is looked up anew, since the journey has moved the monster since it sank.
        CutAtFloor(instance);
        Gamepad_SetLargeMotor(RUMBLE_STRENGTH, RUMBLE_DURATION);
    }
    MonState_SpecialAttackEntry(instance);
}

void MonKind_SkinnerProcess21(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    MonState_AttackProcess(instance);
    // The attack step above may have changed the state. Only then is the burrow undone, so the cut
    // lasts as long as the attack.
    if (data.state == MONSTER_STATE_SPECIAL_ATTACK)
        return;
    data.flags2 &= ~SKINNER_BITS;
    instance->cutPlane.flags = 0;
    Monster_BodySpheresOn(instance);
    data.avoidMask = uint16_t(data.avoidMask | AVOID_UNDERGROUND);
}

// Lurk: counts as burrowed, so that it comes out as from under ground.
void MonKind_SkinnerEntry26(Instance* instance)
{
    MonState_LurkEntry(instance);
    Monster_BodySpheresOff(instance);
    Monster_BornData(instance).flags2 |= SKINNER_BURROWED;
}

void MonKind_SkinnerProcess26(Instance* instance)
{
    MonState_LurkProcess(instance);
    // The generic lurk decides when the monster shows itself; the attack follows in the same step.
    if (instance->flags & INSTANCE_MONSTER_HIDDEN)
        return;
    Monster_GroundCheck(instance);
    Monster_SwitchState(instance, MONSTER_STATE_SPECIAL_ATTACK);
}

const MonsterStateOverride Skinner_StateOverrides[] = {
    {MONSTER_STATE_WAIT, FunctionWordOf(MonKind_SkinnerEntry20), FunctionWordOf(MonKind_SkinnerProcess20)},
    {MONSTER_STATE_PURSUE, FunctionWordOf(MonState_PursueEntry), FunctionWordOf(MonKind_SkinnerProcess1)},
    {MONSTER_STATE_SPECIAL_ATTACK, FunctionWordOf(MonKind_SkinnerEntry21), FunctionWordOf(MonKind_SkinnerProcess21)},
    {MONSTER_STATE_LURK, FunctionWordOf(MonKind_SkinnerEntry26), FunctionWordOf(MonKind_SkinnerProcess26)},
    {MONSTER_STATE_NONE, 0, 0},
};
