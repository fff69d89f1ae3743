// The object writer read back: the file relocated by the engine's own relocation, then the
// fields read as the loader's records lay them out.
#include "tests/support/object_writer.h"

#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/sound/sound.h"
#include "engine/level/model.h"
#include "render/effects/shatter.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// One description sets every kind of block the writer can lay down, and the checks then follow the
// relocated pointers from the object to its models, hit lists, keylist and module. A pointer
// counts as relocated when the bytes it leads to lie inside the object's own block.
TEST(ObjectWriter, EveryFieldReadsBackAtItsPlaceAndEveryPointerIsRelocated)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "knife";
    description.familyKey = "physical";
    description.flags = 0x10000;
    description.flags2 = 0x20;
    description.activationRadius[0] = 3000;
    description.activationRadius[1] = -1;
    // One model with two segments and two faces. Segment 0 asks for one hit face, two hit spheres
    // and three hit boxes; segment 1 asks for none, which must give it a null hit list and not an
    // empty one.
    description.models = {{{{1, 2, 3}, {0, 0, 0}}, 2}};
    // Vertices that segment 0 places, for the faces: the load check keeps the model.
    description.models[0].vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
    // The last vertex is an inclusive index, so 2 covers the three vertices 0 to 2.
    description.models[0].segments[0].lastVertex = 2;
    // The first entry is a keylist held in the object itself. The second only names "stick", so
    // its slot must lead to a dependency marker, which is read back differently below.
    description.animations = {ObjectAnimationEntry{3, "", 0}, ObjectAnimationEntry{1, "stick", 4}};
    description.data = {5, 6};
    description.effects = 2;
    description.soundBlock = true;
    description.moduleBytes = 36;
    description.textureWidth = 64;
    description.textureHeight = 32;
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));

    // The description never sets the module bit. It has to follow from the module bytes asked for,
    // and the caller's own 0x10000 has to survive beside it.
    EXPECT_EQ(object->flags, 0x10000u | OBJECT_HAS_MODULE);
    EXPECT_EQ(object->flags2, 0x20u | OBJECT2_SOUND_BLOCK | OBJECT2_UNRESOLVED);
    EXPECT_EQ(object->modelCount, 1);
    EXPECT_EQ(object->animationCount, 2);
    EXPECT_EQ(object->activationRadius[0], 3000);
    EXPECT_EQ(object->activationRadius[1], -1);
    EXPECT_EQ(object->textureWidth, 64);
    EXPECT_EQ(object->textureHeight, 32);
    // Names fill eight bytes, padded with underscores: "knife" has five letters and gets three.
    // Exactly eight bytes are compared, since nothing here promises a terminator after them.
    EXPECT_EQ(std::memcmp(object->name.get(), "knife___", 8), 0);
    EXPECT_EQ(std::memcmp(object->familyKey.get(), "physical", 8), 0);
    EXPECT_EQ(object->family, 3); // bound by its key
    EXPECT_EQ(object->data.get()[0], 5u);
    EXPECT_EQ(object->data.get()[1], 6u);
    EXPECT_EQ(object->effectCount, 2);
    // A command takes four words, so command 1 starts at word 4 and its last value, 3, is word 7.
    EXPECT_EQ(object->effects.get()[4], 1u); // command 1 = {1, 1, 2, 3}
    EXPECT_EQ(object->effects.get()[7], 3u);
    EXPECT_TRUE(Object_Contains(object, object->soundBlock, 16));
    EXPECT_EQ(object->moduleSize, 36u);
    EXPECT_TRUE(Object_Contains(object, object->moduleHead, 36));

    const Model* model = object->models.get()[0];
    // This is an assertion and not an expectation because the lines below read through the
    // pointer; a bad address must stop the test first.
    ASSERT_TRUE(Object_Contains(object, model, sizeof(Model)));
    ASSERT_EQ(model->segmentCount, 2);
    EXPECT_EQ(model->segments.get()[0].parent, -1);
    EXPECT_EQ(model->segments.get()[1].parent, 0);
    EXPECT_EQ(model->segments.get()[1].hitList.get(), nullptr);
    const SegmentHitList* hits = model->segments.get()[0].hitList;
    EXPECT_EQ(hits->faceCount, 1);
    EXPECT_EQ(hits->sphereCount, 2);
    EXPECT_EQ(hits->boxCount, 3);
    EXPECT_TRUE(Object_Contains(object, hits->boxes, 3 * HIT_BOX_SIZE));
    EXPECT_EQ(model->faceCount, 2);
    EXPECT_EQ(model->faces.get()[1].flags, 0x2);
    // The texture pointers of neighbouring faces must differ by exactly 8 bytes, so two faces
    // sharing one record would fail here.
    EXPECT_EQ(model->faces.get()[1].texture.address - model->faces.get()[0].texture.address, 8u);

    const uint8_t* keylist = object->animations.get()[0];
    EXPECT_EQ(keylist[0], 3);
    // The stream pointers start at byte 20 of the keylist and take four bytes each, so the third
    // one checked here sits at byte 28.
    const auto* streams = reinterpret_cast<const ConsolePtr<uint8_t>*>(keylist + 20);
    EXPECT_TRUE(Object_Contains(object, streams[2], 8));
    const uint8_t* marker = Object_DependencyMarker(object, object->animations.get()[1]);
    ASSERT_NE(marker, nullptr);
    // Byte 4 of the marker carries the entry's last number, and the name follows from byte 6 as
    // terminated text.
    EXPECT_EQ(marker[4], 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(marker + 6), "stick");
}

// Each case spoils one value and puts the previous one right first, so a throw can only come from
// the value under test. No world is started, because nothing gets as far as being placed.
TEST(ObjectWriter, RefusesWhatNoObjectFileHolds)
{
    ObjectDescription description;
    description.name = "ninechars";
    EXPECT_THROW(ObjectWriter_Build(description), std::runtime_error);
    description.name = "knife";
    // The first test builds an entry with 3 here; 4 must be refused.
    description.animations = {ObjectAnimationEntry{4, "", 0}};
    EXPECT_THROW(ObjectWriter_Build(description), std::runtime_error);
    description.animations = {};
    // 36 module bytes are accepted in the first test, while 30 must throw.
    description.moduleBytes = 30;
    EXPECT_THROW(ObjectWriter_Build(description), std::runtime_error);
}

// The block is checked twice: byte for byte against what the sound block writer gives for the same
// entries, then by letting the engine count the entries in the placed copy.
TEST(ObjectWriter, ASoundBlockOfEntriesIsTheSoundBlockWritersBytes)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "bell";
    description.soundBlock = true;
    description.soundEntries = {{.type = 0, .play = 5, .ids = {60}}, {.type = 3, .ids = {61}}};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    EXPECT_EQ(object->flags2 & OBJECT2_SOUND_BLOCK, OBJECT2_SOUND_BLOCK);
    const std::vector<uint8_t> expected = SoundBlock_Write(description.soundEntries);
    ASSERT_TRUE(Object_Contains(object, object->soundBlock, expected.size()));
    EXPECT_EQ(std::memcmp(object->soundBlock.get(), expected.data(), expected.size()), 0);
    // The bytes left from the sound block to the end of the object's memory block, which the entry
    // count takes as its limit.
    const uint32_t room = ConsoleAddressOf(object) + Mem_BlockSize(object) - object->soundBlock.address;
    EXPECT_EQ(Sound_BlockEntryCount(static_cast<const uint8_t*>(object->soundBlock.get()), room), 2);
}

} // namespace

namespace {

TEST(ObjectWriter, AModelsTextureRecordsLieInItsRange)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "glphicon";
    ObjectModelEntry model;
    // The first record counts from 1 to 16 so that its two ends can be told apart, and the second
    // is filled with one value so that the boundary between them shows.
    model.textureRecords = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}};
    model.textureRecords[1].fill(0x77);
    description.models = {model, ObjectModelEntry{}};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const Model* first = object->models[0];
    ASSERT_TRUE(first->textureFirst);
    // The end pointer is exclusive: two records of 16 bytes put it 32 bytes past the first.
    EXPECT_EQ(first->textureEnd.address - first->textureFirst.address, 32u);
    EXPECT_EQ(first->textureFirst.get()[0], 1);
    EXPECT_EQ(first->textureFirst.get()[15], 16);
    EXPECT_EQ(first->textureFirst.get()[16], 0x77);
    // A model without records keeps a null pointer, even though the model before it has some.
    EXPECT_FALSE(object->models[1]->textureFirst);
}

TEST(ObjectWriter, AModelsUvEntriesPointAtTheirOwnRecords)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "torch";
    ObjectModelEntry model;
    model.uvEntries = 2;
    model.colourTable = true;
    description.models = {model, ObjectModelEntry{}};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const Model* first = object->models[0];
    ModelUvAnimList* list = first->uvAnims;
    ASSERT_TRUE(Object_Contains(object, list, 4));
    ASSERT_EQ(list->count, 2);
    ASSERT_TRUE(Object_Contains(object, Model_UvAnimRows(list), 2 * sizeof(ModelEntry)));
    // Both entries are walked because their periods and record bytes differ by index; a writer
    // that pointed both at one record would pass for entry 0 and fail for entry 1.
    for (int e = 0; e < 2; ++e) {
        const ModelEntry& entry = Model_UvAnimRows(list)[e];
        EXPECT_EQ(entry.frameCount, 2);
        EXPECT_EQ(entry.period, e + 1);
        ASSERT_TRUE(Object_Contains(object, entry.target, 48)); // the record and its two frames
        // The first byte of each 16-byte piece names its entry and its place. Entry 1 expects 0xB0
        // for the record, then 0xB1 and 0xB2 for its two frames.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(entry.target.get()[16 * r], 0xA0 + 16 * e + r);
    }
    EXPECT_NE(Model_UvAnimRows(list)[0].target, Model_UvAnimRows(list)[1].target);
    ASSERT_TRUE(Object_Contains(object, first->colourTable, 16));
    EXPECT_EQ(static_cast<const uint8_t*>(first->colourTable.get())[0], 0xC0);
    EXPECT_FALSE(object->models[1]->uvAnims);
    EXPECT_FALSE(object->models[1]->colourTable);
}

} // namespace

namespace {

TEST(ObjectWriter, VerticesFacesAndDataPointersReadBack)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "pieces";
    ObjectModelEntry model;
    model.textureRecords = {{}, {}};
    model.textureRecords[1].fill(0x42);
    model.vertices = {{1, -2, 3, 4}, {5, 6, -7, 8}};
    // A face gives three vertex indices, its flags and the index of a texture record, where -1
    // means no texture.
    model.faces = {{0, 1, 0, 0x12, 1}, {1, 0, 1, 0x02, -1}};
    description.models = {model};
    description.data = {10, 11, 12, 13};
    // Data word 1 becomes a pointer to byte 8 of the data, replacing the 11 given above; its
    // neighbours must keep their values.
    description.dataPointers = {{1, 8}};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const Model* m = object->models[0];
    ASSERT_EQ(m->vertexCount, 2);
    const auto* vertices = static_cast<const int16_t*>(m->vertices.get());
    // Four 16-bit values make up a vertex, so index 1 is the first vertex's second value, and 6
    // and 7 are the last two of the second vertex.
    EXPECT_EQ(vertices[1], -2);
    EXPECT_EQ(vertices[6], -7);
    EXPECT_EQ(vertices[7], 8);
    ASSERT_EQ(m->faceCount, 2);
    const ModelFace* faces = m->faces;
    EXPECT_EQ(faces[0].vertex[1], 1);
    EXPECT_EQ(faces[0].flags, 0x12);
    // Record 1 starts 16 bytes into the model's texture range, so the face must point there and
    // not at a copy of its own.
    EXPECT_EQ(static_cast<const uint8_t*>(faces[0].texture.get()), m->textureFirst.get() + 16);
    EXPECT_FALSE(faces[1].texture);
    EXPECT_EQ(object->data[0], 10u);
    // The stored word is a relocated address, not the offset 8: it equals the address of data word
    // 2.
    EXPECT_EQ(object->data[1], object->data.address + 8);
    EXPECT_EQ(object->data[3], 13u);
}

} // namespace

namespace {

// Unlike the first test, which gives only counts, this one gives the shapes themselves and reads
// their stored bytes at fixed offsets. The fields are copied out with memcpy, so their alignment
// does not matter.
TEST(ObjectWriter, HitShapesAndModelNormalsReadBackAsStored)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "shapes";
    ObjectModelEntry model;
    ObjectHitSegment segment;
    segment.faceShapes = {{0, 1, 2, 0x40, -1}};
    segment.sphereShapes = {{{1, 2, 3}, 40, 0x2000, 9}};
    segment.boxShapes = {{{-1, -2, -3}, {4, 5, 6}}};
    model.segments = {segment};
    model.normals = {{0, 0, 0}, {4096, 0, 0}};
    model.boundingRadius = 321;
    description.models = {model};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const Model* stored = object->models.get()[0];
    EXPECT_EQ(stored->normalCount, 2);
    EXPECT_EQ(stored->boundingRadius, 321);
    int16_t row[3];
    // A normal is three 16-bit values, so skipping 6 bytes reaches the second one.
    std::memcpy(row, static_cast<const uint8_t*>(stored->normals.get()) + 6, 6);
    EXPECT_EQ(row[0], 4096);
    const SegmentHitList* hits = stored->segments.get()[0].hitList;
    ASSERT_EQ(hits->faceCount, 1);
    ASSERT_EQ(hits->sphereCount, 1);
    ASSERT_EQ(hits->boxCount, 1);
    const uint8_t* face = hits->faces;
    EXPECT_EQ(face[6], 0x40);
    int16_t normal;
    std::memcpy(&normal, face + 8, 2);
    EXPECT_EQ(normal, -1);
    const uint8_t* sphere = hits->spheres;
    uint16_t flags, radius;
    int16_t centre[3];
    int32_t squared;
    std::memcpy(&flags, sphere, 2);
    std::memcpy(centre, sphere + 8, 6);
    std::memcpy(&radius, sphere + 14, 2);
    std::memcpy(&squared, sphere + 16, 4);
    EXPECT_EQ(flags, 0x2000);
    EXPECT_EQ(sphere[4], 9);
    EXPECT_EQ(centre[2], 3);
    EXPECT_EQ(radius, 40);
    // The description gives only the radius. The writer must also store its square: 40 * 40 =
    // 1600.
    EXPECT_EQ(squared, 1600);
    int16_t bounds[6];
    // The bounds start 16 bytes into the box, as six 16-bit values with the low corner first:
    // index 0 is -1 and index 5 is 6.
    std::memcpy(bounds, hits->boxes.get() + 16, 12);
    EXPECT_EQ(bounds[0], -1);
    EXPECT_EQ(bounds[5], 6);
}

// The physical-object block read back by its byte offsets, its pointers relocated to the object.
TEST(ObjectWriter, PhysicalObjectDataReadsBackByType)
{
    InstanceWorld_Start();
    // Builds and places an object around one physical-object block. The block must be added before
    // the build, and the three segments make segment 2, which the torch below swings, a real one.
    const auto place = [](const PhysObjDataDescription& data) {
        ObjectDescription description;
        description.name = "thing";
        description.models = {{std::vector<ObjectHitSegment>(3)}};
        ObjectWriter_AddPhysObjData(description, data);
        return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    };
    // Joins two bytes, low one first, into a signed value. 0xB00B therefore comes out negative,
    // and its check casts back to unsigned.
    const auto word = [](const uint8_t* at) { return int16_t(at[0] | at[1] << 8); };
    const auto pointer = [](const uint8_t* at) {
        uint32_t address = 0;
        std::memcpy(&address, at, 4);
        return HostPointerOf<const uint8_t>(address);
    };
    const Object* lever = place({.type = 2, .word10 = 7, .switchAnimations = {1, 2, 3, 4}});
    const auto* def = reinterpret_cast<const uint8_t*>(lever->data.get());
    EXPECT_EQ(lever->flags2 & 0x40000, 0x40000u);
    EXPECT_EQ(word(def + 2), 2);
    EXPECT_EQ(uint16_t(word(def + 4)), 0xB00B);
    EXPECT_EQ(word(def + 10), 7);
    EXPECT_EQ(std::vector<uint8_t>(def + 12, def + 16), (std::vector<uint8_t>{1, 2, 3, 4}));

    const Object* torch = place({.type = 3,
                                 .modes = 0x19,
                                 .impactA = 5,
                                 .impactB = 6,
                                 .hitKind = 1,
                                 .oscillation = true,
                                 .oscillationKeys = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
                                 .oscillationPeriod = 40,
                                 .oscillationSegment = 2});
    def = reinterpret_cast<const uint8_t*>(torch->data.get());
    EXPECT_EQ(def[21], 0x19);
    // The torch nests three levels: the word at 40 leads to its data, the word at 16 there to the
    // oscillation record, and the word at 4 of that to the keys. Each range is checked before the
    // next pointer is read from it.
    const uint8_t* data = pointer(def + 40);
    ASSERT_TRUE(Object_Contains(torch, data, 28));
    EXPECT_EQ(word(data + 8), 5);
    EXPECT_EQ(word(data + 10), 6);
    EXPECT_EQ(word(data + 12), 1);
    const uint8_t* oscillation = pointer(data + 16);
    ASSERT_TRUE(Object_Contains(torch, oscillation, 8));
    EXPECT_EQ(oscillation[0], 3);
    EXPECT_EQ(oscillation[1], 2);
    EXPECT_EQ(word(oscillation + 2), 40);
    const uint8_t* keys = pointer(oscillation + 4);
    // Three keys of four 16-bit values make 24 bytes, so byte 8 starts the second key and byte 22
    // holds the last value, 12.
    ASSERT_TRUE(Object_Contains(torch, keys, 24));
    EXPECT_EQ(word(keys + 8), 5);
    EXPECT_EQ(word(keys + 22), 12);

    const Object* pot = place({.type = 7, .variants = 2, .hitAnimation = 9});
    def = reinterpret_cast<const uint8_t*>(pot->data.get());
    EXPECT_EQ(word(def + 8), 2);
    const uint8_t* rows = pointer(def + 12);
    // Two variants give two rows of 12 bytes. The second starts at byte 12, which puts its hit
    // animation at 15 and its pointer at 20.
    ASSERT_TRUE(Object_Contains(pot, rows, 24));
    EXPECT_EQ(rows[12], 1); // the second row's model
    EXPECT_EQ(rows[15], 9);
    EXPECT_TRUE(Object_Contains(pot, pointer(rows + 20), 28));
}

} // namespace

// The ten values all differ, so two settings written in each other's place would show.
TEST(ObjectWriterShatter, TheSettingsReadBackInTheirOrder)
{
    ShatterDescription description;
    description.flags = 0x40;
    description.sound = -3;
    description.speed = 30;
    description.rise = 50;
    description.spread = 4;
    description.jitter = 2;
    description.life = 12;
    description.faceDivisor = 7;
    description.spinRange = 9;
    description.fall = -8;
    const std::vector<uint32_t> words = ObjectWriter_ShatterSettings(description);
    // The sizes must agree before the copy below, which reads a whole settings record out of the
    // words.
    ASSERT_EQ(words.size() * 4, sizeof(ShatterSettings));
    ShatterSettings settings;
    std::memcpy(&settings, words.data(), sizeof(settings));
    EXPECT_EQ(settings.flags, 0x40);
    EXPECT_EQ(settings.sound, -3);
    EXPECT_EQ(settings.speed, 30);
    EXPECT_EQ(settings.rise, 50);
    EXPECT_EQ(settings.spread, 4);
    EXPECT_EQ(settings.jitter, 2);
    EXPECT_EQ(settings.life, 12);
    EXPECT_EQ(settings.faceDivisor, 7);
    EXPECT_EQ(settings.spinRange, 9);
    EXPECT_EQ(settings.fall, -8);
}
