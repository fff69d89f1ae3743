/*
 * Exercises a loaded object from family binding to its end: the hooks its instances receive, their
 * answers to queries and messages, and the repair of pointers when the memory pool moves it. The
 * usual path builds an ObjectDescription, turns it into a placed object with Place, and gives that
 * to Birth for an instance. Queries, messages and process passes then act on the instance, mainly
 * through its hooks. The pool, the named-object rows and the tracker rows are engine state outside
 * the fixture, so the world must be started before anything is placed.
 */
#include "engine/level/objects.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/model.h"
#include "engine/level/query_ids.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Objects : public ::testing::Test {
protected:
    void SetUp() override { list = InstanceWorld_Start(); }

    // Takes the description by value, so the flag added here for an object without animations
    // stays out of the caller's copy. Tests can therefore change one field and place the same
    // description again.
    Object* Place(ObjectDescription description)
    {
        if (description.animations.empty())
            description.flags2 |= OBJECT2_NO_SELF_ANIMATION;
        return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    }

    // The creator is static, so its address stays valid after the call, but it is reset on each
    // birth and thus shared by all instances made here. A scale of 4096 is one in fixed point,
    // which makes the parent neutral.
    Instance* Birth(Object* object)
    {
        static Instance creator;
        creator = {};
        creator.scale = {4096, 4096, 4096};
        return Instance_BirthChild(&creator, object, 0);
    }

    InstanceList* list = nullptr;
};

// The rows fix an order of precedence. The physical flag wins over the monster flag and over a
// monster key, the monster flag wins over "litshaft", and the key counts only when neither flag is
// set. A key that matches no family gives -1.
TEST_F(Objects, TheFlagsChooseTheFamilyBeforeTheKey)
{
    const struct {
        uint32_t flags2;
        const char* key;
        int16_t family;
    } cases[] = {
        {OBJECT2_PHYSICAL | OBJECT2_MONSTER, "", 3},
        {OBJECT2_MONSTER, "litshaft", 4},
        {OBJECT2_PHYSICAL, "monster_", 3},
        {0, "litshaft", 6},
        {0, "monster_", 4}, // by its key, without the monster flag
        {0, "talvor__", 0},
        {0, "glphicon", 2},
        {0, "nothing_", -1},
        {0, "", -1},
    };
    for (const auto& c : cases) {
        ObjectDescription description;
        description.name = "thing";
        description.flags2 = c.flags2;
        description.familyKey = c.key;
        EXPECT_EQ(Place(description)->family, c.family) << c.key << " " << c.flags2;
    }
}

TEST_F(Objects, AFamilyKeyOutsideTheFileBindsNoFamily)
{
    ObjectDescription description;
    description.name = "thing";
    description.familyKey = "litshaft";
    Object* object = Place(description);
    // Only four bytes of the block remain here, fewer than the eight characters of a key. Place
    // has already bound "litshaft", so the -1 below also shows that binding again overwrites the
    // earlier family.
    object->familyKey = reinterpret_cast<char*>(object) + Mem_BlockSize(object) - 4; // runs past the end
    Object_BindFamily(object);
    EXPECT_EQ(object->family, -1);
    // The other side of the range check: an address 64 bytes below the start of the pool must be
    // refused as well.
    object->familyKey = ConsolePtr<char>::FromAddress(MEM_POOL_START - 64);
    Object_BindFamily(object);
    EXPECT_EQ(object->family, -1);
}

TEST_F(Objects, FamilyHooksAreInstalledAndEmptySlotsInstallNone)
{
    ObjectDescription description;
    description.name = "shaft";
    description.familyKey = "litshaft";
    Instance* shaft = Birth(Place(description));
    // Zero means that no hook is installed. An empty slot of a bound family must stay zero and not
    // fall back to a generic handler, and initialisation still has to be marked as done.
    EXPECT_EQ(shaft->processHook, 0u);
    EXPECT_EQ(shaft->queryHook, 0u);
    EXPECT_EQ(shaft->collideHook, 0u);
    EXPECT_TRUE(shaft->flags2 & INSTANCE2_INIT_DONE);

    description.familyKey = "glphicon";
    Instance* glyph = Birth(Place(description));
    EXPECT_EQ(glyph->collideHook, FunctionWordOf(Game_Nothing));
    EXPECT_EQ(glyph->processHook, 0u);
    EXPECT_NE(glyph->queryHook, FunctionWordOf(Object_GenericQuery));
    // Querying and posting must give 0 for this family even though no generic handler stands
    // behind it.
    EXPECT_EQ(Instance_Query(glyph, QUERY_TYPE), 0u);
    EXPECT_EQ(Instance_Post(glyph, 0x1234, 0), 0u);
    // No expectation follows: the check is that the pass returns, since calling through a zero
    // hook would crash.
    Instance_ProcessAll(list); // the pass skips missing hooks
}

TEST_F(Objects, NamedObjectsAreRegisteredAndForgotten)
{
    ObjectDescription description;
    description.name = "knife";
    Object* knife = Place(description);
    description.name = "stone";
    Place(description);
    const auto& rows = Object_NamedRows();
    // Names are padded with underscores to eight characters, so "knife" has to be looked up as
    // "knife___".
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const NamedObject& r) { return std::strcmp(r.name, "knife___") == 0; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->object, knife);
    // The stone was placed too, but its name has no row, so the knife must be the only object held
    // in the table.
    for (const NamedObject& other : rows)
        EXPECT_TRUE(&other == &*row || other.object == nullptr) << other.name;
    Object_UnregisterNamed(knife);
    // The iterator is used again after unregistering. That works because the row stays where it is
    // and only its object pointer is cleared.
    EXPECT_EQ(row->object, nullptr);
}

TEST_F(Objects, GenericQueriesAnswerTypePlaneAndCustomData)
{
    const struct {
        uint32_t flags;
        uint32_t flags2;
        uint32_t type;
    } cases[] = {{0, 0x4000000, 0x40000}, {0x100000, 0x20, 0x100000}, {0, 0x20, 0x200000}, {0, 0, 0x80000000}};
    // The second and third rows differ only in the flags word: with 0x20 set in flags2, the bit
    // 0x100000 in flags changes the answer from 0x200000 to 0x100000. With none of these bits the
    // type is 0x80000000.
    for (const auto& c : cases) {
        ObjectDescription description;
        description.name = "thing";
        description.flags = c.flags;
        description.flags2 = c.flags2;
        Instance* instance = Birth(Place(description));
        EXPECT_EQ(Instance_Query(instance, QUERY_TYPE), c.type);
    }
    ObjectDescription description;
    description.name = "thing";
    Instance* instance = Birth(Place(description));
    EXPECT_EQ(Instance_Query(instance, QUERY_PLANE), 1u);
    instance->flags2 |= INSTANCE2_SPECTRAL;
    instance->position = {1, -2, 3};
    EXPECT_EQ(Instance_Query(instance, QUERY_PLANE), 2u);
    // The query result is a 32-bit console address, so it must be turned into a host pointer
    // before it can be read.
    const auto* position = HostPointerOf<const MathVector>(Instance_Query(instance, QUERY_POSITION));
    EXPECT_EQ(position->y, -2);
    EXPECT_EQ(Instance_Query(instance, QUERY_SAVE_DATA), 0u);
    instance->flags2 |= 0x4;
    const auto* custom = HostPointerOf<const uint32_t>(Instance_Query(instance, QUERY_SAVE_DATA));
    // The block is a byte count followed by an address: 8 bytes, two 32-bit words, starting at the
    // instance's flags. The restore message further down takes the same layout.
    EXPECT_EQ(custom[0], 8u);
    EXPECT_EQ(custom[1], ConsoleAddressOf(&instance->flags));
    EXPECT_EQ(Instance_Query(instance, 99), 0u);
}

TEST_F(Objects, AFadeDeathKillsThirtyTwoFramesLater)
{
    ObjectDescription description;
    description.name = "ghost";
    Instance* ghost = Birth(Place(description));
    EXPECT_EQ(Instance_Post(ghost, MSG_DEATH, 7), 5u);
    EXPECT_FALSE(ghost->flags & INSTANCE_DEAD);
    EXPECT_EQ(ghost->processHook, FunctionWordOf(Object_FadeOutProcess));
    // After 31 passes the fade stands at 31 x 128 = 3968. One more step of 128 makes 4096, and
    // that pass kills the instance. The assertion inside the loop stops at the first early death
    // and names its frame.
    for (int frame = 1; frame < 32; ++frame) {
        Instance_ProcessAll(list);
        ASSERT_FALSE(ghost->flags & INSTANCE_DEAD) << frame;
    }
    EXPECT_EQ(ghost->fade, 31 * 128);
    Instance_ProcessAll(list);
    EXPECT_TRUE(ghost->flags & INSTANCE_DEAD);
}

TEST_F(Objects, OtherDeathKindsKillAtOnce)
{
    // Each kind needs its own instance, because the previous one is already dead. These kinds
    // return 0, where the fade returns 5.
    for (const int kind : {0, 1, 2, 5, 6, 9}) {
        ObjectDescription description;
        description.name = "pot";
        description.data = {0x3, 0};
        Instance* pot = Birth(Place(description));
        EXPECT_EQ(Instance_Post(pot, MSG_DEATH, uint32_t(kind)), 0u) << kind;
        EXPECT_TRUE(pot->flags & INSTANCE_DEAD) << kind;
    }
}

TEST_F(Objects, RestoreDataSetsBothFlagWords)
{
    ObjectDescription description;
    description.name = "door";
    Instance* door = Birth(Place(description));
    static uint32_t saved[2] = {0x11, 0x22};
    static uint32_t reference[2] = {8, ConsoleAddressOf(saved)};
    // Exact comparison follows, so the saved words must replace both flag words; merging them with
    // bits set at birth would not do.
    Instance_Post(door, MSG_RESTORE_DATA, ConsoleAddressOf(reference));
    EXPECT_EQ(door->flags, 0x11u);
    EXPECT_EQ(door->flags2, 0x22u);
}

TEST_F(Objects, PointAndRotationMessagesPlaceTheInstance)
{
    ObjectDescription description;
    description.name = "crate";
    Instance* crate = Birth(Place(description));
    // A start away from zero tells placing from adding: a relative move would leave x at 100 - 50
    // = 50, not at -50.
    crate->position = {100, -200, 300};
    static MathVector point = {-50, 400, 7};
    static int16_t angles[3] = {1024, 2048, 3072};
    Instance_Post(crate, MSG_MOVE_TO_POINT, ConsoleAddressOf(&point));
    Instance_Post(crate, MSG_SET_ROTATION, ConsoleAddressOf(angles));
    EXPECT_EQ(crate->position.x, -50);
    EXPECT_EQ(crate->position.y, 400);
    EXPECT_EQ(crate->position.z, 7);
    EXPECT_EQ(crate->rotation.x, 1024);
    EXPECT_EQ(crate->rotation.y, 2048);
    EXPECT_EQ(crate->rotation.z, 3072);
}

// Compaction slides the object down; every pointer into it must follow exactly once.
TEST_F(Objects, AnObjectMovedByCompactionKeepsEveryPointerIntoIt)
{
    // Allocated ahead of the object so that freeing it later leaves a hole for the object to slide
    // into.
    void* spacer = Mem_Alloc(4096, MEM_TYPE_OBJECT);
    ObjectDescription description;
    description.name = "knife";
    ObjectModelEntry modelEntry{{{1, 1, 0}, {0, 0, 2}}, 2};
    // Vertices that segment 0 places, for the faces: the load check keeps the model.
    modelEntry.vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
    modelEntry.segments[0].lastVertex = 2;
    modelEntry.uvEntries = 2;
    modelEntry.colourTable = true;
    description.models = {modelEntry};
    description.animations = {ObjectAnimationEntry{2, "", 0}};
    description.flags2 = OBJECT2_NO_SELF_ANIMATION; // keep the animation unplayed
    // The second word goes through relocation as if it were an address. A slide down by 4096 bytes
    // would turn 0x80200000 into 0x801FF000, and relocating twice would give 0x801FE000.
    description.data = {0, 0x80200000};
    description.effects = 2;
    description.soundBlock = true;
    description.moduleBytes = 32;
    Object* object = Place(description);
    TrackedObject* row = Tracker_Row(0);
    std::memcpy(row->name, "knife", 6);
    row->object = object;
    row->state = TRACKED_LOADED;
    Instance* instance = Birth(object);
    ASSERT_NE(instance->hitTable.get(), nullptr);
    // Set by hand because the object does not play its animation; the section then holds a pointer
    // into the object that compaction has to update.
    instance->anim.sections[0].keylist.address = object->animations.get()[0].address;
    static uint32_t head[8];
    std::memcpy(object->moduleHead.get(), head, sizeof(head)); // as a bound head: our own words

    // Everything is kept as a number before the move, since the host pointers go stale. A pointer
    // that was skipped would stay at before + offset, and one moved twice would land a whole slide
    // too low.
    const uint32_t before = ConsoleAddressOf(object);
    const auto offsetOf = [&](uint32_t address) { return address - before; };
    const uint32_t modelAt = offsetOf(object->models.get()[0].address);
    const Model* model = object->models.get()[0];
    const uint32_t segmentsAt = offsetOf(model->segments.address);
    const uint32_t hitListAt = offsetOf(model->segments.get()[0].hitList.address);
    const uint32_t sphereAt = offsetOf(model->segments.get()[0].hitList->spheres.address);
    const uint32_t textureAt = offsetOf(model->faces.get()[1].texture.address);
    const uint32_t entriesAt = offsetOf(model->uvAnims.address);
    const uint32_t uvTargetAt = offsetOf(Model_UvAnimRows(model->uvAnims)[1].target.address);
    const uint32_t colourTableAt = offsetOf(model->colourTable.address);
    // Twenty bytes plus one word: the address checked is the one stored 24 bytes into the
    // animation.
    const uint32_t streamAt = offsetOf(HostPointerOf<uint32_t>(object->animations.get()[0].address + 20)[1]);
    // Reached through the instance, yet it points into the object and so has to shift by the same
    // distance.
    const uint32_t shapeAt = offsetOf(instance->hitTable.get()[0].prims.get()[1].shape.address);
    const uint32_t dataAt = offsetOf(object->data.address);
    const uint32_t moduleAt = offsetOf(object->moduleHead.address);

    Mem_Free(spacer);
    Mem_Compact();
    // The tracker row supplies the new address, so the row itself must have been updated. The old
    // object and model pointers must not be used from here on.
    Object* moved = row->object;
    // Without a real slide the comparisons below would hold even if nothing had been relocated.
    ASSERT_LT(ConsoleAddressOf(moved), before);
    const uint32_t after = ConsoleAddressOf(moved);
    const auto at = [&](uint32_t offset) { return after + offset; };
    EXPECT_EQ(instance->object.get(), moved);
    EXPECT_EQ(instance->objectData.address, moved->data.address);
    EXPECT_EQ(moved->data.address, at(dataAt));
    EXPECT_EQ(moved->models.get()[0].address, at(modelAt));
    const Model* movedModel = moved->models.get()[0];
    EXPECT_EQ(movedModel->segments.address, at(segmentsAt));
    EXPECT_EQ(movedModel->segments.get()[0].hitList.address, at(hitListAt));
    EXPECT_EQ(movedModel->segments.get()[0].hitList->spheres.address, at(sphereAt));
    EXPECT_EQ(movedModel->faces.get()[1].texture.address, at(textureAt));
    EXPECT_EQ(movedModel->uvAnims.address, at(entriesAt));
    EXPECT_EQ(Model_UvAnimRows(movedModel->uvAnims)[1].target.address, at(uvTargetAt));
    EXPECT_EQ(Model_UvAnimRows(movedModel->uvAnims)[1].frameCount, 2); // the counts stay as they were
    EXPECT_EQ(movedModel->colourTable.address, at(colourTableAt));
    EXPECT_EQ(HostPointerOf<uint32_t>(moved->animations.get()[0].address + 20)[1], at(streamAt));
    EXPECT_EQ(instance->anim.sections[0].keylist.address, moved->animations.get()[0].address);
    EXPECT_EQ(instance->hitTable.get()[0].prims.get()[1].shape.address, at(shapeAt));
    EXPECT_EQ(std::memcmp(moved->name.get(), "knife___", 8), 0);
    EXPECT_EQ(moved->moduleHead.address, at(moduleAt));
    EXPECT_EQ(std::memcmp(moved->moduleHead.get(), head, sizeof(head)), 0);
    // The generic relocation moves the data block's second word once.
    EXPECT_EQ(moved->data.get()[1], 0x80200000u + (after - before));
    const auto& rows = Object_NamedRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const NamedObject& r) { return r.object == moved; }));
}

} // namespace
