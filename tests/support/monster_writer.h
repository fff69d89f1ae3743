// A monster's attribute data for tests: the 80-byte attribute record (magic 0xACE00065) at the
// start of the object's data block and every record it points to (behaviours with their slot
// lists, sense tuning, sense masks and idle-set lists; attack groups with their attack indexes;
// attack, missile and animation-entry rows; idle choices and sets; the shatter settings; a kind
// tuning record, a kind slot list and the further record at +12 as raw bytes), each pointer an
// offset in the block that the object's relocation turns into an address.
//
// A default description is the smallest working monster, with the values a game monster's data
// carries: a generic kind (type word 0x2), one behaviour (hurt and repelled by the three hazards,
// affected by every glyph, head tracking on its sensing segment), one attack group (dodging an
// attack that threatens it, with its dodge distances and lateral band) with one attack row
// (chance entry 3 = 100, within attack range), effect segments on the body, the five animation
// entries of MONSTER_ENTRY_*, one idle choice in one idle set, and every slot a reachable state
// plays named. Hostile data: override a count, or build the image, change its
// bytes at the offsets its layout gives, point a field elsewhere or leave it unrelocated, then
// apply it.
//
// Example:
//   MonsterAttributesDescription attributes;
//   attributes.attacks[0].offStep = 1;                // byte 12 not below the step count
//   MonsterWriter_AddAttributes(object, attributes);  // object: an ObjectDescription
//
//   MonsterDataImage image = MonsterWriter_Build({});
//   image.SetRaw(MONSTER_ATTR_ATTACKS, 0x00100000);   // a pointer outside the object
//   MonsterWriter_Apply(object, image);
#pragma once

#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

constexpr uint32_t MONSTER_ATTRIBUTES_MAGIC = 0xACE00065;
// Record sizes as stored.
constexpr uint32_t MONSTER_ATTRIBUTES_BYTES = 80, MONSTER_BEHAVIOUR_BYTES = 82, MONSTER_SENSE_TUNING_BYTES = 18,
                   MONSTER_SENSE_MASKS_BYTES = 16, MONSTER_COMBAT_HEAD_BYTES = 44, MONSTER_ATTACK_BYTES = 32,
                   MONSTER_MISSILE_BYTES = 16, MONSTER_ANIM_ENTRY_BYTES = 16, MONSTER_IDLE_CHOICE_BYTES = 4,
                   MONSTER_IDLE_SET_BYTES = 8, MONSTER_SHATTER_BYTES = 20;
// Slots 0-44; the kinds 4, 0x802 and 0x1002 also have slot 45.
constexpr int32_t MONSTER_SLOTS = 45, MONSTER_SLOTS_WITH_PULL = 46;
constexpr int32_t MONSTER_BEHAVIOUR_TYPES = 17; // entries of an idle-set list
constexpr int32_t MONSTER_CHANCES = 12;         // a chance table's entries, one per other-state bit
constexpr int32_t MONSTER_ATTACK_STEPS = 5, MONSTER_MISSILE_STEPS = 2;
constexpr int32_t MONSTER_IDLE_SET_CHOICES = 5;

// Pointer fields of the attribute record.
constexpr uint32_t MONSTER_ATTR_KIND_TUNING = 4, MONSTER_ATTR_KIND_SLOTS = 8, MONSTER_ATTR_FURTHER = 12,
                   MONSTER_ATTR_BEHAVIOURS = 48, MONSTER_ATTR_COMBATS = 52, MONSTER_ATTR_ATTACKS = 56,
                   MONSTER_ATTR_MISSILES = 60, MONSTER_ATTR_ANIM_ENTRIES = 64, MONSTER_ATTR_IDLE_CHOICES = 68,
                   MONSTER_ATTR_IDLE_SETS = 72, MONSTER_ATTR_SHATTER = 76;
// Pointer fields of a behaviour record.
constexpr uint32_t MONSTER_BEHAVIOUR_SLOTS = 0, MONSTER_BEHAVIOUR_SENSE_TUNING = 4, MONSTER_BEHAVIOUR_COMBAT = 8,
                   MONSTER_BEHAVIOUR_SENSE_MASKS = 12, MONSTER_BEHAVIOUR_IDLE_SETS = 16;

// The default animation entries (and the object's animations of the same numbers,
// monster_object.h): stand (looping), walk and run (root motion), one attack, a short reaction,
// and a step back (root motion backward).
constexpr int8_t MONSTER_ENTRY_STAND = 0, MONSTER_ENTRY_WALK = 1, MONSTER_ENTRY_RUN = 2, MONSTER_ENTRY_ATTACK = 3,
                 MONSTER_ENTRY_REACT = 4, MONSTER_ENTRY_STEP_BACK = 5;
constexpr int32_t MONSTER_ENTRIES = 6;
// The slot the default attack's step plays: one that no generic state plays for itself (slots 6-9
// are the moves of the attack choice).
constexpr int32_t MONSTER_ATTACK_SLOT = 33;
constexpr int32_t MONSTER_STEP_FORWARD_SLOT = 6, MONSTER_STEP_BACK_SLOT = 7;

struct MonsterSenseTuningRecord {
    int16_t sightYaw = 2048; // all round
    uint16_t sightRange = 8000;
    int16_t sightPitch = 1024;
    int16_t hearingYaw = 2048;
    uint16_t hearingRange = 6000;
    int16_t hearingPitch = 1024;
    uint16_t closeRange = 1500; // the player counts as close through a wall
    int16_t noticeRange = 3000;
    int16_t allyRange = 2000;
};

struct MonsterSenseMasksRecord {
    uint32_t enemy = 0x1; // the player
    uint32_t ally = 0;
    uint32_t prey = 0;
    uint32_t fourth = 0;
};

// The default slot list: walk, run and stand where the states expect them, the step forward of
// the attack choice a walk and its step back the step back, the attack at MONSTER_ATTACK_SLOT,
// and every other slot the short reaction entry (the side steps step in place).
std::vector<int8_t> MonsterWriter_DefaultSlots(int32_t slots = MONSTER_SLOTS);

constexpr uint8_t MONSTER_HAZARD_KILLS = 2; // a hazard reaction: dying, state 16

struct MonsterBehaviourRecord {
    std::vector<int8_t> slots = MonsterWriter_DefaultSlots(); // empty: null pointer
    std::optional<MonsterSenseTuningRecord> senseTuning = MonsterSenseTuningRecord{};
    std::optional<MonsterSenseMasksRecord> senseMasks = MonsterSenseMasksRecord{};
    int32_t combat = 0; // index into the attribute's attack groups; -1 null
    // Per behaviour type, an index into the idle sets (-1: set 0); empty: null pointer.
    std::vector<int8_t> idleSets = std::vector<int8_t>(MONSTER_BEHAVIOUR_TYPES, 0);
    int16_t scale = 4096;
    int16_t probeDepth = 320;
    int16_t attackReach = 400;
    int16_t pursuitRange = 8000;
    // Default, walking, running, facing: each its own, so that a rate read from the wrong place shows.
    std::array<int16_t, 4> turnRates = {128, 160, 192, 256};
    int16_t memorySeconds = 5;
    uint8_t model = 0;
    uint8_t queryTwo = 0;                            // byte 39
    uint8_t queryZero = 0;                           // byte 41
    uint8_t sections = 1;                            // byte 42
    std::array<uint8_t, 3> lastSegments = {0, 0, 0}; // bytes 43-45
    uint16_t wanderRadius = 1000;
    uint16_t leashRadius = 3000;
    uint8_t startType = 0;  // byte 52
    uint8_t noticeType = 1; // byte 53: pursue
    uint8_t spectral = 0;
    // Bytes 56-58, the reactions to hazards 64, 32 and 16: water and sunlight kill (state 16), and
    // the white and blue glyphs affect it. Not burning: the terrain step counts the frame's wall
    // contact as a burning one, so a monster that burns dies at the first wall it touches.
    std::array<uint8_t, 3> hazards = {MONSTER_HAZARD_KILLS, MONSTER_HAZARD_KILLS, 0};
    std::array<uint8_t, 2> avoidance = {1, 1}; // bytes 59, 60: avoids ground 0x80 and 0x200; the stun glyph
    std::array<uint8_t, 3> fadeColour = {255, 0, 0}; // bytes 63-65
    int16_t shortestJump = 200, longestJump = 1200, jumpAngle = 512;
    int16_t jumpSpeeds[2] = {40, 60};
    int16_t jumpError = 100;
    int16_t groundExtraHeight = 100, groundExtraDepth = 400;
};

// An attack group: 44 bytes of fields, then its attack indexes.
constexpr int16_t MONSTER_DODGE_DISTANCE = 600, MONSTER_DODGE_DISTANCE_WALKING = 800;
constexpr int16_t MONSTER_LATERAL_BAND = 300;
constexpr int8_t MONSTER_DODGE_CHANCE = 30; // percent
struct MonsterCombatRecord {
    int16_t stunnedTime = 3000, stunEffectTime = 1000;
    int16_t regeneration = 0;
    int16_t deadDuration = 5000;    // state 24
    int16_t grabbedDuration = 3000; // state 10
    int16_t range = 0;              // 0: set at load
    int16_t nearNotice = 1000;
    int16_t leaderFollow = 0;
    int16_t dodge[2] = {MONSTER_DODGE_DISTANCE, MONSTER_DODGE_DISTANCE_WALKING}; // s16 16, 18
    int16_t lateralBand = MONSTER_LATERAL_BAND;
    int16_t feedStrength = 0, feedRange = 0, feedDuration = 0;
    int8_t health = 16;                      // x 256: one blade hit of 0x3000 empties it
    std::optional<uint8_t> attackCount = {}; // byte 29; none: the attacks' count
    int8_t missile = -1;
    int8_t special = 0;
    // Entry 11 (other-state 0x800): the target's attack threatens it.
    std::array<int8_t, MONSTER_CHANCES> dodgeTable = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, MONSTER_DODGE_CHANCE};
    std::vector<int8_t> attacks = {0}; // indexes into the attack rows
};

struct MonsterAttackRow {
    int16_t range = 400;
    int16_t height = 140; // the test player's segment 14 above the monster on one floor
    int16_t impactWord = 0;
    int8_t impactByte = 0;
    int8_t damage = 16;
    uint8_t segment = 1; // whose attack spheres go on
    uint8_t onFrame = 2, onStep = 0;
    uint8_t offFrame = 6, offStep = 0;
    uint8_t duration = 30; // 30 Hz frames
    uint8_t steps = 1;
    std::array<int8_t, MONSTER_CHANCES> chances = {0, 0, 0, 100}; // entry 3: within attack range
    std::array<int8_t, MONSTER_ATTACK_STEPS> stepSlots = {MONSTER_ATTACK_SLOT, -1, -1, -1, -1};
};

struct MonsterMissileRow {
    int16_t launchValue = 0;
    int16_t range = 3000;
    uint8_t launchFrame = 2, launchStep = 0;
    uint8_t segment = 0;
    uint8_t strength = 0; // byte 7: a flame's strength (x 256 in the hit on the player)
    uint8_t kind = 3;     // carried
    uint8_t index = 2;
    uint8_t lastOne = 0; // byte 11
    uint8_t percent = 100;
    uint8_t steps = 1;
    std::array<int8_t, MONSTER_MISSILE_STEPS> stepSlots = {MONSTER_ATTACK_SLOT, -1};
};

struct MonsterAnimEntryRow {
    int16_t distancePerFrame = 0, rootDistance = 0; // filled at load
    int16_t speed = 4096;
    uint8_t blend = 2, startFrame = 0;
    uint8_t nextBlend = 2, curve = 0, nextCurve = 0;
    uint8_t eventSection = 0;
    std::array<int8_t, 3> animations = {0, -1, -1}; // per section (-1: section 0's)
};

struct MonsterIdleChoice {
    int8_t entry = MONSTER_ENTRY_STAND;
    uint8_t percent = 100;
};

struct MonsterIdleSet {
    uint8_t mode = 2;                  // looping
    std::optional<uint8_t> count = {}; // none: the choices' count
    std::vector<int8_t> choices = {0};
};

// The default rows: one per MONSTER_ENTRY_*, animation n for entry n.
std::vector<MonsterAnimEntryRow> MonsterWriter_DefaultEntries();

// The drain effects' frames of the drained and lifted animations (the reaction entry's keys).
constexpr uint8_t MONSTER_DRAIN_SPARK_FRAME = 1, MONSTER_DRAIN_EMITTER_FRAME = 3;

struct MonsterAttributesDescription {
    uint32_t magic = MONSTER_ATTRIBUTES_MAGIC;
    std::vector<uint8_t> kindTuning = {}; // raw bytes; empty: null pointer
    std::vector<int8_t> kindSlots = {};
    std::vector<uint8_t> further = {}; // the record behind +12
    uint32_t typeWord = 0x2;
    uint8_t behaviourIndex = 0;
    uint8_t lurkHost = 255; // byte 23: the lurk state's host, a row of the named-object registry (255 none)
    // Bytes 24-39: segments (burning 24 the root, where a corpse's dissolve starts; the rest the
    // sensing segment 1: head 25, head tracking 26 and 34, effects and carried objects 27-37),
    // then the two drain-effect frames at 38 and 39.
    std::array<uint8_t, 16> segments = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, MONSTER_DRAIN_SPARK_FRAME,
                                        MONSTER_DRAIN_EMITTER_FRAME};
    std::vector<MonsterBehaviourRecord> behaviours = {MonsterBehaviourRecord{}};
    // The behaviour list at +48 by index into behaviours (a record may be listed twice); empty:
    // each once in order.
    std::vector<int32_t> behaviourList = {};
    std::vector<MonsterCombatRecord> combats = {MonsterCombatRecord{}};
    std::vector<MonsterAttackRow> attacks = {MonsterAttackRow{}};
    std::vector<MonsterMissileRow> missiles = {}; // empty: null pointer
    std::vector<MonsterAnimEntryRow> entries = MonsterWriter_DefaultEntries();
    std::vector<MonsterIdleChoice> idleChoices = {MonsterIdleChoice{}};
    std::vector<MonsterIdleSet> idleSets = {MonsterIdleSet{}};
    std::optional<ShatterDescription> shatter = ShatterDescription{};
    // The stored counts at 40, 41, 42 and 44; none: the lists' sizes.
    std::optional<int8_t> behaviourCount = {}, combatCount = {}, attackCount = {}, entryCount = {};
};

// The armed villager (type word 0x2008): behaviour 0 fights hand to hand, behaviour 1 (the
// default index) carries its knives at the carry segments (bytes 35 and 36) and throws one (a
// carried missile row, index 2, leaving from byte 35's segment, in its own attack group); every
// attack row strikes with byte 35's segment, where the knife's own sphere switches on; the knife
// segment is the caller's (a hand ahead of the body, VillagerObject_Options).
constexpr uint8_t MONSTER_VILLAGER_KNIFE_SEGMENT = 1, MONSTER_VILLAGER_SECOND_KNIFE_SEGMENT = 0;
MonsterAttributesDescription MonsterWriter_ArmedVillager(uint8_t knifeSegment = MONSTER_VILLAGER_KNIFE_SEGMENT);

// The flyer (type word 0x1002): its 17-byte kind tuning record (attribute +4) and the kind slots
// its dive plays (attribute +8): the dive start and loop (kind slots 0 and 1 by default, the
// reaction and the run entries), and the attack row of the dive's attack.
struct MonsterFlyerTuning {
    int16_t diveHeight = 300;                   // s16 at 2: above the target during a dive
    int16_t diveStep = 40;                      // s16 at 4
    int16_t pursueStep = 25;                    // s16 at 6: the climb while pursuing
    uint16_t attackStep = 10;                   // u16 at 8: while attacking or feeding
    int16_t attackRange = 500;                  // s16 at 10: a dive nearer becomes an attack
    int16_t diveDistance = 1500;                // s16 at 12: a target farther starts a dive
    int8_t diveStartSlot = 0, diveLoopSlot = 1; // 14, 15
    int8_t diveAttack = 0;                      // 16
};
constexpr uint32_t MONSTER_FLYER_TUNING_BYTES = 17;
MonsterAttributesDescription MonsterWriter_Flyer(const MonsterFlyerTuning& tuning = {});

// Where each record lies in the block (byte offsets; -1 for none).
struct MonsterDataLayout {
    uint32_t behaviourList = 0, combatList = 0;
    std::vector<uint32_t> behaviours, combats;
    std::vector<int64_t> slots, senseTuning, senseMasks, idleSetLists; // per behaviour
    int64_t attacks = -1, missiles = -1, entries = -1, idleChoices = -1, idleSets = -1, shatter = -1;
    int64_t kindTuning = -1, kindSlots = -1, further = -1;
};

// The built block with its pointer fields {field offset, target offset}, both in the block.
struct MonsterDataImage {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    MonsterDataLayout layout;

    // The field at `field` points at byte `target` of the block (up to its end: a record
    // there runs past the block).
    void SetPointer(uint32_t field, uint32_t target);
    // The field holds `value` as it stands and is not relocated (0: a null pointer).
    void SetRaw(uint32_t field, uint32_t value);
};

MonsterDataImage MonsterWriter_Build(const MonsterAttributesDescription& description);
// The image as the object's data block (replacing any data it had).
void MonsterWriter_Apply(ObjectDescription& object, const MonsterDataImage& image);
void MonsterWriter_AddAttributes(ObjectDescription& object, const MonsterAttributesDescription& description);
