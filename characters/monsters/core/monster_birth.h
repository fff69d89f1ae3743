// A monster's set-up from its attribute data and its intro's tags: behaviour, health, radii,
// the marker and unit lists, revival, plane and the flags the tags give. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

enum MonsterIntroTag : int32_t {
    MONSTER_TAG_TYPE = 1,
    MONSTER_TAG_NOTICE_TYPE = 2,
    MONSTER_TAG_PLANE = 3,
    MONSTER_TAG_WANDER = 4,
    MONSTER_TAG_LEASH = 5,
    MONSTER_TAG_BEHAVIOUR = 6,
    MONSTER_TAG_ALLIES_FLEE = 7,
    MONSTER_TAG_HEALTH = 8,
    MONSTER_TAG_REVIVES = 9,
    MONSTER_TAG_MARKERS = 10,
    MONSTER_TAG_IDLE_CHOICE = 11,
    MONSTER_TAG_MARKER_ID = 12,
    MONSTER_TAG_VALUE13 = 13,
    MONSTER_TAG_UNITS = 14,
    MONSTER_TAG_LINKED = 15,
    MONSTER_TAG_DEATH_MODE = 16,
    MONSTER_TAG_NO_ALLIES = 17,
    MONSTER_TAG_AMBUSH_TYPE = 20,
    MONSTER_TAG_REACH = 22,
    MONSTER_TAG_YAW = 23,
    MONSTER_TAG_PITCH = 24,
    MONSTER_TAG_SIDE_STEP = 25,
};

void Monster_ReadIntroTags(Instance* instance);
