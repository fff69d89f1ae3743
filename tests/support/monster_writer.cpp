/*
 * Turns a description of a monster's attributes into one block of bytes plus a list of the pointer
 * fields in it, ready to be set as an object's data. MonsterWriter_Build lays the records out one
 * after another, notes in the layout where each landed, and links them by offsets from the block's
 * start. The image can be patched through SetPointer and SetRaw before MonsterWriter_Apply hands
 * it to the object; MonsterWriter_AddAttributes does both steps at once. Ready-made descriptions
 * for an armed villager and a flyer, and default slots and entries, feed the same path.
 */
#include "tests/support/monster_writer.h"
#include "tests/support/put_words.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Attribute record fields that are not pointers.
constexpr uint32_t ATTR_TYPE = 16, ATTR_BEHAVIOUR_INDEX = 22, ATTR_SEGMENTS = 24, ATTR_BEHAVIOUR_COUNT = 40,
                   ATTR_COMBAT_COUNT = 41, ATTR_ATTACK_COUNT = 42, ATTR_ENTRY_COUNT = 44;

// A block built as it goes: records appended at word boundaries, pointer fields listed.
struct Block {
    // Records are known by their offset in here, not by address, since each Append may move the
    // storage.
    std::vector<uint8_t> bytes;
    // Pairs of field offset and target offset. The field's own word stays zero in the bytes; the
    // link exists only in this list.
    std::vector<std::pair<uint32_t, uint32_t>> pointers;

    // The size is rounded up to a multiple of four and the new bytes are zero: 35 takes 36, and 0
    // takes nothing, so the next record then gets the same offset. Bytes a writer skips therefore
    // stay zero.
    uint32_t Append(size_t size)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.resize(bytes.size() + ((size + 3) & ~size_t(3)), 0);
        return at;
    }
    // Keeps the low eight bits, so -1 is stored as 0xFF; an offset outside the block throws.
    void Byte(uint32_t at, int32_t value) { bytes.at(at) = uint8_t(value); }
    void Half(uint32_t at, int32_t value) { Put16(bytes, at, uint16_t(value)); }
    void Word(uint32_t at, uint32_t value) { Put32(bytes, at, value); }
    void Point(uint32_t field, uint32_t target) { pointers.emplace_back(field, target); }
    // A record of raw bytes, pointed at from field; none when empty.
    int64_t Raw(uint32_t field, const std::vector<uint8_t>& raw)
    {
        // An empty list leaves its field without a pointer, and the -1 tells the layout that there
        // is no record. The wider return type lets -1 stand apart from every 32-bit offset.
        if (raw.empty())
            return -1;
        const uint32_t at = Append(raw.size());
        std::copy(raw.begin(), raw.end(), bytes.begin() + at);
        Point(field, at);
        return at;
    }
    int64_t Signed(uint32_t field, const std::vector<int8_t>& list)
    {
        // The conversion keeps each value's bits, so a -1 in the list goes out as 0xFF.
        return Raw(field, std::vector<uint8_t>(list.begin(), list.end()));
    }
};

void WriteSenseTuning(Block& block, uint32_t at, const MonsterSenseTuningRecord& t)
{
    block.Half(at + 0, t.sightYaw);
    block.Half(at + 2, t.sightRange);
    block.Half(at + 4, t.sightPitch);
    block.Half(at + 6, t.hearingYaw);
    block.Half(at + 8, t.hearingRange);
    block.Half(at + 10, t.hearingPitch);
    block.Half(at + 12, t.closeRange);
    block.Half(at + 14, t.noticeRange);
    block.Half(at + 16, t.allyRange);
}

// Writes only the plain values at their fixed offsets; the record's pointers (slots, senses,
// combat, idle sets) are added by MonsterWriter_Build once their targets have a place. Bytes 40,
// 46, 47, 54, 61 and 62 are not written here.
void WriteBehaviour(Block& block, uint32_t at, const MonsterBehaviourRecord& b)
{
    block.Half(at + 20, b.scale);
    block.Half(at + 22, b.probeDepth);
    block.Half(at + 24, b.attackReach);
    block.Half(at + 26, b.pursuitRange);
    for (uint32_t i = 0; i < 4; ++i)
        block.Half(at + 28 + 2 * i, b.turnRates[i]);
    block.Half(at + 36, b.memorySeconds);
    block.Byte(at + 38, b.model);
    block.Byte(at + 39, b.queryTwo);
    block.Byte(at + 41, b.queryZero);
    block.Byte(at + 42, b.sections);
    for (uint32_t i = 0; i < 3; ++i)
        block.Byte(at + 43 + i, b.lastSegments[i]);
    block.Half(at + 48, b.wanderRadius);
    block.Half(at + 50, b.leashRadius);
    block.Byte(at + 52, b.startType);
    block.Byte(at + 53, b.noticeType);
    block.Byte(at + 55, b.spectral);
    for (uint32_t i = 0; i < 3; ++i)
        block.Byte(at + 56 + i, b.hazards[i]);
    block.Byte(at + 59, b.avoidance[0]);
    block.Byte(at + 60, b.avoidance[1]);
    for (uint32_t i = 0; i < 3; ++i)
        block.Byte(at + 63 + i, b.fadeColour[i]);
    block.Half(at + 66, b.shortestJump);
    block.Half(at + 68, b.longestJump);
    block.Half(at + 70, b.jumpAngle);
    block.Half(at + 72, b.jumpSpeeds[0]);
    block.Half(at + 74, b.jumpSpeeds[1]);
    block.Half(at + 76, b.jumpError);
    block.Half(at + 78, b.groundExtraHeight);
    block.Half(at + 80, b.groundExtraDepth);
}

void WriteCombat(Block& block, uint32_t at, const MonsterCombatRecord& c)
{
    // The order of this array is the record's layout: entry i lands at byte 2 * i, so the fourteen
    // values fill bytes 0 to 27. Moving one moves its field.
    const int16_t halves[] = {c.stunnedTime, c.stunEffectTime, c.regeneration, c.deadDuration, c.grabbedDuration,
                              c.range,       c.nearNotice,     c.leaderFollow, c.dodge[0],     c.dodge[1],
                              c.lateralBand, c.feedStrength,   c.feedRange,    c.feedDuration};
    for (uint32_t i = 0; i < std::size(halves); ++i)
        block.Half(at + 2 * i, halves[i]);
    block.Byte(at + 28, c.health);
    // The count follows the list unless the description sets its own, which lets a record claim
    // more or fewer attacks than it holds.
    block.Byte(at + 29, c.attackCount.value_or(uint8_t(c.attacks.size())));
    block.Byte(at + 30, c.missile);
    block.Byte(at + 31, c.special);
    for (uint32_t i = 0; i < MONSTER_CHANCES; ++i)
        block.Byte(at + 32 + i, c.dodgeTable[i]);
    // The attack indices trail the fixed head, so the caller must append the head's size plus one
    // byte for each attack.
    for (uint32_t i = 0; i < c.attacks.size(); ++i)
        block.Byte(at + MONSTER_COMBAT_HEAD_BYTES + i, c.attacks[i]);
}

void WriteAttack(Block& block, uint32_t at, const MonsterAttackRow& a)
{
    block.Half(at + 0, a.range);
    block.Half(at + 2, a.height);
    block.Half(at + 4, a.impactWord);
    block.Byte(at + 6, a.impactByte);
    block.Byte(at + 7, a.damage);
    block.Byte(at + 8, a.segment);
    block.Byte(at + 9, a.onFrame);
    block.Byte(at + 10, a.onStep);
    block.Byte(at + 11, a.offFrame);
    block.Byte(at + 12, a.offStep);
    block.Byte(at + 13, a.duration);
    block.Byte(at + 14, a.steps);
    // The chances start at 15 and the step slots at 27, so at most twelve chances fit before the
    // slots would overwrite them.
    for (uint32_t i = 0; i < MONSTER_CHANCES; ++i)
        block.Byte(at + 15 + i, a.chances[i]);
    // All the slots are written whatever a.steps says; that count is stored at byte 14 on its own.
    for (uint32_t i = 0; i < MONSTER_ATTACK_STEPS; ++i)
        block.Byte(at + 27 + i, a.stepSlots[i]);
}

void WriteMissile(Block& block, uint32_t at, const MonsterMissileRow& m)
{
    block.Half(at + 0, m.launchValue);
    block.Half(at + 2, m.range);
    block.Byte(at + 4, m.launchFrame);
    block.Byte(at + 5, m.launchStep);
    block.Byte(at + 6, m.segment);
    block.Byte(at + 7, m.strength);
    block.Byte(at + 8, m.kind);
    block.Byte(at + 9, m.index);
    block.Byte(at + 11, m.lastOne);
    block.Byte(at + 12, m.percent);
    block.Byte(at + 13, m.steps);
    for (uint32_t i = 0; i < MONSTER_MISSILE_STEPS; ++i)
        block.Byte(at + 14 + i, m.stepSlots[i]);
}

void WriteEntry(Block& block, uint32_t at, const MonsterAnimEntryRow& e)
{
    block.Half(at + 0, e.distancePerFrame);
    block.Half(at + 2, e.rootDistance);
    block.Half(at + 4, e.speed);
    block.Byte(at + 6, e.blend);
    block.Byte(at + 7, e.startFrame);
    block.Byte(at + 8, e.nextBlend);
    block.Byte(at + 9, e.curve);
    block.Byte(at + 10, e.nextCurve);
    block.Byte(at + 11, e.eventSection);
    // An entry has room for three animations; the default entries fill the first and leave -1,
    // stored as 0xFF, in the other two.
    for (uint32_t i = 0; i < 3; ++i)
        block.Byte(at + 12 + i, e.animations[i]);
}

// Rows of one kind in a run, pointed at from field; none when empty.
template <typename Row, typename Write>
int64_t Rows(Block& block, uint32_t field, const std::vector<Row>& rows, uint32_t size, Write write)
{
    if (rows.empty())
        return -1;
    // Only the whole run is rounded up to a word, not each row: row i starts exactly i * size
    // bytes in, so size must be the record's true stride and cover everything the write function
    // stores.
    const uint32_t at = block.Append(size * rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i)
        write(block, at + i * size, rows[i]);
    block.Point(field, at);
    return at;
}

} // namespace

// Every slot starts as the reaction, so that a slot nobody assigned still names an entry. The
// assignments below are unchecked, so slots must be greater than 11 and than each of the three
// named slot numbers.
std::vector<int8_t> MonsterWriter_DefaultSlots(int32_t slots)
{
    std::vector<int8_t> list(size_t(slots), MONSTER_ENTRY_REACT);
    list[2] = MONSTER_ENTRY_WALK;
    list[3] = MONSTER_ENTRY_RUN;
    list[10] = MONSTER_ENTRY_STAND;
    list[11] = MONSTER_ENTRY_STAND;
    list[MONSTER_STEP_FORWARD_SLOT] = MONSTER_ENTRY_WALK;
    list[MONSTER_STEP_BACK_SLOT] = MONSTER_ENTRY_STEP_BACK;
    list[MONSTER_ATTACK_SLOT] = MONSTER_ENTRY_ATTACK;
    return list;
}

std::vector<MonsterAnimEntryRow> MonsterWriter_DefaultEntries()
{
    std::vector<MonsterAnimEntryRow> entries(MONSTER_ENTRIES);
    // Entry e plays animation e, which relies on the object's animations being listed in
    // MONSTER_ENTRY_* order, as MonsterObject_Description lists them.
    for (int8_t e = 0; e < MONSTER_ENTRIES; ++e)
        entries[size_t(e)].animations = {e, -1, -1};
    return entries;
}

MonsterAttributesDescription MonsterWriter_ArmedVillager(uint8_t knifeSegment)
{
    MonsterAttributesDescription d;
    d.typeWord = 0x2008;
    d.behaviourIndex = 1;
    // The subtraction turns a byte of the attribute record into an index: the segments start at
    // byte 24, so byte 35 is element 11, which MonsterWriter_Build writes back at 24 + 11.
    d.segments[35 - 24] = knifeSegment;
    d.segments[36 - 24] = MONSTER_VILLAGER_SECOND_KNIFE_SEGMENT;
    d.attacks[0].segment = knifeSegment;
    // The default description already holds one behaviour and one combat, so these additions
    // become number 1. The chain then runs from behaviourIndex 1 to behaviour 1, to combat 1, to
    // missile 0, the single knife row below.
    d.behaviours.push_back(MonsterBehaviourRecord{});
    d.behaviours[1].combat = 1;
    d.combats.push_back(MonsterCombatRecord{});
    d.combats[1].missile = 0;
    MonsterMissileRow knife;
    knife.segment = knifeSegment;
    d.missiles = {knife};
    return d;
}

MonsterAttributesDescription MonsterWriter_Flyer(const MonsterFlyerTuning& t)
{
    MonsterAttributesDescription d;
    d.typeWord = 0x1002;
    // The numbers below are byte offsets in the flyer's own tuning record, which must be at least
    // 17 bytes long. Bytes 0 and 1 keep the zero given here.
    d.kindTuning.assign(MONSTER_FLYER_TUNING_BYTES, 0);
    Put16(d.kindTuning, 2, uint16_t(t.diveHeight));
    Put16(d.kindTuning, 4, uint16_t(t.diveStep));
    Put16(d.kindTuning, 6, uint16_t(t.pursueStep));
    Put16(d.kindTuning, 8, t.attackStep);
    Put16(d.kindTuning, 10, uint16_t(t.attackRange));
    Put16(d.kindTuning, 12, uint16_t(t.diveDistance));
    d.kindTuning[14] = uint8_t(t.diveStartSlot);
    d.kindTuning[15] = uint8_t(t.diveLoopSlot);
    d.kindTuning[16] = uint8_t(t.diveAttack);
    d.kindSlots = {MONSTER_ENTRY_REACT, MONSTER_ENTRY_RUN};
    return d;
}

void MonsterDataImage::SetPointer(uint32_t field, uint32_t target)
{
    // A target equal to the block's size, just past its last byte, is still accepted.
    if (target > bytes.size())
        throw std::out_of_range("monster writer: a pointer target outside the block");
    // Clears the word and drops any earlier pointer at this field, so that setting a field twice
    // leaves one entry for it, not two.
    SetRaw(field, 0);
    pointers.emplace_back(field, target);
}

void MonsterDataImage::SetRaw(uint32_t field, uint32_t value)
{
    Put32(bytes, field, value);
    // The field must leave the pointer list, or it would still be treated as a link and the raw
    // value would not stand.
    std::erase_if(pointers, [field](const auto& pointer) { return pointer.first == field; });
}

MonsterDataImage MonsterWriter_Build(const MonsterAttributesDescription& d)
{
    Block block;
    MonsterDataImage image;
    MonsterDataLayout& layout = image.layout;
    // The attribute record has to be appended first: the ATTR_* and MONSTER_ATTR_* offsets are
    // used as they are, which holds only while it starts at 0.
    block.Append(MONSTER_ATTRIBUTES_BYTES);
    block.Word(0, d.magic);
    block.Word(ATTR_TYPE, d.typeWord);
    block.Byte(ATTR_BEHAVIOUR_INDEX, d.behaviourIndex);
    block.Byte(ATTR_BEHAVIOUR_INDEX + 1, d.lurkHost);
    for (uint32_t i = 0; i < d.segments.size(); ++i)
        block.Byte(ATTR_SEGMENTS + i, d.segments[i]);
    // This count comes from the behaviours, not from the list below: a list {1, 0, 1} over two
    // behaviours still writes 2 unless behaviourCount is given. The other counts can be overridden
    // in the same way.
    block.Byte(ATTR_BEHAVIOUR_COUNT, d.behaviourCount.value_or(int8_t(d.behaviours.size())));
    block.Byte(ATTR_COMBAT_COUNT, d.combatCount.value_or(int8_t(d.combats.size())));
    block.Byte(ATTR_ATTACK_COUNT, d.attackCount.value_or(int8_t(d.attacks.size())));
    block.Byte(ATTR_ENTRY_COUNT, d.entryCount.value_or(int8_t(d.entries.size())));

    // The list may reorder or repeat behaviours: {1, 0, 1} gives three pointers to two records.
    // Left empty, it names each behaviour once, in order.
    std::vector<int32_t> listed = d.behaviourList;
    if (listed.empty())
        for (int32_t b = 0; b < int32_t(d.behaviours.size()); ++b)
            listed.push_back(b);
    // Checked before the list is used, because the indices later pick offsets out of
    // layout.behaviours without a check.
    for (int32_t b : listed)
        if (b < 0 || size_t(b) >= d.behaviours.size())
            throw std::out_of_range("monster writer: the behaviour list names no behaviour");

    // Both pointer lists get their room before the records they point to; their words are linked
    // as the records' offsets become known.
    layout.behaviourList = block.Append(4 * listed.size());
    layout.combatList = block.Append(4 * d.combats.size());
    if (!listed.empty())
        block.Point(MONSTER_ATTR_BEHAVIOURS, layout.behaviourList);
    if (!d.combats.empty())
        block.Point(MONSTER_ATTR_COMBATS, layout.combatList);
    // Combats come before behaviours because a behaviour's combat pointer needs an offset that is
    // already settled.
    for (const MonsterCombatRecord& combat : d.combats) {
        const uint32_t at = block.Append(MONSTER_COMBAT_HEAD_BYTES + combat.attacks.size());
        WriteCombat(block, at, combat);
        // The size before the push is this combat's index, so combat 1 links the word four bytes
        // into the list. Swapping this with the push would shift every link by one word.
        block.Point(layout.combatList + 4 * uint32_t(layout.combats.size()), at);
        layout.combats.push_back(at);
    }
    for (const MonsterBehaviourRecord& behaviour : d.behaviours) {
        const uint32_t at = block.Append(MONSTER_BEHAVIOUR_BYTES);
        WriteBehaviour(block, at, behaviour);
        layout.behaviours.push_back(at);
        layout.slots.push_back(block.Signed(at + MONSTER_BEHAVIOUR_SLOTS, behaviour.slots));
        // These stay -1 for a behaviour without its own senses and are pushed all the same, so
        // that entry b of each layout list belongs to behaviour b.
        int64_t tuning = -1, masks = -1;
        if (behaviour.senseTuning) {
            tuning = block.Append(MONSTER_SENSE_TUNING_BYTES);
            WriteSenseTuning(block, uint32_t(tuning), *behaviour.senseTuning);
            block.Point(at + MONSTER_BEHAVIOUR_SENSE_TUNING, uint32_t(tuning));
        }
        if (behaviour.senseMasks) {
            masks = block.Append(MONSTER_SENSE_MASKS_BYTES);
            const MonsterSenseMasksRecord& m = *behaviour.senseMasks;
            const uint32_t words[4] = {m.enemy, m.ally, m.prey, m.fourth};
            for (uint32_t i = 0; i < 4; ++i)
                block.Word(uint32_t(masks) + 4 * i, words[i]);
            block.Point(at + MONSTER_BEHAVIOUR_SENSE_MASKS, uint32_t(masks));
        }
        layout.senseTuning.push_back(tuning);
        layout.senseMasks.push_back(masks);
        // A negative combat means none: the pointer field stays zero. An index past the last
        // combat throws.
        if (behaviour.combat >= 0) {
            if (size_t(behaviour.combat) >= d.combats.size())
                throw std::out_of_range("monster writer: a behaviour names no attack group");
            block.Point(at + MONSTER_BEHAVIOUR_COMBAT, layout.combats[size_t(behaviour.combat)]);
        }
        layout.idleSetLists.push_back(block.Signed(at + MONSTER_BEHAVIOUR_IDLE_SETS, behaviour.idleSets));
    }
    // Linked only now, since every behaviour record has its offset.
    for (uint32_t i = 0; i < listed.size(); ++i)
        block.Point(layout.behaviourList + 4 * i, layout.behaviours[size_t(listed[i])]);

    // Each of these is -1 in the layout when the description has no such rows, and its field in
    // the attribute record then has no pointer.
    layout.attacks = Rows(block, MONSTER_ATTR_ATTACKS, d.attacks, MONSTER_ATTACK_BYTES, WriteAttack);
    layout.missiles = Rows(block, MONSTER_ATTR_MISSILES, d.missiles, MONSTER_MISSILE_BYTES, WriteMissile);
    layout.entries = Rows(block, MONSTER_ATTR_ANIM_ENTRIES, d.entries, MONSTER_ANIM_ENTRY_BYTES, WriteEntry);
    layout.idleChoices = Rows(block, MONSTER_ATTR_IDLE_CHOICES, d.idleChoices, MONSTER_IDLE_CHOICE_BYTES,
                              [](Block& b, uint32_t at, const MonsterIdleChoice& c) {
                                  b.Byte(at, c.entry);
                                  b.Byte(at + 2, c.percent);
                              });
    layout.idleSets = Rows(block, MONSTER_ATTR_IDLE_SETS, d.idleSets, MONSTER_IDLE_SET_BYTES,
                           [](Block& b, uint32_t at, const MonsterIdleSet& s) {
                               if (s.choices.size() > MONSTER_IDLE_SET_CHOICES)
                                   throw std::out_of_range("monster writer: an idle set holds five choices");
                               b.Byte(at, s.mode);
                               b.Byte(at + 2, s.count.value_or(uint8_t(s.choices.size())));
                               // Unused places are filled with -1, so choices {4, 2} give 4, 2 and
                               // three bytes of 0xFF from byte 3 on, with a count of 2 at byte 2.
                               for (uint32_t i = 0; i < MONSTER_IDLE_SET_CHOICES; ++i)
                                   b.Byte(at + 3 + i, i < s.choices.size() ? s.choices[i] : -1);
                           });
    if (d.shatter) {
        std::vector<uint8_t> settings;
        // Each word goes out lowest byte first: 0x11223344 becomes 44, 33, 22, 11.
        for (uint32_t word : ObjectWriter_ShatterSettings(*d.shatter))
            for (int k = 0; k < 4; ++k)
                settings.push_back(uint8_t(word >> (8 * k)));
        layout.shatter = block.Raw(MONSTER_ATTR_SHATTER, settings);
    }
    layout.kindTuning = block.Raw(MONSTER_ATTR_KIND_TUNING, d.kindTuning);
    layout.kindSlots = block.Signed(MONSTER_ATTR_KIND_SLOTS, d.kindSlots);
    layout.further = block.Raw(MONSTER_ATTR_FURTHER, d.further);

    // The bytes move out only once all records are in. The layout holds offsets, so it stays valid
    // for the moved block.
    image.bytes = std::move(block.bytes);
    image.pointers = std::move(block.pointers);
    return image;
}

// Kept apart from the build so that a test can change the image's bytes or pointers in between.
void MonsterWriter_Apply(ObjectDescription& object, const MonsterDataImage& image)
{
    ObjectWriter_SetDataBytes(object, image.bytes, image.pointers);
}

void MonsterWriter_AddAttributes(ObjectDescription& object, const MonsterAttributesDescription& description)
{
    MonsterWriter_Apply(object, MonsterWriter_Build(description));
}
