#include "characters/monsters/modules/boss_common.h"

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_animation.h"
#include "characters/monsters/monster_body_effects.h"
#include "characters/monsters/monster_states.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "render/effects/fx_records.h"

namespace {

constexpr uint32_t CORPSE_COLOUR = 0x101010;
constexpr int32_t GLOW_END_FRAMES = 64;

const int8_t* KindSlots(Instance* instance, int32_t slot)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!a || !a->kindSlots || slot < 0 || !Object_Contains(instance->object.get(), a->kindSlots.get() + slot, 1))
        return nullptr;
    return a->kindSlots.get();
}

} // namespace

bool Boss_TuningWord(Instance* instance, uint32_t offset, int32_t* out)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!a || !a->kindTuning)
        return false;
    const uint8_t* at = a->kindTuning.get() + offset;
    if (!Object_Contains(instance->object.get(), at, 2))
        return false;
    *out = int16_t(at[0] | (at[1] << 8));
    return true;
}

int32_t Boss_Tuning(Instance* instance, uint32_t offset)
{
    int32_t value = 0;
    Boss_TuningWord(instance, offset, &value);
    return value;
}

void Boss_PlayKindSlot(Instance* instance, int32_t slot, int32_t mode, bool ifNew)
{
    const int8_t* list = KindSlots(instance, slot);
    if (!list)
        Monster_PlayEntry(instance, -1, mode);
    else if (ifNew)
        Monster_PlayFromListIfNew(instance, list, slot, mode);
    else
        Monster_PlayFromList(instance, list, slot, mode);
}

bool Boss_KindSlotIsCurrent(Instance* instance, int32_t slot)
{
    const int8_t* list = KindSlots(instance, slot);
    return list && Monster_ListEntryIsCurrent(instance, list, slot);
}

void Boss_Entry23Common(Instance* instance)
{
    // A boss leaves no soul behind (query 25's value).
    if (MonsterData* data = Monster_Data(instance))
        data->spawnValue = 0;
    MonState_DeadEntry(instance);
}

void Boss_Process23Common(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (data->deathMode == 1 && !instance->vertexColours && Monster_MakeColourBuffer(instance))
        Monster_FillColours(instance, CORPSE_COLOUR);
    if ((data->flags & MON_KILLED) && int32_t(Monster_Clock(instance) - data->glowEnd) >= 0) {
        data->flags &= ~MON_KILLED;
        Fx_EndColourCycles(instance, GLOW_END_FRAMES);
    }
    State_QueueClear(&data->queue);
}

void Boss_EntryReturnToPrevious(Instance* instance)
{
    if (const MonsterData* data = Monster_Data(instance))
        Monster_SwitchStateNow(instance, data->prevState);
}

uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code)
{
    return code == 0 ? 0 : Monster_Query(instance, code);
}
