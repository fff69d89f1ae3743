// The attribute data of a monster object as the loader installs it: every record it points at
// checked against the object's block before any monster reads it, the distance words of the
// animation entries measured from their keylists, the attack groups' ranges, and the fix-ups
// when the object's block moves. Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Object;

// Null when the data holds together, else why not (the line the refusal prints).
const char* Monster_CheckAttributes(const Object* object, const MonsterAttributes* attributes);
// Each group whose range is 0 gets the longest range of its attacks plus 200 (200 without any).
void Monster_FillGroupRanges(MonsterAttributes* attributes);
// The two distance words of each entry, from its first animation's root translation; an entry
// whose animation is missing, borrowed from nothing or empty measures 0 from frame 0.
void Monster_MeasureAnimEntries(Object* object, MonsterAnimEntry* entries, int32_t count);
