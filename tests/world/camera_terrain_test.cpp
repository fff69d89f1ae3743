// The camera against real terrain: the five rays' distances from a wall across the view, a face
// blocking one side turning the camera round it, the face edges' headings, the free-yaw search
// in a small room, the look weight near a wall, and the slope rule on a marked ramp.
#include "tests/world/camera_world.h"

#include "world/collision_probe.h"

#include <cstdlib>

namespace {

int32_t Signed(int32_t angle)
{
    return int16_t(angle << 4) >> 4;
}

class CameraTerrain : public CameraWorld {
protected:
    void SetUp() override
    {
        CameraWorld::SetUp();
        camera->mode = CAMERA_MODE_SPLINE_NEAREST;
        camera->targetDistance = 2250;
        Focus({0, 0, 352});
    }

    void Place(LevelDescription description)
    {
        description.name = "under1";
        description.unitId = 1;
        InstanceWorld_PlaceUnit(description, 0);
    }

    void Focus(MathVector at) { camera->rawFocus = camera->focusGoal = camera->focus = at; }

    // A wall across y = y facing +y (toward a focus at higher y), 6000 wide and high.
    static LevelDescription WallAcross(int16_t y, int16_t left = -3000, int16_t right = 3000)
    {
        LevelDescription wall;
        LevelWriter_AddFace(wall, {{{left, y, -3000}, {left, y, 3000}, {right, y, 3000}}});
        LevelWriter_AddFace(wall, {{{left, y, -3000}, {right, y, 3000}, {right, y, -3000}}});
        LevelWriter_AddLeafTree(wall, 0);
        return wall;
    }
};

TEST_F(CameraTerrain, AWallAcrossTheViewPullsTheGoalDistanceToItsHit)
{
    Place(WallAcross(-1000));
    struct Case {
        int16_t focusY;
        int32_t expected; // the hit's distance along the view less 100, at least 220
    };
    const Case cases[] = {
        {1200, 2100}, // 50 in front of the camera
        {0, 900},
        {-750, 220},
        {-950, 220}, // 50 in front of the focus
    };
    for (const Case& c : cases) {
        Focus({0, c.focusY, 352});
        const MathVector ideal = {0, int16_t(c.focusY - 2250), 352};
        camera->collisionDistance = 0;
        EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 1) << c.focusY;
        EXPECT_NEAR(camera->goalDistance, c.expected, 2) << c.focusY;
    }
    // Seen from behind (the focus beyond the wall) only the side rays would count it, and not
    // this near the focus; nothing before the wall is hit either.
    Focus({0, -1050, 352});
    const MathVector behind = {0, -3300, 352};
    camera->goalDistance = 0;
    EXPECT_EQ(Camera_CollideWorld(camera, &behind, 1), 0);
    EXPECT_EQ(camera->goalDistance, 0);
    // A unit that is not loaded gives no collision.
    Stream_Units()[0].state = 0;
    const MathVector ideal = {0, -2250, 352};
    Focus({0, 0, 352});
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 0);
}

TEST_F(CameraTerrain, AFaceBlockingOneSideTurnsTheCameraAwayRatherThanIn)
{
    // Only the ray on the +x side (ray 1 for a view along +y from the camera) meets it.
    Place(WallAcross(-1500, 150, 3000));
    camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    camera->goalDistance = camera->targetDistance;
    camera->yawGoal = camera->goalRotation.z = camera->targetYaw = 0;
    camera->yawState = 0;
    camera->rotationPending = 0;
    camera->collisionDistance = 0;
    const MathVector ideal = {0, -2250, 352};
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 0), 1);
    // Turned clockwise: the camera moves toward -x, away from the face.
    EXPECT_LT(Signed(camera->yawGoal), -32);
    EXPECT_EQ(camera->targetYaw, camera->yawGoal);
    EXPECT_EQ(camera->goalDistance, camera->targetDistance);
}

// Turning the camera by the pad widens the side ray on the side it turns toward by 5 x 72 at the
// camera's end: a face 400 to the side, beyond the plain ray's 290, is met only then.
TEST_F(CameraTerrain, APadTurnWidensTheSideRayTowardTheTurn)
{
    Place(WallAcross(-1500, 400, 3000)); // on the +x side: ray 1's
    const struct {
        const char* name;
        uint32_t held;
        bool hit;
    } cases[] = {{"no turn", 0, false}, {"turning right", 0x800, true}, {"turning left", 0x400, false}};
    for (const auto& c : cases) {
        camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
        camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
        camera->manualControl = 0;
        camera->rotationPending = 0;
        camera->padHoldLeft = camera->padHoldRight = 0;
        camera->goalRotation = {0, 0, 0};
        tracker->pads[0].held = c.held;
        for (int i = 0; i < 3; ++i)
            Camera_PadRotate(camera, target);
        tracker->pads[0].held = 0;
        // The view stays along +y whatever the turn did to the goal.
        CameraCollision record{};
        record.testMask = 0x1E; // rays 1-4
        const MathVector ideal = {0, -2250, 352};
        Camera_CollisionSegment(camera, &record, &ideal);
        Camera_CollideWorldFull(camera, &record, false);
        EXPECT_EQ(bool(record.hitMask & 0x2), c.hit) << c.name;
    }
}

// Standing still with the view pulled in by a wall, the idle drift never starts: the collision
// stops it. In the open it turns the camera behind the target after ten seconds.
TEST_F(CameraTerrain, ACollisionStopsTheIdleDrift)
{
    for (bool walled : {false, true}) {
        Stream_ClearUnits();
        if (walled)
            Place(WallAcross(-1000));
        camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
        camera->flags &= ~(CAMERA_FLAG_CLOSE_FOLLOW | CAMERA_FLAG_TAKE_AT_ONCE);
        camera->manualControl = 0;
        camera->rotationPending = 0;
        camera->idleTimer = 0;
        // Facing +x: behind it is a quarter turn from the camera's yaw 0.
        target->rotation = {0, 0, 1024};
        camera->goalRotation.z = camera->yawGoal = camera->targetYaw = 0;
        Frames(1, {1, 0, 0}); // a last move sets the idle count
        Frames(320);
        const int32_t turned = Camera_AngleDiff(camera->goalRotation.z, 0);
        if (walled)
            EXPECT_LT(turned, 16);
        else
            EXPECT_GT(turned, 256);
    }
}

TEST_F(CameraTerrain, FaceEdgesGiveTheirHeadingsFromTheRaysEnd)
{
    // A level plane through the origin, the view along +y (yaw 2048).
    const CameraEdgePlane plane = {{0, 0, 0}, {0, 0, 4096}, 2048};
    struct Case {
        MathVector a, b;
        int32_t expected; // degrees by hand: atan of the crossing's x over its y, clockwise positive
    };
    const Case cases[] = {
        {{100, 1000, -50}, {100, 1000, 50}, -65},               // 5.7 degrees right
        {{-1000, 1000, 30}, {-1000, 1000, -10}, 512},           // 45 degrees left
        {{0, 1000, 0}, {500, 1000, 40}, 0},                     // an end on the plane crosses there
        {{100, 1000, 10}, {900, 1000, 20}, CAMERA_NO_CROSSING}, // above the plane
        {{100, 1000, 0}, {900, 1000, 0}, CAMERA_NO_CROSSING},   // in the plane
    };
    int32_t max = -2048, min = 2048;
    for (const Case& c : cases)
        EXPECT_NEAR(Camera_TerrainTilt(&plane, &c.a, &c.b, &max, &min), c.expected, 2);
    EXPECT_NEAR(max, 512, 2);
    EXPECT_NEAR(min, -65, 2);

    // Through the side ray's face: ray 1 takes the smallest heading of the face's edges, ray 2
    // the largest, and neither takes one beyond a quarter turn.
    Place(WallAcross(-1500, 150, 3000));
    const TerrainFace* faces = Stream_Units()[0].level->terrain->faces;
    CameraCollision record{};
    record.start = {0, 0, 352};
    record.end = {0, -2250, 352};
    record.terrain[1] = record.terrain[2] = Stream_Units()[0].level->terrain.get();
    record.face[1] = record.face[2] = const_cast<TerrainFace*>(&faces[0]);
    record.treeIndex = 0;
    const MathVector end = {290, -2250, 352};
    // The face's edges cross the camera's level at x 150 (6 degrees left of ahead from the
    // ray's end) and at x 1742 on its diagonal (63 degrees right).
    EXPECT_NEAR(Camera_ProbeRay(camera, &record, &end, 1), -713, 4);
    EXPECT_NEAR(Camera_ProbeRay(camera, &record, &end, 2), 120, 4);
    const MathVector beside = {-2000, -1400, 352}; // the face lies behind its view
    EXPECT_EQ(Camera_ProbeRay(camera, &record, &beside, 2), 0);
}

TEST_F(CameraTerrain, ABlockedStillCameraSearchesForAFreerYawOnce)
{
    // A small room: every view ends near a wall, the corners the farthest.
    LevelDescription room;
    LevelWriter_AddBoxRoom(room, 400);
    Place(room);
    Focus({0, 0, 0});
    camera->goalRotation = {0, 0, 0};
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    camera->rotationPending = 0;
    camera->manualControl = 0;
    camera->yawGoal = 0;
    const auto blockedFrames = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            MathVector ideal{};
            const MathVector rotation = {0, 0, camera->yawGoal};
            Camera_PositionFromAngles(&ideal, &camera->focus, &rotation, camera->targetDistance);
            Camera_CollideWorld(camera, &ideal, 1);
        }
    };
    blockedFrames(1);
    EXPECT_EQ(camera->rotationPending, 0); // one frame is not yet stuck
    const int32_t squareOn = camera->goalDistance;
    blockedFrames(1);
    ASSERT_EQ(camera->rotationPending, 1);
    EXPECT_EQ(camera->yawState, 3);
    EXPECT_EQ(camera->lock, -112);
    EXPECT_EQ(camera->scanDone, 0);
    const int32_t found = Signed(camera->yawCommand);
    EXPECT_EQ(std::abs(found) % 1024, 512) << found; // toward a corner
    // From that yaw nothing better exists: the search is marked and not run again.
    camera->rotationPending = 0;
    camera->stuckFrames = 0;
    blockedFrames(3);
    EXPECT_GT(camera->goalDistance, squareOn);
    EXPECT_EQ(camera->scanDone, 1);
    EXPECT_EQ(Signed(camera->yawCommand), found);
    EXPECT_EQ(camera->rotationPending, 0);
}

TEST_F(CameraTerrain, LookingNearAWallRaisesTheLookWeightBeforeMovingTheCamera)
{
    Place(WallAcross(-500));
    const MathVector ideal = {0, -2250, 352};
    camera->targetState = CAMERA_STATE_LOOKING;
    camera->lookWeight = 2048;
    camera->snapBehind = 1;
    camera->goalDistance = 2250;
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 1);
    EXPECT_EQ(camera->lookWeight, 2048 + 144);
    EXPECT_EQ(camera->snapBehind, 0);
    EXPECT_EQ(camera->goalDistance, 2250); // the response stopped there
    camera->lookWeight = 3950;
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 1);
    EXPECT_EQ(camera->lookWeight, 4094);
    EXPECT_NEAR(camera->goalDistance, 400, 2);
}

TEST_F(CameraTerrain, AMarkedSlopeTiltsTheFollowCameraAlongIt)
{
    // A ramp rising 1 in 2 along +y, seen from the camera at yaw 0 (looking along +y): 26.6
    // degrees, of which 9/16 is 14.9 degrees (170) toward looking up the slope.
    LevelDescription ramp;
    LevelWriter_AddRamp(ramp, 1000, 1000);
    LevelWriter_AddRamp(ramp, 1000, 1000);
    ramp.attributes = {0x8000};
    ramp.faces[0].attribute = ramp.faces[1].attribute = 0;
    Place(ramp);
    camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    // The face is named, not met: the target and the camera's rays stay clear of the ramp.
    target->position = target->oldPosition = {10000, 10000, 0};
    Camera_SetTarget(target);
    target->floorUnit = 1;
    struct Case {
        int32_t face, distance, offset;
    };
    const Case cases[] = {
        {0, 2000, 170},
        {2, 2000, 0},  // no slope mark
        {0, 2656, 85}, // half way out from 2400 to 2912
        {0, 3000, 0},
    };
    for (const Case& c : cases) {
        target->floorFace = c.face;
        camera->targetDistance = int16_t(c.distance);
        camera->tiltOffset = camera->tiltOffsetSpeed = 0;
        camera->goalRotation.z = camera->targetYaw = camera->yawGoal = 0;
        Frames(60);
        EXPECT_NEAR(camera->tiltOffset, c.offset, 2) << c.face << " " << c.distance;
        EXPECT_EQ(camera->tiltGoal, (camera->targetTilt + camera->tiltOffset) & 0xFFF);
    }
}

// The target's answers: its state bits, its close kind and what it looks at.
uint32_t g_state = 0, g_closeKind = 0;
Instance* g_lookPoint = nullptr;

uint32_t TargetQuery(Instance*, uint32_t code)
{
    switch (code) {
    case QUERY_MODE:
        return g_state;
    case QUERY_WATER:
        return g_closeKind;
    case QUERY_LOCK_ON_TARGET:
        return ConsoleAddressOf(g_lookPoint);
    default:
        return 0;
    }
}

class CameraAnswers : public CameraTerrain {
protected:
    void SetUp() override
    {
        CameraTerrain::SetUp();
        g_state = g_closeKind = 0;
        g_lookPoint = nullptr;
        target->queryHook = FunctionWordOf(TargetQuery);
        camera->mode = CAMERA_MODE_FOLLOW_CLOSE;
        // The view 1000 in front of the world's origin, unturned: a point (x, y, 0) lands at
        // screen (320 x / 1000, 320 y / 1000), depth 1000.
        MathMatrix* view = camera->matrix;
        *view = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 1000}};
    }

    void TearDown() override
    {
        target->queryHook = 0;
        CameraTerrain::TearDown();
    }
};

TEST_F(CameraAnswers, LookingAtSomethingSetsTheLookDistanceWeightAndTiltLimit)
{
    Instance* point = Instance_TakeFree(list);
    g_lookPoint = point;
    g_state = CAMERA_STATE_LOOKING;
    struct Case {
        MathVector target, point;
        int16_t weightBefore;
        int32_t distance, weight, tiltLimit;
    };
    // Distance: depth x (screen x - 256) / 128, made positive, within the target distance (1600)
    // and 3000. Weight: up 48 below screen row 240, down 48 above row 210 (then 2048 at least
    // once below 2096). Tilt limit: the screen angle a from the target to the point,
    // min(a, 2048 - a) / -8 - 170.
    const Case cases[] = {
        {{0, 0, 0}, {1000, 0, 0}, 3000, 2000, 2952, -170},        // side by side
        {{0, 0, 0}, {0, 1000, 0}, 2100, 2000, 2048, -298},        // one above the other
        {{0, 1000, 0}, {-1000, 1000, 0}, 2048, 2000, 2096, -170}, // low on the screen
        {{0, 700, 0}, {0, 0, 0}, 2500, 2000, 2500, -298},         // between rows 210 and 240
        {{2500, 0, 0}, {2500, 1000, 0}, 2048, 3000, 2048, -298},  // (800 - 256) x 1000 / 128
        {{800, 0, 0}, {0, 0, 0}, 2048, 1600, 2048, -170},         // 0: the target distance
    };
    camera->targetDistance = 1600;
    for (const Case& c : cases) {
        target->position = c.target;
        point->position = c.point;
        camera->lookWeight = c.weightBefore;
        Camera_LookHeight(camera);
        EXPECT_EQ(camera->lookDistance, c.distance) << c.target.x << " " << c.target.y;
        EXPECT_EQ(camera->lookWeight, c.weight) << c.target.x << " " << c.target.y;
        EXPECT_NEAR(camera->lookTiltLimit, c.tiltLimit, 1) << c.target.x << " " << c.target.y;
    }
    // The focus goal lies between the two by the weight's share of the target.
    camera->targetState = CAMERA_STATE_LOOKING;
    target->position = {0, 0, 0};
    point->position = {1000, -400, 0};
    camera->lookWeight = 2048;
    Camera_LookHeight(camera);
    Camera_SmoothFocus(camera);
    EXPECT_EQ(camera->focusGoal.x, 500);
    EXPECT_EQ(camera->focusGoal.y, -200);
    EXPECT_EQ(camera->focusGoal.z, CAMERA_FOCUS_HEIGHT_PLAYER);
    // Nothing to look at: the target alone, at its own distance.
    g_lookPoint = nullptr;
    Camera_LookHeight(camera);
    EXPECT_EQ(camera->lookWeight, 4096);
    EXPECT_EQ(camera->lookDistance, camera->targetDistance);
}

TEST_F(CameraAnswers, TheCloseStatesTiltByTheTargetAndStayAboveTheWater)
{
    LevelDescription pool;
    pool.waterLevel = -32000; // far below: no limit
    Place(pool);
    camera->flags |= CAMERA_FLAG_CLOSE_FOLLOW;
    g_closeKind = 0x40; // crouched: a fixed tilt
    Frames(60);
    EXPECT_EQ(camera->tiltOffset, -171);
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    g_closeKind = 0;
    g_state = CAMERA_STATE_CLOSE; // the offset undoes the target tilt: a level view
    Frames(60);
    EXPECT_EQ(camera->tiltOffset, 57);
    EXPECT_EQ(camera->tiltGoal, 0);

    // Water at 200 under a focus at 352: the camera keeps 160 above it, a little above the focus.
    Stream_Units()[0].level->waterLevel = 200;
    Frames(60);
    EXPECT_LT(camera->tiltOffset, 57);
    EXPECT_GE(camera->position.z, 360 - 2);
    EXPECT_LE(camera->position.z, 360 + 12);
}

// The camera keeps above a real surface only: all water has no surface to keep above, and no
// water none, so the close states' level view stands as with water far below.
TEST_F(CameraAnswers, TheWaterSentinelsSetNoTiltLimit)
{
    struct Case {
        int32_t water;
        bool limited;
    };
    for (const Case c : {Case{WATER_ALL, false}, Case{WATER_NONE, false}, Case{-32000, false}, Case{200, true}}) {
        SCOPED_TRACE(c.water);
        LevelDescription unit;
        unit.waterLevel = c.water;
        Place(unit);
        camera->tiltOffset = camera->desiredTiltOffset = camera->tiltOffsetSpeed = 0;
        g_state = CAMERA_STATE_CLOSE;
        Frames(60);
        if (c.limited)
            EXPECT_LT(camera->tiltOffset, 57);
        else
            EXPECT_EQ(camera->tiltOffset, 57);
    }
}

} // namespace
