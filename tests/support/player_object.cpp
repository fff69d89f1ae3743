#include "tests/support/player_object.h"

#include "engine/level/objects.h"
#include "tests/support/put_words.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

// After the fields (clear of the swim fields up to +160): the attack rows, the carry records, then
// the animation tables, so that the block ends with the empty-hands rows.
constexpr uint32_t ATTACK_TABLE_OFFSET = PLAYER_OBJECT_TUNING_BYTES;
constexpr uint32_t CARRY_TABLE_OFFSET = ATTACK_TABLE_OFFSET + 32;
constexpr uint32_t ANIM_SET_OFFSET = CARRY_TABLE_OFFSET + 16; // the animation-set rows
constexpr uint32_t ANIM_ROW_BYTES = 8;
constexpr uint8_t ANIM_ONCE = 1;
constexpr uint8_t ANIM_LOOP = 2;
// The object flag whose instances run while the world is frozen.
constexpr uint32_t OBJECT_RUNS_FROZEN = 0x40000;

void PutRow(std::vector<uint32_t>& data, uint32_t offset, const PlayerObjectAnimRow& row)
{
    data[offset / 4] = row.animation[0] | uint32_t(row.animation[1]) << 8 | uint32_t(row.animation[2]) << 16 |
                       uint32_t(row.blend) << 24;
    data[offset / 4 + 1] = row.mode | uint32_t(row.curve) << 8 | uint32_t(uint16_t(row.startFrame)) << 16;
}

// The block grows by whole words; pieces are placed at word boundaries.
struct BlockBuilder {
    ObjectDescription& object;
    uint32_t Append(const std::vector<uint8_t>& bytes)
    {
        const auto offset = uint32_t(object.data.size() * 4);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t word = 0;
            for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
                word |= uint32_t(bytes[i + k]) << (8 * k);
            object.data.push_back(word);
        }
        return offset;
    }
    uint32_t Words(uint32_t count) { return Append(std::vector<uint8_t>(count * 4, 0)); }
    void Point(uint32_t wordOffset, uint32_t target) { object.dataPointers.push_back({wordOffset / 4, target}); }
    // Replaces the pointer of the tuning word at byte offset.
    void Table(uint32_t tuningOffset, uint32_t target)
    {
        std::erase_if(object.dataPointers, [&](const auto& entry) { return entry.first == tuningOffset / 4; });
        Point(tuningOffset, target);
    }
};

void AddAttackSets(BlockBuilder& block, const std::vector<std::vector<PlayerAttackStep>>& sets)
{
    const uint32_t table = block.Words(uint32_t(sets.size()));
    for (size_t n = 0; n < sets.size(); ++n) {
        const uint32_t list = block.Words(uint32_t(sets[n].size() + 1));
        block.Point(table + uint32_t(4 * n), list);
        for (size_t i = 0; i < sets[n].size(); ++i) {
            const PlayerAttackStep& step = sets[n][i];
            std::vector<uint8_t> record(36, 0);
            record[0] = step.animation;
            record[1] = step.blend;
            record[2] = step.curve;
            record[3] = step.standBlend;
            record[4] = step.stepFrames;
            record[5] = step.chainFrame;
            record[8] = step.flags;
            record[11] = step.ribbonFirst;
            record[12] = step.ribbonLast;
            record[13] = step.ribbonKind;
            record[14] = step.ribbonSteps;
            record[15] = step.impactKind;
            Put16(record, 18, step.ribbonWidth);
            Put32(record, 20, step.ribbonColours[0]);
            Put32(record, 24, step.ribbonColours[1]);
            Put16(record, 32, step.strength);
            Put16(record, 34, step.damageFactor);
            block.Point(list + uint32_t(4 * i), block.Append(record));
        }
    }
    block.Table(16, table);
}

void AddCarryRecords(BlockBuilder& block, const std::vector<PlayerCarryStep>& records)
{
    std::vector<uint8_t> bytes(26 * records.size(), 0);
    for (size_t n = 0; n < records.size(); ++n) {
        const PlayerCarryStep& c = records[n];
        uint8_t* r = bytes.data() + 26 * n;
        const uint8_t head[10] = {c.windUp,   c.windUpBlend,    c.windUpCurve, c.aim,         c.aimBlend,
                                  c.aimCurve, c.throwAnimation, c.throwBlend,  c.throwFrames, c.standBlend};
        std::copy(std::begin(head), std::end(head), r);
        const int16_t limits[4] = {c.pitchUp, c.pitchDown, c.yawLeft, c.yawRight};
        for (uint32_t i = 0; i < 4; ++i)
            Put16(bytes, uint32_t(26 * n + 10 + 2 * i), uint16_t(limits[i]));
        Put16(bytes, 26 * n + 18, uint16_t(c.speed));
        Put16(bytes, 26 * n + 20, uint16_t(c.lift));
    }
    block.Table(20, block.Append(bytes));
}

void AddSequences(BlockBuilder& block, const std::vector<std::vector<PlayerSequenceStep>>& sequences)
{
    const uint32_t table = block.Words(uint32_t(4 * sequences.size()));
    for (size_t n = 0; n < sequences.size(); ++n) {
        uint32_t entry = table + uint32_t(16 * n);
        for (size_t i = 0; i < sequences[n].size(); ++i) {
            const PlayerSequenceStep& step = sequences[n][i];
            if (i > 0) {
                const uint32_t next = block.Words(4);
                block.Point(entry + 4, next);
                entry = next;
            }
            const std::vector<uint8_t> row = {
                step.animation, step.animation, step.animation, step.blend, step.mode, 0, 0, 0};
            block.Point(entry, block.Append(row));
            uint32_t* words = block.object.data.data() + entry / 4;
            words[2] = uint32_t(uint16_t(step.condition)) | uint32_t(uint16_t(step.frames)) << 16;
            words[3] = step.speed;
        }
    }
    block.Table(32, table);
}

// Segment 0's translation keys are the root's move over each key: the rise over keys 1 to 4,
// then the step forward over keys 5 and 6, so that the body is above the top before it moves
// over it; the first and last keys move nothing.
KeylistDescription PullUpKeylist(int16_t rise, int16_t forward)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    std::vector<int16_t> up(PLAYER_OBJECT_KEYS, 0), ahead(PLAYER_OBJECT_KEYS, 0);
    for (size_t k = 1; k <= 4; ++k)
        up[k] = int16_t(rise / 4);
    for (size_t k = 5; k <= 6; ++k)
        ahead[k] = int16_t(-forward / 2);
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, ahead}}, {0, KEYLIST_BIT_TRANSLATION_Z, {0, up}}};
    return keylist;
}

// The push's root: forward by a quarter of the whole over each of keys 1 to 4.
KeylistDescription PushKeylist(int16_t forward)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    std::vector<int16_t> ahead(PLAYER_OBJECT_KEYS, 0);
    for (size_t k = 1; k <= 4; ++k)
        ahead[k] = int16_t(-forward / 4);
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, ahead}}};
    return keylist;
}

// The move start's root: forward by k/28 of the whole over key k, 1 to 7, so that its speed rises
// key by key from a standstill.
KeylistDescription MoveStartKeylist(int16_t forward)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    std::vector<int16_t> ahead(PLAYER_OBJECT_KEYS, 0);
    for (size_t k = 1; k < size_t(PLAYER_OBJECT_KEYS); ++k)
        ahead[k] = int16_t(-forward * int32_t(k) / 28);
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, ahead}}};
    return keylist;
}

// A knock-back's root: back by `back` over keys 0 to the last but one, each key's share one step
// less than the key's before it (seven steps at key 0, one at the last but one), so that the blow's
// speed falls evenly to a standstill; the shares are cut from the running total, so that they add
// up.
KeylistDescription KnockBackKeylist(int16_t back)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    const int32_t keys = keylist.keyCount;
    std::vector<int16_t> behind(size_t(keys), 0);
    const int32_t steps = (keys - 1) * keys / 2;
    int32_t stepsSoFar = 0;
    for (int32_t k = 0; k + 1 < keys; ++k) {
        const int32_t before = back * stepsSoFar / steps;
        stepsSoFar += keys - 1 - k;
        behind[size_t(k)] = int16_t(back * stepsSoFar / steps - before);
    }
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, behind}}};
    return keylist;
}

// The climb's root: up by a sixth of the whole over each of keys 1 to 6.
KeylistDescription CrawlUpKeylist(int16_t rise)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    std::vector<int16_t> up(PLAYER_OBJECT_KEYS, 0);
    for (size_t k = 1; k <= 6; ++k)
        up[k] = int16_t(rise / 6);
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Z, {0, up}}};
    return keylist;
}

} // namespace

// Keylist event sub-kind 2, code 1 (on) or 2 (off) with value 6: the hit spheres of both hands,
// or the held weapon's.
namespace {
const std::vector<uint32_t> HIT_ON = {0x00060001u}, HIT_OFF = {0x00060002u};
// Codes 3 and 4: the feed's drawing-in opens and closes.
constexpr uint32_t FEED_OPEN = 3, FEED_CLOSE = 4;
constexpr uint32_t GLYPH_TRIGGER = 8; // the effect command's kind byte
} // namespace

KeylistDescription PlayerObject_Keylist()
{
    KeylistDescription keylist;
    keylist.segmentCount = PLAYER_OBJECT_SEGMENTS;
    keylist.keyCount = PLAYER_OBJECT_KEYS;
    keylist.sectionFirstSegments = {0, 14, 50};
    // A foot sound {id, volume, pitch, distance} and the hit spheres of both hands (code 1, value 6).
    keylist.events = {{0, 0, PLAYER_OBJECT_FOOT_FRAME, {0x00500007u, 0x0DAC0000u}},
                      {0, 2, PLAYER_OBJECT_HIT_FRAME, HIT_ON}};
    return keylist;
}

KeylistDescription PlayerObject_GaitKeylist(int32_t footBit)
{
    KeylistDescription keylist = PlayerObject_Keylist();
    keylist.keyCount = PLAYER_OBJECT_GAIT_KEYS;
    // Keylist events of sub-kind 2: code 5 sets event-flag bit n, code 6 clears it.
    const auto bit = uint32_t(footBit) << 16;
    keylist.events.push_back({0, 2, PLAYER_OBJECT_GAIT_FOOT_FRAME, {bit | 5}});
    keylist.events.push_back({0, 2, int16_t(PLAYER_OBJECT_GAIT_FOOT_FRAME + 1), {bit | 6}});
    return keylist;
}

PlayerCarryStep PlayerObject_GrabRecord()
{
    PlayerCarryStep grab;
    grab.windUp = PLAYER_OBJECT_GRAB;
    grab.windUpBlend = 1;
    grab.throwAnimation = PLAYER_OBJECT_THROW;
    grab.throwBlend = 1;
    grab.throwFrames = PLAYER_OBJECT_GRAB_HOLD;
    grab.standBlend = 3;
    grab.speed = PLAYER_OBJECT_THROW_SPEED;
    return grab;
}

PlayerObjectAnimRow PlayerObject_AnimSetRow(int32_t row)
{
    const int32_t base = row - row % 4;
    const bool loops = (base >= 52 && base < 72) || base == 76 || base == 84;
    const auto animation = uint8_t(160 + row / 4);
    return {{animation, animation, animation}, 2, loops ? ANIM_LOOP : ANIM_ONCE, 0, int16_t(row % 4)};
}

// The animation of the walk's rows 60 to 63 (then the trot's and the run's).
constexpr int32_t HELD_WALK = 160 + 60 / 4;

// Empty-hands row n plays animation 216 + n.
constexpr int32_t EMPTY_HANDS_FIRST_ANIMATION = 216;
static_assert(PLAYER_OBJECT_MOVE_START == EMPTY_HANDS_FIRST_ANIMATION, "the move start is row 0");
static_assert(PLAYER_OBJECT_KNOCK_BACK_HEAVY < PLAYER_OBJECT_KNOCK_BACK_LIGHT,
              "both knock-backs within the light one's count");
static_assert(PLAYER_OBJECT_BLADE_FINISH == EMPTY_HANDS_FIRST_ANIMATION + 24, "the blade finish is row 24");

PlayerObjectAnimRow PlayerObject_EmptyHandsRow(int32_t row)
{
    const auto animation = uint8_t(EMPTY_HANDS_FIRST_ANIMATION + row);
    return {{animation, animation, animation}, 3, row == 1 ? ANIM_LOOP : ANIM_ONCE, 0, 0};
}

ObjectDescription PlayerObject_Description(const PlayerObjectOptions& options)
{
    ObjectDescription object;
    object.name = "talvor";
    object.familyKey = "talvor__";
    // The glyph ring freezes the world; the player runs the ring.
    object.flags |= OBJECT_RUNS_FROZEN;
    ObjectModelEntry model;
    for (int32_t i = 0; i < PLAYER_OBJECT_SEGMENTS; ++i) {
        ObjectHitSegment segment;
        segment.rest = {0, 0, int16_t(i == 0 ? 0 : 10)};
        if (i == 0) {
            segment.firstVertex = 0;
            segment.lastVertex = 2;
        }
        model.segments.push_back(segment);
    }
    if (options.handSphereRadius != 0) {
        ObjectHitSphere hand;
        hand.radius = options.handSphereRadius;
        hand.id = PLAYER_OBJECT_HAND_SPHERE_ID;
        for (const int32_t segment : PLAYER_OBJECT_HAND_SEGMENTS)
            model.segments[size_t(segment)].sphereShapes = {hand};
    }
    if (options.bodySphereRadius != 0) {
        ObjectHitSphere body;
        // Segment 1 stands on segment 0 at its rest height.
        body.centre[2] = int16_t(options.bodySphereHeight - model.segments[1].rest[2]);
        body.radius = options.bodySphereRadius;
        body.id = options.bodySphereId;
        model.segments[1].sphereShapes = {body};
        object.flags |= OBJECT_TERRAIN_SPHERES;
    }
    model.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}};
    model.normals = {{0, 0, 4096}};
    const ObjectFace face = {0, 1, 2, 0, -1, 0, 0x808080};
    if (options.bodyHeight != 0) {
        // The solid body: an upright prism whose front and back are the triangle (so that from
        // behind it hides no more of the view than the triangle did), its front toward -y.
        const int16_t w = int16_t(options.bodyHeight / 4), d = int16_t(options.bodyHeight / 8), top = options.bodyHeight;
        model.vertices = {{int16_t(-w), int16_t(-d), 0, 0}, {w, int16_t(-d), 0, 0}, {0, int16_t(-d), top, 0},
                          {int16_t(-w), d, 0, 0},           {w, d, 0, 0},           {0, d, top, 0}};
        model.segments[0].lastVertex = 5;
        constexpr uint8_t UNLIT = 0x08;
        const uint32_t body = (options.bodyColour & 0xFFFFFF) | 0x20000000;
        const uint32_t front = (options.frontColour & 0xFFFFFF) | 0x20000000;
        // Each face wound so that it faces out: front, back, bottom, right side, left side.
        const std::array<std::array<uint16_t, 3>, 8> faces = {
            {{0, 1, 2}, {3, 5, 4}, {0, 4, 1}, {0, 3, 4}, {1, 4, 5}, {1, 5, 2}, {0, 2, 5}, {0, 5, 3}}};
        for (size_t f = 0; f < faces.size(); ++f)
            model.faces.push_back({faces[f][0], faces[f][1], faces[f][2], UNLIT, -1, 0, f == 0 ? front : body});
    } else {
        model.faces.assign(size_t(options.faces), face);
    }
    model.boundingRadius = 200;
    object.models = {model};
    for (int32_t i = 0; i < options.animations; ++i) {
        // The gaits of empty hands and the held kinds' gait rows (60, 64 and 68 plus the kind).
        const int32_t footBit = i == 123 || i == HELD_WALK ? 0 : i == 124 || i == HELD_WALK + 1 ? 4
                                : i == 2 || i == HELD_WALK + 2                                ? 8
                                                                                              : -1;
        object.animations.push_back(
            {1, "", 0, footBit < 0 ? PlayerObject_Keylist() : PlayerObject_GaitKeylist(footBit)});
    }
    if (options.strikesOnlyInTheSwing) {
        for (ObjectAnimationEntry& animation : object.animations)
            std::erase_if(animation.keylist->events, [](const KeylistEventEntry& e) { return e.id == 2 && e.data == HIT_ON; });
        object.animations.resize(PLAYER_OBJECT_SWING + 1, {1, "", 0, PlayerObject_Keylist()});
        object.animations[PLAYER_OBJECT_SWING].keylist->events = {{0, 2, PLAYER_OBJECT_SWING_HIT, HIT_ON},
                                                                  {0, 2, PLAYER_OBJECT_SWING_HIT_END, HIT_OFF}};
    }
    if (options.grabsEnemies) {
        // Plain keys: neither strikes.
        object.animations.resize(std::max<size_t>(object.animations.size(), PLAYER_OBJECT_SWING + 1),
                                 {1, "", 0, PlayerObject_Keylist()});
        for (const uint8_t animation : {PLAYER_OBJECT_GRAB, PLAYER_OBJECT_THROW}) {
            object.animations.resize(std::max<size_t>(object.animations.size(), animation + 1u),
                                     {1, "", 0, PlayerObject_Keylist()});
            std::erase_if(object.animations[animation].keylist->events,
                          [](const KeylistEventEntry& e) { return e.id == 2 && e.data == HIT_ON; });
        }
    }
    if (options.castsGlyphs) {
        object.animations.resize(std::max<size_t>(object.animations.size(), PLAYER_OBJECT_CAST + 1u),
                                 {1, "", 0, PlayerObject_Keylist()});
        // Plain keys but the one effect command {kind 8: the glyph's trigger, 0, 0, 0}.
        object.animations[PLAYER_OBJECT_CAST].keylist->events = {{0, 1, PLAYER_OBJECT_CAST_TRIGGER, {GLYPH_TRIGGER}}};
    }
    if (options.pullUpRise != 0 && options.animations > PLAYER_OBJECT_PULL_UP)
        object.animations[PLAYER_OBJECT_PULL_UP].keylist = PullUpKeylist(options.pullUpRise, options.pullUpForward);
    if (options.pushForward != 0 && options.animations > PLAYER_OBJECT_PUSH)
        object.animations[PLAYER_OBJECT_PUSH].keylist = PushKeylist(options.pushForward);
    if (options.moveStart != 0 && options.animations > PLAYER_OBJECT_MOVE_START)
        object.animations[PLAYER_OBJECT_MOVE_START].keylist = MoveStartKeylist(options.moveStart);
    if (options.knockBack != 0 && options.animations > PLAYER_OBJECT_KNOCK_BACK_LIGHT) {
        for (const int32_t knockBack : {PLAYER_OBJECT_KNOCK_BACK_LIGHT, PLAYER_OBJECT_KNOCK_BACK_HEAVY})
            object.animations[size_t(knockBack)].keylist = KnockBackKeylist(options.knockBack);
    }
    for (const int32_t feed : PLAYER_OBJECT_FEED_ANIMATIONS) {
        if (options.animations <= feed)
            continue;
        KeylistDescription& keylist = *object.animations[size_t(feed)].keylist;
        keylist.keyCount = PLAYER_OBJECT_FEED_KEYS;
        keylist.events.push_back({0, 2, PLAYER_OBJECT_FEED_OPEN, {FEED_OPEN}});
        keylist.events.push_back({0, 2, PLAYER_OBJECT_FEED_CLOSE, {FEED_CLOSE}});
    }
    if (options.animations > PLAYER_OBJECT_BLADE_FINISH)
        object.animations[PLAYER_OBJECT_BLADE_FINISH].keylist->keyCount = PLAYER_OBJECT_BLADE_FINISH_KEYS;
    const bool crawls = options.crawlRise != 0 && options.animations > PLAYER_OBJECT_CRAWL_UP;
    if (crawls)
        object.animations[PLAYER_OBJECT_CRAWL_UP].keylist = CrawlUpKeylist(options.crawlRise);
    const uint32_t emptyHandsOffset = ANIM_SET_OFFSET + uint32_t(options.animSetRows) * ANIM_ROW_BYTES;
    const uint32_t end = emptyHandsOffset + uint32_t(options.emptyHandsRows) * ANIM_ROW_BYTES;
    object.data.assign(end / 4, 0);
    object.data[1] = PLAYER_OBJECT_RIBBON_COLOURS[0];
    object.data[2] = PLAYER_OBJECT_RIBBON_COLOURS[1];
    object.dataPointers = {
        {4, ATTACK_TABLE_OFFSET}, {5, CARRY_TABLE_OFFSET}, {6, ANIM_SET_OFFSET}, {7, emptyHandsOffset}};
    for (int32_t row = 0; row < options.animSetRows; ++row)
        PutRow(object.data, ANIM_SET_OFFSET + uint32_t(row) * ANIM_ROW_BYTES, PlayerObject_AnimSetRow(row));
    for (int32_t row = 0; row < options.emptyHandsRows; ++row) {
        PlayerObjectAnimRow entry = PlayerObject_EmptyHandsRow(row);
        if (crawls && row == PLAYER_OBJECT_CRAWL_UP_ROW)
            std::fill(std::begin(entry.animation), std::end(entry.animation), uint8_t(PLAYER_OBJECT_CRAWL_UP));
        PutRow(object.data, emptyHandsOffset + uint32_t(row) * ANIM_ROW_BYTES, entry);
    }
    object.data[11] = uint16_t(options.aimDistance);
    object.data[12] = uint16_t(options.materialRate) | uint32_t(uint16_t(options.spectralRate)) << 16;
    object.data[13] = uint16_t(options.damageCooldown) | uint32_t(uint16_t(options.shiftCooldown)) << 16;
    // Attack rows: a strength half-word at +32 of the first row, its kind byte at +15.
    object.data[ATTACK_TABLE_OFFSET / 4 + 3] = 0x07000000;
    object.data[ATTACK_TABLE_OFFSET / 4 + 8] = 0x00000200;
    // One carry record {kind, segment, offset}.
    object.data[CARRY_TABLE_OFFSET / 4] = 1;
    object.data[CARRY_TABLE_OFFSET / 4 + 1] = 31;
    for (size_t i = 0; i < options.swim.size(); ++i)
        object.data[PLAYER_OBJECT_SWIM_FIRST / 4 + i] = uint32_t(options.swim[i]);
    BlockBuilder block{object};
    if (!options.attackSets.empty())
        AddAttackSets(block, options.attackSets);
    if (!options.carryRecords.empty()) {
        AddCarryRecords(block, options.carryRecords);
    } else if (options.grabsEnemies) {
        std::vector<PlayerCarryStep> rows(PLAYER_OBJECT_CARRY_ROWS);
        rows[PLAYER_OBJECT_CARRY_GRABBED] = PlayerObject_GrabRecord();
        AddCarryRecords(block, rows);
    }
    if (!options.sequences.empty())
        AddSequences(block, options.sequences);
    else if (options.castsGlyphs)
        AddSequences(block, std::vector<std::vector<PlayerSequenceStep>>(
                                PLAYER_OBJECT_CAST_SEQUENCES, {{.animation = PLAYER_OBJECT_CAST, .blend = 2}}));
    return object;
}
