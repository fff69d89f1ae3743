// What the generic states' files share: the death modes, the queue drained by hand, the switch,
// and the small moves and tests several families make (the target point, the animation's end and
// loop point, stopping, turning, the sense of physical objects, the drain's effects).
#pragma once

#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/core/monster_data.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"

#include <cstdint>

namespace states {

enum DeathMode : uint8_t {
    DEATH_LIES_ON = 0,
    DEATH_SUN = 1,
    DEATH_WATER = 2,
    DEATH_BURNING = 3,
    DEATH_SHATTERED = 6,
    DEATH_PLAIN = 7,
};

constexpr int32_t DEATH_SOUND_DISTANCE = 16000;

// The pointer leads into the target's own position, not to a copy, so it is meant for use within
// the frame. It is null without a target, which FaceAtOnce and TurnToTarget both take as "keep the
// present heading".
inline const MathVector* TargetPoint(const MonsterData& data)
{
    const Instance* target = Module_TargetOf(data);
    return target ? &target->position : nullptr;
}

inline bool Ended(const Instance* instance)
{
    return instance->flags2 & INSTANCE2_ANIM_ENDED;
}

inline bool AtLoopPoint(const Instance* instance)
{
    return instance->flags2 & INSTANCE2_ANIM_EVENT;
}

inline void StopMotion(Instance* instance)
{
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
}

// The z velocity and acceleration are left as they are, so a monster stopped in mid-air goes on
// falling or rising; StopMotion clears those too.
inline void StopHorizontal(Instance* instance)
{
    instance->physics.velocity.x = instance->physics.velocity.y = 0;
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
}

inline void FaceAtOnce(Instance* instance, const MathVector* point)
{
    // The heading is set in one step, with no turn rate. The mask keeps it in 0..4095, one full
    // turn: -1 becomes 4095 and 4096 becomes 0.
    if (point)
        instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, point) & 0xFFF);
}

inline void TurnToTarget(Instance* instance, int32_t rate)
{
    MonsterData& data = Monster_BornData(instance);
    if (const MathVector* point = TargetPoint(data))
        Monster_TurnToward(instance, point, Monster_TurnRate(data, rate));
}

inline void SenseOn(Instance* instance)
{
    // The bit is added to the mask, so other types the monster already senses stay on.
    instance->proximityMask |= TYPE_PHYSICAL;
}

// Every queued message: the handler's choice, the rest discarded.
template <typename Handle> void EachMessage(Instance* instance, Handle&& handle)
{
    MonsterData& data = Monster_BornData(instance);
    // A message leaves the queue before the handler sees it. A handler that switches the state
    // does not end the loop: the messages still queued go to the same handler.
    while (Message* message = State_QueueTake(&data.queue))
        handle(*message);
}

inline void SwitchTo(Instance* instance, int32_t state)
{
    // The call returns to the process that made it, which runs on to its end; a process that must
    // do nothing more after a switch needs its own return.
    Monster_SwitchState(instance, state);
}

// Sparks and an emitter as the drain's animation passes its two effect frames.
inline void DrainEffects(Instance* instance)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const int32_t now = State_AnimCurrentFrame(instance, 0), last = State_AnimLastFrame(instance, 0);
    const int32_t segment = attributes->effectSegment;
    // The range is open at the last frame and closed at the present one, so a frame jumped over
    // still counts, and counts once. With last 9 and now 12, frame 10 passes; on the next check,
    // with last 12, it does not. If one step crosses both effect frames, the first wins and the
    // emitter is not added.
    const auto passes = [&](int32_t frame) { return last < frame && frame <= now; };
    if (passes(attributes->drainFrames[0]))
        Fx_EmitAlongSegment(instance, segment, instance, segment);
    else if (passes(attributes->drainFrames[1]))
        Fx_AddEmitterPresetA(instance, segment, 80);
}

inline void BeginDrained(Instance* instance, uint32_t holderId)
{
    MonsterData& data = Monster_BornData(instance);
    // The id is stored before the holder is looked up through held. When that gives null no
    // message is posted, but the id stays stored.
    data.heldId = int32_t(holderId);
    if (Instance* holder = data.held.get())
        Instance_Post(holder, MSG_PHYSOBJ_PICK_UP, State_MakeInstancePair(instance, 3, 0));
}

// A monster without combat data has a range of 0.
inline int32_t GroupRange(const MonsterData& data)
{
    const MonsterCombat* combat = Monster_CombatOf(&data);
    return combat ? combat->range : 0;
}

} // namespace states
