// The player object's combat and interaction tables read back from the relocated block as the
// tuning record lays them out: words at +16, +20 and +32 pointing at the attack table, the carry
// records and the sequence table.
#include "tests/support/player_object.h"

#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "platform/console_ptr.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"
#include "world/root_motion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

template <typename T> T At(const uint8_t* bytes, uint32_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

const uint8_t* Pointed(const uint8_t* bytes, uint32_t offset)
{
    return HostPointerOf<const uint8_t>(At<uint32_t>(bytes, offset));
}

TEST(PlayerObjectWriter, TheCombatAndSequenceTablesReadBackThroughTheirPointers)
{
    InstanceWorld_Start();
    PlayerObjectOptions options;
    options.attackSets = {{{.animation = 7}},
                          {{.animation = 8, .stepFrames = 5, .chainFrame = 3, .flags = 2},
                           {.animation = 9, .impactKind = 4, .strength = 300, .damageFactor = 900}}};
    options.carryRecords = {{.windUp = 20}, {.windUp = 21, .throwFrames = 6, .speed = -300, .lift = 40}};
    options.sequences = {
        {{.animation = 60, .blend = 4, .mode = 2, .condition = 2, .frames = 3, .speed = 2048}, {.animation = 61}}};
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
    const auto* tuning = reinterpret_cast<const uint8_t*>(object->data.get());

    const uint8_t* sets = Pointed(tuning, 16);
    ASSERT_TRUE(Object_Contains(object, sets, 8));
    const uint8_t* second = Pointed(sets, 4);
    ASSERT_TRUE(Object_Contains(object, second, 12));
    EXPECT_EQ(At<uint32_t>(second, 8), 0u); // the set's terminator
    const uint8_t* step0 = Pointed(second, 0);
    const uint8_t* step1 = Pointed(second, 4);
    ASSERT_TRUE(Object_Contains(object, step0, 36) && Object_Contains(object, step1, 36));
    EXPECT_EQ(step0[0], 8);
    EXPECT_EQ(step0[4], 5);
    EXPECT_EQ(step0[5], 3);
    EXPECT_EQ(step0[8], 2);
    EXPECT_EQ(step1[15], 4);
    EXPECT_EQ(At<uint16_t>(step1, 32), 300);
    EXPECT_EQ(At<uint16_t>(step1, 34), 900);
    EXPECT_EQ(Pointed(Pointed(sets, 0), 0)[0], 7);

    const uint8_t* carry = Pointed(tuning, 20);
    ASSERT_TRUE(Object_Contains(object, carry, 2 * 26));
    EXPECT_EQ(carry[0], 20);
    EXPECT_EQ(carry[26], 21);
    EXPECT_EQ(carry[26 + 8], 6);
    EXPECT_EQ(At<int16_t>(carry, 26 + 18), -300);
    EXPECT_EQ(At<int16_t>(carry, 26 + 20), 40);

    const uint8_t* entry = Pointed(tuning, 32);
    ASSERT_TRUE(Object_Contains(object, entry, 16));
    const uint8_t* row = Pointed(entry, 0);
    ASSERT_TRUE(Object_Contains(object, row, 8));
    EXPECT_EQ(row[0], 60);
    EXPECT_EQ(row[2], 60);
    EXPECT_EQ(row[3], 4);
    EXPECT_EQ(row[4], 2);
    EXPECT_EQ(At<int16_t>(entry, 8), 2);
    EXPECT_EQ(At<int16_t>(entry, 10), 3);
    EXPECT_EQ(At<uint16_t>(entry, 12), 2048);
    const uint8_t* next = Pointed(entry, 4);
    ASSERT_TRUE(Object_Contains(object, next, 16));
    EXPECT_EQ(Pointed(next, 0)[0], 61);
    EXPECT_EQ(At<uint32_t>(next, 4), 0u);
}

// The body sphere on segment 1 with the id a test asks for, its radius and height as given.
TEST(PlayerObjectWriter, TheBodySphereCarriesItsId)
{
    InstanceWorld_Start();
    PlayerObjectOptions options;
    options.bodySphereRadius = 120;
    options.bodySphereHeight = 200;
    options.bodySphereId = PLAYER_OBJECT_BODY_SPHERE_ID;
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
    const SegmentHitList* hits = object->models.get()[0]->segments.get()[1].hitList;
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->sphereCount, 1);
    const uint8_t* sphere = hits->spheres;
    EXPECT_EQ(sphere[4], 8);
    EXPECT_EQ(At<uint16_t>(sphere, 14), 120);
    EXPECT_EQ(At<int16_t>(sphere, 12), 200 - 10); // above segment 1's rest
}

// A player that grabs: the hands' spheres (id 9) on segments 31 and 41, the grab and the throw
// after the swing, plain (no hit event), and six carry rows, the grabbed enemy's playing them.
TEST(PlayerObjectWriter, TheHandsStrikeAndTheGrabbedEnemysCarryRowPlaysTheGrabAndTheThrow)
{
    InstanceWorld_Start();
    PlayerObjectOptions options;
    options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
    options.strikesOnlyInTheSwing = true;
    options.handSphereRadius = 300;
    options.grabsEnemies = true;
    const ObjectDescription description = PlayerObject_Description(options);
    ASSERT_EQ(description.animations.size(), size_t(PLAYER_OBJECT_THROW) + 1);
    for (const uint8_t animation : {PLAYER_OBJECT_GRAB, PLAYER_OBJECT_THROW})
        for (const KeylistEventEntry& event : description.animations[animation].keylist->events)
            EXPECT_NE(event.id, 2) << "animation " << int(animation) << " strikes";
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    for (const int32_t segment : PLAYER_OBJECT_HAND_SEGMENTS) {
        const SegmentHitList* hits = object->models.get()[0]->segments.get()[segment].hitList;
        ASSERT_TRUE(hits) << segment;
        ASSERT_EQ(hits->sphereCount, 1);
        EXPECT_EQ(hits->spheres[4], PLAYER_OBJECT_HAND_SPHERE_ID);
        EXPECT_EQ(At<uint16_t>(hits->spheres, 14), 300);
    }
    const auto* tuning = reinterpret_cast<const uint8_t*>(object->data.get());
    const uint8_t* carry = Pointed(tuning, 20);
    ASSERT_TRUE(Object_Contains(object, carry, PLAYER_OBJECT_CARRY_ROWS * 26));
    const uint8_t* grab = carry + PLAYER_OBJECT_CARRY_GRABBED * 26;
    EXPECT_EQ(grab[0], PLAYER_OBJECT_GRAB);
    EXPECT_EQ(grab[6], PLAYER_OBJECT_THROW);
    EXPECT_EQ(grab[8], PLAYER_OBJECT_GRAB_HOLD);
    EXPECT_EQ(At<int16_t>(grab, 18), PLAYER_OBJECT_THROW_SPEED);
    EXPECT_EQ(carry[0], 0) << "the other rows empty";
}

// A player that casts glyphs: the cast animation after the grab and the throw carries the glyph
// trigger's effect command (sub-kind 1, kind byte 8) at its trigger frame, and every cast's
// sequence plays it once to its end.
TEST(PlayerObjectWriter, EachCastsSequencePlaysTheCastWhoseEffectCommandSendsTheWave)
{
    InstanceWorld_Start();
    PlayerObjectOptions options;
    options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
    options.castsGlyphs = true;
    const ObjectDescription description = PlayerObject_Description(options);
    ASSERT_EQ(description.animations.size(), size_t(PLAYER_OBJECT_CAST) + 1);
    const std::vector<KeylistEventEntry>& events = description.animations[PLAYER_OBJECT_CAST].keylist->events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].frame, PLAYER_OBJECT_CAST_TRIGGER);
    EXPECT_EQ(events[0].data, std::vector<uint32_t>{8});
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const auto* tuning = reinterpret_cast<const uint8_t*>(object->data.get());
    const uint8_t* table = Pointed(tuning, 32);
    ASSERT_TRUE(Object_Contains(object, table, PLAYER_OBJECT_CAST_SEQUENCES * 16));
    for (int32_t n = 0; n < PLAYER_OBJECT_CAST_SEQUENCES; ++n) {
        const uint8_t* entry = table + 16 * n;
        const uint8_t* row = Pointed(entry, 0);
        ASSERT_TRUE(Object_Contains(object, row, 8)) << n;
        EXPECT_EQ(row[0], PLAYER_OBJECT_CAST) << n;
        EXPECT_EQ(row[4], 1) << "once";
        EXPECT_EQ(At<int16_t>(entry, 8), 1) << "to the animation's end";
        EXPECT_EQ(At<uint32_t>(entry, 4), 0u) << "one step";
    }
}

// The feed's two animations open the drawing-in a little after they start and close it before
// they end; no other animation does.
TEST(PlayerObjectWriter, TheFeedsAnimationsOpenAndCloseTheDrawingIn)
{
    PlayerObjectOptions options;
    options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
    options.strikesOnlyInTheSwing = true;
    const ObjectDescription description = PlayerObject_Description(options);
    for (size_t animation = 0; animation < description.animations.size(); ++animation) {
        const KeylistDescription& keylist = *description.animations[animation].keylist;
        std::vector<std::pair<int16_t, uint32_t>> feeds;
        for (const KeylistEventEntry& event : keylist.events)
            if (event.id == 2 && !event.data.empty() && (event.data[0] & 0xFFFF) >= 3 && (event.data[0] & 0xFFFF) <= 4)
                feeds.push_back({event.frame, event.data[0]});
        const bool feeding = animation == size_t(PLAYER_OBJECT_FEED_ANIMATIONS[0]) ||
                             animation == size_t(PLAYER_OBJECT_FEED_ANIMATIONS[1]);
        if (!feeding) {
            EXPECT_TRUE(feeds.empty()) << animation;
            continue;
        }
        EXPECT_EQ(feeds, (std::vector<std::pair<int16_t, uint32_t>>{{PLAYER_OBJECT_FEED_OPEN, 3},
                                                                     {PLAYER_OBJECT_FEED_CLOSE, 4}}))
            << animation;
        EXPECT_GT(PLAYER_OBJECT_FEED_OPEN, 0);
        EXPECT_LT(PLAYER_OBJECT_FEED_CLOSE, keylist.keyCount - 1);
    }
}

// The knock-backs carry the root straight back (+y), the first key's span at the run's speed and
// each later one no faster, to a standstill by the animation's end, both by knockBack; animation 0
// stays where it is.
TEST(PlayerObjectWriter, TheKnockBacksCarryTheRootBackFromTheRunsSpeedToAStandstill)
{
    constexpr int32_t RUN_SPEED = 60;
    PlayerObjectOptions options;
    options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
    options.knockBack = PLAYER_OBJECT_KNOCK_BACK;
    const ObjectDescription description = PlayerObject_Description(options);
    const struct {
        int32_t animation;
        int32_t back, firstSpan;
    } cases[] = {
        {0, 0, 0}, {PLAYER_OBJECT_KNOCK_BACK_LIGHT, 240, RUN_SPEED}, {PLAYER_OBJECT_KNOCK_BACK_HEAVY, 240, RUN_SPEED}};
    // The model's segments without the vertices (the helper's model has no room for them).
    std::vector<ObjectHitSegment> segments = description.models[0].segments;
    segments[0].lastVertex = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        AnimInstance_StartWorld();
        const KeylistDescription keylist = *description.animations[size_t(c.animation)].keylist;
        AnimRecord* record = &AnimInstance_Birth(AnimInstance_PlaceObject({keylist}, segments))->anim;
        int16_t total[3];
        RootMotion_Total(record, (keylist.keyCount - 1) * keylist.keyInterval, total);
        EXPECT_EQ(total[0], 0);
        EXPECT_EQ(total[1], c.back);
        EXPECT_EQ(total[2], 0);
        int16_t span[3];
        int32_t before = c.firstSpan;
        for (int32_t key = 0; key + 1 < keylist.keyCount; ++key) {
            RootMotion_Walk(record, key * keylist.keyInterval, keylist.keyInterval, span);
            if (key == 0) {
                EXPECT_EQ(span[1], c.firstSpan);
            }
            EXPECT_LE(span[1], before) << "key " << key;
            EXPECT_EQ(span[1] > 0, c.back > 0) << "key " << key;
            before = span[1];
        }
    }
}

// The solid body: six corners from the floor to its height, eight unlit faces facing out, the one
// toward -y (its front) in the front colour and the rest in the body colour; segment 0 holds
// every corner.
TEST(PlayerObjectWriter, TheSolidBodyIsAClosedPrismWithItsFrontMarked)
{
    InstanceWorld_Start();
    PlayerObjectOptions options;
    options.bodyHeight = 400;
    options.bodyColour = 0x003030E0;
    options.frontColour = 0x0020C0F0;
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
    const Model* model = object->models.get()[0];
    ASSERT_EQ(model->vertexCount, 6);
    ASSERT_EQ(model->faceCount, 8);
    EXPECT_EQ(model->segments.get()[0].lastVertex, 5);
    const auto* v = static_cast<const ModelVertex*>(model->vertices.get());
    int32_t front = 0;
    for (int32_t f = 0; f < model->faceCount; ++f) {
        SCOPED_TRACE(f);
        const ModelFace& face = model->faces.get()[f];
        EXPECT_TRUE(face.flags & 0x08) << "unlit";
        const ModelVertex &a = v[face.vertex[0]], &b = v[face.vertex[1]], &c = v[face.vertex[2]];
        const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        const double w[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double out[3] = {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0 - 200};
        EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0) << "faces out";
        const bool facesFront = a.y < 0 && b.y < 0 && c.y < 0;
        front += facesFront;
        // An untextured face keeps its colour word where a texture's pointer would be.
        EXPECT_EQ(face.texture.address & 0xFFFFFF, facesFront ? 0x20C0F0u : 0x3030E0u);
    }
    EXPECT_EQ(front, 1);
    for (int32_t i = 0; i < model->vertexCount; ++i)
        EXPECT_TRUE(v[i].z == 0 || v[i].z == 400) << i;
}

} // namespace
