/*
 * Answers questions that other code asks about a monster by query code, reading the attributes
 * shared by its object and the data of the instance. An instance without attributes answers 0, and
 * one without monster data answers just its type itself. Plain values come back in the result
 * word, while larger answers are built in scratch memory and returned by address or data
 * reference. Codes not handled here go on to the generic object query. Monster_ClassifyInstance
 * sits on the asking side and sorts an instance by the type word it gets back.
 */
#include "characters/monsters/core/monster_queries.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_save.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/scratch_records.h"
#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "world/collision.h"

namespace {


// The order of the tests sets what wins: dead hides everything, frozen hides stun and dying, and a
// dying monster reports no idle bits. The high idle bit is added just together with the idle one.
uint32_t Status(const MonsterData* data)
{
    if (data->flags & MON_DEAD)
        return STATUS_DEAD;
    if (data->state == MONSTER_STATE_FROZEN)
        return STATUS_FROZEN;
    const bool stunned = data->flags & MON_STUNNED;
    if (data->flags & MON_DYING)
        return stunned ? STATUS_DYING | STATUS_STUNNED : STATUS_DYING;
    uint32_t status = stunned ? STATUS_STUNNED : 0;
    if (!data->target || (data->flags & MON_STUN_EFFECT) || data->state == MONSTER_STATE_NOTICE_CLOSE)
        status |= STATUS_IDLE | (data->behaviour->noTargetHigh ? STATUS_IDLE_HIGH : 0);
    return status;
}

// The segment's matrix, or 0 when the model has no such segment or there are no matrices.
uint32_t SegmentMatrix(const Instance* instance, int32_t segment)
{
    const Model* model = instance->anim.model;
    if (!instance->matrices || !model || segment >= model->segmentCount)
        return 0;
    return instance->matrices.address + uint32_t(segment) * sizeof(MathMatrix);
}

} // namespace

uint32_t Monster_Query(Instance* instance, uint32_t code)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    const MonsterData* data = Monster_Data(instance);
    if (!a)
        return 0;
    // The type comes from the object's attributes, so it can be told before the monster is born.
    // The other cases read the instance's data and must stay behind this test.
    if (!data)
        return code == QUERY_TYPE ? a->type : Object_GenericQuery(instance, code);
    switch (code) {
    case QUERY_STATUS:
        return Status(data);
    case QUERY_TYPE:
        return a->type;
    case QUERY_PROPERTIES:
        return data->behaviour->query2;
    case QUERY_WATER:
        return (data->flags & MON_IN_WATER) ? 16 : 32;
    case QUERY_MODE:
        return uint32_t(data->apiMode);
    case QUERY_HEAD_MATRIX:
        return SegmentMatrix(instance, a->headSegment);
    case QUERY_SENSOR_MATRIX:
        return SegmentMatrix(instance, MONSTER_BODY_SEGMENT);
    case QUERY_HEAD_TRACK_SEGMENT:
        return a->headTrackSegment;
    case QUERY_SAVE_DATA: {
        // The reference made from this record has the size and pointer form that
        // Monster_RestoreSaved takes apart when the monster is born again.
        auto* record = static_cast<MonsterSaveRecord*>(State_ScratchAlloc(sizeof(MonsterSaveRecord)));
        Monster_MakeSaveRecord(instance, record);
        return State_MakeDataRef(sizeof(MonsterSaveRecord), record);
    }
    case QUERY_SPAWN_VALUE:
        // Widened as a signed value first, so -1 comes back as 0xFFFFFFFF.
        return uint32_t(int32_t(data->spawnValue));
    case QUERY_DOUBLE_DAMAGE:
        return (data->flags & MON_DOUBLE_DAMAGE) ? 1 : 0;
    case QUERY_KEEP_AWAKE:
        return ConsoleAddressOf(State_QueuePeek(const_cast<MessageQueue*>(&data->queue)));
    case QUERY_MUSIC_ENEMY:
        return 1;
    case QUERY_EFFECT_SEGMENTS: {
        auto* shorts = static_cast<int16_t*>(State_ScratchAlloc(3 * sizeof(int16_t)));
        shorts[0] = 0;
        shorts[1] = a->effectSegments[5];
        shorts[2] = a->effectSegments[6];
        return ConsoleAddressOf(shorts);
    }
    case QUERY_ACTIVE:
        return data->state == MONSTER_STATE_FALL || data->state == MONSTER_STATE_GRABBED ||
               data->state == MONSTER_STATE_THROWN || data->state == MONSTER_STATE_SLAMMED;
    default:
        return Object_GenericQuery(instance, code);
    }
}

// The bits are tested in order and the first hit decides. Type 0x2008 gives 4; 0x8008 gives 2, or
// 3 when bit 0x20 of flags2 is set; 0x802 and 0x1002 carry none of the three bits and give 0.
// Without monster data a 0x8000 type stays at 2.
int32_t Monster_ClassifyInstance(Instance* instance)
{
    const uint32_t type = Instance_Query(instance, QUERY_TYPE);
    if (type & 0x4000)
        return 1;
    if (type & 0x2000)
        return 4;
    if (type & 0x8000) {
        const MonsterData* data = Monster_Data(instance);
        return data && (data->flags2 & 0x20) ? 3 : 2;
    }
    return 0;
}
