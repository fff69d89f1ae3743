// The monster family: the hooks of the "monster_" row (the query hook is monster_queries.h's),
// the record and attribute look-ups every monster file shares, the monster's clock, and the
// monster side of the character calls. Main thread only.
#pragma once

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_data.h"
#include "engine/level/character_calls.h"

#include <cstdint>

struct Instance;
struct Object;
struct GameTracker;

void Monster_Init(Instance* instance, GameTracker* tracker);
void Monster_Process(Instance* instance, GameTracker* tracker);
void Monster_Collide(Instance* instance, GameTracker* tracker);
uint32_t Monster_Message(Instance* instance, uint32_t id, uint32_t data);
void Monster_AdditionalCollide(Instance* instance, GameTracker* tracker);
void Monster_RelocateData(Object* object, int32_t distance);
void Monster_RelocateInstance(Instance* instance, int32_t distance);

// The instance's MonsterData, or null before its birth and for a prop.
MonsterData* Monster_Data(const Instance* instance);
// The MonsterData of a monster that has been born: what its states and modules read, as they
// run only then.
MonsterData& Monster_BornData(const Instance* instance);
// The combat record of the monster's behaviour, or null (null too for no data).
MonsterCombat* Monster_CombatOf(const MonsterData* data);
// The behaviour's turn rate of that index (MONSTER_TURN_*), 0 without a behaviour.
int32_t Monster_TurnRate(const MonsterData& data, int32_t index);
// The instance's attribute data when it has the magic, else null.
MonsterAttributes* Monster_Attributes(const Instance* instance);
// The one checked way to a monster's data block: the block at that console address when it lies
// whole inside the object and carries the magic, else null.
MonsterAttributes* Monster_AttributesAt(const Object* object, uint32_t address);
// Milliseconds of the clock the monster's timers count in: play time in both planes for an
// object flagged global, else the time of the plane the monster lives in.
uint32_t Monster_Clock(const Instance* instance);
// The clocks by kind, as Monster_Clock chooses between them.
enum MonsterClockKind : int32_t { MONSTER_CLOCK_MATERIAL, MONSTER_CLOCK_SPECTRAL, MONSTER_CLOCK_GLOBAL };
uint32_t Monster_ClockOfKind(MonsterClockKind kind);

// The default kind's init: a reviving monster drops its revival entry, then the first state.
void MonKind_DefaultInit(Instance* instance);
