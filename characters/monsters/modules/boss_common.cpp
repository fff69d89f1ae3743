#include "characters/monsters/modules/boss_common.h"

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_body_effects.h"
#include "characters/monsters/monster_states.h"
#include "engine/level/instances.h"
#include "render/effects/fx_records.h"

namespace {

constexpr uint32_t CORPSE_COLOUR = 0x101010;
constexpr int32_t GLOW_END_FRAMES = 64;

} // namespace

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
