/*
 * Packs a monster's lasting state into a small record and puts it back on a newly born instance.
 * Saving drops flags that are not to last and squeezes the behaviour, state, animation and death
 * mode into one word of bit fields. Restoring copies the record, chooses the behaviour and model
 * first, then merges the flags, settles the state and starts a matching animation. Both sides
 * share the field layout and the double use of spawnOrHeld, so a change to one must be made in the
 * other.
 */
#include "characters/monsters/core/monster_save.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "world/animation.h"

#include <cstring>

namespace {

constexpr uint32_t SAVE_DROPS_FLAGS = MON_SCRIPTED | MON_HAS_GOAL | MON_KILLED;
// These bits describe the live instance, so a restore does not clear them.
constexpr uint32_t RESTORE_KEEPS_FLAGS = MON_ATTACK_SPHERES | MON_BODY_SPHERES;
constexpr int32_t LYING_DEAD_SLOT = 24;

struct Field {
    int32_t shift, bits;
};
// The fields lie end to end and fill bits 0 to 23. Widths set the limits: behaviour and death mode
// 0 to 7, state and entry 0 to 63, type 0 to 31.
constexpr Field BEHAVIOUR = {0, 3}, STATE = {3, 6}, TYPE = {9, 5}, ENTRY = {14, 6}, LOOPING = {20, 1},
                DEATH_MODE = {21, 3};

// Bits beyond the width are cut off, so a value cannot spill into its neighbour. Behaviour 2 with
// state 5 packs to 2 | 40 = 42, and Get reads the state back as (42 >> 3) & 63 = 5.
uint32_t Put(Field field, uint32_t value)
{
    return (value & ((1u << field.bits) - 1)) << field.shift;
}

uint32_t Get(uint32_t word, Field field)
{
    return (word >> field.shift) & ((1u << field.bits) - 1);
}

// What a saved state comes back as: the passing states settle, anything unknown watches.
int32_t RestoredState(int32_t saved)
{
    switch (saved) {
    case MONSTER_STATE_ATTACK:
    case MONSTER_STATE_HIT:
    case MONSTER_STATE_STUNNED:
    case MONSTER_STATE_SPECIAL_ATTACK:
    case MONSTER_STATE_MISSILE:
        return MONSTER_STATE_CHOOSE_ATTACK;
    case MONSTER_STATE_GRABBED:
    case MONSTER_STATE_THROWN:
    case MONSTER_STATE_SLAMMED:
    case MONSTER_STATE_HELD:
        return MONSTER_STATE_WATCH;
    case MONSTER_STATE_FATAL_HIT:
        return MONSTER_STATE_DEAD;
    default:
        // The 6-bit field can carry numbers past the last state, such as 63. Watching keeps the
        // monster running, where an unknown state would find the inert row.
        return saved < MONSTER_STATE_COUNT ? saved : MONSTER_STATE_WATCH;
    }
}

} // namespace

void Monster_MakeSaveRecord(Instance* instance, MonsterSaveRecord* record)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    *record = {};
    if (!data || !a)
        return;
    record->flags = data->flags & ~SAVE_DROPS_FLAGS;
    record->flags2 = data->flags2 & ~MON2_PLANE_FADE;
    record->linkedId = int16_t(data->linkedId);
    // A corpse with death mode 0 stores its held id in the place of the spawn value. The restore
    // repeats this test to know which of the two it reads.
    const bool corpse = data->state == MONSTER_STATE_DEAD && data->deathMode == 0;
    record->spawnOrHeld = int16_t(corpse ? data->heldId : data->spawnValue);
    // The entry count itself stands for no animation: with 20 entries a saved 20 fails the range
    // test on restore, and nothing is played.
    int32_t entry = a->animEntryCount;
    if (data->anim && a->animEntries)
        entry = int32_t(data->anim.get() - a->animEntries.get());
    const bool looping = (instance->anim.sections[0].flags & SECTION_LOOP) != 0;
    record->bits = Put(BEHAVIOUR, data->behaviourIndex) | Put(STATE, uint32_t(data->state)) |
                   Put(TYPE, data->behaviourType) | Put(ENTRY, uint32_t(entry)) | Put(LOOPING, looping) |
                   Put(DEATH_MODE, data->deathMode);
}

void Monster_RestoreSaved(Instance* instance, uint32_t data)
{
    MonsterData* monster = Monster_Data(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    const auto* reference = HostPointerOf<const uint32_t>(data);
    // All checks come before the first write, so a bad reference leaves the new monster as it was
    // born.
    if (!monster || !a || !reference || reference[0] < MONSTER_SAVE_RECORD_SIZE || !reference[1])
        return;
    MonsterSaveRecord record;
    std::memcpy(&record, HostPointerOf<const uint8_t>(reference[1]), sizeof(record));
    // The saved index may name a behaviour this object no longer has.
    int32_t index = int32_t(Get(record.bits, BEHAVIOUR));
    if (index >= a->behaviourCount)
        index = a->behaviourCount - 1;
    monster->behaviourIndex = uint8_t(index);
    monster->behaviour = a->behaviours.get()[index];
    instance->modelIndex = monster->behaviour->model;
    // The spheres have to be switched by call, as copying the flag would not do it. This runs
    // before the merge below, which keeps the live sphere bits.
    if (record.flags & MON_BODY_SPHERES)
        Monster_BodySpheresOn(instance);
    else
        Monster_BodySpheresOff(instance);
    monster->flags = (monster->flags & RESTORE_KEEPS_FLAGS) | record.flags;
    monster->flags2 = (monster->flags2 & MON2_PLANE_FADE) | record.flags2;
    monster->behaviourType = uint8_t(Get(record.bits, TYPE));
    monster->deathMode = uint8_t(Get(record.bits, DEATH_MODE));
    monster->linkedId = record.linkedId;
    monster->spawnValue = record.spawnOrHeld;
    const int32_t state = RestoredState(int32_t(Get(record.bits, STATE)));
    // Tests the saved state, since RestoredState has already turned a fatal hit into dead. It must
    // follow the copy of linkedId above, which it overrides.
    if (Get(record.bits, STATE) == MONSTER_STATE_FATAL_HIT) {
        instance->flags2 &= ~INSTANCE2_MONSTER_CARRIED;
        monster->linkedId = INT_MAX;
    }
    // The saved state is tested as well: a fatal hit also comes back as dead, but its record holds
    // a spawn value, not a held id.
    if (state == MONSTER_STATE_DEAD && monster->deathMode == 0 && Get(record.bits, STATE) == MONSTER_STATE_DEAD) {
        monster->heldId = monster->spawnValue;
        monster->spawnValue = 4096;
        instance->flags2 |= INSTANCE2_WATCHED;
    }
    // Set directly instead of through Monster_SwitchState, so no entry function is due, and the
    // animation has to be started below.
    monster->state = state;
    instance->position = instance->oldPosition;
    const int32_t entry = int32_t(Get(record.bits, ENTRY));
    if (entry >= a->animEntryCount)
        return;
    // A dead monster takes the lying slot whatever entry was saved, so one saved during its fatal
    // hit does not play that animation again.
    if (state == MONSTER_STATE_DEAD)
        Monster_PlaySlot(instance, LYING_DEAD_SLOT, 1);
    else
        Monster_PlayEntry(instance, entry, Get(record.bits, LOOPING) ? 2 : 1);
}
