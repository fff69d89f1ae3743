/*
 * Starts animations on a monster's sections and turns the animation system's callbacks into flag
 * bits its states can read. Slots and list positions are resolved to an index into the attribute's
 * entries, and slot, list and idle plays all go through Monster_PlayEntry, which records the entry
 * in data->anim for the "if new" and "is current" tests. A play that cannot start sets endPending,
 * which Monster_RaisePendingEnd turns into the same ended bit that Monster_AnimEvent sets for a
 * real end; Monster_TakeAnimEnded then consumes it. Monster_SetupAnimation has to run first, since
 * it creates the sections and gives them their blend buffers.
 */
#include "characters/monsters/body/monster_animation.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/player/character_anim.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "world/animation.h"

namespace {

constexpr uint32_t ROOT_TRANSLATION_CHANNELS = 0x700;
constexpr int32_t IDLE_SET_CHOICES = 5; // a set has room for five choice bytes
constexpr int32_t BEHAVIOUR_TYPES = 17; // entries of an idle-set list

// Laid directly over the attribute's idle-set bytes, so its size and field order must match the
// data. A negative choice ends the list before count does.
struct IdleSet {
    uint8_t mode;
    uint8_t unused1;
    uint8_t count;
    int8_t choices[IDLE_SET_CHOICES];
};
static_assert(sizeof(IdleSet) == MONSTER_IDLE_SET_SIZE);

// Also laid over raw attribute data. The entry indexes the animation entries, and percent is this
// choice's share of a roll out of 100.
struct IdleChoice {
    int8_t entry;
    uint8_t unused1;
    uint8_t percent;
    uint8_t unused3;
};
static_assert(sizeof(IdleChoice) == MONSTER_IDLE_CHOICE_SIZE);

// The kinds whose slot lists carry slot 45.
bool HasPullSlot(const MonsterAttributes* attributes)
{
    return attributes->type == 4 || attributes->type == 0x802 || attributes->type == 0x1002;
}

// Null means "plays nothing", so an unresolved index of -1 can be passed straight in without a
// check by the caller.
MonsterAnimEntry* EntryAt(const Instance* instance, int32_t index)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->animEntries || index < 0 || index >= attributes->animEntryCount)
        return nullptr;
    return attributes->animEntries.get() + index;
}

int32_t EntryIndexOfSlot(const Instance* instance, int32_t slot)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes || !data->behaviour || !data->behaviour->slots)
        return -1;
    // The list is one byte longer for the kinds with the pull slot; for the others that index
    // would read past its end.
    const int32_t slots = HasPullSlot(attributes) ? MONSTER_SLOT_COUNT + 1 : MONSTER_SLOT_COUNT;
    if (slot < 0 || slot >= slots)
        return -1;
    return data->behaviour->slots.get()[slot];
}

int32_t SectionCount(const Instance* instance, const MonsterData* data)
{
    // The smallest of the behaviour's count, the sections the instance really has and the fixed
    // maximum. It can be 0, which Monster_PlayEntry treats as nothing to play.
    int32_t count = data->behaviour ? data->behaviour->sectionCount : 1;
    if (count > instance->anim.sectionCount)
        count = instance->anim.sectionCount;
    return count > MONSTER_MAX_SECTIONS ? MONSTER_MAX_SECTIONS : count;
}

void PlayIfNew(Instance* instance, int32_t entry, int32_t mode)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAnimEntry* current = data ? data->anim.get() : nullptr;
    // An invalid entry resolves to null and so differs from the current one: it still reaches
    // Monster_PlayEntry, which then sets the pending end.
    if (!current || current != EntryAt(instance, entry))
        Monster_PlayEntry(instance, entry, mode);
}

} // namespace

void Monster_PlayEntry(Instance* instance, int32_t index, int32_t mode)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    MonsterAnimEntry* entry = EntryAt(instance, index);
    const int32_t animations = instance->object ? instance->object->animationCount : 0;
    const int32_t sections = SectionCount(instance, data);
    if (!entry || animations < 1 || sections < 1) {
        // Nothing plays, so no end event would come to a state that waits for one.
        data->endPending = 1;
        return;
    }
    const auto inRange = [animations](int32_t number) { return number >= 0 && number < animations; };
    const int32_t first = inRange(entry->animations[0]) ? entry->animations[0] : 0;
    const MonsterAnimEntry* current = data->anim.get();
    // The outgoing entry may dictate the blend into whatever follows it, so it has to be read
    // before data->anim is replaced below.
    int32_t blend = entry->blendFrames, curve = entry->curve;
    if (current && current->nextBlendFrames) {
        blend = current->nextBlendFrames;
        curve = current->nextCurve;
    }
    // Every section goes back to the default callback first, or the event section of the previous
    // entry would go on reporting ends to the monster.
    for (int32_t i = 0; i < instance->anim.sectionCount; ++i)
        State_AnimSetCallback(instance, i, Instance_AnimEventDefault, ConsoleAddressOf(instance));
    for (int32_t i = 0; i < sections; ++i) {
        const int32_t own = entry->animations[i];
        // With two sections and animations 7 and -1, both sections play 7, provided the object has
        // more than seven animations.
        const int32_t number = own != -1 && inRange(own) ? own : first;
        State_AnimPlayCurve(instance, i, number, entry->startFrame, blend, mode, curve);
        State_AnimSetSpeed(instance, i, entry->speed);
    }
    data->flags |= MON_ANIM_STARTED;
    data->anim = entry;
    // An event section the monster does not have falls back to 0, so that some section still
    // reports the end.
    const int32_t eventSection = entry->eventSection < sections ? entry->eventSection : 0;
    State_AnimSetCallback(instance, eventSection, Monster_AnimEvent, ConsoleAddressOf(instance));
}

void Monster_PlaySlot(Instance* instance, int32_t slot, int32_t mode)
{
    Monster_PlayEntry(instance, EntryIndexOfSlot(instance, slot), mode);
}

void Monster_PlaySlotIfNew(Instance* instance, int32_t slot, int32_t mode)
{
    PlayIfNew(instance, EntryIndexOfSlot(instance, slot), mode);
}

void Monster_PlayFromList(Instance* instance, const int8_t* list, int32_t position, int32_t mode)
{
    // A null list becomes entry -1 and ends through endPending. No length is passed, so the
    // position must lie within the list.
    Monster_PlayEntry(instance, list ? list[position] : -1, mode);
}

void Monster_PlayFromListIfNew(Instance* instance, const int8_t* list, int32_t position, int32_t mode)
{
    PlayIfNew(instance, list ? list[position] : -1, mode);
}

void Monster_PlayStand(Instance* instance, int32_t mode)
{
    const MonsterData* data = Monster_Data(instance);
    if (data)
        Monster_PlaySlotIfNew(instance, (data->flags & MON_STUN_EFFECT) ? SLOT_STAND_STUN_EFFECT : SLOT_STAND, mode);
}

void Monster_PlayIdle(Instance* instance, int32_t mode)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes || !attributes->idleSets || !attributes->idleChoices)
        return;
    const IdleSet* sets = reinterpret_cast<const IdleSet*>(attributes->idleSets.get());
    const IdleChoice* choices = reinterpret_cast<const IdleChoice*>(attributes->idleChoices.get());
    // A choice from the intro's tag is not checked at load: one past the object's rows plays nothing.
    const auto play = [&](int32_t chosen, const IdleSet& set) {
        if (chosen < 0 || !Object_Contains(instance->object.get(), &choices[chosen], sizeof(IdleChoice)))
            return;
        PlayIfNew(instance, choices[chosen].entry, mode);
        data->idleMode = set.mode;
    };
    // A scripted monster takes the first choice of the first set without a roll, so its idle is
    // predictable.
    if (data->flags & MON_SCRIPTED) {
        play(sets[0].choices[0], sets[0]);
        return;
    }
    // Set 0 serves unless the behaviour's list holds a non-negative set number for this behaviour
    // type.
    int32_t setIndex = 0;
    const int8_t* list = data->behaviour && data->behaviour->idleSetList ? data->behaviour->idleSetList.get() : nullptr;
    if (list && data->behaviourType < BEHAVIOUR_TYPES && list[data->behaviourType] >= 0)
        setIndex = list[data->behaviourType];
    const IdleSet& set = sets[setIndex];
    int32_t chosen = -1;
    if (data->behaviourType == 0) {
        chosen = data->idleChoice;
    } else {
        const int32_t count = set.count < IDLE_SET_CHOICES ? set.count : IDLE_SET_CHOICES;
        // Each percent is taken off the roll until one exceeds what is left. With percents 50, 30
        // and 20, a roll of 65 fails the first, leaves 15, and 30 > 15 picks the second. If the
        // percents add up to less than the roll, the last choice looked at stays chosen.
        int32_t roll = Random_Next() % 100;
        for (int32_t i = 0; i < count; ++i) {
            if (set.choices[i] < 0)
                break;
            chosen = set.choices[i];
            if (choices[chosen].percent > roll)
                break;
            roll -= choices[chosen].percent;
        }
    }
    play(chosen, set);
}

void Monster_SetupAnimation(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !instance->object || instance->object->animationCount < 1)
        return;
    int32_t sections = data->behaviour ? data->behaviour->sectionCount : 1;
    sections = sections < 1 ? 1 : sections > MONSTER_MAX_SECTIONS ? MONSTER_MAX_SECTIONS : sections;
    // With no current entry, the idle below cannot be skipped as already playing, and no old
    // entry's blend is applied.
    data->anim = nullptr;
    State_AnimCreateSections(instance, sections);
    const Model* model = instance->anim.model.get();
    const int32_t lastSegment = model ? model->segmentCount - 1 : 0;
    int32_t first = 0;
    for (int32_t i = 0; i < sections && i < instance->anim.sectionCount; ++i) {
        // Sections split the model into consecutive segment ranges. A byte of 0, or one past the
        // model, means "to the last segment": bytes 5 and 0 on a 12-segment model give 0 to 5 and
        // 6 to 11.
        const int32_t byte = data->behaviour ? data->behaviour->lastSegments[i] : 0;
        int32_t last = byte == 0 || byte > lastSegment ? lastSegment : byte;
        if (last < first)
            last = first;
        State_AnimSetSegments(instance, i, first, last);
        // The blend buffer lives in the monster's data, one per section, so that data must outlast
        // the animation.
        instance->anim.sections[i].blend = &data->blends[size_t(i)];
        State_AnimPlayMode(instance, i, 0, 0, 0, MONSTER_PLAY_LOOP);
        first = last + 1;
    }
    // Set here as well as in Monster_PlayEntry, because the idle may play nothing and leave
    // animation 0 looping.
    State_AnimSetCallback(instance, 0, Monster_AnimEvent, ConsoleAddressOf(instance));
    Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
}

int32_t Monster_AnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data)
{
    // The callback data is the instance's console address, as given to State_AnimSetCallback.
    auto* instance = HostPointerOf<Instance>(data);
    MonsterData* monster = Monster_Data(instance);
    if (!monster)
        return Instance_AnimEventDefault(record, section, event, a, b, data);
    switch (event) {
    case ANIM_EVENT_END:
        instance->flags2 |= INSTANCE2_ANIM_ENDED;
        monster->flags &= ~MON_ANIM_STARTED;
        return 0;
    case ANIM_EVENT_LOOPED:
        instance->flags2 |= INSTANCE2_ANIM_EVENT;
        return 0;
    // Swallowed on purpose, so that it does not reach the default handler.
    case ANIM_EVENT_CONTROLLER_DONE:
        return 0;
    default:
        return Instance_AnimEventDefault(record, section, event, a, b, data);
    }
}

void Monster_RaisePendingEnd(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    // Cleared as it is raised, so one failed play reports exactly one end.
    if (data && data->endPending) {
        data->endPending = 0;
        instance->flags2 |= INSTANCE2_ANIM_ENDED;
    }
}

bool Monster_TakeAnimEnded(Instance* instance)
{
    if (!(instance->flags2 & INSTANCE2_ANIM_ENDED))
        return false;
    instance->flags2 &= ~INSTANCE2_ANIM_ENDED;
    return true;
}

MonsterAnimEntry* Monster_EntryOfSlot(const Instance* instance, int32_t slot)
{
    return EntryAt(instance, EntryIndexOfSlot(instance, slot));
}

int32_t Monster_SlotIsCurrent(const Instance* instance, int32_t slot)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAnimEntry* entry = Monster_EntryOfSlot(instance, slot);
    // A slot that names no entry is not current even when nothing has been played, and two slots
    // naming the same entry are both current.
    return data && entry && data->anim.get() == entry;
}

MonsterAnimEntry* Monster_EntryOfList(const Instance* instance, const int8_t* list, int32_t position)
{
    return list ? EntryAt(instance, list[position]) : nullptr;
}

int32_t Monster_ListEntryIsCurrent(const Instance* instance, const int8_t* list, int32_t position)
{
    const MonsterData* data = Monster_Data(instance);
    const MonsterAnimEntry* entry = Monster_EntryOfList(instance, list, position);
    return data && entry && data->anim.get() == entry;
}

int32_t Monster_RootMoves(Instance* instance)
{
    return instance->anim.sectionCount > 0 && Anim_SegmentHasChannels(&instance->anim, 0, ROOT_TRANSLATION_CHANNELS);
}
