#include "world/physical_objects.h"

#include "characters/player/scratch_records.h"
#include "engine/level/message_ids.h"
#include "world/character_calls.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "tests/support/instance_world.h"
#include "tests/world/physical_object_fixture.h"
#include "world/animation_controllers.h"
#include "world/collision.h"
#include "world/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

void PlaceSegments(Instance* instance, std::initializer_list<std::pair<int, MathVector>> places)
{
    for (const auto& [segment, at] : places) {
        auto& matrix = static_cast<MathMatrix*>(instance->matrices.get())[segment];
        matrix.t = {at.x, at.y, at.z};
    }
}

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
    // Segment 2's angles: within 150 of a quarter turn they become it; further off, the nearer of
    // the quarter turn and the quarter turn plus the offset rounded to 301.
    const struct {
        int16_t angle, snapped;
    } angles[] = {{1100, 1024}, {900, 1024}, {1200, 1325}, {-30, 0}, {2048 + 151, 2048 + 301}};
    for (const auto& c : angles) {
        const MathVector value = {0, 0, c.angle};
        Anim_SetControllerValue(&block->anim, 2, CONTROLLER_ROTATION_ADD, &value);
        PhysObj_SnapToGrid(block);
        const AnimController* controller = Anim_FindController(&block->anim, 2, CONTROLLER_ROTATION_ADD);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->value[2], c.snapped) << c.angle;
    }
}

// The cosine between one local axis turned by two matrices: a tilt of 60 degrees about x against
// none and against the opposite tilt.
TEST_F(PhysicalObjects, TheAxisCosineComparesOneColumnOfEachMatrix)
{
    const MathMatrix none = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 0}};
    const MathMatrix up = {{{{4096, 0, 0}, {0, 2048, -3547}, {0, 3547, 2048}}}, 0, {0, 0, 0}};
    const MathMatrix down = {{{{4096, 0, 0}, {0, 2048, 3547}, {0, -3547, 2048}}}, 0, {0, 0, 0}};
    const struct {
        const MathMatrix *a, *b;
        int32_t axis, cosine;
    } cases[] = {{&none, &up, 0, 4096},  {&none, &up, 1, 2048},  {&none, &up, 2, 2048},
                 {&up, &down, 1, -2048}, {&up, &down, 0, 4096},  {&up, &up, 2, 4095},
                 {&none, &up, 3, 0},     {&none, &up, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PhysObj_AxisDot(c.a, c.b, c.axis), c.cosine) << c.axis;
}

// Turning an upright object toward a tilted direction: the turn is the whole angle while it is
// small, at most 100 a 30 Hz step (the quaternion's half-angle is held to 50), and the answer says
// whether it was below 20.
TEST_F(PhysicalObjects, AligningTurnsTowardTheDirectionAFewDegreesAStep)
{
    constexpr double PI = 3.14159265358979;
    const MathVector from{0, 0, 4096};
    const struct {
        int32_t tilt, frameTime, turn, done;
    } cases[] = {{0, 4096, 0, 1},   {24, 4096, 24, 1},   {60, 4096, 60, 0},
                 {400, 4096, 100, 0}, {400, 8192, 200, 0}, {400, 2048, 50, 0}};
    Instance* crate = Spawn(Crate({}), 0, 0, 0);
    for (const auto& c : cases) {
        auto* matrices = static_cast<MathMatrix*>(crate->matrices.get());
        matrices[0].m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
        crate->rotation = {0, 0, 0};
        Game_GetTracker()->frameTimeMultiplier = c.frameTime;
        const double radians = c.tilt * 2 * PI / 4096;
        const MathVector to{0, int16_t(std::lround(4096 * std::sin(radians))),
                            int16_t(std::lround(4096 * std::cos(radians)))};
        EXPECT_EQ(PhysObj_AlignToVectors(crate, &from, &to), c.done) << c.tilt << " at " << c.frameTime;
        EXPECT_NEAR(std::abs(int16_t(crate->rotation.x << 4) >> 4), c.turn, 3) << c.tilt << " at " << c.frameTime;
        EXPECT_NEAR(int16_t(crate->rotation.y << 4) >> 4, 0, 1);
        EXPECT_NEAR(int16_t(crate->rotation.z << 4) >> 4, 0, 1);
    }
    Game_GetTracker()->frameTimeMultiplier = 4096;
}

TEST_F(PhysicalObjects, APushClimbsTheLedgeStepsOnOpenFloorAndDropsIntoThePool)
{
    InstanceWorld_PlaceScene();
    const PhysObjDataDescription pushable = {.properties = PHYSOBJ_PROP_PUSHABLE | PHYSOBJ_PROP_PUSH_REQUESTS};
    // A rigid block's segments sit at its position: placed at their middle, 320 up, the push
    // probes run 160 above the floor, and the ledge's top lies one grid level (160) above them.
    Instance* walled = Spawn(Crate(pushable), -1700, 0, 320);
    Instance* open = Spawn(Crate(pushable), 0, -1000, 320);
    Instance* edge = Spawn(Crate(pushable), 0, 1700, 320);
    static PhysObjPushRequest s_push;
    const auto push = [](Instance* block, uint32_t id, int16_t x, int16_t y, int16_t kind) {
        s_push = {x, y, kind, 0, nullptr, -1};
        PhysObj_Message(block, id, ConsoleAddressOf(&s_push));
        return s_push.result;
    };
    // A monster's push stops at the wall; the player's climbs it.
    EXPECT_EQ(push(walled, MSG_PHYSOBJ_MONSTER_PUSH, -4096, 0, 1), 0);
    EXPECT_FALSE(PhysObj_State(walled)->flags & (PHYSOBJ_MONSTER_PUSH | PHYSOBJ_PUSH_PENDING));
    EXPECT_EQ(push(walled, MSG_PHYSOBJ_PUSH, -4096, 0, 1), 11);
    EXPECT_EQ(PhysObj_State(walled)->pushKind, 7);
    EXPECT_TRUE(PhysObj_AnyBlockBusy());
    // While that block is busy no other push is taken.
    EXPECT_EQ(push(open, MSG_PHYSOBJ_PUSH, 4096, 0, 1), 0);
    PhysObj_State(walled)->flags = PHYSOBJ_AT_REST;
    // In the open a step starts toward +x with the push's own animation.
    EXPECT_EQ(push(open, MSG_PHYSOBJ_PUSH, 4096, 0, 1), 7);
    EXPECT_EQ(PhysObj_State(open)->word4, 1);
    EXPECT_EQ(PhysObj_State(open)->pushKind, 1);
    PhysObj_State(open)->flags = PHYSOBJ_AT_REST;
    // Over the pool the next cell has no ground within 640: kinds 2 and 3 refuse, the player drops it.
    EXPECT_EQ(push(edge, MSG_PHYSOBJ_MONSTER_PUSH, 0, 4096, 2), 0);
    EXPECT_EQ(push(edge, MSG_PHYSOBJ_PUSH, 0, 4096, 1), 7);
    EXPECT_EQ(PhysObj_State(edge)->pushKind, 14);
}

TEST_F(PhysicalObjects, ABlockWhoseRiderIsBlockedStays)
{
    InstanceWorld_PlaceScene();
    // The block tracks what stands on it; the rider's own path 704 toward -x is checked from its
    // segment 1.
    Instance* block = Spawn(Crate({.flags = 0x2, .properties = PHYSOBJ_PROP_PUSHABLE}), -1000, 0, 320);
    Instance* rider = Spawn(Crate({}), -1500, 0, 100);
    rider->platformId = block->id;
    static PhysObjPushRequest s_push;
    s_push = {-4096, 0, 1, 0, nullptr, -1};
    PhysObj_Message(block, MSG_PHYSOBJ_MONSTER_PUSH, ConsoleAddressOf(&s_push));
    EXPECT_EQ(s_push.result, 0);
    EXPECT_FALSE(PhysObj_AnyBlockBusy());
    // Above the ledge its path is clear and the block steps.
    rider->position.z = 400;
    static_cast<MathMatrix*>(rider->matrices.get())[1].t[2] = 400;
    s_push = {-4096, 0, 1, 0, nullptr, -1};
    PhysObj_Message(block, MSG_PHYSOBJ_MONSTER_PUSH, ConsoleAddressOf(&s_push));
    EXPECT_EQ(s_push.result, 7);
}

// Whether riders count is the platform's own data: a block that tracks them stays ridden frame
// after frame under a rider that is no physical object, and one that does not has none.
TEST_F(PhysicalObjects, ABlockThatTracksRidersStaysRiddenWhileSomethingStandsOnIt)
{
    InstanceWorld_PlaceScene();
    ObjectDescription figure;
    figure.name = "figure";
    figure.flags = 0x1;
    figure.models = {{std::vector<ObjectHitSegment>(2)}};
    for (uint16_t tracks : {uint16_t(0x2), uint16_t(0)}) {
        Instance* block = Spawn(Crate({.flags = tracks, .properties = PHYSOBJ_PROP_PUSHABLE}), 1000, 0, 0);
        Instance* rider = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(figure)), 1000, 0, 640);
        rider->platformId = block->id;
        EXPECT_EQ(PhysObj_FindLinked(block), tracks ? rider : nullptr) << tracks;
        Frames(block, 3);
        EXPECT_EQ(bool(block->flags2 & INSTANCE2_PLATFORM_RIDDEN), tracks != 0) << tracks;
        rider->flags |= INSTANCE_DEAD;
    }
}

TEST_F(PhysicalObjects, APickUpIsRefusedWhileAttachedAndReleasingDropsIt)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 0);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), 300, 0, 0);
    static PhysObjPickUp s_pick;
    s_pick = {{0, 0}, 0, 1, holder, -1};
    PhysObj_Message(item, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(&s_pick));
    EXPECT_EQ(s_pick.result, 0);
    EXPECT_EQ(item->parent.get(), holder);
    EXPECT_TRUE(PhysObj_State(item)->flags & PHYSOBJ_ATTACHED);
    s_pick = {{0, 0}, 0, 1, holder, -1};
    PhysObj_Message(item, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(&s_pick));
    EXPECT_EQ(s_pick.result, 1);
}

TEST_F(PhysicalObjects, AThrowFromAHolderOnTheFloorFliesItsArcAndLandsThroughItsCollision)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 0);
    // The hand (segment 1) is 400 above the holder's feet.
    PlaceSegments(holder, {{1, {0, 0, 400}}});
    ObjectDescription ball;
    ball.name = "ball";
    ball.flags = 0x1 | 0x80; // its spheres meet the terrain
    ObjectHitSegment sphere;
    sphere.sphereShapes = {{{0, 0, 0}, 50}};
    ObjectModelEntry model;
    model.segments = {sphere, {}, {}};
    model.boundingRadius = 1000;
    ball.models = {model};
    ObjectWriter_AddPhysObjData(ball, {.properties = PHYSOBJ_PROP_CARRIABLE});
    Instance* item = Spawn(InstanceWorld_PlaceObject(ObjectWriter_Build(ball)), 0, 0, 400);
    Instance_AttachToParent(item, holder, 1);
    // Heading 0 throws along -y (cos and sin of -1024): 40 a step, rising 64 and falling by 4 a step.
    // The launch makes the first step itself from the hand: 64 - 2 up, 40 along.
    static LaunchRecord s_launch = {0, 0, nullptr, 0, 0, {}, 0, 40, 64, -4, 0};
    PhysObj_Message(item, MSG_LAUNCH, ConsoleAddressOf(&s_launch));
    PhysObjState* state = PhysObj_State(item);
    EXPECT_TRUE(state->flags & PHYSOBJ_FLYING);
    EXPECT_TRUE(state->flags & PHYSOBJ_RESTING);
    EXPECT_EQ(item->physics.velocity.y, -40);
    EXPECT_EQ(item->physics.velocity.z, 60);
    EXPECT_EQ(item->position.z, 400 + 62);
    EXPECT_EQ(item->position.y, -40);
    InstanceList* list = Game_GetTracker()->instanceList;
    const auto frame = [&] {
        Frames(item, 1);
        Collide_InstancesWithTerrain(list);
    };
    frame();
    // No ground check while it flies: the launch's own acceleration keeps the arc, 60 - 2 up.
    EXPECT_EQ(item->position.z, 462 + 58);
    EXPECT_EQ(item->position.y, -80);
    EXPECT_EQ(item->physics.acceleration.z, -4);
    int frames = 1;
    while ((state->flags & PHYSOBJ_FLYING) && frames < 100) {
        frame();
        ++frames;
    }
    // z = 462 + 60 n - 2 n squared after n frames: the sphere meets the floor in frame 36, which lets
    // the object fall; it lands on the floor a frame later and settles there.
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 40);
    EXPECT_LT(item->position.y, -40 * 30);
    for (int i = 0; i < 20 && !(state->flags & PHYSOBJ_AT_REST); ++i)
        frame();
    EXPECT_TRUE(state->flags & PHYSOBJ_AT_REST);
    EXPECT_NEAR(item->position.z, 0, 60);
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

TEST_F(PhysicalObjects, AReleaseWithNothingSteepBelowOnlyRaisesTheObject)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 0);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), 0, 0, 300);
    item->rotation = {0, 0, 512};
    Instance_AttachToParent(item, holder, 1);
    // The probes from 100 above the segments toward them meet nothing: it rises 20 from segment 0.
    PhysObj_Message(item, MSG_PHYSOBJ_RELEASE, 4);
    EXPECT_EQ(item->position.z, 320);
    EXPECT_EQ(item->rotation.z, 512);
    EXPECT_EQ(static_cast<MathMatrix*>(item->matrices.get())[0].t[2], 320);
    EXPECT_TRUE(PhysObj_State(item)->flags & PHYSOBJ_RELEASED);
    EXPECT_EQ(item->physics.acceleration.z, PHYSOBJ_GRAVITY);
}

TEST_F(PhysicalObjects, AnAttachWithoutARecordAsScriptsPostItLeavesTheObjectAlone)
{
    InstanceWorld_PlaceScene();
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), 0, 0, 300);
    EXPECT_EQ(PhysObj_Message(item, MSG_PHYSOBJ_ATTACH, 0), 0u);
    EXPECT_EQ(item->parent.get(), nullptr);
    EXPECT_EQ(item->position.z, 300);
}

// The request as the player's use and a corpse lying on the object build it: the kind is the last
// of its six words.
TEST_F(PhysicalObjects, ATypeThreeObjectAttachesAtTheSegmentTheRequestNames)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), 0, 0, 300);
    Instance* stake = Spawn(Crate({.type = PHYSOBJ_ATTACHABLE, .attachSegment = 0}), 200, 0, 300);
    constexpr int32_t SEGMENT = 2, ATTACH_KIND = 1;
    PhysObj_Message(stake, MSG_PHYSOBJ_ATTACH, State_MakeInstanceShorts(holder, SEGMENT, 0, 0, 0, 0, ATTACH_KIND));
    EXPECT_EQ(stake->parent.get(), holder);
    EXPECT_EQ(stake->parentSegment, SEGMENT);
    EXPECT_TRUE(PhysObj_State(stake)->flags & PHYSOBJ_ATTACHED);
}

TEST_F(PhysicalObjects, AReleaseOverTheSteepRampLaysTheObjectDownAtTheHolder)
{
    InstanceWorld_PlaceScene();
    // The steep ramp is 500 high at y -250 and rises 2 in 1 toward +y.
    Instance* holder = Spawn(Crate({}), Scene::STEEP_RAMP_X, -250, 500);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), Scene::STEEP_RAMP_X, 50, 500);
    Instance_AttachToParent(item, holder, 1);
    // Lying along +y: turned a quarter about x to stand on the ground's up.
    PlaceSegments(item, {{0, {Scene::STEEP_RAMP_X, 50, 500}}, {2, {Scene::STEEP_RAMP_X, 350, 500}}});
    PhysObj_Message(item, MSG_PHYSOBJ_RELEASE, 4);
    EXPECT_EQ(item->position.x, Scene::STEEP_RAMP_X);
    EXPECT_EQ(item->position.y, -250);
    EXPECT_EQ(item->position.z, 520);
    EXPECT_NEAR(std::abs(item->rotation.x), 1024, 16);
}

TEST_F(PhysicalObjects, SettlingRaisesASunkenObjectOntoTheFloorAndThenIsDone)
{
    InstanceWorld_PlaceScene();
    Instance* crate = Spawn(Crate({}), 0, 0, -50);
    EXPECT_EQ(PhysObj_FitToTerrain(crate, -900), 0);
    EXPECT_NEAR(crate->position.z, 0, 1);
    EXPECT_NEAR(static_cast<MathMatrix*>(crate->matrices.get())[0].t[2], 0, 1);
    EXPECT_EQ(crate->physics.velocity.z, 0);
    // Standing on the floor it fits.
    crate->position.z = 0;
    PlaceSegments(crate, {{0, {0, 0, 0}}});
    EXPECT_EQ(PhysObj_FitToTerrain(crate, -900), 1);
    // Nothing below within reach: nothing to fit.
    Instance* high = Spawn(Crate({}), 0, 0, 2000);
    EXPECT_EQ(PhysObj_FitToTerrain(high, -900), 1);
    EXPECT_EQ(high->position.z, 2000);
}

} // namespace
