#include "world/physics.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/level.h"
#include "tests/support/crawl_area.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Posted {
    uint32_t id;
    uint32_t data;
};
std::vector<Posted> s_posted;

uint32_t RecordMessage(Instance*, uint32_t id, uint32_t data)
{
    s_posted.push_back({id, data});
    return 0;
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Stream_ClearUnits();
        s_posted.clear();
    }
    void TearDown() override { Stream_ClearUnits(); }

    Instance* Body(int16_t x, int16_t y, int16_t z, int segments = 2)
    {
        ObjectDescription body;
        body.name = "body";
        body.models = {{std::vector<ObjectHitSegment>(size_t(segments))}};
        Instance* instance = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(body)), x, y, z);
        instance->messageHook = FunctionWordOf(&RecordMessage);
        instance->cachedFloorFace = instance->floorFace = -1;
        return instance;
    }
};

TEST_F(Physics, IntegrationHalvesTheAccelerationAndClampsInTheSameStep)
{
    Instance* body = Body(0, 0, 100);
    body->physics = {{10, 0, 700}, {0, 0, -10}, {640, 640, 640}};
    body->physics.acceleration.x = -10;
    MathVector position = {0, 0, 100};
    Physics_Integrate(body, &position, 4096);
    // da = -10, position += -10 x 4096 / 8192 + 10 = 5; the velocity is 0.
    EXPECT_EQ(position.x, 5);
    EXPECT_EQ(body->physics.velocity.x, 0);
    // 700 is clamped to 640 with the acceleration already added: 690 -> 640.
    EXPECT_EQ(body->physics.velocity.z, 640);
    EXPECT_EQ(position.z, 100 - 5 + 700);
    // Half a step moves by a quarter of the acceleration's part.
    body->physics = {{0, 0, 0}, {0, 0, -64}, {640, 640, 640}};
    position = {0, 0, 0};
    Physics_Integrate(body, &position, 2048);
    EXPECT_EQ(position.z, -8);
    EXPECT_EQ(body->physics.velocity.z, -32);
}

TEST_F(Physics, DistancesGiveAccelerationsSpeedsAndVectorsWithoutOverflow)
{
    // 2d / t squared: 2 x 524287 / 64 squared = 255.99.
    EXPECT_EQ(Physics_AccelForDistance(524287, 64), 255);
    EXPECT_EQ(Physics_AccelForDistance(4096, 64), 2);
    EXPECT_EQ(Physics_AccelForDistance(1000, 0), 0);
    EXPECT_EQ(Physics_SpeedForDistance(10, 20), 20);
    EXPECT_EQ(Physics_SpeedForDistance(0, 20), 0);
    // A vector of three words keeps the low 16 bits of each, as the probes' points do.
    MathVector v{1, 1, 1};
    Physics_SetVector(-300, 40000, 32767, &v);
    EXPECT_EQ(v.x, -300);
    EXPECT_EQ(v.y, 40000 - 65536);
    EXPECT_EQ(v.z, 32767);
}

struct GroundCase {
    const char* name;
    int16_t x, y, z;
    int16_t slopeLimit;
    uint32_t message;
    uint32_t result;
};

TEST_F(Physics, EveryCheckPostsItsMessage)
{
    InstanceWorld_PlaceScene();
    const GroundCase cases[] = {
        {"floor", 0, 0, 10, 2896, MSG_GROUND_LANDED, GROUND_ON | GROUND_NEW_FACE_TREE0},
        {"gentle ramp", Scene::GENTLE_RAMP_X, 500, 510, 2896, MSG_GROUND_LANDED, GROUND_ON | GROUND_NEW_FACE_TREE0},
        {"steep ramp", Scene::STEEP_RAMP_X, -250, 510, 2896, MSG_GROUND_SLIDING, GROUND_ON | GROUND_SLIDING},
        {"gentle ramp at its own limit", Scene::GENTLE_RAMP_X, 500, 510, 3664, MSG_GROUND_LANDED,
         GROUND_ON | GROUND_NEW_FACE_TREE0},
        {"gentle ramp one above it", Scene::GENTLE_RAMP_X, 500, 510, 3665, MSG_GROUND_SLIDING,
         GROUND_ON | GROUND_SLIDING},
        {"nothing", 9000, 9000, 10, 2896, MSG_GROUND_NONE, 0},
    };
    for (const GroundCase& c : cases) {
        Instance* body = Body(c.x, c.y, c.z);
        static GroundCheck s_check;
        s_check = {100, 200, {}, c.slopeLimit};
        s_posted.clear();
        const uint32_t result = Physics_CheckGround(body, &s_check, PHYSICS_POST);
        EXPECT_EQ(result & ~GROUND_NEW_FACE_TREE0, c.result & ~GROUND_NEW_FACE_TREE0) << c.name;
        ASSERT_EQ(s_posted.size(), 1u) << c.name;
        EXPECT_EQ(s_posted[0].id, c.message) << c.name;
        Instance_Kill(body);
    }

    // Drop ahead: nothing below a point beyond the floor's edge, ground below one on it.
    Instance* edge = Body(1900, 0, 0);
    static DropCheck s_drop;
    s_drop = {0, -400, 200, 2896, 50};
    s_posted.clear();
    EXPECT_EQ(Physics_ProbeDropAhead(edge, &s_drop, PHYSICS_POST), 0);
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].id, MSG_DROP_AHEAD);
    EXPECT_EQ(s_posted[0].data, 1u);
    // Turned to face +x near the floor's corner: the point lies beyond the floor, beside the ramps.
    edge->position = {1900, -1900, 0};
    static_cast<MathMatrix*>(edge->matrices.get())[0].m = {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
    s_posted.clear();
    EXPECT_EQ(Physics_ProbeDropAhead(edge, &s_drop, PHYSICS_POST), 8);
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].data, 0u);

    // The ledge's wall ahead of a body facing -x (local -y turned onto -x).
    Instance* climber = Body(-1900, 0, 0);
    climber->rotation.z = -1024;
    for (int s = 0; s < 2; ++s) {
        MathMatrix& m = static_cast<MathMatrix*>(climber->matrices.get())[s];
        m.m = {{{0, 4096, 0}, {-4096, 0, 0}, {0, 0, 4096}}};
        m.t = {-1900, 0, 100};
    }
    static MathVector s_normal, s_upper, s_contact;
    static WallCheck s_wall;
    s_wall = {};
    s_wall.height = 400;
    s_wall.forward = -300; // ahead of a body facing local -y, as the player's wall records give it
    s_wall.wallNormal = &s_normal;
    s_wall.upperNormal = &s_upper;
    s_wall.contact = &s_contact;
    s_posted.clear();
    const uint32_t wall = Physics_ProbeWallAhead(climber, &s_wall, PHYSICS_STORE | PHYSICS_POST);
    EXPECT_EQ(wall & WALL_FOUND, WALL_FOUND);
    EXPECT_EQ(s_normal.x, 4096);
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].id, MSG_WALL_AHEAD);

    // Water: segment 1 below the pool's surface.
    Instance* swimmer = Body(0, Scene::POOL_Y, -300);
    Stream_GetLevelOfUnit(1)->waterLevel = 0;
    static WaterCheck s_water;
    s_water = {0, 200, 50, 100, nullptr, 0, 0, 0, 0};
    s_posted.clear();
    const uint32_t water = Physics_CheckWater(swimmer, &s_water, PHYSICS_POST);
    EXPECT_EQ(s_water.depth, -300);
    EXPECT_EQ(water & WATER_DEEP, WATER_DEEP);
    EXPECT_EQ(water & WATER_ABOVE, 0u);
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].id, MSG_WATER);
}

// The cling probe reports the top of the wall the body clings to once the top lies within 64
// above the probe's height, the height its climb stops at; a thin wall's top as a thick one's.
TEST_F(Physics, TheClingProbeFindsTheTopOfTheWallJustAboveItsHeight)
{
    // The player's cling request: segment 0, 448 ahead along its local -y, 160 up, reach -186.
    constexpr int16_t FORWARD = -448, HEIGHT = 160, REACH = -186;
    constexpr int16_t TOP = 1200;
    constexpr uint32_t ON_THE_WALL = WALL_SEGMENT_HIT | WALL_FOUND;
    struct Case {
        const char* name;
        int16_t topDepth;
        int16_t below; // how far the top lies above the body
        uint32_t result;
    };
    const Case cases[] = {
        {"top 40 above the probe", CRAWL_AREA_TOP_DEPTH, 200, ON_THE_WALL | WALL_FLOOR_ABOVE},
        {"top just above the probe", CRAWL_AREA_TOP_DEPTH, HEIGHT + 1, ON_THE_WALL | WALL_FLOOR_ABOVE},
        {"top of a wall 100 thick", 100, 200, ON_THE_WALL | WALL_FLOOR_ABOVE},
        {"top further up than the drop's 64", CRAWL_AREA_TOP_DEPTH, HEIGHT + 80, ON_THE_WALL},
        {"probe above the top", CRAWL_AREA_TOP_DEPTH, HEIGHT - 60, WALL_SEGMENT_HIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream_ClearUnits();
        InstanceWorld_PlaceUnit(CrawlArea_Units({.wallHeight = TOP, .topDepth = c.topDepth})[0], 0);
        // Clinging in front of the wall, turned to face it (+y).
        const int16_t y = CRAWL_AREA_WALL_Y + REACH, z = int16_t(TOP - c.below);
        Instance* body = Body(0, y, z);
        static_cast<MathMatrix*>(body->matrices.get())[0].m = {{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}};
        static SegmentWallCheck s_cling;
        s_cling = {};
        s_cling.forward = FORWARD;
        s_cling.height = HEIGHT;
        s_cling.reach = REACH;
        EXPECT_EQ(Physics_ProbeSegmentWall(body, &s_cling, PHYSICS_STORE), c.result);
        EXPECT_EQ(s_cling.flags, c.result);
        Instance_Kill(body);
    }
}

// A wall ahead keeps its face in the record; a steep-wall face (a barrier) also sets its result
// flag, which a plain wall does not.
TEST_F(Physics, AWallAheadKeepsItsFaceAndMarksABarrier)
{
    LevelDescription level;
    level.name = "wall1";
    level.unitId = 1;
    level.attributes = {FACE_ATTRIBUTE_STEEP_WALL};
    // Two walls at y -200 facing +y: a barrier over x 0..1000 and a plain one over x -1000..0.
    for (const int32_t attribute : {0, -1}) {
        const int16_t x0 = attribute == 0 ? 0 : -1000, x1 = int16_t(x0 + 1000);
        for (const auto& corners :
             {std::array<std::array<int16_t, 3>, 3>{{{x1, -200, 0}, {x0, -200, 0}, {x0, -200, 800}}},
              std::array<std::array<int16_t, 3>, 3>{{{x1, -200, 0}, {x0, -200, 800}, {x1, -200, 800}}}})
            level.faces[size_t(LevelWriter_AddFace(level, corners))].attribute = attribute;
    }
    LevelWriter_AddLeafTree(level, 0);
    InstanceWorld_PlaceUnit(level, 0);
    static MathVector s_normal, s_upper, s_contact;
    static WallCheck s_wall;
    struct Case {
        const char* name;
        int16_t x;
        uint32_t barrier;
    };
    for (const Case& c : {Case{"barrier", 500, WALL_STEEP_FACE}, Case{"plain wall", -500, 0}}) {
        SCOPED_TRACE(c.name);
        // A body facing -y (its local forward) 100 short of the wall.
        Instance* body = Body(c.x, -100, 0);
        for (int s = 0; s < 2; ++s)
            static_cast<MathMatrix*>(body->matrices.get())[s].t = {c.x, -100, 100};
        s_wall = {};
        s_wall.height = 400;
        s_wall.forward = -300;
        s_wall.wallNormal = &s_normal;
        s_wall.upperNormal = &s_upper;
        s_wall.contact = &s_contact;
        const uint32_t result = Physics_ProbeWallAhead(body, &s_wall, PHYSICS_STORE);
        EXPECT_EQ(result & (WALL_FOUND | WALL_STEEP_FACE), WALL_FOUND | c.barrier);
        EXPECT_EQ(s_wall.flags, result);
        EXPECT_EQ(s_normal.y, 4096);
        ASSERT_TRUE(s_wall.face);
        const auto* face = static_cast<const TerrainFace*>(s_wall.face.get());
        EXPECT_EQ(face->attribute == FACE_NO_ATTRIBUTE, c.barrier == 0);
    }
}

// A water check whose bottom probe crossed the surface takes that face as the plane the body is
// cut at once it has told the body; a check that tells nothing leaves the crossing for later.
TEST_F(Physics, AToldWaterCheckMakesTheCrossedSurfaceTheCutPlane)
{
    InstanceWorld_PlaceScene();
    Stream_GetLevelOfUnit(1)->waterLevel = 0;
    for (uint32_t flags : {0u, uint32_t(PHYSICS_POST)}) {
        // Segment 1 just under the surface: the probe from 100 above it down 200 crosses it.
        Instance* wader = Body(0, Scene::POOL_Y, -50);
        wader->cutPlane = {};
        static WaterCheck s_water;
        s_water = {1, 200, 50, 100, nullptr, 0, 0, 0, 0};
        Physics_CheckWater(wader, &s_water, flags);
        if (flags & PHYSICS_POST) {
            EXPECT_EQ(wader->cutPlane.flags, INSTANCE_CUT_VALID);
            EXPECT_EQ(wader->cutPlane.normal.z, 4096);
            EXPECT_EQ(wader->cutPlane.distance, 0);
            EXPECT_FALSE(wader->waterCrossing.face);
        } else {
            EXPECT_EQ(wader->cutPlane.flags, 0);
            EXPECT_TRUE(wader->waterCrossing.face);
        }
    }
}

// A probe that stops at the water surface ends 1 below it: ground lying at the surface's own
// height is still found.
TEST_F(Physics, AGroundProbeStoppedByWaterEndsJustBelowTheSurface)
{
    InstanceWorld_PlaceScene();
    Instance* body = Body(0, 0, 300);
    const struct {
        int32_t water;
        int32_t result;
    } cases[] = {{0, 1}, {2, 16}, {-200, 1}, {WATER_ALL, 16}, {WATER_NONE, 1}};
    for (const auto& c : cases) {
        Stream_GetLevelOfUnit(1)->waterLevel = c.water;
        GroundBelow below{};
        below.point = {0, 0, 0};
        below.flags = int16_t(GROUND_BELOW_RELATIVE | GROUND_BELOW_WATER);
        below.depth = 1000;
        EXPECT_EQ(Physics_ProbeGroundBelow(body, &below, 1), c.result) << c.water;
        if (c.result == 1) {
            EXPECT_NEAR(below.contactZ, 0, 1) << c.water;
        }
    }
}

// The water height's sentinels mean the same to every water reader: all water is a surface above
// any body, no water one below any body. A body in the pool, 300 under a real surface at 0, is
// the reference.
TEST_F(Physics, TheWaterSentinelsAreAllWaterAndNoWater)
{
    InstanceWorld_PlaceScene();
    struct Case {
        int32_t water;
        int16_t depth, bottom;
        uint32_t flags; // of WATER_DEEP | WATER_ABOVE
    };
    const Case cases[] = {
        {0, -300, -300, WATER_DEEP},
        {WATER_ALL, WATER_UNMEASURED, WATER_UNMEASURED, WATER_DEEP},
        {WATER_NONE, 1, WATER_UNMEASURED, WATER_ABOVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        Stream_GetLevelOfUnit(1)->waterLevel = c.water;
        Instance* swimmer = Body(0, Scene::POOL_Y, -300);
        static WaterCheck s_water;
        s_water = {0, 200, 50, 100, nullptr, 0, 0, 0, 0};
        const uint32_t flags = Physics_CheckWater(swimmer, &s_water, 0);
        EXPECT_EQ(s_water.waterLevel, c.water);
        EXPECT_EQ(s_water.depth, c.depth);
        EXPECT_EQ(s_water.bottom, c.bottom);
        EXPECT_EQ(flags & (WATER_DEEP | WATER_ABOVE), c.flags);
        EXPECT_EQ(flags & (WATER_ENTERED | WATER_LEFT | WATER_ROSE_OUT | WATER_SANK), 0u);
    }
}

TEST_F(Physics, TheSameFaceIsNotNewAndThePlayerStepsUpByAtMost128)
{
    InstanceWorld_PlaceScene();
    Instance* body = Body(0, 0, 10);
    static GroundCheck s_check;
    s_check = {100, 200, {}, 2896};
    EXPECT_TRUE(Physics_CheckGround(body, &s_check, 0) & GROUND_NEW_FACE_TREE0);
    EXPECT_FALSE(Physics_CheckGround(body, &s_check, 0) & GROUND_NEW_FACE_TREE0);
    // Standing at the foot of the ledge, probing from above its top.
    Instance* player = Body(-2100, 0, 20);
    Game_GetTracker()->player = player;
    s_check = {400, 100, {}, 2896};
    Physics_CheckGround(player, &s_check, PHYSICS_MOVE);
    EXPECT_EQ(player->position.z, 20 + 128);
    Game_GetTracker()->player = nullptr;
    Instance* other = Body(-2100, 0, 20);
    Physics_CheckGround(other, &s_check, PHYSICS_MOVE);
    EXPECT_NEAR(other->position.z, Scene::LEDGE_HEIGHT, 1);
}

} // namespace

namespace {

TEST_F(Physics, ARiderFollowsItsMovingPlatform)
{
    InstanceWorld_PlaceScene();
    // Over the pool, whose surface does not stop probes, 200 below it.
    ObjectDescription lift;
    lift.name = "lift";
    lift.flags = 0x10 | OBJECT_PLATFORM; // seen by every probe, a platform
    ObjectModelEntry model;
    ObjectHitSegment segment;
    segment.boxShapes = {{{-300, -300, -100}, {300, 300, 0}}};
    model.segments = {segment};
    model.boundingRadius = 1000;
    lift.models = {model};
    Instance* platform =
        InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(lift)), 0, Scene::POOL_Y, -200);
    platform->id = 77;
    Instance* rider = Body(0, Scene::POOL_Y, -180);
    static GroundCheck s_check;
    s_check = {100, 200, {}, 2896};
    const uint32_t first = Physics_CheckGround(rider, &s_check, PHYSICS_POST | PHYSICS_MOVE);
    EXPECT_EQ(first & (GROUND_ON | GROUND_RIDING), GROUND_ON | GROUND_RIDING);
    EXPECT_EQ(rider->platformId, 77);
    EXPECT_TRUE(platform->flags2 & INSTANCE2_PLATFORM_RIDDEN);
    EXPECT_NEAR(rider->position.z, -200, 1);
    // The platform moves 100 along x and 30 up: the rider goes with it.
    auto* matrix = static_cast<MathMatrix*>(platform->matrices.get());
    matrix->t = {100, Scene::POOL_Y, -170};
    platform->position = {100, Scene::POOL_Y, -170};
    rider->oldPosition = rider->position;
    rider->oldRotation = rider->rotation;
    s_posted.clear();
    Physics_CheckGround(rider, &s_check, PHYSICS_POST | PHYSICS_MOVE);
    EXPECT_EQ(rider->position.x, 100);
    EXPECT_NEAR(rider->position.z, -170, 1);
    ASSERT_FALSE(s_posted.empty());
    EXPECT_EQ(s_posted.back().id, MSG_GROUND_LANDED);
    // Stepping off onto nothing ends the ride.
    rider->position = {5000, 5000, 0};
    Physics_CheckGround(rider, &s_check, 0);
    EXPECT_EQ(rider->platformId, 0);
}

} // namespace
