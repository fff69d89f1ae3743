/*
 * Sets up a monster's data from its object's attributes and from the tags in its intro data.
 * Monster_ReadIntroTags writes the defaults a tag may replace, then passes each tag to ReadTag,
 * which stores some values straight into the monster's data and holds the others in KeptTags.
 * Those have to wait, because one tag can change which behaviour record is used and that record's
 * values would overwrite them. The chosen record is copied in next, and the kept tags go on top of
 * it.
 */
#include "characters/monsters/core/monster_birth.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_upper_calls.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/intro_data.h"
#include "engine/level/query_ids.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t FEEDING_BEHAVIOUR = 2;
constexpr int16_t VISION_YAW = 2048;
constexpr int16_t VISION_PITCH = 1024;
constexpr int16_t SPAWN_VALUE = 4096;
constexpr uint16_t AVOID_BASE = 256;

int16_t Saturate16(int64_t value)
{
    return int16_t(value > MONSTER_HEALTH_MAX ? MONSTER_HEALTH_MAX : value < INT16_MIN ? INT16_MIN : value);
}

// Health counts 256 a point: worked out wide so that a large value saturates instead of wrapping.
int16_t HealthOf(int32_t points)
{
    // 10 points become 2560. 200 points would be 51200, more than 16 bits can hold, and come out
    // as MONSTER_HEALTH_MAX.
    return Saturate16(int64_t(points) * 256);
}

int32_t Word(const IntroDataEntry& entry)
{
    // A tag without words reads as 0. The copy by bytes puts no alignment demand on the intro
    // data.
    int32_t value = 0;
    if (entry.words > 0)
        std::memcpy(&value, entry.data, sizeof(value));
    return value;
}

// The words as s16 into a 0-ended list of fixed room: what does not fit is dropped.
void CopyList(const IntroDataEntry& entry, std::array<int16_t, MONSTER_LIST_CAPACITY>& list)
{
    list.fill(0);
    // One place is held back, so the 0 from the fill still ends a list that was cut short.
    const int32_t count = entry.words < MONSTER_LIST_CAPACITY - 1 ? entry.words : MONSTER_LIST_CAPACITY - 1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value;
        std::memcpy(&value, entry.data + 4 * i, sizeof(value));
        list[size_t(i)] = int16_t(value);
    }
}

// The tags applied after the others, in the order the set-up applies them.
struct KeptTags {
    // These four need a flag beside the value, because 0 is a value a tag may set.
    bool type = false, notice = false, ambush = false, health = false;
    int32_t typeValue = 0, noticeValue = 0, ambushValue = 0, healthValue = 0;
    // For these three, 0 means not given, so a tag of 0 leaves the behaviour record's value in
    // place.
    int32_t wander = 0, leash = 0, reach = 0;
    bool togglePlane = false, alliesFlee = false, revives = false;
    int32_t behaviourIndex = -1;
};

void ReadTag(MonsterData* data, const IntroDataEntry& entry, KeptTags& kept)
{
    const int32_t value = Word(entry);
    switch (entry.tag) {
    case MONSTER_TAG_TYPE:
        kept.type = true;
        kept.typeValue = value;
        break;
    case MONSTER_TAG_NOTICE_TYPE:
        kept.notice = true;
        kept.noticeValue = value;
        break;
    case MONSTER_TAG_PLANE:
        // Two such tags cancel each other.
        kept.togglePlane = !kept.togglePlane;
        break;
    case MONSTER_TAG_WANDER:
        kept.wander = value;
        break;
    case MONSTER_TAG_LEASH:
        kept.leash = value;
        break;
    case MONSTER_TAG_BEHAVIOUR:
        kept.behaviourIndex = value;
        break;
    case MONSTER_TAG_ALLIES_FLEE:
        kept.alliesFlee = true;
        break;
    case MONSTER_TAG_HEALTH:
        kept.health = true;
        kept.healthValue = value;
        break;
    case MONSTER_TAG_REVIVES:
        kept.revives = true;
        // A delay of 0 or below brings nothing back.
        data->revivalDelay = entry.words ? Saturate16(value < 0 ? 0 : value) : 0;
        break;
    case MONSTER_TAG_MARKERS:
        CopyList(entry, data->markers);
        data->markerCursor = 0;
        break;
    case MONSTER_TAG_IDLE_CHOICE:
        data->idleChoice = uint8_t(value);
        break;
    case MONSTER_TAG_MARKER_ID:
        data->markerId = uint8_t(value);
        break;
    case MONSTER_TAG_VALUE13:
        data->tag13 = int16_t(value);
        break;
    case MONSTER_TAG_UNITS:
        CopyList(entry, data->units);
        break;
    case MONSTER_TAG_LINKED:
        data->linkedId = value;
        break;
    case MONSTER_TAG_DEATH_MODE:
        data->deathMode = uint8_t(value);
        // Fills in an id only when none was read so far; a linked tag that comes later still
        // replaces it.
        if (data->linkedId == 0)
            data->linkedId = INT_MAX;
        break;
    case MONSTER_TAG_NO_ALLIES:
        // Works because the caller sets this flag before it walks the tags.
        data->flags2 &= ~MON2_CALLS_ALLIES;
        break;
    case MONSTER_TAG_AMBUSH_TYPE:
        kept.ambush = true;
        kept.ambushValue = value;
        break;
    case MONSTER_TAG_REACH:
        kept.reach = value;
        break;
    case MONSTER_TAG_YAW:
        // Degrees to a turn of 4096: 90 becomes 1024.
        data->visionYaw = int16_t(value * 4096 / 360);
        break;
    case MONSTER_TAG_PITCH:
        data->visionPitch = int16_t(value * 4096 / 360);
        break;
    case MONSTER_TAG_SIDE_STEP:
        data->sideStep = uint8_t(value);
        break;
    default:
        break;
    }
}

void TogglePlane(Instance* instance)
{
    instance->flags2 ^= INSTANCE2_SPECTRAL;
}

} // namespace

void Monster_ReadIntroTags(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!data || !a)
        return;
    Qol_OnPuzzleBlock(instance);
    int32_t index = a->behaviourIndex;
    data->flags2 |= MON2_CALLS_ALLIES;
    data->visionYaw = VISION_YAW;
    data->visionPitch = VISION_PITCH;
    KeptTags kept;
    // An instance not bound to an intro skips the walk and takes everything from the attributes
    // and the defaults above.
    if (!(instance->flags & INSTANCE_NOT_INTRO_BOUND)) {
        const uint8_t* cursor = instance->introData;
        const uint8_t* end = Instance_IntroDataEnd(instance);
        IntroDataEntry entry;
        // Ends at the last entry or after INTRO_DATA_MAX_ENTRIES, whichever comes first, so the
        // walk has a fixed limit.
        for (int32_t guard = 0; guard < INTRO_DATA_MAX_ENTRIES && IntroData_Next(&cursor, end, &entry); ++guard)
            ReadTag(data, entry, kept);
        // A negative index, whether untouched or given by a tag, leaves the attributes' own index
        // in force.
        if (kept.behaviourIndex >= 0)
            index = kept.behaviourIndex;
    }
    // The install refused data without a behaviour; an index past the list takes the last one.
    if (index >= a->behaviourCount)
        index = a->behaviourCount - 1;
    data->behaviourIndex = uint8_t(index);
    MonsterBehaviour* behaviour = a->behaviours.get()[index].get();
    const MonsterCombat* combat = behaviour->combat.get();
    data->behaviour = behaviour;
    instance->modelIndex = behaviour->model;
    instance->scale = {behaviour->scale, behaviour->scale, behaviour->scale};
    data->behaviourType = data->baseBehaviour = behaviour->startType;
    data->noticeBehaviour = behaviour->noticeType;
    data->wanderRadius = int16_t(behaviour->wanderRadius);
    data->leashRadius = int16_t(behaviour->leashRadius);
    data->attackReach = behaviour->attackReach;
    data->spawnValue = SPAWN_VALUE;
    data->idleMode = 3;
    data->lastDodge = 8;
    data->health = HealthOf(combat->health);
    if (combat->missile != -1)
        data->flags |= MON_HAS_MISSILE;
    // Tests the index of the chosen record and not its behaviour type, so a behaviour tag can
    // bring this flag about or prevent it.
    if (index == FEEDING_BEHAVIOUR && (a->type & TYPE_GRABBABLE))
        data->flags |= MON_FEEDS;
    if (behaviour->spectral)
        instance->flags2 |= INSTANCE2_SPECTRAL;
    // The base bit is set for every monster and each nonzero field adds its own. With hazards[1]
    // and avoid80 the mask is 256 + 32 + 128 = 416.
    data->avoidMask = uint16_t(AVOID_BASE | (behaviour->hazards[2] ? 0x10 : 0) | (behaviour->hazards[1] ? 0x20 : 0) |
                               (behaviour->hazards[0] ? 0x40 : 0) | (behaviour->avoid200 ? 0x200 : 0) |
                               (behaviour->avoid80 ? 0x80 : 0));
    if (kept.type)
        data->behaviourType = data->baseBehaviour = uint8_t(kept.typeValue);
    if (kept.notice)
        data->noticeBehaviour = uint8_t(kept.noticeValue);
    if (kept.ambush)
        data->ambushType = uint8_t(kept.ambushValue);
    if (kept.health)
        data->health = HealthOf(kept.healthValue);
    // Has to follow the record's spectral flag, since it flips whatever stands: a spectral
    // behaviour with one plane tag ends with the flag cleared.
    if (kept.togglePlane)
        TogglePlane(instance);
    if (kept.leash)
        data->leashRadius = int16_t(kept.leash);
    if (kept.wander)
        data->wanderRadius = int16_t(kept.wander);
    if (kept.reach)
        data->attackReach = int16_t(kept.reach);
    if (kept.alliesFlee)
        data->flags |= MON_ALLIES_FLEE;
    // Reviving also marks the instance with INSTANCE2_SAVED.
    if (kept.revives) {
        instance->flags2 |= INSTANCE2_SAVED;
        data->flags |= MON_REVIVES;
    }
    // Comes last because it judges the final values, after the type and notice tags. A notice
    // behaviour of 8 forces the base to 4 unless it is already 4 or 16, even over a type tag: base
    // 2 becomes 4, and 16 stays.
    if (data->noticeBehaviour == 8 && data->baseBehaviour != 4 && data->baseBehaviour != 16)
        data->behaviourType = data->baseBehaviour = 4;
}
