/*
 * Builds the two module monsters on top of the general monster object. A tuning record becomes
 * bytes, the bytes go into the options together with the kind slots, and ModuleObject_Description
 * turns the options into an object and adds the module head. A test can change the options before
 * that last step.
 */
#include "tests/support/module_monsters.h"

#include "tests/support/put_words.h"

namespace {

constexpr uint32_t MODULE_HEAD_BYTES = 32;
constexpr int32_t ALUKA_SLOTS = 15, WALLCR_SLOTS = 12;
constexpr int32_t ALUKA_SWIM_SLOW = 1, ALUKA_SWIM_FAST = 2, WALLCR_CRAWL = 8;

// Slot n names entry base + n; the looping ones walk, the rest react.
void AddKindSlots(MonsterAttributesDescription& a, int32_t count, const std::vector<int32_t>& walking)
{
    for (int32_t slot = 0; slot < count; ++slot) {
        // The slot and its row are pushed in step, so the entries appended here must begin at
        // MODULE_SLOT_ENTRY_BASE, and a second call on the same options would break the match. The
        // sum also has to fit in a signed byte.
        a.kindSlots.push_back(int8_t(MODULE_SLOT_ENTRY_BASE + slot));
        MonsterAnimEntryRow row;
        bool walks = false;
        for (const int32_t w : walking)
            walks = walks || w == slot;
        row.animations = {walks ? MONSTER_ENTRY_WALK : MONSTER_ENTRY_REACT, -1, -1};
        a.entries.push_back(row);
    }
}

} // namespace

std::vector<uint8_t> AlukaTuning_Bytes(const AlukaTuningRecord& r)
{
    std::vector<uint8_t> bytes(56, 0);
    // These 25 words fill bytes 0 to 49, so an entry's place in the list is its offset halved:
    // biteDistance, at index 9, goes to byte 18. Adding or moving one shifts those after it.
    const int16_t words[] = {r.missileWait,    r.cruiseSpeed,    r.chaseSpeed,     r.biteSpeed,      r.nightDepth,
                             r.unused10,       r.chaseSide,      r.roamRadius,     r.finSwing,       r.biteDistance,
                             r.targetHeight,   r.surfacingRate,  r.yawAccel,       r.pitchAccel,     r.speedAccel,
                             r.yawLimits[0],   r.yawLimits[1],   r.yawLimits[2],   r.yawLimits[3],   r.pitchLimits[0],
                             r.pitchLimits[1], r.pitchLimits[2], r.pitchLimits[3], r.unused46[0],    r.unused46[1]};
    for (size_t i = 0; i < std::size(words); ++i)
        Put16(bytes, uint32_t(2 * i), uint16_t(words[i]));
    // Two single bytes interrupt the words here, so the rest is placed by explicit offsets up to
    // the record's end at 56.
    bytes[50] = r.missileDelay;
    bytes[51] = r.leapWindUp;
    Put16(bytes, 52, uint16_t(r.dayDepth));
    Put16(bytes, 54, uint16_t(r.senseClose));
    return bytes;
}

ObjectDescription ModuleObject_Description(const MonsterObjectOptions& options)
{
    ObjectDescription object = MonsterObject_Description(options);
    object.moduleBytes = MODULE_HEAD_BYTES;
    return object;
}

MonsterObjectOptions AlukaObject_Options(const std::vector<uint8_t>& tuning, uint8_t behaviourIndex)
{
    MonsterObjectOptions options;
    options.name = "aluka";
    options.segments = ALUKA_OBJECT_SEGMENTS;
    MonsterAttributesDescription& a = options.attributes;
    a.kindTuning = tuning;
    AddKindSlots(a, ALUKA_SLOTS, {ALUKA_SWIM_SLOW, ALUKA_SWIM_FAST});
    a.behaviourIndex = behaviourIndex;
    // Two records make 0 and 1 the valid behaviour indexes; the default is 1.
    a.behaviours = {MonsterBehaviourRecord{}, MonsterBehaviourRecord{}};
    for (MonsterBehaviourRecord& behaviour : a.behaviours)
        behaviour.hazards[0] = 0; // water neither hurts a swimmer nor keeps it out
    return options;
}

ObjectDescription AlukaObject_Description(const AlukaTuningRecord& tuning, uint8_t behaviourIndex)
{
    return ModuleObject_Description(AlukaObject_Options(AlukaTuning_Bytes(tuning), behaviourIndex));
}

MonsterObjectOptions WallcrObject_Options(int32_t rarity)
{
    MonsterObjectOptions options;
    options.name = "wallcr";
    options.segments = WALLCR_OBJECT_SEGMENTS;
    MonsterAttributesDescription& a = options.attributes;
    a.kindTuning.resize(4);
    // The whole tuning is this one word; the cast keeps the bits of a negative rarity.
    Put32(a.kindTuning, 0, uint32_t(rarity));
    AddKindSlots(a, WALLCR_SLOTS, {WALLCR_CRAWL});
    return options;
}

ObjectDescription WallcrObject_Description(int32_t rarity)
{
    return ModuleObject_Description(WallcrObject_Options(rarity));
}
