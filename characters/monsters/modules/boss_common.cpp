#include "characters/monsters/modules/boss_common.h"

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_states.h"

void Boss_EntryReturnToPrevious(Instance* instance)
{
    if (const MonsterData* data = Monster_Data(instance))
        Monster_SwitchStateNow(instance, data->prevState);
}

void Boss_Entry23Common(Instance* instance)
{
    if (MonsterData* data = Monster_Data(instance))
        data->spawnValue = 0;
    MonState_DeadEntry(instance);
}

uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code)
{
    return code == 0 ? 0 : Monster_Query(instance, code);
}
