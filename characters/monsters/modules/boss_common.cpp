/*
 * Gathers what boss state tables and message code call in place of, or around, the generic monster
 * functions. Tuning reads go through a bounds-checked pointer, the state functions wrap the
 * generic dead state or send a state back, and the flinch turns a blow into a knock-back slot.
 * Nothing is kept here: results live in the instance and its MonsterData, and the functions that
 * fetch that data themselves test it for null first.
 */
#include "characters/monsters/modules/boss_common.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/death_states.h"
#include "engine/core/game_tracker.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "render/effects/fx_records.h"

namespace {

constexpr uint32_t CORPSE_COLOUR = 0x101010;
constexpr int32_t GLOW_END_FRAMES = 64;
constexpr int32_t HIT_SOUND = 21, HIT_SOUND_PITCH = 650, HIT_SOUND_VOLUME = 80, HIT_SOUND_RANGE = 15500;
constexpr int32_t QUARTER_TURN = 1024;
constexpr uint32_t FLINCH_SIDE = 0x800;

} // namespace

bool Boss_TuningWord(Instance* instance, uint32_t offset, int32_t* out)
{
    // Asks for offset + 2 bytes so that both bytes of the s16 lie inside the block: offset 18
    // needs at least 20 bytes.
    const uint8_t* tuning = Module_Tuning(instance, offset + 2);
    if (!tuning)
        return false;
    *out = Module_TuningS16(tuning, offset);
    return true;
}

int32_t Boss_Tuning(Instance* instance, uint32_t offset)
{
    int32_t value = 0;
    Boss_TuningWord(instance, offset, &value);
    return value;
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
    // The signed difference keeps the test right when the clock wraps, and clearing the flag makes
    // the colour cycles end once rather than on each later call.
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
    return code == QUERY_STATUS ? 0 : Monster_Query(instance, code);
}

int32_t Boss_FlinchSlot(Instance* instance, MonsterData& data)
{
    SenseRecord* target = data.target.get();
    if (!target)
        return -1;
    target->otherState |= OTHER_HIT_US;
    target->flags &= uint16_t(~SENSE_STRUCK_FEEDING);
    const Instance* other = target->instance.get();
    if (!other)
        return -1;
    const int32_t heading = Math_HeadingTo(&instance->position, &other->position);
    // Taking off a quarter turn makes bit 0x800 split front from back. Facing the attacker
    // (difference 0) gives -1024, where the bit is set: front. Facing away (2048) gives 1024,
    // where it is clear: behind, and the rotation stays.
    if (!(uint32_t(instance->rotation.z - heading - QUARTER_TURN) & FLINCH_SIDE))
        return SLOT_KNOCKED_BEHIND;
    instance->rotation.z = int16_t(heading & 0xFFF);
    return SLOT_KNOCKED_FRONT;
}

void Boss_PlayHitSound(Instance* instance)
{
    Sound_PlayAt(instance, HIT_SOUND, HIT_SOUND_VOLUME, HIT_SOUND_PITCH, HIT_SOUND_RANGE);
}

uint32_t Boss_AfterFrames(const Instance* instance, int32_t frames)
{
    return Module_After(instance, frames * GAME_FRAME_MS);
}

int32_t Boss_AttackRange(const MonsterData& data)
{
    return data.behaviour && data.behaviour->combat ? data.behaviour->combat->range : 0;
}

int32_t Boss_Distance2D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance2D(a.x - b.x, a.y - b.y);
}
