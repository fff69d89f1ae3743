// The camera: its smoothing steps, commands and mode stack, the follow camera behind a moving
// target, collision keeping clear of a wall (through a ray test the test controls), a cinematic
// playing its spline to the end and handing back, signal commands, and its level references
// after the level moves.
#include "world/camera.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "world/camera_local.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr uint32_t SIGNAL_MARKER = 1, SIGNAL_MODE = 2, SIGNAL_SET_MARKER = 3, SIGNAL_LINK = 19, SIGNAL_TILT = 25;

// A wall across the view (which runs along -y from the focus at y 0) at y = -g_wallAlong;
// 0: nothing is hit.
int32_t g_wallAlong = 0;
// Only rays that start on this side of the focus (1 at +x, -1 at -x) hit; 0: all.
int32_t g_wallSide = 0;
MathVector g_focus{};

int32_t WallAhead(void*, const MathVector* start, MathVector* end, int32_t, CameraRayHit* out)
{
    const int32_t wall = -g_wallAlong;
    if (g_wallAlong == 0 || !(start->y > wall && end->y <= wall))
        return 0;
    if (g_wallSide != 0 && (start->x - g_focus.x) * g_wallSide <= 0)
        return 0;
    const int32_t t = (start->y - wall) * 4096 / (start->y - end->y);
    *end = {int16_t(start->x + (end->x - start->x) * t / 4096), int16_t(wall),
            int16_t(start->z + (end->z - start->z) * t / 4096)};
    static int32_t face;
    out->face = &face;
    out->fromBehind = 0;
    return 1;
}

class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        tracker = Game_GetTracker();
        tracker->frameTimeMultiplier = 4096;
        tracker->gameFlags = 0;
        target = Instance_TakeFree(list);
        target->flags = 0;
        target->object = nullptr;
        target->queryHook = 0;
        target->position = {0, 0, 0};
        target->oldPosition = target->position;
        target->rotation = {0, 0, 0};
        target->currentUnit = 1;
        tracker->player = target;
        g_wallAlong = 0;
        g_wallSide = 0;
        Camera_SetRayTest(nullptr);
        camera = Camera_GetState();
        camera->target = nullptr;
        Camera_Init();
        Camera_SetTarget(target);
    }

    void TearDown() override
    {
        Camera_SetRayTest(nullptr);
        Stream_ClearUnits();
        tracker->player = nullptr;
        camera->target = nullptr;
    }

    void Frames(int32_t n, MathVector step = {0, 0, 0})
    {
        for (int32_t i = 0; i < n; ++i) {
            target->oldPosition = target->position;
            target->position = {int16_t(target->position.x + step.x), int16_t(target->position.y + step.y),
                                int16_t(target->position.z + step.z)};
            Camera_Process();
        }
    }

    static const uint8_t* Entries(const Level* level, int16_t id)
    {
        const uint8_t* header = Signal_FindList(level, id);
        return header ? header + SIGNAL_LIST_HEADER : nullptr;
    }

    InstanceList* list = nullptr;
    GameTracker* tracker = nullptr;
    Instance* target = nullptr;
    CameraState* camera = nullptr;
};

TEST_F(Camera, SmoothingStepsByKindLimitAndFrameTime)
{
    struct Case {
        int32_t kind, value, target, limit, multiplier, expected;
    };
    const Case cases[] = {
        {1, 0, 1000, 128, 4096, 128}, {1, 0, 1000, 128, 2048, 64}, {1, 0, 100, 128, 4096, 25},
        {1, 0, 100, 128, 2048, 25},   {5, 0, 100, 128, 4096, 50},  {6, 0, 100, 128, 4096, 12},
        {1, 0, 1000, 0, 4096, 1000},  {1, 0, 3, 128, 4096, 3}, // a step of 0 lands on the target
        {1, 0, 1000, -32, 4096, 128},                          // -32: 4096 / 32
        {0, 0, 1000, 64, 4096, 250},                           // the spring's first step: a quarter
    };
    for (const Case& c : cases) {
        tracker->frameTimeMultiplier = c.multiplier;
        int16_t value = int16_t(c.value), speed = 0;
        Camera_SmoothValue(c.kind, &value, c.target, &speed, nullptr, c.limit);
        EXPECT_EQ(value, c.expected) << c.kind << " " << c.target << " " << c.limit << " " << c.multiplier;
    }
    // Angles take the short way across 0.
    tracker->frameTimeMultiplier = 4096;
    int16_t angle = 4000, speed = 0;
    Camera_SmoothAngle(1, &angle, 100, &speed, nullptr, 4096);
    EXPECT_EQ(angle, (4000 + (196 >> 2)) & 0xFFF);
}

TEST_F(Camera, InitAndCommands)
{
    EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW_CLOSE);
    EXPECT_EQ(camera->rowScales[0], 4096);
    EXPECT_EQ(camera->rowScales[1], 4096);
    EXPECT_EQ(camera->rowScales[2], 4096);
    EXPECT_EQ(camera->modeTop, -1);
    EXPECT_EQ(camera->targetDistance, 1600); // row 2, middle column
    Camera_Lock(0);
    Camera_SetDistance(100);
    EXPECT_EQ(camera->distanceCommand, 512);
    EXPECT_EQ(camera->distance, 512);
    Camera_Lock(5);
    Camera_SetDistance(3000);
    EXPECT_EQ(camera->distanceCommand, 3000);
    EXPECT_EQ(camera->distance, 512); // locked: only the command is stored
    Camera_SetMode(CAMERA_MODE_FOLLOW_CLOSE);
    EXPECT_EQ(camera->modeTop, -1);
    Camera_SetMode(CAMERA_MODE_FOLLOW); // never stored, but the leaving actions run
    EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW_CLOSE);
    EXPECT_EQ(camera->modeTop, 0);
    for (int32_t mode : {1, 3, 7})
        Camera_PushMode(mode);
    EXPECT_EQ(camera->modeTop, 2);
    EXPECT_EQ(camera->modes[0], 1); // the oldest (13) dropped
    EXPECT_EQ(camera->modes[2], 7);
    Camera_SetMode(CAMERA_MODE_FOLLOW_VARIANT);
    EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW_MIDDLE);
    EXPECT_TRUE(camera->flags & CAMERA_FLAG_VARIANT);
}

TEST_F(Camera, AShakeLastsItsFramesAtTheFrameTime)
{
    tracker->frameTimeMultiplier = 2048;
    Camera_Shake(10, 40);
    int32_t frames = 0;
    while (camera->shakeTime > 0 && frames < 100) {
        Camera_Process();
        ++frames;
    }
    EXPECT_EQ(frames, 20);
}

TEST_F(Camera, TheFollowCameraTrailsAMovingTargetAndCatchesUp)
{
    Frames(2);
    const MathVector start = camera->position;
    EXPECT_NEAR(Math_Distance(&camera->position, &camera->focus), camera->distance, 4);
    Frames(1, {0, 300, 0});
    // The focus trails the target by its follow speed.
    EXPECT_GT(camera->focus.y, 0);
    EXPECT_LT(camera->focus.y, 300);
    Frames(60, {0, 40, 0});
    Frames(60);
    EXPECT_GT(camera->position.y - start.y, 2000);
    EXPECT_NEAR(camera->focus.y, target->position.y + camera->focusOffset.y, 8);
    EXPECT_NEAR(Math_Distance(&camera->position, &camera->focus), camera->distance, 8);
}

TEST_F(Camera, ATiltGoalIsHeldWithin768)
{
    camera->targetTilt = 1000;
    camera->tiltState = 0;
    Frames(1);
    EXPECT_EQ(camera->tiltGoal, 768);
}

class CameraCollisionTest : public Camera {
protected:
    void SetUp() override
    {
        Camera::SetUp();
        LevelDescription description;
        description.name = "under1";
        description.unitId = 1;
        InstanceWorld_PlaceUnit(description, 0);
        Camera_SetRayTest(&WallAhead);
        camera->rawFocus = camera->focusGoal = camera->focus = {0, 0, 352};
        g_focus = camera->focus;
        camera->targetDistance = 2250;
        camera->mode = CAMERA_MODE_SPLINE_NEAREST;
    }
};

TEST_F(CameraCollisionTest, AWallOnEveryRayPullsTheGoalDistanceIn)
{
    const MathVector ideal = {0, -2250, 352};
    struct Case {
        int32_t along, expected;
    };
    // The hit's distance along the view minus 100, raised to 220.
    const Case cases[] = {{2200, 2100}, {1000, 900}, {250, 220}, {50, 220}};
    for (const Case& c : cases) {
        g_wallAlong = c.along;
        camera->collisionDistance = 0;
        EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 1);
        EXPECT_NEAR(camera->goalDistance, c.expected, 2) << c.along;
    }
    g_wallAlong = 0;
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 1), 0);
}

TEST_F(CameraCollisionTest, ABlockerOnOneSideTurnsTheCameraAway)
{
    camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
    camera->flags &= ~CAMERA_FLAG_CLOSE_FOLLOW;
    camera->goalDistance = camera->targetDistance;
    camera->yawGoal = 0;
    g_wallAlong = 1500;
    g_wallSide = 1; // rays starting at +x: ray 1 for a view along -y
    const MathVector ideal = {0, -2250, 352};
    camera->collisionDistance = 0;
    EXPECT_EQ(Camera_CollideWorld(camera, &ideal, 0), 1);
    EXPECT_NE(camera->yawGoal, 0);
    EXPECT_EQ(camera->goalDistance, camera->targetDistance);
}

TEST_F(Camera, ACinematicPlaysItsSplineToTheEndAndHandsBack)
{
    MultiSplineDescription path;
    path.position = SplineDescription{{{4, {0, -1000, 500}}, {0, {400, -1000, 500}}}, {}, 0};
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.intros = {"camspline"};
    description.introSplines = {path};
    LevelSignalEntry link(SIGNAL_LINK, {0, 0});
    link.intro = 0;
    description.signalLists = {{5, {link, {SIGNAL_MODE, {CAMERA_MODE_CINEMATIC}}}}};
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    Signal_RunList(target, Entries(level, 5));
    ASSERT_EQ(camera->mode, CAMERA_MODE_CINEMATIC);
    EXPECT_EQ(camera->cameraSpline.address, level->intros.get()[0].multiSpline.address);
    EXPECT_EQ(Camera_UnitAddress(), level->intros.get()[0].multiSpline.address);
    camera->lock = 0;
    int32_t frames = 0;
    while (!camera->splineFinished && frames < 200) {
        Camera_Process();
        ++frames;
    }
    EXPECT_TRUE(camera->splineFinished);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(camera->position.x, 400);
    EXPECT_EQ(camera->position.y, -1000);
    Camera_PopMode();
    EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW_CLOSE);
    EXPECT_EQ(camera->target.get(), target);
}

TEST_F(Camera, SignalsSetTheMarkerAndTheTilt)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.cameraMarkers = {{{0, 0, 0}, 100, 2048, {0, 3000, 0}}};
    LevelSignalEntry marker(SIGNAL_SET_MARKER, {0});
    marker.marker = 0;
    description.signalLists = {{4, {marker, {SIGNAL_MARKER, {7}}}}, {6, {{SIGNAL_TILT, {10}}}}};
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    camera->lock = 0;
    Signal_RunList(target, Entries(level, 4));
    EXPECT_EQ(camera->distance, 3000);
    EXPECT_EQ(camera->targetTilt, 100);
    EXPECT_EQ(camera->yawCommand, 2048);
    Signal_RunList(target, Entries(level, 6));
    EXPECT_EQ(camera->tiltCommand, 3982);
}

TEST_F(Camera, EveryLevelReferenceFollowsTheLevelsMove)
{
    constexpr uint32_t OLD = 0x80100000, NEW = 0x80200000, SIZE = 0x1000;
    camera->links[0] = ConsolePtr<MultiSpline>::FromAddress(OLD + 0x10);
    camera->links[1] = ConsolePtr<MultiSpline>::FromAddress(OLD + 0x20);
    camera->cameraSpline = ConsolePtr<MultiSpline>::FromAddress(OLD + 0x30);
    camera->focusSpline = ConsolePtr<MultiSpline>::FromAddress(OLD + SIZE);
    camera->marker = ConsolePtr<CameraMarker>::FromAddress(OLD + 0x40);
    camera->snapshots[1].cameraSpline = ConsolePtr<MultiSpline>::FromAddress(OLD + 0x50);
    camera->snapshots[2].focusSpline = ConsolePtr<MultiSpline>::FromAddress(OLD + 0x60);
    camera->snapshots[0].cameraSpline = ConsolePtr<MultiSpline>::FromAddress(OLD + SIZE + 4); // elsewhere
    Camera_RelocateLevel(OLD, NEW, SIZE);
    EXPECT_EQ(camera->links[0].address, NEW + 0x10);
    EXPECT_EQ(camera->links[1].address, NEW + 0x20);
    EXPECT_EQ(camera->cameraSpline.address, NEW + 0x30);
    EXPECT_EQ(camera->focusSpline.address, NEW + SIZE);
    EXPECT_EQ(camera->marker.address, NEW + 0x40);
    EXPECT_EQ(camera->snapshots[1].cameraSpline.address, NEW + 0x50);
    EXPECT_EQ(camera->snapshots[2].focusSpline.address, NEW + 0x60);
    EXPECT_EQ(camera->snapshots[0].cameraSpline.address, OLD + SIZE + 4);
    camera->links = {};
    camera->cameraSpline = camera->focusSpline = nullptr;
    camera->marker = nullptr;
    camera->snapshots = {};
}

} // namespace
