// Splines and instance paths: evaluation at and between keys, advancing and rewinding past the
// ends of stopping and wrapping splines, frames, the nearest point, and a door that follows its
// path from its intro and stops at the end.
#include "world/spline_motion.h"

#include "world/splines.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

namespace {

// A straight path: 0 -> 1000 in 10 frames, then 1000 -> 1000,2000 in 20; tangents 0.
SplineDescription ThreeKeys(uint8_t flags = 0)
{
    return {{{10, {0, 0, 0}}, {20, {1000, 0, 0}}, {0, {1000, 2000, 0}}}, {}, flags};
}

class Splines : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        Game_GetTracker()->frameTimeMultiplier = 4096;
    }
    void TearDown() override { Stream_ClearUnits(); }

    // The multi-spline of intro 0 of a placed level with these paths.
    MultiSpline* Place(std::vector<std::optional<MultiSplineDescription>> paths)
    {
        LevelDescription description;
        description.name = "under1";
        description.unitId = 1;
        description.intros.assign(paths.size(), "door");
        description.introSplines = std::move(paths);
        level = InstanceWorld_PlaceUnit(description, 0)->level;
        return static_cast<MultiSpline*>(level->intros.get()[0].multiSpline.get());
    }

    MathVector At(const Spline* spline, int16_t key, int32_t fraction)
    {
        SplinePos pos{key, 0, fraction};
        MathVector out{-1, -1, -1};
        EXPECT_EQ(Spline_Evaluate(spline, &pos, &out), 1);
        return out;
    }

    InstanceList* list = nullptr;
    Level* level = nullptr;
};

TEST_F(Splines, TheWriterStoresKeysAsTheyAreRead)
{
    MultiSplineDescription path;
    path.position = ThreeKeys(4);
    path.rotation = SplineDescription{{}, {{5, {0, 0, 0, 4096}}, {0, {0, 0, 2896, 2896}}}, 0};
    const MultiSpline* multi = Place({path});
    ASSERT_NE(multi, nullptr);
    const Spline* position = multi->position;
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->count, 3);
    EXPECT_EQ(position->flags, 4);
    EXPECT_EQ(static_cast<const SplineKey*>(position->keys.get())[2].point.y, 2000);
    const Spline* rotation = multi->rotation;
    EXPECT_EQ(rotation->kind, SPLINE_KIND_ROTATION);
    EXPECT_EQ(static_cast<const RotationKey*>(rotation->keys.get())[1].q.w, 2896);
    EXPECT_FALSE(multi->scale);
}

TEST_F(Splines, EvaluationGivesKeysAndTheHermiteCurveBetween)
{
    MultiSplineDescription path;
    SplineDescription curved = ThreeKeys();
    curved.keys[0].out = {0, 4000, 0}; // bends the first segment toward +y
    path.position = curved;
    const Spline* spline = Place({path})->position;
    struct Case {
        int16_t key;
        int32_t fraction;
        MathVector expected;
    };
    // At t = 1/2: h00 = h01 = 1/2, h10 = 1/8, h11 = -1/8.
    const Case cases[] = {{0, 0, {0, 0, 0}},
                          {1, 0, {1000, 0, 0}},
                          {0, 5 * 4096, {500, 500, 0}},
                          {1, 10 * 4096, {1000, 1000, 0}},
                          {2, 0, {1000, 2000, 0}},
                          {2, 7 * 4096, {1000, 2000, 0}}}; // the last key holds its value
    for (const Case& c : cases) {
        const MathVector v = At(spline, c.key, c.fraction);
        EXPECT_EQ(v.x, c.expected.x) << c.key << " " << c.fraction;
        EXPECT_EQ(v.y, c.expected.y) << c.key << " " << c.fraction;
    }
    SplinePos outside{3, 0, 0};
    MathVector out{};
    EXPECT_EQ(Spline_Evaluate(spline, &outside, &out), 0);
}

TEST_F(Splines, AdvancingStopsOrWrapsAtTheEnd)
{
    MultiSplineDescription stopping, wrapping;
    stopping.position = ThreeKeys();
    wrapping.position = ThreeKeys(2);
    MultiSpline* a = Place({stopping, wrapping});
    const Spline* stop = a->position;
    const Spline* wrap = static_cast<MultiSpline*>(level->intros.get()[1].multiSpline.get())->position;
    SplinePos pos{0, 0, 0};
    EXPECT_EQ(Spline_Advance(stop, &pos, 12 * 4096), 1);
    EXPECT_EQ(pos.key, 1);
    EXPECT_EQ(pos.fraction, 2 * 4096);
    EXPECT_EQ(Spline_Advance(stop, &pos, 100 * 4096), 0);
    EXPECT_EQ(pos.key, 2);
    EXPECT_EQ(Spline_AdvanceAndEvaluate(stop, &pos, 4096), nullptr);
    pos = {0, 0, 0};
    EXPECT_EQ(Spline_Advance(wrap, &pos, 32 * 4096), 1);
    EXPECT_EQ(pos.key, 0);
    EXPECT_EQ(pos.fraction, 1 * 4096);
    // Rewinding a stopping spline before its start holds key 0.
    pos = {0, 0, 4096};
    EXPECT_EQ(Spline_Rewind(stop, &pos, 3 * 4096), 0);
    EXPECT_EQ(pos.key, 0);
    EXPECT_EQ(pos.fraction, 0);
    pos = {0, 0, 4096};
    EXPECT_EQ(Spline_Rewind(wrap, &pos, 2 * 4096), 1);
    EXPECT_EQ(pos.key, 2);
    EXPECT_EQ(pos.fraction, 0); // the last key counts as one frame
}

TEST_F(Splines, FramesAndStepsBackward)
{
    MultiSplineDescription path;
    path.position = ThreeKeys();
    const Spline* spline = Place({path})->position;
    SplinePos pos{};
    EXPECT_EQ(Spline_SetFrame(spline, &pos, 25), 0);
    EXPECT_EQ(pos.key, 1);
    EXPECT_EQ(pos.fraction, 15 * 4096);
    EXPECT_EQ(Spline_GetFrame(spline, &pos), 25);
    Spline_SetFrame(spline, &pos, 30); // the total wraps to key 0
    EXPECT_EQ(pos.key, 0);
    EXPECT_EQ(pos.fraction, 0);
    pos = {1, 0, 4096};
    EXPECT_EQ(Spline_StepBackward(spline, &pos), 1);
    EXPECT_EQ(pos.key, 0);
    EXPECT_EQ(pos.fraction, 9 * 4096);
    pos = {0, 0, 4096};
    EXPECT_EQ(Spline_StepBackward(spline, &pos), 0);
    // Stepping back onto a key of 0 frames counts it as one frame: its start, the frame where the
    // key lies.
    MultiSplineDescription held;
    held.position = SplineDescription{{{10, {0, 0, 0}}, {0, {1000, 0, 0}}, {5, {1000, 0, 0}}, {0, {0, 0, 0}}}, {}, 0};
    const Spline* pause = Place({held})->position;
    pos = {2, 0, 0};
    EXPECT_EQ(Spline_StepBackward(pause, &pos), 1);
    EXPECT_EQ(pos.key, 1);
    EXPECT_EQ(pos.fraction, 0);
    EXPECT_EQ(Spline_GetFrame(pause, &pos), 10);
    // A fraction in the second unit (f x F / 32768) comes back in frames.
    pos = {1, 1, 25};
    EXPECT_EQ(Spline_GetFrame(spline, &pos), 20);
    EXPECT_EQ(pos.mode, 0);
}

// The second unit holds f x F / 32768 of the current key's F frames (a key of 0 frames counts
// one); converting out and back loses what the unit cannot hold, and any operation reads it in
// frames again.
TEST_F(Splines, TheFractionModeConvertsBetweenFramesAndTheSecondUnit)
{
    MultiSplineDescription path;
    path.position = ThreeKeys();
    const Spline* spline = Place({path})->position;
    const struct {
        int16_t key;
        int32_t frames, unit, back;
    } cases[] = {
        {0, 5 * 4096, 6, 19660}, // 20480 x 10 / 32768 = 6.25
        {1, 4 * 4096, 10, 16384},
        {2, 8 * 4096, 1, 32768}, // the last key's 0 frames count one
        {1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SplinePos pos{c.key, 0, c.frames};
        Spline_SetFractionMode(spline, &pos, 1);
        EXPECT_EQ(pos.mode, 1) << c.key;
        EXPECT_EQ(pos.fraction, c.unit) << c.key << " " << c.frames;
        Spline_SetFractionMode(spline, &pos, 1); // already in the mode: unchanged
        EXPECT_EQ(pos.fraction, c.unit);
        Spline_SetFractionMode(spline, &pos, 0);
        EXPECT_EQ(pos.mode, 0);
        EXPECT_EQ(pos.fraction, c.back) << c.key << " " << c.frames;
    }
    // From one second-unit mode to another goes through frames.
    SplinePos pos{0, 1, 6};
    Spline_SetFractionMode(spline, &pos, 3);
    EXPECT_EQ(pos.mode, 3);
    EXPECT_EQ(pos.fraction, 5);
    // Evaluating reads the fraction in frames and leaves the position in mode 0: 19660 / 4096
    // of 10 frames is t = 0.48, where a segment without tangents has come 3t^2 - 2t^3 of the way.
    pos = {0, 1, 6};
    MathVector out{};
    ASSERT_EQ(Spline_Evaluate(spline, &pos, &out), 1);
    EXPECT_EQ(pos.mode, 0);
    EXPECT_EQ(out.x, 470);
    // Without a spline or a position nothing happens.
    pos = {0, 0, 4096};
    Spline_SetFractionMode(nullptr, &pos, 1);
    Spline_SetFractionMode(spline, nullptr, 1);
    EXPECT_EQ(pos.mode, 0);
    EXPECT_EQ(pos.fraction, 4096);
}

// An instance bound to its intro plays in the multi-spline's own positions, one played privately
// (flag 2 without flag 0x100000) or along its model's path in its own; the step moves the one
// given.
TEST_F(Splines, TheInstancePlaysInItsOwnPositionsOnlyWhenPrivate)
{
    MultiSplineDescription path;
    path.position = ThreeKeys();
    MultiSpline* multi = Place({path});
    Instance* door = Instance_TakeFree(list);
    ASSERT_NE(door, nullptr);
    door->intro = &level->intros.get()[0];
    door->object = nullptr;
    const struct {
        const char* name;
        uint32_t flags;
        bool own;
    } cases[] = {{"bound to its intro", 0, false},
                 {"private", INSTANCE_NOT_INTRO_BOUND, true},
                 {"private but without playback", INSTANCE_NOT_INTRO_BOUND | INSTANCE_NO_SPLINE, false}};
    for (const auto& c : cases) {
        door->flags = c.flags;
        int32_t isPrivate = -1, modelBased = -1;
        ASSERT_EQ(Spline_FindInstanceSpline(door, &isPrivate, &modelBased), multi) << c.name;
        SplinePos* pos = Spline_GetInstanceDefs(door, multi, isPrivate, modelBased);
        ASSERT_EQ(pos, c.own ? &door->splinePositions[0] : &multi->positionPos) << c.name;
        *pos = {0, 0, 0};
        Spline_StepInstanceDefault(door, nullptr, nullptr, nullptr, 1);
        EXPECT_EQ(pos->fraction, 4096) << c.name << ": the step moved this position";
    }
    // A model's path is its own whatever the flags say; no path, no position.
    EXPECT_EQ(Spline_GetInstanceDefs(door, multi, 0, 1), &door->splinePositions[0]);
    EXPECT_EQ(Spline_GetInstanceDefs(door, nullptr, 1, 0), nullptr);
}

TEST_F(Splines, TheNearestPointSearchesTheNearerSegment)
{
    MultiSplineDescription path, single;
    path.position = ThreeKeys();
    single.position = SplineDescription{{{0, {300, 300, 300}}}, {}, 0};
    Place({path, single});
    const Spline* spline = static_cast<MultiSpline*>(level->intros.get()[0].multiSpline.get())->position;
    const Spline* one = static_cast<MultiSpline*>(level->intros.get()[1].multiSpline.get())->position;
    SplinePos pos{};
    // Key 1 is nearest and key 2 nearer than key 0: the segment after key 1 is searched.
    const MathVector after = {1100, 900, 0};
    const MathVector* found = Spline_FindNearest(spline, &after, &pos);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(pos.key, 1);
    EXPECT_EQ(pos.fraction, 9 * 4096);
    // Key 0's segment holds no point nearer than key 1 itself.
    const MathVector corner = {1100, 500, 0};
    Spline_FindNearest(spline, &corner, &pos);
    EXPECT_EQ(pos.key, 1);
    EXPECT_EQ(pos.fraction, 0);
    const MathVector beforeKey = {400, 100, 0};
    Spline_FindNearest(spline, &beforeKey, &pos);
    EXPECT_EQ(pos.key, 0);
    EXPECT_EQ(pos.fraction, 4 * 4096);
    const MathVector anywhere = {-5000, 0, 0};
    found = Spline_FindNearest(one, &anywhere, &pos);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->x, 300);
    EXPECT_EQ(pos.key, 0);
}

TEST_F(Splines, ADoorFollowsItsPathAndStopsAtTheEnd)
{
    MultiSplineDescription path;
    path.position = SplineDescription{{{4, {0, 0, 0}}, {0, {0, 0, 400}}}, {}, 0};
    path.scale = SplineDescription{{{2, {4096, 4096, 4096}}, {0, {8192, 2048, 4096}}}, {}, 0};
    Place({path});
    Instance* door = Instance_TakeFree(list);
    ASSERT_NE(door, nullptr);
    door->intro = &level->intros.get()[0];
    door->object = nullptr;
    door->flags = 0;
    Spline_InitInstance(door);
    EXPECT_EQ(door->position.z, 0);
    EXPECT_EQ(Spline_GetInstanceFrameCount(door), 4);
    std::vector<int16_t> heights;
    int32_t result = 0;
    for (int step = 0; step < 8 && result == 0; ++step) {
        result = Spline_StepInstanceDefault(door, nullptr, nullptr, nullptr, 1);
        heights.push_back(door->position.z);
    }
    EXPECT_EQ(result, 1);
    ASSERT_GE(heights.size(), 4u);
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_EQ(heights[2], 400 * 27 / 32); // t = 3/4: h01 = 27/32
    EXPECT_EQ(door->scale.x, 8192);       // the scale steps a whole frame a step and swaps y, z
    EXPECT_EQ(door->scale.y, 4096);
    EXPECT_EQ(door->scale.z, 2048);
    Spline_SetInstanceFrame(door, -1);
    EXPECT_EQ(door->position.z, 400);
    EXPECT_EQ(Spline_MultiAtEnd(door), 1);
}

// At a path's end the direction turns unless its first spline (position, else rotation) goes
// round with flag 4; a path with neither never turns.
TEST_F(Splines, TheDirectionTurnsAtTheEndUnlessTheFirstSplineGoesRound)
{
    const SplineDescription turning{{}, {{4, {0, 0, 0, 4096}}, {0, {0, 0, 0, 4096}}}, 0};
    const SplineDescription round{{}, {{4, {0, 0, 0, 4096}}, {0, {0, 0, 0, 4096}}}, SPLINE_FLAG_WRAP_B};
    MultiSplineDescription positionStops, positionWrapsA, positionGoesRound, rotationGoesRound, rotationTurns,
        scaleOnly;
    positionStops.position = ThreeKeys(0);
    positionStops.rotation = round; // only the first of the two counts
    positionWrapsA.position = ThreeKeys(SPLINE_FLAG_WRAP_A);
    positionGoesRound.position = ThreeKeys(SPLINE_FLAG_WRAP_B);
    rotationGoesRound.rotation = round;
    rotationTurns.rotation = turning;
    scaleOnly.scale = ThreeKeys(0);
    const struct {
        const char* name;
        MultiSplineDescription path;
        int32_t turns;
    } cases[] = {{"position stops", positionStops, 1},
                 {"position wraps (2)", positionWrapsA, 1},
                 {"position goes round (4)", positionGoesRound, 0},
                 {"rotation goes round", rotationGoesRound, 0},
                 {"rotation stops", rotationTurns, 1},
                 {"scale alone", scaleOnly, 0}};
    for (const auto& c : cases) {
        Place({c.path});
        Instance* door = Instance_TakeFree(list);
        ASSERT_NE(door, nullptr);
        door->intro = &level->intros.get()[0];
        door->object = nullptr;
        door->flags = 0;
        EXPECT_EQ(Spline_TurnsAtEnd(door), c.turns) << c.name;
    }
}

} // namespace
