// The camera: its smoothing steps, commands and mode stack, the follow camera behind a moving
// target, a cinematic playing its spline to the end and handing back, signal commands, and its
// level references after the level moves.
#include "game/events/event_local.h"
#include "engine/level/terrain_signals.h"
#include "tests/world/camera_world.h"

namespace {

using Camera = CameraWorld;

const uint8_t* Entries(const Level* level, int16_t id)
{
    const uint8_t* header = Signal_FindList(level, id);
    return header ? header + SIGNAL_LIST_HEADER : nullptr;
}

constexpr uint32_t SIGNAL_MARKER = 1, SIGNAL_MODE = 2, SIGNAL_SET_MARKER = 3, SIGNAL_LINK = 19, SIGNAL_TILT = 25;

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

// Kind 4 remembers its speed: a change that turns against the gap is dropped, one along it is
// taken, and a gap shorter than the speed lands on the target.
TEST_F(Camera, VectorSmoothingKind4KeepsItsSpeedFromFrameToFrame)
{
    struct Case {
        int16_t speed, gap, limit;
        int16_t step, speedAfter;
    };
    const Case cases[] = {
        {100, 200, 4096, 100, 100}, // a quarter (50) would slow it: kept at 100
        {0, 200, 4096, 50, 50},     // from rest: a quarter of the gap
        {20, 200, 4096, 50, 50},    // speeding up toward a quarter
        {100, 60, 4096, 60, 100},   // the gap is shorter than the speed: onto the target
        {-40, 200, 4096, 50, 50},   // a speed against the gap turns round
        {300, 2000, 128, 128, 500}, // longer than the limit: the limit's length
    };
    for (const Case& c : cases) {
        MathVector vector = {0, 0, 0}, speed = {c.speed, 0, 0}, step{};
        const MathVector target = {c.gap, 0, 0};
        Camera_SmoothVector(4, &vector, &target, &speed, &step, c.limit);
        EXPECT_EQ(step.x, c.step) << c.speed << " " << c.gap;
        EXPECT_EQ(vector.x, c.step) << c.speed << " " << c.gap;
        EXPECT_EQ(speed.x, c.speedAfter) << c.speed << " " << c.gap;
    }
    // Over frames the memory carries it: 50, then the kept 50 (a quarter of 150 is less), then 50.
    MathVector vector = {0, 0, 0}, speed{}, step{};
    const MathVector target = {200, 0, 0};
    for (int16_t expected : {50, 100, 150}) {
        Camera_SmoothVector(4, &vector, &target, &speed, &step, 4096);
        EXPECT_EQ(vector.x, expected);
    }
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

// The free-yaw search turns the camera at most 112 a frame; once that turn is done, a scripted
// turn (a saved yaw restored) is taken at once again, not at the search's rate.
TEST_F(Camera, TheFreeYawSearchsTurnLimitEndsWithItsTurn)
{
    camera->mode = CAMERA_MODE_FOLLOW_MIDDLE;
    camera->flags &= ~(CAMERA_FLAG_CLOSE_FOLLOW | CAMERA_FLAG_TAKE_AT_ONCE);
    camera->lock = 0;
    Frames(1);
    camera->goalRotation.z = camera->targetYaw = camera->yawGoal = 0;
    Camera_SaveCurrent(4);
    // As the search leaves it: a quarter turn pending, limited to 112 a frame.
    camera->targetYaw = camera->yawGoal = camera->yawCommand = 1024;
    camera->rotationPending = 1;
    camera->yawState = 3;
    camera->lock = -112;
    Frames(1);
    EXPECT_EQ(camera->goalRotation.z, 112);
    for (int i = 0; i < 60 && camera->rotationPending; ++i)
        Frames(1);
    ASSERT_EQ(camera->rotationPending, 0);
    EXPECT_EQ(camera->lock, 0);
    Camera_RestoreSaved(4);
    Frames(1);
    EXPECT_EQ(camera->goalRotation.z, 0);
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

TEST_F(Camera, OverridesFromASignalAndFromAScript)
{
    constexpr int32_t SCRIPT_MODE = 16, SCRIPT_POP = 72;
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.signalLists = {{7, {{SIGNAL_MODE, {CAMERA_MODE_OVERRIDE}}}}};
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    EventOperand script{};
    script.kind = EVENT_KIND_CAMERA;
    script.target = ConsoleAddressOf(camera);
    const auto assign = [&](int32_t code, const EventOperand* value) {
        script.code = code;
        Event_Assign(script, value);
    };
    const EventOperand overrideMode = Event_Number(CAMERA_MODE_OVERRIDE);
    for (int32_t from = 0; from < 2; ++from) {
        if (from == 0)
            Signal_RunList(target, Entries(level, 7));
        else
            assign(SCRIPT_MODE, &overrideMode);
        ASSERT_EQ(camera->mode, CAMERA_MODE_OVERRIDE) << from;
        EXPECT_EQ(camera->modes[size_t(camera->modeTop)], CAMERA_MODE_FOLLOW_CLOSE) << from;
        Frames(40, {0, 10, 0});
        // The override's own distance from a focus that keeps up with the target.
        EXPECT_NEAR(Math_Distance(&camera->position, &camera->focus), CAMERA_OVERRIDE_DISTANCE, 8) << from;
        EXPECT_NEAR(camera->focus.y, camera->focusGoal.y, 48) << from; // within five frames' move
        assign(SCRIPT_POP, nullptr);
        EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW_CLOSE) << from;
        EXPECT_EQ(camera->modeTop, -1) << from;
        Frames(80);
        EXPECT_NEAR(Math_Distance(&camera->position, &camera->focus), camera->targetDistance, 8) << from;
    }
}

// The three ways a player's state ends a look-around: each hands back the mode and distance it
// found, and one also drops the look request, another the armed look. An override that never
// started changes nothing but the look-around state and what the form itself clears.
TEST_F(Camera, EndingALookAroundHandsBackTheModeAndClearsWhatItsFormClears)
{
    const struct {
        const char* name;
        void (*end)(CameraState*);
        bool dropsRequest, disarms;
    } forms[] = {{"plain", Camera_EndOverride, false, false},
                 {"from a state", Camera_EndOverrideFromState, true, false},
                 {"and unlock", Camera_EndOverrideAndUnlock, false, true}};
    for (const auto& f : forms) {
        for (const bool started : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (started ? ", started" : ", never started"));
            Camera_Init();
            Camera_SetTarget(target);
            const int16_t mode = camera->mode;
            const int16_t distance = camera->targetDistance;
            camera->flags |= CAMERA_FLAG_LOOK_ARMED;
            camera->lookRequest = 1;
            if (started) {
                Camera_StartOverride(camera);
                ASSERT_EQ(camera->mode, CAMERA_MODE_OVERRIDE);
                ASSERT_EQ(camera->lookState, 2);
                Frames(5);
            } else {
                camera->lookState = 1;
            }
            const int16_t yaw = camera->targetYaw;
            f.end(camera);
            EXPECT_EQ(camera->lookState, 0);
            EXPECT_EQ(camera->mode, mode);
            EXPECT_EQ(camera->targetDistance, distance);
            if (!started) {
                EXPECT_EQ(camera->targetYaw, yaw);
            }
            EXPECT_EQ(camera->lookRequest, f.dropsRequest ? 0 : 1);
            EXPECT_EQ((camera->flags & CAMERA_FLAG_LOOK_ARMED) != 0, !f.disarms);
        }
    }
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
