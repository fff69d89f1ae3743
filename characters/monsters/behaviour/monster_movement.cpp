/*
 * Moves a monster over the ground: it turns and steps toward points, walks a path to a stored
 * goal, chooses that goal at random, and places a body on a spike. Monster_PickRandomPoint writes
 * the goal into the monster's data, and Monster_StepAlongPath reads it on each call, so a goal and
 * a path slot must be set before walking. The flags in that data carry the walk's progress from
 * one call to the next. Angles run 4096 to the full turn and are kept within 0 to 4095.
 */
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/world_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <climits>

namespace {

// These two slots have turn rates of their own in Monster_StepAlongPath; a walk in another slot
// turns at rates[0].
constexpr int32_t WALK_SLOT_WALK = 2;
constexpr int32_t WALK_SLOT_RUN = 3;
constexpr int32_t ANIM_LOOPING = 2;
constexpr int32_t IMPALED_SEGMENT = 3; // the segment a spike runs through

} // namespace

// Goes from slot to entry number to entry. A slot outside the table, or an entry number that is
// negative or past the entry count, gives null, so callers must cope with a missing animation. The
// result points into the shared entry array, which is why callers can compare it with the playing
// animation by address.
MonsterAnimEntry* Monster_SlotEntry(Instance* instance, int32_t slot)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes || !data->behaviour || !data->behaviour->slots || slot < 0 || slot >= MONSTER_SLOT_COUNT)
        return nullptr;
    const int32_t entry = data->behaviour->slots.get()[slot];
    if (entry < 0 || entry >= attributes->animEntryCount)
        return nullptr;
    return &attributes->animEntries.get()[entry];
}

namespace {

bool HuntsTarget(const MonsterData* data)
{
    return (data->behaviourType == TYPE_KEEPS_AWAY || data->behaviourType == TYPE_MISSILE_ONLY) && data->target &&
           data->target->instance;
}

// Call this only after HuntsTarget has returned true and behaviour is known to be set: it follows
// the target's instance and behaviour without checking them.
bool WithinPursuit(const MonsterData* data, const MathVector& point)
{
    return Math_Distance(&point, &data->target->instance->position) < data->behaviour->pursuitRange;
}

} // namespace

// The rate is scaled by frame time: a multiplier of 4096 applies it whole, 2048 turns half as far.
// Returns 1 only when the facing equals the heading exactly.
int32_t Monster_TurnToward(Instance* instance, const MathVector* point, int32_t rate)
{
    const int32_t heading = Math_HeadingTo(&instance->position, point) & 0xFFF;
    const int32_t step = rate * Game_GetTracker()->frameTimeMultiplier / 4096;
    Math_TurnToward(&instance->rotation.z, heading, step);
    instance->rotation.z &= 0xFFF;
    return instance->rotation.z == heading;
}

void Monster_Integrate(Instance* instance)
{
    Physics_Integrate(instance, &instance->position, Game_GetTracker()->frameTimeMultiplier);
}

void Monster_MoveForward(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    Physics_SetForwardMotion(instance, data ? data->speed : 0, 0);
    Monster_Integrate(instance);
}

// Moves by speed only when the playing animation has no root distance; otherwise this call just
// turns.
void Monster_TurnAndMove(Instance* instance, const MathVector* point, int32_t rate)
{
    Monster_TurnToward(instance, point, rate);
    const MonsterData* data = Monster_Data(instance);
    if (!data || !data->anim || data->anim->rootDistance == 0)
        Monster_MoveForward(instance);
}

// Doubles the rate close to the goal, where the walk might circle it instead of reaching it. With
// rate 64 and framesDistance 300, 300 * 4096 / 64 is 19200, so distances below 6400 turn at 128. A
// framesDistance of 0 never doubles. The 64-bit products keep large distances from overflowing.
int32_t Monster_WalkTurnRate(int32_t rate, int32_t distance, int32_t framesDistance)
{
    // A rate of 0 or below from the data turns nothing and divides nothing.
    if (rate <= 0)
        return rate;
    return int64_t(3) * distance < int64_t(framesDistance) * 4096 / rate ? 2 * rate : rate;
}

int32_t Monster_StepAlongPath(Instance* instance, int32_t walkSlot, int32_t stopDistance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !data->behaviour || data->pathSlot == MONSTER_NO_PATH_SLOT)
        return WALK_NO_WAY;
    const MonsterAnimEntry* walk = Monster_SlotEntry(instance, walkSlot);
    if (walk && data->anim.get() == walk)
        data->flags |= MON_WALK_STARTED;
    // Drain before testing MON_ENTERING: a handled message may switch the state, and the old
    // state's walk must then stop at once.
    const uint32_t drained = Monster_ScriptedDrain(instance);
    if (data->flags & MON_ENTERING)
        return WALK_STATE_SWITCHED;
    const int16_t* rates = data->behaviour->turnRates;
    if (drained == DRAIN_NO_GROUND) {
        if (data->flags & MON_WALK_STARTED)
            return WALK_NO_WAY;
        // No way on until it faces the goal: the frame whose turn reaches the facing still turns.
        const bool facing = instance->rotation.z == (Math_HeadingTo(&instance->position, &data->goal) & 0xFFF);
        Monster_TurnToward(instance, &data->goal, rates[0]);
        return facing ? WALK_NO_WAY : WALK_GOING;
    }
    // Arrival is tested before the path is stepped, and strictly: a distance equal to stopDistance
    // still walks.
    const int32_t toGoal = Math_Distance(&instance->position, &data->goal);
    if (toGoal < stopDistance)
        return WALK_ARRIVED;
    MathVector point;
    const int32_t step = Path_Step(instance, &point, data->pathSlot, &data->goal, PATH_FILTER_FLOOR);
    if (step == PATH_RESULT_FAILED)
        return WALK_FAILED;
    if (step == PATH_RESULT_WAITING) {
        Monster_TurnToward(instance, &data->goal, rates[0]);
        return WALK_WAITING;
    }
    // The flag makes the walk start once, on the first step the path grants, rather than
    // restarting on every call.
    if (!(data->flags & MON_WALK_STARTED)) {
        Monster_PlaySlot(instance, walkSlot, ANIM_LOOPING);
        data->flags |= MON_WALK_STARTED;
    } else if ((instance->flags2 & INSTANCE2_ANIM_EVENT) && walk && data->anim.get() != walk) {
        // Something else played over the walk: the walk comes back at that animation's loop point.
        Monster_PlaySlot(instance, walkSlot, ANIM_LOOPING);
    }
    const int32_t rate = walkSlot == WALK_SLOT_WALK ? rates[1] : walkSlot == WALK_SLOT_RUN ? rates[2] : rates[0];
    Monster_TurnToward(instance, &point, Monster_WalkTurnRate(rate, toGoal, walk ? walk->framesDistance : 0));
    if (!walk || walk->rootDistance == 0)
        Monster_MoveForward(instance);
    return WALK_GOING;
}

// Returns 1 with the goal stored and flagged, or 0 with the old goal untouched, so a caller can
// simply try again later.
int32_t Monster_PickRandomPoint(Instance* instance, const MathVector* centre, int32_t radius)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !data->behaviour || !instance->matrices)
        return 0;
    const bool hunts = HuntsTarget(data);
    MathVector from = centre ? *centre : instance->position;
    // A hunter keeps out of its target's pursuit range, so a centre inside that range is swapped
    // for the monster's own position. The final point is tested again below.
    if (hunts && WithinPursuit(data, from))
        from = instance->position;
    MathVector point = from;
    // No wander radius: the centre itself.
    if (radius > 0) {
        // The distance runs from 0 to radius - 1. Heading 0 lies a quarter turn back from the
        // cosine's zero, so it offsets the point by -distance in y and nothing in x; the shift
        // drops the 12 fraction bits.
        const int32_t distance = Random_Next() % radius;
        const int32_t heading = Random_Next() & 0xFFF;
        point.x = int16_t(from.x + (distance * Hasm_Cos(heading - 1024) >> 12));
        point.y = int16_t(from.y + (distance * Hasm_Sin(heading - 1024) >> 12));
    }
    const MathMatrix* body = Collide_SegmentMatrix(instance, MONSTER_BODY_SEGMENT);
    // Lifts the point by the body segment's height above the monster's origin, so the ground test
    // starts from body height.
    point.z = int16_t(from.z + (body ? body->t[2] - instance->position.z : 0));
    if (!Monster_GroundAt(instance, &point) || (hunts && WithinPursuit(data, point)))
        return 0;
    data->goal = point;
    data->flags |= MON_HAS_GOAL;
    return 1;
}

// Returns null when the unit is not loaded or holds no spike. Of spikes equally near, the first in
// the list wins.
Intro* Monster_NearestSpikeIntro(int32_t unitId, const MathVector* point)
{
    Level* unit = nullptr;
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT && !unit; ++i)
        if (rows[i].state == STREAM_LOADED && rows[i].unitId == unitId)
            unit = rows[i].level;
    Intro* nearest = nullptr;
    int32_t best = INT_MAX;
    for (int32_t i = 0; unit && i < unit->introCount; ++i) {
        Intro* intro = &unit->intros.get()[i];
        if (!(intro->flags & INTRO_SPIKE))
            continue;
        const int32_t d = Math_Distance(&intro->position, point);
        if (d < best) {
            best = d;
            nearest = intro;
        }
    }
    return nearest;
}

// Does nothing unless the monster's current unit holds the intro whose id is corpseIntro.
void Monster_MoveOntoIntro(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    const Level* unit = data ? Stream_GetLevelOfUnit(instance->currentUnit) : nullptr;
    const Intro* intro = nullptr;
    for (int32_t i = 0; unit && i < unit->introCount && !intro; ++i)
        if (unit->intros.get()[i].id == data->corpseIntro)
            intro = &unit->intros.get()[i];
    if (!intro)
        return;
    const MathMatrix* segment = Collide_SegmentMatrix(instance, IMPALED_SEGMENT);
    const MathVector from = segment ? MathVector{int16_t(segment->t[0]), int16_t(segment->t[1]), int16_t(segment->t[2])}
                                    : instance->position;
    // Measured from the impaled segment, not the origin, so that the segment lands on the intro.
    // With the segment at z 500, the intro at 620 and the origin at 400, the offset is 120 and the
    // origin ends at 520.
    MathVector offset = {int16_t(intro->position.x - from.x), int16_t(intro->position.y - from.y),
                         int16_t(intro->position.z - from.z)};
    instance->position.x = int16_t(instance->position.x + offset.x);
    instance->position.y = int16_t(instance->position.y + offset.y);
    instance->position.z = int16_t(instance->position.z + offset.z);
    instance->rotation = intro->rotation;
    // Both the current and the old matrices take the same offset, so the pose follows the position
    // and the jump does not show as movement between them.
    Collide_OffsetMatrices(instance, &offset);
    Collide_OffsetOldMatrices(instance, &offset);
}
