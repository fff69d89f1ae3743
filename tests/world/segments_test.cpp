/*
 * Builds small models, lets frames pass and checks their segment matrices against the same
 * transforms worked out in doubles. A test describes keys, poses or controllers, has Frame step
 * the animation and build the instance list, then reads the set through MatricesOf; the expected
 * side is mostly chained with Child from exact rotations. Position, angles, flags and controller
 * values have to be in place before Frame, because the matrices are made from them there. The
 * tests share the game tracker, whose prim pool the sets come from, and the controller pool.
 * Angles count 4096 to a turn, and 4096 also stands for 1.0 in scales, quaternions and matrices.
 */
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/anim_instance.h"
#include "tests/support/exact_rotation.h"
#include "world/animation.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/segments.h"
#include "world/spline_motion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// Segment 0 turned about z, segment 1 about x, segment 2 about y and scaled along x.
KeylistDescription Bent()
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 2;
    // The two keys of a channel are equal, so the pose is the same at whatever time it is sampled.
    // The order counts: one test replaces channels[3], the scale, by its index.
    k.channels = {{0, KEYLIST_BIT_ROTATION_Z, {0x20, {512, 512}}},
                  {1, KEYLIST_BIT_ROTATION_X, {0x20, {300, 300}}},
                  {2, KEYLIST_BIT_ROTATION_Y, {0x20, {-700, -700}}},
                  {2, KEYLIST_BIT_SCALE_X, {0x20, {8192, 8192}}}};
    return k;
}

struct ExactTransform {
    ExactMatrix rotation;
    std::array<double, 3> t;
};

// The rest offset is turned by the parent's rotation alone: a segment's own rotation turns what
// hangs under it, not its own origin.
ExactTransform Child(const ExactTransform& parent, const ExactMatrix& local, std::array<double, 3> rest)
{
    ExactTransform out{parent.rotation * local, parent.t};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.t[size_t(r)] += parent.rotation[size_t(r)][size_t(c)] * rest[size_t(c)];
    return out;
}

// The pointer is to segment 0's matrix, not to the start of the block: the base matrix lies just
// before it, at index -1.
const MathMatrix* MatricesOf(const Instance* instance)
{
    return static_cast<const MathMatrix*>(instance->matrices.get());
}

class Segments : public ::testing::Test {
protected:
    // The quarter turn about z and the uneven position are part of the expected values in the
    // tests that use this, so changing them here means changing those too.
    Instance* Build(const KeylistDescription& k)
    {
        Instance* instance = AnimInstance_Playing(k);
        instance->position = {1000, -2000, 300};
        instance->rotation = {0, 0, 1024};
        return instance;
    }
    // The animation is stepped before the build, so the matrices show the new pose. A test that
    // has to touch the pool between the two steps makes both calls itself.
    static void Frame()
    {
        AnimInstance_NextFrame();
        Segment_BuildAll(Game_GetTracker()->instanceList->first);
    }
};

TEST_F(Segments, MatricesFollowThePoseTheParentsAndTheRestTranslations)
{
    Instance* instance = Build(Bent());
    Frame();
    const MathMatrix* m = MatricesOf(instance);
    ASSERT_NE(m, nullptr);
    const ExactTransform base{ExactRotation(2, 1024), {1000, -2000, 300}};
    const ExactTransform s0 = Child(base, ExactRotation(2, 512), {0, 0, 0});
    const ExactTransform s1 = Child(s0, ExactRotation(0, 300), {0, 0, 100});
    ExactMatrix scaled = ExactRotation(1, -700);
    // Doubling column 0 of each row multiplies the rotation on its right by a scale of 2 along x,
    // so the segment is stretched along its own x axis before it is turned. The 2 is 8192 / 4096
    // from the keys.
    for (auto& row : scaled)
        row[0] *= 2;
    const ExactTransform s2 = Child(s1, scaled, {0, 0, 50});
    const ExactTransform expected[3] = {s0, s1, s2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(ExactDeviation(m[i], expected[i].rotation), 3.0) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[i].t[size_t(k)], expected[i].t[size_t(k)], 1.0) << i << " axis " << k;
    }
    EXPECT_EQ(m[0].scaled, 0);
    EXPECT_EQ(m[2].scaled, 1);
    EXPECT_EQ(m[-1].t[0], 1000); // the base matrix in front of the set

    // A new set keeps this one as the previous set.
    Segment_BuildAll(Game_GetTracker()->instanceList->first);
    EXPECT_EQ(instance->oldMatrices.get(), m);
    EXPECT_NE(MatricesOf(instance), m);
}

TEST_F(Segments, ASkippedParentSkipsItsChildrenAndAZeroScaleRowIsNoScale)
{
    KeylistDescription k = Bent();
    // Segment 2 loses its scale here and segment 1 gets one in x, y and z: 4096, 0, 0.
    k.channels[3] = {1, KEYLIST_BIT_SCALE_X, {0x20, {4096, 4096}}};
    k.channels.push_back({1, KEYLIST_BIT_SCALE_X + 1, {0x20, {0, 0}}});
    k.channels.push_back({1, KEYLIST_BIT_SCALE_X + 2, {0x20, {0, 0}}});
    Instance* instance = Build(k);
    // Only segment 1's bit is set. Segment 2 must be left out because its parent is, though its
    // own bit is clear.
    instance->anim.skipMask[0] = 1u << 1;
    AnimInstance_NextFrame();
    // The next free place in the pool is where the coming set will lie, so marks written there
    // show which matrices the build leaves alone. It is read after the frame step and right before
    // the build, and four matrices are marked: the base and three segments.
    auto* set = reinterpret_cast<MathMatrix*>(Game_GetTracker()->primPool->next.get());
    for (int i = 0; i < 4; ++i)
        set[i].t = {7, 7, 7};
    Segment_BuildAll(Game_GetTracker()->instanceList->first);
    const MathMatrix* m = MatricesOf(instance);
    // Shows that the marks were laid in the right memory; without it the checks for 7 would prove
    // nothing.
    ASSERT_EQ(m, set + 1);
    EXPECT_NE(m[0].t[0], 7);
    EXPECT_EQ(m[1].t[0], 7);
    EXPECT_EQ(m[2].t[0], 7);

    instance->anim.skipMask[0] = 0;
    Frame();
    // The three scales are joined by OR and compared as one value: 4096 | 0 | 0 is 4096, the same
    // as for an unscaled 4096, 4096, 4096, so the matrix counts as not scaled.
    EXPECT_EQ(MatricesOf(instance)[1].scaled, 0); // 4096 | 0 | 0
}

TEST_F(Segments, RootMotionOfABackwardSectionMovesTheOtherWay)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 10;
    k.channels = {{0, KEYLIST_BIT_TRANSLATION_X, {0x20, std::vector<int16_t>(10, 30)}}};
    // Build is not used here: its quarter turn about z would take the root's x motion off the x
    // axis, which is the one checked.
    Instance* instance = AnimInstance_Playing(k);
    instance->position = {0, 0, 0};
    AnimSection* section = &instance->anim.sections[0];
    Anim_SetSectionTime(section, 500);
    Frame();
    // Taken after the first frame, so that whatever that frame moved is not counted in the
    // differences below.
    const int16_t start = instance->position.x;
    Anim_AdvanceBackward(section, 200);
    Frame();
    // Each key moves the root by 30 and lasts 100 time units, so 200 units back is two keys, or
    // -60.
    EXPECT_EQ(instance->position.x, start - 60);
    Anim_AdvanceForward(section, 300);
    Frame();
    // Three keys forward from there add 90: -60 + 90 = 30. The time runs 500, 300, 600 and so
    // stays inside the ten keys.
    EXPECT_EQ(instance->position.x, start + 30);
}

// A door on its intro's path plays the path in the path's own positions: the rotation keys turn the
// path's matrix, not the instance's angles, and both rigid and animated models are built by it.
TEST_F(Segments, AnInstanceOnARotationPathIsBuiltTurnedByThePathsMatrix)
{
    AnimInstance_StartWorld();
    Stream_ClearUnits();
    // A quarter turn about z all along.
    MultiSplineDescription path;
    // 2896 / 4096 is the sine and cosine of 45 degrees, half the angle, which makes the quaternion
    // a turn of 90 degrees about z. With both keys alike the result does not depend on how far the
    // path has played.
    path.rotation = SplineDescription{{}, {{4, {0, 0, 2896, 2896}}, {0, {0, 0, 2896, 2896}}}, 0};
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.intros = {"door"};
    description.introSplines = {path};
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    // Without channels the keylist leaves the model in its rest pose, so any turn in the matrices
    // has to come from the path.
    KeylistDescription still;
    still.segmentCount = 3;
    still.keyCount = 2;
    ObjectDescription rigid;
    rigid.name = "slab";
    rigid.models = {{AnimInstance_ThreeSegments()}};
    Instance* doors[] = {InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(rigid)), 500, 0, 0),
                         AnimInstance_Birth(AnimInstance_PlaceObject({still}))};
    for (Instance* door : doors) {
        // The intro and the flags must be set before Spline_InitInstance, which finds the path
        // through them. INSTANCE_MATRIX_ROTATION is cleared as well, so that finding it set
        // afterwards shows that the call did it.
        door->intro = &level->intros.get()[0];
        // Played from its intro: neither private nor without a path.
        door->flags &= ~(INSTANCE_NOT_INTRO_BOUND | INSTANCE_NO_SPLINE | INSTANCE_MATRIX_ROTATION);
        // With zero angles, a build that used them instead of the path's matrix would give no turn
        // and fail.
        door->rotation = {0, 0, 0};
        door->position = {500, 0, 0};
        Spline_InitInstance(door);
        EXPECT_TRUE(door->flags & INSTANCE_MATRIX_ROTATION);
    }
    Frame();
    for (Instance* door : doors) {
        const MathMatrix* m = MatricesOf(door);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(ExactDeviation(m[0], ExactRotation(2, 1024)), 3.0) << (door == doors[0] ? "rigid" : "animated");
        // The path has no position spline, so the door stays where it was put.
        EXPECT_EQ(m[0].t[0], 500);
    }
    Stream_ClearUnits();
}

// One segment from its pose under a parent turned a quarter about z at (1000, -2000, 300): the
// rotation and scale under the parent's, the translation turned by the parent's rotation and
// added to its translation, or, for the root, moving the parent itself.
TEST_F(Segments, ASegmentFromItsPoseHangsUnderItsParent)
{
    const ExactMatrix quarter = ExactRotation(2, 1024);
    ExactMatrix identity{};
    for (int i = 0; i < 3; ++i)
        identity[size_t(i)][size_t(i)] = 1;
    ExactMatrix doubledX = ExactRotation(0, 300);
    for (auto& row : doubledX)
        row[0] *= 2;
    struct Case {
        const char* name;
        SegmentPose pose;
        int32_t root;
        // The rotation expected under the parent's, with the scale already in its columns.
        ExactMatrix local;
        int16_t scaled;
    };
    // 4096 + 300 must give the same matrix as 300, since whole turns drop out. The pose's last
    // number chooses how its rotation is read: 0 for angles, 1 for a quaternion. The last case is
    // the root's, where (0, 0, 20) of the translation takes the parent's z from 300 to 320.
    const Case cases[] = {
        {"turned about x", {{300, 0, 0, 0}, {4096, 4096, 4096}, 0, {100, 0, 0}, 0}, 0, ExactRotation(0, 300), 0},
        {"angles masked to a turn", {{4096 + 300, 0, 0, 0}, {4096, 4096, 4096}, 0, {0, 0, 50}, 0}, 0,
         ExactRotation(0, 300), 0},
        {"scaled along x", {{300, 0, 0, 0}, {8192, 4096, 4096}, 0, {0, 70, 0}, 0}, 0, doubledX, 1},
        {"a quaternion a quarter about z", {{0, 0, 2896, 2896}, {4096, 4096, 4096}, 0, {0, 100, 0}, 1}, 0, quarter, 0},
        {"the root moves the base", {{0, 0, 0, 0}, {4096, 4096, 4096}, 0, {100, 0, 20}, 0}, 1, identity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the root's case writes to the parent.
        MathMatrix parent{};
        // Rounded rather than cut off, so that a double a hair below 1 becomes 4096 and not 4095.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                parent.m[size_t(r)][size_t(k)] = int16_t(std::lround(quarter[size_t(r)][size_t(k)] * 4096));
        parent.t = {1000, -2000, 300};
        MathMatrix out{};
        Anim_SegmentMatrix(&out, &parent, c.root, &c.pose);
        EXPECT_LE(ExactDeviation(out, quarter * c.local), 3.0);
        EXPECT_EQ(out.scaled, c.scaled);
        const std::array<double, 3> start{1000, -2000, 300};
        std::array<double, 3> moved = start;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                moved[size_t(r)] += quarter[size_t(r)][size_t(k)] * c.pose.translation[k];
        // The segment's own translation is the moved one in either case; what differs for the root
        // is that the parent has moved along with it.
        const std::array<double, 3>& parentAfter = c.root ? moved : start;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out.t[size_t(k)], moved[size_t(k)], 1.0) << "axis " << k;
            EXPECT_NEAR(parent.t[size_t(k)], parentAfter[size_t(k)], 1.0) << "the parent's axis " << k;
        }
    }
}

// A rigid model's set filled again in place: the same matrices take the instance's new place and
// turn, no new set is taken for it, and its children are built again.
TEST_F(Segments, ARigidSetIsRebuiltInPlaceWithItsChildren)
{
    AnimInstance_StartWorld();
    ObjectDescription rigid;
    rigid.name = "slab";
    rigid.models = {{AnimInstance_ThreeSegments()}};
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(rigid));
    Instance* lone = InstanceWorld_Place(object, 500, 0, 0);
    Instance* holder = InstanceWorld_Place(object, -500, 0, 0);
    Instance* child = InstanceWorld_Place(object, 0, 0, 0);
    // Only the holder gets a child, so the lone instance can show that its rebuild takes nothing
    // from the pool, while the holder's rebuild does cause a new set to be made, the child's.
    Instance_AttachToParent(child, holder, 1);
    lone->rotation = {0, 0, 0};
    Frame();
    const MathMatrix* set = MatricesOf(lone);
    ASSERT_NE(set, nullptr);
    // Rebuilding in place must not shift the sets along: the previous set has to stay the one from
    // before, not become the current one.
    const void* previous = lone->oldMatrices.get();

    lone->position = {600, -40, 30};
    lone->rotation = {0, 0, 1024};
    const auto* poolNext = Game_GetTracker()->primPool->next.get();
    Segment_RebuildStatic(lone);
    EXPECT_EQ(Game_GetTracker()->primPool->next.get(), poolNext) << "nothing taken from the pool";
    EXPECT_EQ(MatricesOf(lone), set);
    EXPECT_EQ(lone->oldMatrices.get(), previous);
    // The segments of a rigid model all stand at the instance's own place, so the three matrices
    // are expected to be alike.
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(ExactDeviation(set[i], ExactRotation(2, 1024)), 3.0) << i;
        EXPECT_EQ(set[i].t[0], 600) << i;
        EXPECT_EQ(set[i].t[1], -40) << i;
        EXPECT_EQ(set[i].t[2], 30) << i;
    }

    const MathMatrix* holderSet = MatricesOf(holder);
    const MathMatrix* childSet = MatricesOf(child);
    ASSERT_NE(holderSet, nullptr);
    ASSERT_NE(childSet, nullptr);
    Segment_RebuildStatic(holder);
    EXPECT_EQ(MatricesOf(holder), holderSet);
    ASSERT_NE(MatricesOf(child), nullptr);
    EXPECT_NE(MatricesOf(child), childSet) << "the child is built again";
    // Unlike its holder, the child goes through an ordinary build, so the set it had becomes its
    // previous one.
    EXPECT_EQ(child->oldMatrices.get(), childSet);
}

TEST_F(Segments, TheSegmentDumpPrintsThePlayersSegments)
{
    Instance* instance = Build(Bent());
    Game_GetTracker()->player = instance;
    // The dump needs a built set to read the joint's turn from, so a frame comes first.
    Frame();
    testing::internal::CaptureStdout();
    Segment_DumpPlayer();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[seg] player model 0: 3 segments, instance pos 1000,-2000,300\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[seg]  1 parent  0 pivot     0,    0,  100"), std::string::npos) << out;
    // Segment 1's turn against its parent: 300 x 360 / 4096 = 26.37 degrees, printed as 26.4. The
    // turns of segment 0 and of the instance do not enter.
    EXPECT_NE(out.find("joint    0 rel  26.4 deg"), std::string::npos) << out;
}

// The same fixture under a second suite name, so the controller tests have Build and Frame too.
class Controllers : public Segments {};

TEST_F(Controllers, AnAbsoluteRotationWithAWorldPositionLeavesNothingOfTheParent)
{
    Instance* instance = Build(Bent());
    AnimRecord* record = &instance->anim;
    // Added in the opposite order to the one expected in the list, so that the check below tests
    // the sorting and not the order of the calls.
    ASSERT_NE(Anim_AddController(record, 1, CONTROLLER_POSITION_WORLD), nullptr);
    ASSERT_NE(Anim_AddController(record, 1, CONTROLLER_ROTATION_ABSOLUTE), nullptr);
    // Sorted by type on the segment: the rotation first.
    EXPECT_EQ(Anim_ControllerAt(record->activeControllers)->type, CONTROLLER_ROTATION_ABSOLUTE);
    const MathVector where = {50, 60, 70};
    Anim_SetControllerValue(record, 1, CONTROLLER_POSITION_WORLD, &where);
    const MathVector angles = {0, 0, 256};
    Anim_SetControllerValue(record, 1, CONTROLLER_ROTATION_ABSOLUTE, &angles);
    Frame();
    const MathMatrix* m = MatricesOf(instance);
    // Just the controller's 256 about z: neither the instance's quarter turn, nor segment 0's 512,
    // nor the segment's own key of 300 is left in it.
    EXPECT_LE(ExactDeviation(m[1], ExactRotation(2, 256)), 2.0);
    EXPECT_EQ(m[1].t[0], 50);
    EXPECT_EQ(m[1].t[1], 60);
    EXPECT_EQ(m[1].t[2], 70);
    Anim_RemoveController(record, 1, CONTROLLER_ROTATION_ABSOLUTE);
    Anim_RemoveController(record, 1, CONTROLLER_POSITION_WORLD);
    // The list is linked by pool index, and 0 ends it. An empty list and a single taken entry
    // together show that both controllers went back to the pool.
    EXPECT_EQ(record->activeControllers, 0);
    EXPECT_EQ(Anim_ControllerPool()->taken, 1); // the end marker
}

// Kept outside the test because the callback is a plain function; the test has to set it to 0
// before it starts.
int32_t s_doneCalls;

int32_t CountDone(AnimRecord*, int32_t, int32_t event, int32_t a, int32_t, uint32_t)
{
    if (event == ANIM_EVENT_CONTROLLER_DONE)
        ++s_doneCalls;
    return a;
}

TEST_F(Controllers, ABlendSaysItIsDoneOnceAndAFadeOutLeavesQuietly)
{
    s_doneCalls = 0;
    Instance* instance = Build(Bent());
    AnimRecord* record = &instance->anim;
    Anim_SetCallbackAll(record, CountDone, 0);
    Anim_AddController(record, 2, CONTROLLER_TRANSLATION_ADD);
    Anim_AddController(record, 1, CONTROLLER_TRANSLATION_ADD);
    const MathVector up = {0, 0, 300};
    Anim_BlendControllerToVector(record, 1, CONTROLLER_TRANSLATION_ADD, &up, 100);
    const MathVector across = {300, 0, 0};
    Anim_SetControllerValue(record, 2, CONTROLLER_TRANSLATION_ADD, &across);
    Anim_FadeOutController(record, 2, CONTROLLER_TRANSLATION_ADD, 200);
    // A controller that is fading out no longer counts as active, though it still acts on the
    // segment and its value can still be read.
    EXPECT_FALSE(Anim_IsControllerActive(record, 2, CONTROLLER_TRANSLATION_ADD));
    for (int frame = 0; frame < 2; ++frame)
        Frame();
    // Elapsed has reached 200: the fade holds value / (n + 1) of its start.
    MathVector held;
    ASSERT_TRUE(Anim_GetControllerVector(record, 2, CONTROLLER_TRANSLATION_ADD, &held));
    // The start is 300 and n is 200: 300 / 201 is 1 in whole numbers. The one call counted next is
    // the blend's, which ended at 100.
    EXPECT_EQ(held.x, 1);
    EXPECT_EQ(s_doneCalls, 1);
    Frame();
    // One frame after its end the fade has left the active list, without an event, but it is not
    // freed: it heads the inactive list and can still be found.
    EXPECT_EQ(Anim_FindController(record, 2, CONTROLLER_TRANSLATION_ADD),
              Anim_ControllerAt(record->inactiveControllers));
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // The finished blend stays active and keeps its value, but does not report again in later
    // frames.
    EXPECT_EQ(s_doneCalls, 1);
    EXPECT_TRUE(Anim_IsControllerActive(record, 1, CONTROLLER_TRANSLATION_ADD));
}

TEST_F(Controllers, AnEmptyPoolRefusesANewControllerWithALine)
{
    Instance* instance = Build(Bent());
    // Takes entries until none is left, so that the next request has to fail.
    while (List_IndexPoolAlloc(Anim_ControllerPool())) {
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(Anim_AddController(&instance->anim, 1, CONTROLLER_ROTATION_ADD), nullptr);
    EXPECT_EQ(Anim_AddController(&instance->anim, 2, CONTROLLER_ROTATION_ADD), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("controller pool is empty"), std::string::npos);
    // The first and the last match are the same, so the two refusals printed a single line between
    // them.
    EXPECT_EQ(out.find("controller pool is empty"), out.rfind("controller pool is empty"));
    EXPECT_EQ(instance->anim.activeControllers, 0);
    // Starts a second capture, which is possible only because the first was ended above. Filling
    // the sections is captured too, and the call after the last free one must return null and
    // print its line.
    testing::internal::CaptureStdout();
    AnimRecord& record = instance->anim;
    while (record.sectionCount < ANIM_MAX_SECTIONS)
        Anim_AddSection(&record, 2, 1);
    EXPECT_EQ(Anim_AddSection(&record, 2, 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("three sections"), std::string::npos);
}

} // namespace
