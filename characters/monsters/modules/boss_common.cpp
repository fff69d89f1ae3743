#include "characters/monsters/modules/boss_common.h"

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_animation.h"
#include "characters/monsters/monster_body_effects.h"
#include "characters/monsters/monster_states.h"
#include "characters/player/character_state.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "render/effects/fx_records.h"

namespace {

constexpr uint8_t DEATH_SUN = 1;
constexpr uint32_t DEAD_COLOUR = 0x101010;
constexpr int32_t COLOUR_CYCLE_END_FRAMES = 64;
constexpr int32_t FRAME_MS = 33;

} // namespace

void Boss_Entry23Common(Instance* instance)
{
    MonState_DeadEntry(instance);
}

void Boss_Process23Common(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (data->deathMode == DEATH_SUN && !instance->vertexColours && Monster_MakeColourBuffer(instance))
        Monster_FillColours(instance, DEAD_COLOUR);
    if ((data->flags & MON_KILLED) && Boss_Passed(instance, data->glowEnd)) {
        data->flags &= ~MON_KILLED;
        Fx_EndColourCycles(instance, COLOUR_CYCLE_END_FRAMES);
    }
    State_QueueClear(&data->queue);
}

void Boss_EntryReturnToPrevious(Instance* instance)
{
    if (const MonsterData* data = Monster_Data(instance))
        Monster_SwitchStateNow(instance, data->prevState);
}

const uint8_t* Boss_Tuning(const Instance* instance, uint32_t bytes)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->kindTuning || !instance->object)
        return nullptr;
    const uint8_t* tuning = attributes->kindTuning.get();
    return Object_Contains(instance->object.get(), tuning, bytes) ? tuning : nullptr;
}

int32_t Boss_KindSlot(const Instance* instance, int32_t n)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->kindSlots || !instance->object || n < 0)
        return -1;
    const int8_t* slots = attributes->kindSlots.get();
    return Object_Contains(instance->object.get(), slots, uint64_t(n) + 1) ? slots[n] : -1;
}

void Boss_PlayKindSlot(Instance* instance, int32_t n, int32_t mode)
{
    Monster_PlayEntry(instance, Boss_KindSlot(instance, n), mode);
}

void Boss_PlayKindSlotIfNew(Instance* instance, int32_t n, int32_t mode)
{
    if (!Boss_KindSlotIsCurrent(instance, n))
        Boss_PlayKindSlot(instance, n, mode);
}

bool Boss_KindSlotIsCurrent(const Instance* instance, int32_t n)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const int32_t entry = Boss_KindSlot(instance, n);
    if (!data || !attributes || entry < 0 || entry >= attributes->animEntryCount || !attributes->animEntries)
        return false;
    return data->anim.get() == attributes->animEntries.get() + entry;
}

bool Boss_Passed(const Instance* instance, uint32_t timer)
{
    return int32_t(Monster_Clock(instance) - timer) >= 0;
}

uint32_t Boss_AfterFrames(const Instance* instance, int32_t frames)
{
    return Monster_Clock(instance) + uint32_t(frames * FRAME_MS);
}

Instance* Boss_Player()
{
    return Game_GetTracker()->player;
}

Instance* Boss_TargetOf(const MonsterData& data)
{
    return data.target ? data.target->instance.get() : nullptr;
}

int32_t Boss_TurnRate(const MonsterData& data, int32_t n)
{
    return data.behaviour ? data.behaviour->turnRates[n] : 0;
}

int32_t Boss_AttackRange(const MonsterData& data)
{
    return data.behaviour && data.behaviour->combat ? data.behaviour->combat->range : 0;
}

int32_t Boss_Distance2D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance2D(a.x - b.x, a.y - b.y);
}

int32_t Boss_Distance3D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance3D(a.x - b.x, a.y - b.y, a.z - b.z);
}
