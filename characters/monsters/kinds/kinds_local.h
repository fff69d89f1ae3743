// What the built-in kinds' files share: the queue drained by hand, the override rows, and the
// pieces several kinds use (the blood chance, the soul's sound).
#pragma once

#include "characters/monsters/core/monster_data.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/player/character_state.h"
#include "engine/level/instances.h"

#include <cstdint>

namespace kinds {

inline void SetMaxSpeeds(Instance* instance, int32_t x, int32_t y, int32_t z)
{
    instance->physics.maxSpeed = {x, y, z};
}

inline int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

// Every queued message in order to the handler.
template <typename Handle> void EachMessage(Instance* instance, Handle&& handle)
{
    while (const Message* message = State_QueueTake(&Monster_BornData(instance).queue))
        handle(*message);
}

template <MonsterStateFn* Entry, MonsterStateFn* Process> MonsterStateOverride Row(int32_t state)
{
    return {state, FunctionWordOf(Entry), FunctionWordOf(Process)};
}

// The grabbed state of the soul and the glow kinds: drawn in by a creature that feeds on souls.
void DrawnInEntry(Instance* instance);
void DrawnInProcess(Instance* instance);
// Maggot eggs now and then where a monster dies.
void BloodChance(Instance* instance);
// The sound of a soul taken in or a body drained dry.
void PlayDrainedSound(Instance* instance);
// A dead linked body starts its fade-out again and forgets its soul.
void RestartDeathTime(Instance* body);

} // namespace kinds
