/*
 * Checks a monster object's attribute data against the object's block, fills in the values derived
 * from it, and shifts its pointers when the block moves. The check runs a Checker over the counts,
 * lists and records and returns a text for the first fault, or null. The group ranges and the
 * animation distances are written into the data itself, and both steps rely on the check for the
 * bounds of the lists they walk, so it has to pass before they run. Measuring plays each entry's
 * first animation in one shared static record, so two measurings cannot overlap.
 */
#include "characters/monsters/core/monster_attributes.h"

#include "characters/monsters/core/monster_family.h"
#include "engine/core/engine_log.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "world/animation.h"
#include "world/animation_playback.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t GROUP_RANGE_EXTRA = 200;
constexpr uint32_t TRANSLATION_CHANNELS = 0x700;
constexpr int32_t KEYLIST_TIME_PER_ANIM_FRAME = 100;
constexpr int32_t IDLE_TYPES = 17; // behaviour types 0..16 each name an idle set
constexpr uint32_t SHATTER_RECORD_SIZE = 20;

// The slot lists of these kinds have the slot 45 of their pull.
bool HasPullSlot(uint32_t type)
{
    return type == 4 || type == 0x802 || type == 0x1002;
}

// floor(sqrt(n)) of a sum of squares too large for the 32-bit root.
int32_t IsqrtWide(int64_t n)
{
    if (n <= 0)
        return 0;
    // The floating root is only an estimate; the two loops settle it in whole numbers. For 10 they
    // leave 3, since 9 does not pass 10 and 16 does.
    auto root = int64_t(std::sqrt(double(n)));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return int32_t(root);
}

bool SpansMeet(const void* a, uint64_t aSize, const void* b, uint64_t bSize)
{
    const uint64_t at = ConsoleAddressOf(a), other = ConsoleAddressOf(b);
    // Both spans leave out their end, so neighbours do not meet: 100 to 110 and 110 to 120 fail on
    // the second comparison.
    return at < other + bSize && other < at + aSize;
}

// Whether the animation entries lie over words their measuring reads or that were checked
// before it: the object's record, its models' records and segment rows, its animation list and
// its keylists' headers with their stream words. The distances filled into the entries would
// rewrite them under the decoder and the drawing.
bool EntriesMeetCheckedWords(const Object* object, const void* entries, uint64_t bytes)
{
    if (SpansMeet(entries, bytes, object, sizeof(Object)))
        return true;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const Model* model = object->models.get()[m];
        // A model outside the block is passed over before its segment fields are read.
        if (!Object_Contains(object, model, sizeof(Model)))
            continue;
        if (SpansMeet(entries, bytes, model, sizeof(Model)) ||
            (model->segmentCount > 0 && model->segments &&
             SpansMeet(entries, bytes, model->segments.get(), sizeof(ModelSegment) * uint64_t(model->segmentCount))))
            return true;
    }
    // Without this a negative count would become a huge size in the span test below.
    if (object->animationCount <= 0)
        return false;
    if (SpansMeet(entries, bytes, object->animations.get(), 4 * uint64_t(object->animationCount)))
        return true;
    for (int32_t n = 0; n < object->animationCount; ++n) {
        const uint8_t* entry = object->animations.get()[n];
        // Keylists held in another object's block are passed over as well: the entries lie inside
        // this object's block, so filling them cannot reach those.
        if (!entry || Object_DependencyMarker(object, entry) || !Object_Contains(object, entry, sizeof(Keylist)))
            continue;
        // One 4-byte word for each section follows the fixed header, so a keylist of 2 sections
        // covers 8 bytes more than sizeof(Keylist).
        const uint64_t header = sizeof(Keylist) + 4 * uint64_t(reinterpret_cast<const Keylist*>(entry)->sectionCount);
        if (SpansMeet(entries, bytes, entry, header))
            return true;
    }
    return false;
}

// An s8 index that may be -1 for none, else below count.
bool IndexOrNone(int32_t index, int32_t count)
{
    return index == -1 || (index >= 0 && index < count);
}

// Walks the attribute records and reports the first fault as a text, with null for none. The rule
// throughout is bounds first: a record's fields are read only after its bytes have been found
// inside the object's block, and an index is held against its list's count before it is accepted.
// It holds plain pointers to the object and the attributes and changes neither.
struct Checker {
    const Object* object;
    const MonsterAttributes* a;
    // A record inside the file but off its type's alignment: its fields cannot be read as words
    // (the console faulted on such a load), so it counts as missing and the verdict says why.
    mutable bool misaligned = false;

    template <typename T> bool Record(const T* record, uint64_t bytes, size_t alignment = alignof(T)) const
    {
        // Containment is tested before alignment, so the misaligned flag is raised only for a
        // record that does lie in the file.
        if (!Object_Contains(object, record, bytes))
            return false;
        if (reinterpret_cast<uintptr_t>(record) % alignment != 0) {
            misaligned = true;
            return false;
        }
        return true;
    }
    template <typename T> bool Inside(const ConsolePtr<T>& pointer, uint64_t bytes) const
    {
        // A null pointer fails here, while InsideOrNull accepts it; the choice between the two is
        // what makes a record required or optional.
        return pointer && Record(pointer.get(), bytes);
    }
    template <typename T> bool InsideOrNull(const ConsolePtr<T>& pointer, uint64_t bytes) const
    {
        return !pointer || Inside(pointer, bytes);
    }

    const char* IdleSet(int32_t set) const
    {
        if (!a->idleSets ||
            !Object_Contains(object, a->idleSets.get() + MONSTER_IDLE_SET_SIZE * uint32_t(set), MONSTER_IDLE_SET_SIZE))
            return "an idle set lies outside the file";
        // Byte 2 of a row is the number of choices and the choices follow from byte 3, so the
        // count is limited before the loop reads them.
        const uint8_t* row = a->idleSets.get() + MONSTER_IDLE_SET_SIZE * uint32_t(set);
        if (row[2] > MONSTER_MAX_STEPS)
            return "an idle set has more than 5 choices";
        for (int32_t c = 0; c < row[2]; ++c) {
            const auto choice = int8_t(row[3 + c]);
            // A negative choice ends the row early, so the count is only an upper limit and
            // nothing after the negative one is checked.
            if (choice < 0)
                break;
            const uint8_t* entry = a->idleChoices.get() + MONSTER_IDLE_CHOICE_SIZE * uint32_t(choice);
            if (!a->idleChoices || !Object_Contains(object, entry, MONSTER_IDLE_CHOICE_SIZE))
                return "an idle choice lies outside the file";
            // The entry's first byte is read as signed, so 0xFF is -1 and stands for no animation.
            if (!IndexOrNone(int8_t(entry[0]), a->animEntryCount))
                return "an idle choice names no animation entry";
        }
        return nullptr;
    }

    const char* Combat(const MonsterCombat* combat) const
    {
        // Two steps, because the attack count lies in the head and may be read only once the head
        // is inside. The second asks for one more byte for each attack: 4 attacks need the head
        // and 4 bytes.
        if (!Record(combat, MONSTER_COMBAT_HEAD_SIZE) ||
            !Record(combat, MONSTER_COMBAT_HEAD_SIZE + uint64_t(combat->attackCount)))
            return "a combat record lies outside the file";
        for (int32_t i = 0; i < combat->attackCount; ++i)
            if (combat->attackIndexes[i] < 0 || combat->attackIndexes[i] >= a->attackCount)
                return "a combat record names an attack row it does not have";
        if (!IndexOrNone(combat->special, a->attackCount))
            return "a combat record's special attack names no row";
        if (combat->missile != -1) {
            // The row's index plus one gives the size to hold, so row 2 needs three whole rows
            // inside the file.
            if (combat->missile < 0 || !Inside(a->missiles, MONSTER_MISSILE_SIZE * (uint64_t(combat->missile) + 1)))
                return "a combat record's missile row lies outside the file";
            if (a->missiles.get()[combat->missile].stepCount > MONSTER_MAX_MISSILE_STEPS)
                return "a missile row has more than 2 steps";
        }
        return nullptr;
    }

    const char* Behaviour(const MonsterBehaviour* b) const
    {
        // Packed to 2 for its size, but it opens with pointer words.
        if (!Record(b, MONSTER_BEHAVIOUR_SIZE, alignof(ConsolePtr<int8_t>)))
            return "a behaviour record lies outside the file";
        // Types with a pull slot have a list one byte longer. Both the size test and the loop over
        // the slots use this number, so they must stay in step.
        const uint32_t slots = MONSTER_SLOT_COUNT + (HasPullSlot(a->type) ? 1 : 0);
        // The combat pointer is only tested for null here; Combat tests its bounds at the end.
        if (!Inside(b->slots, slots) || !Inside(b->senseTuning, MONSTER_SENSE_TUNING_SIZE) ||
            !Inside(b->senseMasks, MONSTER_SENSE_MASKS_SIZE) || !Inside(b->idleSetList, IDLE_TYPES) || !b->combat)
            return "a behaviour's records lie outside the file";
        for (uint32_t s = 0; s < slots; ++s)
            if (!IndexOrNone(b->slots.get()[s], a->animEntryCount))
                return "a slot list names an animation entry it does not have";
        if (b->sectionCount < 1 || b->sectionCount > MONSTER_MAX_SECTIONS)
            return "a behaviour's section count is not 1 to 3";
        for (int32_t t = 0; t < IDLE_TYPES; ++t) {
            const int32_t set = b->idleSetList.get()[t];
            if (set < -1)
                return "an idle set list names a negative set";
            // A type without a set, marked -1, is checked against set 0. When the attributes have
            // no idle sets, IdleSet reports a fault for every type and the second condition drops
            // it, so such data can still pass.
            if (const char* fault = IdleSet(set < 0 ? 0 : set); fault && a->idleSets)
                return fault;
        }
        return Combat(b->combat.get());
    }

    const char* Check() const
    {
        // The counts come first because they size the lists below. A negative one cast to 64 bits
        // unsigned would turn into an enormous size.
        if (a->behaviourCount < 1 || a->groupCount < 0 || a->attackCount < 0 || a->animEntryCount < 0)
            return "a count is negative or there is no behaviour";
        // Only the start or the first row of each optional record is tested here. Rows further on
        // are tested where an index names them, in IdleSet and Combat.
        if (!InsideOrNull(a->kindTuning, 1) || !InsideOrNull(a->kindSlots, 1) || !InsideOrNull(a->further, 1) ||
            !InsideOrNull(a->shatter, SHATTER_RECORD_SIZE) || !InsideOrNull(a->idleChoices, MONSTER_IDLE_CHOICE_SIZE) ||
            !InsideOrNull(a->idleSets, MONSTER_IDLE_SET_SIZE) || !InsideOrNull(a->missiles, MONSTER_MISSILE_SIZE))
            return "a record lies outside the file";
        if (!Inside(a->behaviours, 4 * uint64_t(a->behaviourCount)))
            return "the behaviour list lies outside the file";
        // A null group list is accepted only together with a count of 0.
        if (!InsideOrNull(a->groups, 4 * uint64_t(a->groupCount)) || (a->groupCount > 0 && !a->groups))
            return "the attack group list lies outside the file";
        if ((a->attackCount > 0 && !Inside(a->attacks, MONSTER_ATTACK_SIZE * uint64_t(a->attackCount))))
            return "the attack rows lie outside the file";
        if (a->animEntryCount > 0 && !Inside(a->animEntries, MONSTER_ANIM_ENTRY_SIZE * uint64_t(a->animEntryCount)))
            return "the animation entries lie outside the file";
        // Comes after the bounds test, so the entries are known to lie in this object's block when
        // they are compared with the words around them.
        if (a->animEntryCount > 0 && EntriesMeetCheckedWords(object, a->animEntries.get(),
                                                             MONSTER_ANIM_ENTRY_SIZE * uint64_t(a->animEntryCount)))
            return "the animation entries overlap the model or keylist words their measuring reads";
        // Every row is read before the verdict, as the attack rows always were.
        const char* fault = nullptr;
        for (int32_t i = 0; i < a->attackCount; ++i) {
            const MonsterAttack& row = a->attacks.get()[i];
            if (row.stepCount > MONSTER_MAX_STEPS)
                fault = fault ? fault : "an attack row has more than 5 steps";
            // Steps count from 0 and compare as signed bytes: with 3 steps, 2 is accepted and 3 is
            // refused, while 0xFF reads as -1 and passes.
            if (int8_t(row.onStep) >= int8_t(row.stepCount) || int8_t(row.offStep) >= int8_t(row.stepCount))
                fault = fault ? fault : "an attack row switches its spheres at a step it does not have";
        }
        if (fault)
            return fault;
        for (int32_t i = 0; i < a->behaviourCount; ++i)
            if (const char* f = Behaviour(a->behaviours.get()[i].get()))
                return f;
        for (int32_t i = 0; i < a->groupCount; ++i) {
            const MonsterCombat* group = a->groups.get()[i].get();
            if (!group)
                return "an attack group is missing";
            if (const char* f = Combat(group))
                return f;
        }
        return nullptr;
    }
};

} // namespace

const char* Monster_CheckAttributes(const Object* object, const MonsterAttributes* attributes)
{
    const Checker checker{object, attributes};
    const char* fault = checker.Check();
    // Record only answers false for a misaligned record, so its caller reports it as outside the
    // file; the flag puts the real reason in place of that text. Without a fault the flag changes
    // nothing.
    return fault && checker.misaligned ? "a record lies off the alignment of its words" : fault;
}

void Monster_FillGroupRanges(MonsterAttributes* attributes)
{
    // In a malformed file a range written may lie over the group list, the attack list's pointer or
    // a later group's count: the records the check passed are taken before any range is written.
    struct Group {
        MonsterCombat* record;
        int32_t attackCount;
    };
    const int32_t attackCount = attributes->attackCount;
    const MonsterAttack* attacks = attributes->attacks.get();
    std::vector<Group> groups;
    for (int32_t g = 0; g < attributes->groupCount; ++g)
        if (MonsterCombat* group = attributes->groups.get()[g].get())
            groups.push_back({group, group->attackCount});
    for (const Group& g : groups) {
        MonsterCombat* group = g.record;
        // A range already given in the data is kept, which also makes a second call harmless to
        // groups filled by the first.
        if (group->range != 0)
            continue;
        int32_t longest = 0;
        for (int32_t i = 0; i < g.attackCount; ++i) {
            // A range filled in before may lie over this group's indexes: they are read anew.
            const int32_t index = group->attackIndexes[i];
            // The index was in range at the check, but a range written since may have changed it,
            // so it is tested again before it reaches the attack rows.
            if (index < 0 || index >= attackCount)
                continue;
            const int32_t range = attacks[index].range;
            longest = range > longest ? range : longest;
        }
        // Attacks of range 600 and 900 give 1100. Negative ranges have no effect, since the search
        // starts from 0.
        group->range = int16_t(longest + GROUP_RANGE_EXTRA);
    }
}

namespace {

// The keylist an entry's first animation names, or null when it names none that plays.
Keylist* EntryKeylist(const Object* object, int32_t animation)
{
    // The index and the 4-byte list word are both tested before the word is read.
    if (animation < 0 || animation >= object->animationCount || !object->animations ||
        !Object_Contains(object, object->animations.get() + animation, 4))
        return nullptr;
    uint8_t* entry = object->animations.get()[animation].get();
    // A dependency marker is no keylist, so its bytes must not be read as one.
    if (!entry || Object_DependencyMarker(object, entry))
        return nullptr;
    auto* keylist = reinterpret_cast<Keylist*>(entry);
    // Accepted by the load check (borrowed keylists were accepted in their own object).
    if (keylist->checkedSegments == 0 || keylist->timePerFrame == 0 || keylist->keyCount < 1)
        return nullptr;
    return keylist;
}

AnimRecord s_scratch; // the measuring record: static data, so its sections have console addresses

} // namespace

void Monster_MeasureAnimEntries(Object* object, MonsterAnimEntry* entries, int32_t count)
{
    Model* model = object->modelCount > 0 && object->models ? object->models.get()[0].get() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        MonsterAnimEntry& entry = entries[i];
        // An entry without a first animation keeps all its words as the data gave them, unlike one
        // whose animation cannot be measured, which is zeroed below.
        if (entry.animations[0] == -1)
            continue;
        Keylist* keylist = EntryKeylist(object, entry.animations[0]);
        const int32_t length = keylist ? Anim_GetKeylistDuration(keylist) : 0;
        if (!keylist || !model || length <= 0) {
            entry.framesDistance = 0;
            entry.rootDistance = 0;
            entry.startFrame = 0;
            continue;
        }
        // Each entry starts from an empty record, so no section or pose of the one before enters
        // its measurement.
        s_scratch = {};
        s_scratch.model = model;
        AnimSection* section = Anim_AddSection(&s_scratch, 0, model->segmentCount);
        if (section && Anim_CanPlay(&s_scratch, section, keylist)) {
            Anim_PlaySection(section, keylist, entry.animations[0], 0);
            // Looks at segment 0 alone. Without translation channels there, the entry's two
            // distance words stay as they were.
            if (Anim_SegmentHasChannels(&s_scratch, 0, TRANSLATION_CHANNELS)) {
                int16_t d[3] = {};
                // The motion is taken from time 0 to the keylist's full length, so d is the net
                // displacement and not the length of the path.
                Anim_GetRootMotion(&s_scratch, 0, length, d);
                // Three 16-bit squares can pass 31 bits: summed and rooted in 64.
                const int64_t squares = int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2];
                const int32_t distance = IsqrtWide(squares);
                entry.rootDistance = int16_t(distance);
                // Distance for one animation frame at the entry's speed, where 4096 is normal
                // speed. A distance of 1000 over a length of 2000, which is 20 frames, gives 1000
                // * 4096 * 100 / (2000 * 4096) = 50. The product is 64-bit because it passes 31
                // bits with such ordinary values.
                entry.framesDistance =
                    int16_t(int64_t(distance) * entry.speed * KEYLIST_TIME_PER_ANIM_FRAME / (int64_t(length) * 4096));
            }
            // The section's decode states and blend nodes are given back before the next pass
            // clears s_scratch, which would wipe the section they are reached through.
            Anim_FreeDecodeStates(section);
            Anim_FreeBlendNodes(section);
        }
        const int32_t frames = length / KEYLIST_TIME_PER_ANIM_FRAME;
        // Keeps the start on a frame the animation has: with a length of 2000 there are 20 frames,
        // so a start of 20 becomes 19. A length under 100 has no whole frame and starts at 0.
        if (entry.startFrame >= frames)
            entry.startFrame = uint8_t(frames > 0 ? frames - 1 : 0);
    }
    // Leaves no pointer to this object's model in the static record after the call.
    s_scratch = {};
}

void Monster_RelocateData(Object* object, int32_t distance)
{
    auto* a = object->data ? reinterpret_cast<MonsterAttributes*>(object->data.get()) : nullptr;
    // Data outside the block or without the monster magic is left alone, as its words cannot be
    // taken for these pointers.
    if (!a || !Object_Contains(object, a, sizeof(*a)) || a->magic != MONSTER_ATTRIBUTE_MAGIC)
        return;
    // The list pointers are moved first and the lists are then read through them, so the block
    // must already be at its new address, with the object's data pointer adjusted, when this is
    // called.
    auto move = [distance](auto& pointer) { Monster_MovePointer(pointer, distance); };
    move(a->kindTuning);
    move(a->kindSlots);
    move(a->further);
    move(a->behaviours);
    move(a->groups);
    move(a->attacks);
    move(a->missiles);
    move(a->animEntries);
    move(a->idleChoices);
    move(a->idleSets);
    move(a->shatter);
    // The lists' entries and the behaviours' own pointers; a record listed twice moves once.
    if (a->behaviourCount > 0 && Object_Contains(object, a->behaviours.get(), 4 * uint64_t(a->behaviourCount)))
        for (int32_t i = 0; i < a->behaviourCount; ++i) {
            ConsolePtr<MonsterBehaviour>& entry = a->behaviours.get()[i];
            bool seen = false;
            // Earlier entries have already been moved, so they are compared with this entry's
            // address plus the distance. With two entries of 0x1000 and a distance of 0x200, the
            // first reads 0x1200 when the second is reached, and they match. Without this test a
            // shared record's own pointers would move twice.
            for (int32_t j = 0; j < i; ++j)
                seen = seen || a->behaviours.get()[j].address == entry.address + uint32_t(distance);
            move(entry);
            if (seen || !Object_Contains(object, entry.get(), MONSTER_BEHAVIOUR_SIZE))
                continue;
            MonsterBehaviour* b = entry.get();
            move(b->slots);
            move(b->senseTuning);
            move(b->combat);
            move(b->senseMasks);
            move(b->idleSetList);
        }
    // Only the list's words move. Nothing inside a group's record is changed, so a group listed
    // twice needs no test like the one above.
    if (a->groupCount > 0 && Object_Contains(object, a->groups.get(), 4 * uint64_t(a->groupCount)))
        for (int32_t i = 0; i < a->groupCount; ++i)
            move(a->groups.get()[i]);
}
