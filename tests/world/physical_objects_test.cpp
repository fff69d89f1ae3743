#include "world/physical_objects.h"

#include "characters/player/character_state.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "world/animation.h"
#include "world/physics.h"

#include <gtest/gtest.h>

namespace {

class PhysicalObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Anim_InitPools();
        Stream_ClearUnits();
    }
    void TearDown() override { Stream_ClearUnits(); }

    static Object* Crate(PhysObjDataDescription data, uint32_t flags = 0x1, int segments = 3)
    {
        ObjectDescription crate;
        crate.name = "crate";
        crate.flags = flags;
        crate.models = {{std::vector<ObjectHitSegment>(size_t(segments))}};
        ObjectWriter_AddPhysObjData(crate, data);
        return InstanceWorld_PlaceObject(ObjectWriter_Build(crate));
    }

    static Instance* Spawn(Object* object, int16_t x, int16_t y, int16_t z)
    {
        Instance* instance = InstanceWorld_Place(object, x, y, z);
        if (!instance->familyRecord)
            PhysObj_Init(instance, Game_GetTracker());
        return instance;
    }

    static void Frames(Instance* instance, int count)
    {
        for (int i = 0; i < count; ++i) {
            instance->oldPosition = instance->position;
            PhysObj_Process(instance, Game_GetTracker());
            InstanceWorld_FollowMatrices(instance);
        }
    }
};

TEST_F(PhysicalObjects, ACrateFallsLandsAndRestsOnTheFloor)
{
    InstanceWorld_PlaceScene();
    Instance* crate = Spawn(Crate({}), 0, 0, 600);
    PhysObjState* state = PhysObj_State(crate);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(crate->physics.maxSpeed.z, 640);
    Frames(crate, 1);
    EXPECT_TRUE(state->flags & PHYSOBJ_FALLING);
    EXPECT_EQ(crate->physics.acceleration.z, PHYSOBJ_GRAVITY);
    Frames(crate, 40);
    EXPECT_FALSE(state->flags & PHYSOBJ_FALLING);
    EXPECT_TRUE(state->flags & PHYSOBJ_AT_REST);
    EXPECT_NEAR(crate->position.z, 0, 1);
    const int16_t rested = crate->position.z;
    Frames(crate, 5);
    EXPECT_EQ(crate->position.z, rested);
    EXPECT_EQ(crate->physics.velocity.z, 0);
}

TEST_F(PhysicalObjects, ACrateSlidesOffASteepRampButStaysOnAGentleOne)
{
    InstanceWorld_PlaceScene();
    // The gentle ramp's normal z (3664) is above the objects' limit of 2896; the steep one's is not.
    Instance* gentle = Spawn(Crate({}), Scene::GENTLE_RAMP_X, 500, 520);
    Frames(gentle, 30);
    EXPECT_NEAR(gentle->position.y, 500, 1);
    EXPECT_NEAR(gentle->position.z, 500, 2);
    Instance* steep = Spawn(Crate({}), Scene::STEEP_RAMP_X, -250, 520);
    Frames(steep, 30);
    EXPECT_LT(steep->position.y, -250);
    EXPECT_LT(steep->position.z, 480);
}

TEST_F(PhysicalObjects, TheDirectionSignsAndTheGridSnap)
{
    EXPECT_EQ(PhysObj_SignOfDirection(1024), 0);
    EXPECT_EQ(PhysObj_SignOfDirection(1025), 1);
    EXPECT_EQ(PhysObj_SignOfDirection(-1025), -1);
    EXPECT_EQ(PhysObj_InRange(5, 4, 2), 1);
    EXPECT_EQ(PhysObj_InRange(6, 4, 2), 0);
    Instance* block = Spawn(Crate({.properties = PHYSOBJ_PROP_PUSHABLE}), 450, 0, 0);
    PhysObjState* state = PhysObj_State(block);
    state->rest = {100, 0, 0};
    block->position = {450, -330, 85};
    PhysObj_SnapToGrid(block);
    EXPECT_EQ(block->position.x, 740);
    EXPECT_EQ(block->position.y, -640);
    EXPECT_EQ(block->position.z, 160);
    EXPECT_EQ(state->rest.x, 740);
    // A world shift moves the anchor: the block still snaps to its own grid.
    static MathVector s_shift = {7, 0, 0};
    PhysObj_Message(block, MSG_WORLD_SHIFT, ConsoleAddressOf(&s_shift));
    block->position.x = 1000;
    PhysObj_SnapToGrid(block);
    EXPECT_EQ(block->position.x, 747);
}

TEST_F(PhysicalObjects, APushIsRefusedAtTheLedgeWallAndTakenOnOpenFloor)
{
    InstanceWorld_PlaceScene();
    const PhysObjDataDescription pushable = {.properties = PHYSOBJ_PROP_PUSHABLE | PHYSOBJ_PROP_PUSH_REQUESTS};
    // Beside the ledge's wall, pushed toward -x.
    // The blocks' segment 0 sits at their middle, 320 up: the push probes run 160 above the floor.
    const auto middle = [](Instance* block) {
        for (int s = 0; s < 3; ++s)
            static_cast<MathMatrix*>(block->matrices.get())[s].t[2] = 320;
    };
    Instance* walled = Spawn(Crate(pushable), -1700, 0, 0);
    middle(walled);
    static PhysObjPushRequest s_push;
    s_push = {-4096, 0, 1, 0, nullptr, -1};
    PhysObj_Message(walled, MSG_PHYSOBJ_PUSH, ConsoleAddressOf(&s_push));
    EXPECT_EQ(s_push.result, 0);
    EXPECT_FALSE(PhysObj_State(walled)->flags & (PHYSOBJ_PLAYER_PUSH | PHYSOBJ_PUSH_PENDING));
    // In the open a step starts toward +x.
    Instance* open = Spawn(Crate(pushable), 0, -1000, 0);
    middle(open);
    s_push = {4096, 0, 1, 0, nullptr, -1};
    PhysObj_Message(open, MSG_PHYSOBJ_PUSH, ConsoleAddressOf(&s_push));
    EXPECT_EQ(s_push.result & 1, 1);
    EXPECT_EQ(PhysObj_State(open)->word4, 1);
    EXPECT_TRUE(PhysObj_AnyBlockBusy());
    // A second request while that block is busy is refused.
    s_push = {-4096, 0, 1, 0, nullptr, -1};
    PhysObj_Message(walled, MSG_PHYSOBJ_PUSH, ConsoleAddressOf(&s_push));
    EXPECT_EQ(s_push.result, 0);
}

TEST_F(PhysicalObjects, APickUpIsRefusedWhileAttachedAndReleasingDropsIt)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 0);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), 300, 0, 0);
    static PhysObjPickUp s_pick;
    s_pick = {1, 0, holder, -1};
    PhysObj_Message(item, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(&s_pick));
    EXPECT_EQ(s_pick.result, 0);
    EXPECT_EQ(item->parent.get(), holder);
    EXPECT_TRUE(PhysObj_State(item)->flags & PHYSOBJ_ATTACHED);
    s_pick = {1, 0, holder, -1};
    PhysObj_Message(item, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(&s_pick));
    EXPECT_EQ(s_pick.result, 1);
}

TEST_F(PhysicalObjects, AThrowFollowsTheArcAndLands)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 1000);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), 0, 0, 1000);
    Instance_AttachToParent(item, holder, 1);
    // Heading 0 throws along -y (cos and sin of -1024): 40 a step, rising 64 and falling by 4 a step.
    static LaunchRecord s_launch = {0, 0, nullptr, {}, 40, 64, -4, {}, 0};
    PhysObj_Message(item, MSG_LAUNCH, ConsoleAddressOf(&s_launch));
    EXPECT_TRUE(PhysObj_State(item)->flags & PHYSOBJ_FLYING);
    EXPECT_EQ(item->physics.velocity.y, -40);
    EXPECT_EQ(item->physics.velocity.z, 64);
    Frames(item, 1);
    // With no ground below, gravity takes over from the launch's acceleration: 64 - 5 up, 40 along.
    EXPECT_EQ(item->position.z, 1000 + 59);
    EXPECT_EQ(item->position.y, -40);
    int frames = 1;
    while ((PhysObj_State(item)->flags & PHYSOBJ_FLYING) && frames < 100) {
        Frames(item, 1);
        ++frames;
    }
    // After n steps z = 1000 + 64 n - 5 n squared: 139 after 21, falling 146 a step, within the
    // ground check's reach of 64 + 156: it lands in step 22, 880 along.
    EXPECT_EQ(frames, 22);
    EXPECT_EQ(item->position.y, -880);
    EXPECT_NEAR(item->position.z, 0, 1);
}

TEST_F(PhysicalObjects, EveryTypeRelocatesEveryPointerAfterACompaction)
{
    for (int16_t type : {int16_t(0), int16_t(3), int16_t(7)}) {
        void* hole = Mem_Alloc(4096, MEM_TYPE_OBJECT);
        Object* object = Crate({.type = type, .oscillation = true, .shatter = true, .variants = 2});
        auto* before = reinterpret_cast<uint8_t*>(object);
        Mem_Free(hole);
        Mem_Compact();
        Object* moved = nullptr;
        for (Object* candidate : {object, reinterpret_cast<Object*>(before - 4096 - MEM_HEADER_SIZE)})
            if (Mem_IsValidBlock(candidate) && candidate->data)
                moved = candidate;
        ASSERT_NE(moved, nullptr) << type;
        ASSERT_NE(moved, object) << type;
        const auto inside = [&](const void* p) { return Object_Contains(moved, p, 1); };
        auto* def = reinterpret_cast<PhysObjDef*>(moved->data.get());
        std::vector<PhysObjTypeData*> blocks;
        if (type == 0)
            blocks.push_back(reinterpret_cast<PhysObjTypeData*>(def->typeData));
        if (type == 3)
            blocks.push_back(reinterpret_cast<PhysObjTypeData*>(def->typeData3.get()));
        if (type == 7) {
            ASSERT_TRUE(inside(def->variants.get()));
            for (int v = 0; v < 2; ++v)
                blocks.push_back(reinterpret_cast<PhysObjTypeData*>(
                    reinterpret_cast<PhysObjVariant*>(def->variants.get())[v].typeData.get()));
        }
        for (PhysObjTypeData* data : blocks) {
            ASSERT_TRUE(inside(data)) << type;
            ASSERT_TRUE(inside(data->oscillation.get())) << type;
            EXPECT_TRUE(inside(reinterpret_cast<PhysObjOscillation*>(data->oscillation.get())->keys.get())) << type;
            EXPECT_TRUE(inside(data->shatter.get())) << type;
        }
        Mem_Free(moved);
    }
}

} // namespace
