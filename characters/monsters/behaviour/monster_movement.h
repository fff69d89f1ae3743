// A monster's movement: turning toward a point, moving along its facing, the walk along its path
// with the walk animation, a random point to wander to, and the nearest spike intro.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct Intro;
struct Level;

// Results of the walk along the path.
enum PathWalkResult : int32_t {
    WALK_GOING = 0,
    WALK_WAITING = 1,
    WALK_FAILED = 2,
    WALK_NO_WAY = 3, // no slot, or no ground ahead
    WALK_ARRIVED = 4,
    WALK_STATE_SWITCHED = 6,
};
constexpr uint32_t DRAIN_NO_GROUND = 0x4010080;

// 1 when the facing now looks at the point.
int32_t Monster_TurnToward(Instance* instance, const MathVector* point, int32_t rate);
void Monster_MoveForward(Instance* instance);
void Monster_TurnAndMove(Instance* instance, const MathVector* point, int32_t rate);
void Monster_Integrate(Instance* instance);
int32_t Monster_StepAlongPath(Instance* instance, int32_t walkSlot, int32_t stopDistance);
// A point within the radius of the centre (the monster without one) into the goal: 1, or 0.
int32_t Monster_PickRandomPoint(Instance* instance, const MathVector* centre, int32_t radius);
// The nearest intro with the spike flag in the loaded unit, or null.
Intro* Monster_NearestSpikeIntro(int32_t unitId, const MathVector* point);
// The monster moved so that its segment 3 lies on its corpse intro of its current unit, turned
// as the intro; nothing when the unit holds no such intro.
void Monster_MoveOntoIntro(Instance* instance);
// The animation entry that the behaviour's slot plays, or null.
struct MonsterAnimEntry;
MonsterAnimEntry* Monster_SlotEntry(Instance* instance, int32_t slot);
// The turn rate of the walk toward a point at that distance: doubled inside the turning circle.
int32_t Monster_WalkTurnRate(int32_t rate, int32_t distance, int32_t framesDistance);
