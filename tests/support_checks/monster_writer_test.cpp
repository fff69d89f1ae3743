// The monster writers read back: the object loaded and relocated by the engine, then the attribute
// data and its records read at their stored offsets.
#include "tests/support/monster_object.h"
#include "tests/support/monster_writer.h"
#include "tests/support/soul_object.h"
#include "tests/support/wall_boss_area.h"

#include "platform/console_ptr.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "engine/level/world_calls.h"
#include "tests/support/anim_instance.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/instance_world.h"
#include "world/collision.h"
#include "world/root_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

int32_t S8(const uint8_t* at)
{
    return int8_t(at[0]);
}
int32_t S16(const uint8_t* at)
{
    return int16_t(at[0] | at[1] << 8);
}
uint32_t U32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
const uint8_t* Follow(const uint8_t* at)
{
    return HostPointerOf<const uint8_t>(U32(at));
}

const Object* Place(const ObjectDescription& description)
{
    InstanceWorld_Start();
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

const uint8_t* AttributesOf(const Object* object)
{
    return reinterpret_cast<const uint8_t*>(object->data.get());
}

// A record behind the pointer at `field` of `record`, checked to lie whole inside the object.
const uint8_t* Record(const Object* object, const uint8_t* record, uint32_t field, uint32_t bytes)
{
    const uint8_t* target = Follow(record + field);
    EXPECT_TRUE(Object_Contains(object, target, bytes)) << "field " << field;
    return Object_Contains(object, target, bytes) ? target : nullptr;
}

TEST(MonsterWriter, TheSmallestMonsterReadsBackAtItsRecordsOffsets)
{
    const Object* object = Place(MonsterObject_Description());
    ASSERT_EQ(object->flags2 & 0x80000, 0x80000u);
    const uint8_t* a = AttributesOf(object);
    ASSERT_TRUE(Object_Contains(object, a, 80));
    EXPECT_EQ(U32(a), 0xACE00065u);
    EXPECT_EQ(U32(a + 16), 0x2u);
    EXPECT_EQ(a[22], 0);
    // The burning at the root, from which a corpse dissolves to the head; every other segment
    // byte on the sensing segment: head, head tracking (26 and 34), effects and carried objects;
    // the drain effects' frames within the reaction's keys.
    EXPECT_EQ(a[24], 0);
    for (uint32_t s = 25; s < 38; ++s)
        EXPECT_EQ(a[s], 1) << "segment byte " << s;
    EXPECT_LT(a[38], a[39]);
    EXPECT_LT(a[39], MONSTER_OBJECT_KEYS[MONSTER_ENTRY_REACT]);
    EXPECT_EQ(S8(a + 40), 1);
    EXPECT_EQ(S8(a + 41), 1);
    EXPECT_EQ(S8(a + 42), 1);
    EXPECT_EQ(S8(a + 44), MONSTER_ENTRIES);
    for (uint32_t field : {4u, 8u, 12u, 60u})
        EXPECT_EQ(U32(a + field), 0u) << "field " << field;

    const uint8_t* list = Record(object, a, 48, 4);
    const uint8_t* groups = Record(object, a, 52, 4);
    ASSERT_TRUE(list && groups);
    const uint8_t* behaviour = Record(object, list, 0, 82);
    const uint8_t* combat = Record(object, groups, 0, 45);
    ASSERT_TRUE(behaviour && combat);
    EXPECT_EQ(U32(behaviour + 8), U32(groups)); // its combat is the listed group
    EXPECT_EQ(S16(behaviour + 20), 4096);
    EXPECT_NE(S16(behaviour + 22), 0);
    for (uint32_t turn = 28; turn <= 34; turn += 2)
        EXPECT_GT(S16(behaviour + turn), 0) << "turn rate at " << turn;
    EXPECT_EQ(behaviour[38], 0);
    EXPECT_EQ(behaviour[42], 1);
    EXPECT_EQ(behaviour[43], 0);
    EXPECT_GT(S16(behaviour + 48), 0);
    EXPECT_GT(S16(behaviour + 50), 0);
    EXPECT_EQ(behaviour[55], 0);
    // Hazards 64 and 32 kill it; it avoids hazard ground and the stun glyph holds it.
    EXPECT_EQ(std::vector<int32_t>(behaviour + 56, behaviour + 61), (std::vector<int32_t>{2, 2, 0, 1, 1}));
    EXPECT_GT(S16(behaviour + 66), 0);
    EXPECT_GT(S16(behaviour + 80), 0);

    const uint8_t* slots = Record(object, behaviour, 0, 45);
    ASSERT_TRUE(slots);
    EXPECT_EQ(S8(slots + 2), MONSTER_ENTRY_WALK);
    EXPECT_EQ(S8(slots + 6), MONSTER_ENTRY_WALK); // the attack choice's step forward closes in
    EXPECT_EQ(S8(slots + 7), MONSTER_ENTRY_STEP_BACK); // and its step back draws away
    EXPECT_EQ(S8(slots + 3), MONSTER_ENTRY_RUN);
    EXPECT_EQ(S8(slots + 10), MONSTER_ENTRY_STAND);
    EXPECT_EQ(S8(slots + MONSTER_ATTACK_SLOT), MONSTER_ENTRY_ATTACK);
    for (int32_t slot = 0; slot < 45; ++slot) {
        EXPECT_GE(S8(slots + slot), 0) << "slot " << slot;
        EXPECT_LT(S8(slots + slot), MONSTER_ENTRIES) << "slot " << slot;
    }
    const uint8_t* senses = Record(object, behaviour, 4, 18);
    const uint8_t* masks = Record(object, behaviour, 12, 16);
    const uint8_t* idleList = Record(object, behaviour, 16, 17);
    ASSERT_TRUE(senses && masks && idleList);
    EXPECT_EQ(S16(senses + 0), 2048);
    EXPECT_EQ(S16(senses + 4), 1024);
    EXPECT_GT(S16(senses + 12), 1000); // close range
    EXPECT_EQ(U32(masks), 0x1u);
    EXPECT_EQ(U32(masks + 4) | U32(masks + 8) | U32(masks + 12), 0u);
    EXPECT_EQ(S8(idleList + 16), 0);

    EXPECT_EQ(S16(combat + 4), 0);  // no regeneration
    EXPECT_EQ(S16(combat + 10), 0); // set at load
    EXPECT_LT(S8(combat + 28) * 256, 0x3000);
    EXPECT_EQ(combat[29], 1);
    EXPECT_EQ(S8(combat + 30), -1);
    EXPECT_EQ(S8(combat + 44), 0);
    // It dodges a threatening attack (other-state 0x800, entry 11) from within its dodge
    // distances, standing and walking, and side-steps within its lateral band.
    EXPECT_GT(S16(combat + 16), 0);
    EXPECT_GT(S16(combat + 18), S16(combat + 16));
    EXPECT_GT(S16(combat + 20), 0);
    for (int32_t bit = 0; bit < 12; ++bit)
        EXPECT_EQ(S8(combat + 32 + bit) > 0, bit == 11) << "dodge entry " << bit;

    const uint8_t* attack = Record(object, a, 56, 32);
    ASSERT_TRUE(attack);
    EXPECT_EQ(S16(attack + 0), 400);
    EXPECT_EQ(S16(attack + 2), 140);
    EXPECT_EQ(attack[8], 1);
    EXPECT_LT(S8(attack + 10), S8(attack + 14));
    EXPECT_LT(S8(attack + 12), S8(attack + 14));
    EXPECT_EQ(attack[14], 1);
    EXPECT_EQ(S8(attack + 18), 100); // chance entry 3
    EXPECT_EQ(S8(attack + 27), MONSTER_ATTACK_SLOT);
    EXPECT_LT(attack[11], MONSTER_OBJECT_KEYS[MONSTER_ENTRY_ATTACK]); // spheres off before its end

    const uint8_t* entries = Record(object, a, 64, 5 * 16);
    ASSERT_TRUE(entries);
    for (int32_t e = 0; e < 5; ++e) {
        EXPECT_EQ(S16(entries + 16 * e + 4), 4096);
        EXPECT_EQ(S8(entries + 16 * e + 12), e);
        EXPECT_EQ(S8(entries + 16 * e + 13), -1);
    }
    const uint8_t* choice = Record(object, a, 68, 4);
    const uint8_t* set = Record(object, a, 72, 8);
    ASSERT_TRUE(choice && set);
    EXPECT_EQ(S8(choice), MONSTER_ENTRY_STAND);
    EXPECT_EQ(choice[2], 100);
    EXPECT_EQ(set[2], 1);
    EXPECT_EQ(S8(set + 3), 0);
    EXPECT_EQ(S8(set + 4), -1);
    EXPECT_TRUE(Record(object, a, 76, 20));
}

// The body is solid (seen by probes, it keeps the player out of the monster); the blow's sphere
// strikes without being solid.
TEST(MonsterWriter, TheModelCarriesBodyAndAttackSpheresOnTheSensingSegment)
{
    const Object* object = Place(MonsterObject_Description());
    ASSERT_EQ(object->modelCount, 1);
    const Model* model = object->models.get()[0];
    ASSERT_GE(model->segmentCount, 2);
    const SegmentHitList* hits = model->segments.get()[1].hitList;
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->sphereCount, 2);
    EXPECT_EQ(hits->spheres.get()[4], MONSTER_OBJECT_BODY_SPHERE);
    EXPECT_EQ(hits->spheres.get()[20 + 4], MONSTER_OBJECT_ATTACK_SPHERE);
    constexpr uint16_t SEEN_BY_PROBES = 0x2000;
    uint16_t flags[2];
    std::memcpy(&flags[0], hits->spheres.get(), 2);
    std::memcpy(&flags[1], hits->spheres.get() + 20, 2);
    EXPECT_EQ(flags[0] & SEEN_BY_PROBES, SEEN_BY_PROBES) << "the body";
    EXPECT_EQ(flags[1] & SEEN_BY_PROBES, 0) << "the blow";
    EXPECT_EQ(object->animationCount, MONSTER_ENTRIES);
}

// The solid body reads back as a closed box of the monster's height, every face unlit and wound
// the same way, outward (as the area's boxes are), so that every side shows from outside.
TEST(MonsterWriter, ASolidBodyIsAClosedBoxWhoseFacesAllFaceOut)
{
    ObjectDescription description = MonsterObject_Description();
    MonsterObject_MakeSolid(description, MONSTER_OBJECT_BOSS_COLOUR);
    const Object* object = Place(description);
    const Model* model = object->models.get()[0];
    ASSERT_EQ(model->vertexCount, 8);
    ASSERT_EQ(model->faceCount, 12);
    const auto* v = static_cast<const ModelVertex*>(model->vertices.get());
    const double centre[3] = {0, 0, MONSTER_OBJECT_HEIGHT / 2.0};
    for (int32_t f = 0; f < model->faceCount; ++f) {
        SCOPED_TRACE(f);
        const ModelFace& face = model->faces.get()[f];
        EXPECT_TRUE(face.flags & 0x08) << "unlit";
        const ModelVertex &a = v[face.vertex[0]], &b = v[face.vertex[1]], &c = v[face.vertex[2]];
        const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        const double w[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double out[3] = {(a.x + b.x + c.x) / 3.0 - centre[0], (a.y + b.y + c.y) / 3.0 - centre[1],
                               (a.z + b.z + c.z) / 3.0 - centre[2]};
        EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0);
    }
    for (int32_t i = 0; i < model->vertexCount; ++i)
        EXPECT_TRUE(v[i].z == 0 || v[i].z == MONSTER_OBJECT_HEIGHT) << i;
}

std::vector<std::pair<Instance*, Instance*>> s_pairs; // {receiver, hitter} of each hook call

void RecordPair(Instance* instance, GameTracker*)
{
    s_pairs.emplace_back(instance, static_cast<Instance*>(static_cast<const CollisionInfo*>(instance->collision.get())->hitter.get()));
}

bool Met(Instance* a, Instance* b)
{
    return std::find(s_pairs.begin(), s_pairs.end(), std::pair{a, b}) != s_pairs.end();
}

// One segment with one sphere, in the category of the flags.
ObjectDescription Ball(const char* name, uint32_t flags)
{
    ObjectDescription description;
    description.name = name;
    description.flags = flags;
    ObjectModelEntry model;
    model.segments.resize(1);
    model.segments[0].sphereShapes = {{{0, 0, 0}, 100}};
    model.boundingRadius = 200;
    description.models = {model};
    return description;
}

// The default monster as the frame's passes meet it: the pair test runs it against the player
// and against the blade's category, and it is awake while the camera is near and asleep far off.
TEST(MonsterWriter, TheDefaultMonsterMeetsThePlayerAndTheBladeAndIsAwakeNearTheCamera)
{
    InstanceList* list = InstanceWorld_Start();
    GameTracker* tracker = Game_GetTracker();
    Instance* monster = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(MonsterObject_Description())), 0, 0, 0);
    Instance* player = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(Ball("hero", 0))), 150, 0, 0);
    Instance* blade = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(Ball("edge", 0x1 | 0x40))), 0, 150, 0);
    ASSERT_TRUE(monster && player && blade);
    tracker->player = player;
    for (Instance* instance : {monster, player, blade})
        instance->collideHook = FunctionWordOf(&RecordPair);
    s_pairs.clear();
    Collide_AllInstances(list);
    EXPECT_TRUE(Met(monster, player) && Met(player, monster)) << "paired with the player";
    EXPECT_TRUE(Met(monster, blade) && Met(blade, monster)) << "paired with the blade's category";
    tracker->player = nullptr;

    // The activation pass looks at one instance a frame here: three frames see them all.
    const auto activate = [&](MathVector camera) {
        Camera_GetView()->position = camera;
        for (int frame = 0; frame < 3; ++frame)
            Instance_Activate(tracker);
        return (monster->flags2 & INSTANCE2_ASLEEP) == 0;
    };
    EXPECT_TRUE(activate({0, -1500, 300})) << "awake beside the player";
    EXPECT_FALSE(activate({0, -MONSTER_OBJECT_AWAKE - 100, 0})) << "asleep beyond its radius";
    EXPECT_TRUE(activate({0, -MONSTER_OBJECT_AWAKE + 100, 0})) << "woken within it";
}

// Walk and run move the root forward (-y) over their keys, the step back backward; stand,
// attack and reaction do not.
TEST(MonsterWriter, WalkAndRunCarryTheRootForwardAndTheStepBackBackward)
{
    const struct {
        int8_t entry;
        int32_t forward;
    } cases[] = {{MONSTER_ENTRY_STAND, 0},
                 {MONSTER_ENTRY_WALK, (MONSTER_OBJECT_KEYS[MONSTER_ENTRY_WALK] - 1) * MONSTER_OBJECT_WALK_STEP},
                 {MONSTER_ENTRY_RUN, (MONSTER_OBJECT_KEYS[MONSTER_ENTRY_RUN] - 1) * MONSTER_OBJECT_RUN_STEP},
                 {MONSTER_ENTRY_ATTACK, 0},
                 {MONSTER_ENTRY_REACT, 0},
                 {MONSTER_ENTRY_STEP_BACK,
                  -(MONSTER_OBJECT_KEYS[MONSTER_ENTRY_STEP_BACK] - 1) * MONSTER_OBJECT_BACK_STEP}};
    const ObjectDescription description = MonsterObject_Description();
    // The model's segments without its body's vertices (the helper's model has no room for them).
    std::vector<ObjectHitSegment> segments = description.models[0].segments;
    segments[0].lastVertex = -1;
    for (const auto& c : cases) {
        AnimInstance_StartWorld();
        const KeylistDescription keylist = *description.animations[size_t(c.entry)].keylist;
        AnimRecord* record = &AnimInstance_Birth(AnimInstance_PlaceObject({keylist}, segments))->anim;
        int16_t total[3];
        RootMotion_Total(record, (keylist.keyCount - 1) * keylist.keyInterval, total);
        EXPECT_EQ(total[0], 0) << int(c.entry);
        EXPECT_EQ(total[1], -c.forward) << int(c.entry);
        EXPECT_EQ(total[2], 0) << int(c.entry);
    }
}

// What a test overrides lands at its offset: stored counts, raw and moved pointers, a behaviour
// listed twice, the records of a kind.
TEST(MonsterWriter, OverridesAndHostileFieldsLandWhereAsked)
{
    MonsterAttributesDescription d;
    d.behaviourCount = -1;
    d.attackCount = 0;
    d.entryCount = 100;
    d.combats[0].attackCount = 7;
    d.idleSets[0].count = 9;
    d.typeWord = 0x1002;
    d.behaviours[0].slots = MonsterWriter_DefaultSlots(MONSTER_SLOTS_WITH_PULL);
    d.behaviourList = {0, 0};
    d.kindTuning = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    d.kindSlots = {5, -1};
    d.further = {0xAB, 0xCD, 0xEF, 0x01};
    MonsterDataImage image = MonsterWriter_Build(d);
    image.SetRaw(MONSTER_ATTR_ATTACKS, 0x00100000);
    image.SetPointer(MONSTER_ATTR_IDLE_SETS, uint32_t(image.bytes.size() - 4));
    ObjectDescription description = MonsterObject_Description();
    MonsterWriter_Apply(description, image);
    const Object* object = Place(description);
    const uint8_t* a = AttributesOf(object);

    EXPECT_EQ(S8(a + 40), -1);
    EXPECT_EQ(S8(a + 42), 0);
    EXPECT_EQ(S8(a + 44), 100);
    EXPECT_EQ(U32(a + 56), 0x00100000u); // not relocated
    const uint8_t* tail = Follow(a + 72);
    EXPECT_TRUE(Object_Contains(object, tail, 4));
    EXPECT_FALSE(Object_Contains(object, tail, 8)); // an idle set running past the object
    const uint8_t* list = Record(object, a, 48, 8);
    ASSERT_TRUE(list);
    EXPECT_EQ(U32(list), U32(list + 4));
    const uint8_t* behaviour = Record(object, list, 0, 82);
    ASSERT_TRUE(behaviour);
    const uint8_t* slots = Record(object, behaviour, 0, 46);
    ASSERT_TRUE(slots);
    EXPECT_GE(S8(slots + 45), 0);
    const uint8_t* combat = Record(object, Follow(a + 52), 0, 45);
    ASSERT_TRUE(combat);
    EXPECT_EQ(combat[29], 7);
    const uint8_t* tuning = Record(object, a, 4, 17);
    const uint8_t* kindSlots = Record(object, a, 8, 2);
    const uint8_t* further = Record(object, a, 12, 4);
    ASSERT_TRUE(tuning && kindSlots && further);
    EXPECT_EQ(tuning[16], 17);
    EXPECT_EQ(S8(kindSlots + 1), -1);
    EXPECT_EQ(U32(further), 0x01EFCDABu);
    EXPECT_EQ(U32(a + 16), 0x1002u);
}

// The armed villager's throw: behaviour 1 with its missile group, the missile row at its offsets
// leaving from the carry segment, the melee striking with the same segment.
TEST(MonsterWriter, TheArmedVillagerThrowsFromItsSecondBehaviour)
{
    MonsterObjectOptions options;
    options.attributes = MonsterWriter_ArmedVillager();
    const Object* object = Place(MonsterObject_Description(options));
    const uint8_t* a = AttributesOf(object);
    EXPECT_EQ(U32(a + 16), 0x2008u);
    EXPECT_EQ(a[22], 1);
    EXPECT_EQ(S8(a + 40), 2);
    EXPECT_EQ(S8(a + 41), 2);
    const uint8_t* first = Record(object, Follow(a + 48), 0, 82);
    const uint8_t* second = Record(object, Follow(a + 48), 4, 82);
    const uint8_t* group = Record(object, Follow(a + 52), 4, 45);
    ASSERT_TRUE(first && second && group);
    EXPECT_NE(first, second);
    EXPECT_EQ(Follow(second + 8), group);
    EXPECT_EQ(S8(group + 30), 0);
    const uint8_t* row = Record(object, a, 60, 16);
    const uint8_t* attack = Record(object, a, 56, 32);
    ASSERT_TRUE(row && attack);
    EXPECT_EQ(row[6], a[35]);
    EXPECT_EQ(attack[8], a[35]);
    EXPECT_GT(S16(row + 2), 0); // range
    EXPECT_EQ(row[8], 3);       // carried
    EXPECT_EQ(row[9], 2);       // the knife
    EXPECT_EQ(row[12], 100);
    EXPECT_LT(row[5], row[13]); // launched within its steps
    EXPECT_EQ(row[13], 1);
    EXPECT_EQ(S8(row + 14), MONSTER_ATTACK_SLOT);
}

// The flame hunter's row: its strength at byte 7, apart from the kind at byte 8.
TEST(MonsterWriter, TheFlameHuntersRowHoldsItsStrengthAtByteSeven)
{
    const Object* object = Place(HunterObject_Description(1));
    const uint8_t* row = Record(object, AttributesOf(object), 60, 16);
    ASSERT_TRUE(row);
    EXPECT_EQ(row[4], 1); // launch frame
    EXPECT_EQ(row[5], 1); // launch step
    EXPECT_EQ(row[7], HUNTER_FLAME_STRENGTH);
    EXPECT_EQ(row[13], 2);
}

TEST(MonsterWriter, TheKnifeIsAPhysicalObjectWithStrengthAndAHeldHitSphere)
{
    const Object* knife = Place(KnifeObject_Description());
    EXPECT_EQ(std::memcmp(knife->name.get(), "knife___", 8), 0);
    EXPECT_EQ(knife->flags2 & 0x40000, 0x40000u);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(knife->data.get());
    EXPECT_EQ(S16(data + 2), 0); // type 0
    EXPECT_EQ(S16(data + 8), KNIFE_OBJECT_STRENGTH);
    const SegmentHitList* hits = knife->models.get()[0]->segments.get()[0].hitList;
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->sphereCount, 1);
    EXPECT_EQ(hits->spheres.get()[4], 9);
}

// The soul: a monster object of the soul kind, resident, processed in both planes, its body sphere
// on the sensing segment, sensing nobody.
TEST(MonsterWriter, TheSoulIsAResidentMonsterOfTheSoulKindInBothPlanes)
{
    const Object* soul = Place(SoulObject_Description());
    EXPECT_EQ(std::memcmp(soul->name.get(), "soul____", 8), 0);
    EXPECT_EQ(soul->flags2 & OBJECT2_MONSTER, OBJECT2_MONSTER);
    EXPECT_EQ(soul->flags & 0x80000u, 0x80000u) << "both planes";
    EXPECT_EQ(soul->flags & OBJECT_RESIDENT, OBJECT_RESIDENT);
    const uint8_t* attributes = AttributesOf(soul);
    EXPECT_EQ(U32(attributes), MONSTER_ATTRIBUTES_MAGIC);
    EXPECT_EQ(U32(attributes + 16), SOUL_OBJECT_TYPE_WORD);
    const uint8_t* list = Record(soul, attributes, MONSTER_ATTR_BEHAVIOURS, 4);
    ASSERT_TRUE(list);
    const uint8_t* behaviour = Record(soul, list, 0, MONSTER_BEHAVIOUR_BYTES);
    ASSERT_TRUE(behaviour);
    const uint8_t* masks = Record(soul, behaviour, MONSTER_BEHAVIOUR_SENSE_MASKS, MONSTER_SENSE_MASKS_BYTES);
    ASSERT_TRUE(masks);
    for (uint32_t word = 0; word < 4; ++word)
        EXPECT_EQ(U32(masks + 4 * word), 0u) << "mask " << word;
    // Its kind reads one slot past the others' lists: the pulled-in animation, which it has not.
    const uint8_t* slots = Record(soul, behaviour, MONSTER_BEHAVIOUR_SLOTS, MONSTER_SLOTS_WITH_PULL);
    ASSERT_TRUE(slots);
    EXPECT_EQ(int8_t(slots[SOUL_OBJECT_PULLED_IN_SLOT]), -1);
    const SegmentHitList* hits = soul->models.get()[0]->segments.get()[1].hitList;
    ASSERT_TRUE(hits);
    ASSERT_GE(hits->sphereCount, 1);
    EXPECT_EQ(hits->spheres.get()[4], MONSTER_OBJECT_BODY_SPHERE);
}

// The wall boss's floor part: a plain object (the generic family plays its rise, which ends), run
// in both planes and awake as the boss is, its striking sphere on the segment the boss switches
// on, its data the strength and impact words.
TEST(MonsterWriter, TheWallBossFloorPartIsAPlainObjectOfBothPlanesThatStrikesFromSegmentOne)
{
    const Object* part = Place(WallFloorPart_Object());
    EXPECT_EQ(std::memcmp(part->name.get(), "walbosc_", 8), 0);
    EXPECT_EQ(part->flags2 & 0x40000, 0u) << "not a physical object";
    EXPECT_LT(part->family, 0);
    EXPECT_EQ(part->flags & 0x80000u, 0x80000u) << "both planes";
    EXPECT_EQ(part->activationRadius[0], MONSTER_OBJECT_AWAKE);
    EXPECT_EQ(part->activationRadius[1], MONSTER_OBJECT_AWAKE);
    EXPECT_GE(part->animationCount, 1);
    const SegmentHitList* below = part->models.get()[0]->segments.get()[0].hitList;
    EXPECT_TRUE(!below || below->sphereCount == 0);
    const SegmentHitList* hits = part->models.get()[0]->segments.get()[WALL_FLOOR_PART_SEGMENT].hitList;
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->sphereCount, 1);
    EXPECT_EQ(hits->spheres.get()[4], MONSTER_OBJECT_BODY_SPHERE);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(part->data.get());
    EXPECT_EQ(S16(data + 8), WALL_FLOOR_PART_STRENGTH);
    EXPECT_EQ(S16(data + 16), WALL_FLOOR_PART_IMPACT_A);
    EXPECT_EQ(int8_t(data[18]), WALL_FLOOR_PART_IMPACT_B);
}

} // namespace
