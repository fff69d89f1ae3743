/*
 * Plays small made-up keylists on an instance and checks the section's time, the callbacks, the
 * root motion and the decoded poses. A recording callback appends to a shared list, which the
 * tests clear between steps and compare with the calls they expect. Tests on Playback run once at
 * 30 and once at 60 frames a second and go through whole frames; those on Sections move a
 * section's time directly with chosen amounts. A key lasts 100 time units, so ten keys end at 1000
 * and the last time a section can hold is 999.
 */
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "common/settings_record.h"
#include "tests/support/anim_instance.h"
#include "world/animation.h"
#include "world/animation_playback.h"
#include "world/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// One callback as seen by the tests; the defaulted comparison lets whole lists of calls be
// compared at once.
struct Call {
    int32_t event, a, b;
    bool operator==(const Call&) const = default;
};

std::vector<Call> s_calls;
int32_t s_endAnswer = -1; // -1: keep the proposed time

// The answer to an end event becomes the section's new time, so a test can restart the animation
// by setting s_endAnswer. Returning a accepts the time the engine proposes.
int32_t Record(AnimRecord*, int32_t, int32_t event, int32_t a, int32_t b, uint32_t)
{
    s_calls.push_back({event, a, b});
    if (event == ANIM_EVENT_END && s_endAnswer >= 0)
        return s_endAnswer;
    return a;
}

// Ten keys of 100 units: segment 1's rotation z climbs, segment 2's translation x too, and the
// root moves 40 along y a key.
KeylistDescription Walk(int16_t keys = 10)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = keys;
    std::vector<int16_t> climb, ramp;
    for (int16_t i = 0; i < keys; ++i) {
        climb.push_back(int16_t(100 * i));
        ramp.push_back(int16_t(10 * i));
    }
    // The root's channel repeats 40 because it holds the move of each key, while the other two
    // channels list the value reached at each key.
    k.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0x20, std::vector<int16_t>(size_t(keys), 40)}},
                  {1, KEYLIST_BIT_ROTATION_Z, {0x00, climb}},
                  {2, KEYLIST_BIT_TRANSLATION_X, {0x00, ramp}}};
    return k;
}

// Segment 1 held at one angle, segment 2 at one offset, the root still.
KeylistDescription Pose(int16_t angle, int16_t offset)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 2;
    // Both keys hold the same value, so the pose does not depend on the time, and a blend between
    // two poses changes only with the blend's progress.
    k.channels = {{1, KEYLIST_BIT_ROTATION_Z, {0x20, {angle, angle}}},
                  {2, KEYLIST_BIT_TRANSLATION_X, {0x20, {offset, offset}}}};
    return k;
}

class Playback : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        // The list and the answer are globals, so they would otherwise carry over from the test
        // before.
        s_calls.clear();
        s_endAnswer = -1;
    }
    // The settings are global too; a limit of 30 must not reach later tests.
    void TearDown() override { g_PortSettings.fpsLimit = 60; }

    // 30 or 60 frames a second: the pacing and the frame time multiplier.
    static void Rate(int32_t fps)
    {
        g_PortSettings.fpsLimit = fps;
        // Half the multiplier at twice the frames keeps the time played in a second equal: 30
        // steps of 100 or 60 steps of 50.
        Game_GetTracker()->frameTimeMultiplier = fps == 30 ? 4096 : 2048;
    }

    // Creates the world before placing the object and giving birth to its instance, then sets
    // Record on the instance's whole animation record, so every test built on this sees its
    // callbacks in s_calls.
    Instance* Start(const std::vector<KeylistDescription>& keylists)
    {
        AnimInstance_StartWorld();
        Instance* instance = AnimInstance_Birth(AnimInstance_PlaceObject(keylists));
        Anim_SetCallbackAll(&instance->anim, Record, 0);
        return instance;
    }

    // Steps section 0 only, then builds the matrices, so that these show the pose and position of
    // the frame just played.
    static void Frame(Instance* instance)
    {
        AnimInstance_NextFrame();
        Anim_StepSection(&instance->anim.sections[0]);
        Segment_BuildAll(Game_GetTracker()->instanceList->first);
    }
};

TEST_P(Playback, EndsEventsAndTriggersFireOnTheirFramesAtEitherRate)
{
    KeylistDescription k = Walk();
    // The third event belongs to section 1 and shares frame 4 with the second, so a missing check
    // of the section would report it as well.
    k.events = {{0, 9, 0, {}}, {0, 4, 4, {}}, {1, 5, 4, {}}};
    Instance* instance = Start({k});
    Rate(GetParam());
    AnimSection* section = &instance->anim.sections[0];
    // Static because the section keeps a pointer to the array; the -1 closes the list.
    static int16_t triggers[] = {250, -1};
    section->triggerTimes = triggers;
    const int32_t perFrame = GetParam() == 30 ? 100 : 50;
    std::vector<std::tuple<int32_t, Call>> seen;
    // One second of play, 30 or 60 frames. The end comes after a third of it, and the remaining
    // frames show that it is not reported again.
    for (int32_t frame = 1; frame <= 30 * 100 / perFrame; ++frame) {
        Frame(instance);
        for (const Call& call : s_calls)
            seen.emplace_back(frame * perFrame, call);
        s_calls.clear();
    }
    // The keylist event of frame 0 on the first step, of frame 4 as 400 is reached, the trigger
    // as 250 is passed, the end once as 1000 is reached; section 1's event is not this section's.
    const int32_t triggerStep = (250 + perFrame - 1) / perFrame * perFrame;
    const std::vector<std::tuple<int32_t, Call>> expected = {
        {perFrame, {ANIM_EVENT_KEYLIST, 9, 0}},
        {triggerStep, {ANIM_EVENT_TRIGGER, triggerStep - perFrame, triggerStep}},
        {400, {ANIM_EVENT_KEYLIST, 4, 0}},
        {1000, {ANIM_EVENT_END, 999, 0}},
    };
    // Stops here on a difference, since the loop uses one index for both lists.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(std::get<0>(seen[i]), std::get<0>(expected[i])) << i;
        const Call got = std::get<1>(seen[i]), want = std::get<1>(expected[i]);
        EXPECT_EQ(got.event, want.event) << i;
        EXPECT_EQ(got.a, want.a) << i;
        if (want.event != ANIM_EVENT_KEYLIST) { // b of a keylist event is its data's address
            EXPECT_EQ(got.b, want.b) << i;
        }
    }
    EXPECT_EQ(section->time, 999);
    EXPECT_TRUE(section->eventFlags & SECTION_EVENT_END_FORWARD);
}

TEST_P(Playback, RootMotionMovesTheInstanceAsFarAtEitherRate)
{
    Instance* instance = Start({Walk(30)});
    Rate(GetParam());
    instance->position = {1000, 2000, 0};
    // 20 frames of 100 units or 40 of 50 both play 2000 units, 20 keys. The walk has 30 keys, so
    // its end does not cut the motion short.
    const int32_t frames = GetParam() == 30 ? 20 : 40;
    for (int32_t frame = 0; frame < frames; ++frame)
        Frame(instance);
    // 20 frames of 30 Hz at 40 units a key.
    EXPECT_EQ(instance->position.x, 1000);
    EXPECT_EQ(instance->position.y, 2000 + 800);
    EXPECT_EQ(instance->position.z, 0);
    const MathMatrix* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    // The root's matrix already holds the position after the last step, 2000 + 800.
    EXPECT_EQ(matrices[0].t[1], 2800);
    EXPECT_EQ(matrices[1].t[2], 100); // the child at its rest offset above the root
}

INSTANTIATE_TEST_SUITE_P(Rates, Playback, ::testing::Values(30, 60));

// Its tests use TEST_F, so they run once and not once for each rate. They must call Rate
// themselves and cannot use GetParam().
class Sections : public Playback {};

// The root's move between two times of section 0 (40 along y a key of 100), and the time of
// whichever section is the record's main one.
TEST_F(Sections, TheRootMotionBetweenTwoTimesAndTheMainSectionsTime)
{
    Rate(30);
    Instance* instance = Start({Walk()});
    AnimRecord* record = &instance->anim;
    const struct {
        int32_t a, b, y;
    } spans[] = {{100, 400, 120}, {200, 500, 120}, {0, 200, 80}, {300, 300, 0}};
    for (const auto& c : spans) {
        // Starts at -1, so an axis without motion has to be written as 0 and not just left alone.
        int16_t out[3] = {-1, -1, -1};
        // Three keys lie between 100 and 400, and 3 * 40 = 120; equal times give no move.
        Anim_GetRootMotionBetween(record, c.a, c.b, out);
        EXPECT_EQ(out[0], 0) << c.a << "-" << c.b;
        EXPECT_EQ(out[1], c.y) << c.a << "-" << c.b;
        EXPECT_EQ(out[2], 0) << c.a << "-" << c.b;
    }

    // Two different times show which section was read.
    record->sections[0].time = 300;
    record->sections[1].time = 700;
    record->mainSection = 0;
    EXPECT_EQ(Anim_GetMainSectionTime(record), 300);
    record->mainSection = 1;
    EXPECT_EQ(Anim_GetMainSectionTime(record), 700);
}

TEST_F(Sections, ALoopWrapsTwiceInOneLongUpdateAndACallbackCanRestartAnEnd)
{
    Rate(30);
    Instance* instance = Start({Walk()});
    AnimSection* section = &instance->anim.sections[0];
    Anim_SetSectionLoop(section);
    // The loop is 1000 units long: 2500 wraps to 1500, and that to 500. Each wrap is reported with
    // the time still left as its last number.
    Anim_UpdateSection(section, 2500);
    EXPECT_EQ(s_calls, (std::vector<Call>{{ANIM_EVENT_LOOPED, 999, 1500}, {ANIM_EVENT_LOOPED, 500, 500}}));
    EXPECT_EQ(section->time, 500);
    EXPECT_TRUE(section->eventFlags & SECTION_EVENT_LOOPED);

    s_calls.clear();
    Anim_ClearSectionLoop(section);
    s_endAnswer = 0;
    // 500 + 600 passes the end by 100. The callback is offered 999 and told of the 100 left over,
    // and its answer 0 becomes the section's time.
    Anim_UpdateSection(section, 600);
    EXPECT_EQ(s_calls, (std::vector<Call>{{ANIM_EVENT_END, 999, 100}}));
    EXPECT_EQ(section->time, 0);
    Anim_UpdateSection(section, 300); // the end flag went with the new time
    EXPECT_EQ(section->time, 300);
}

TEST_F(Sections, RunningBackwardStopsAtTheStartWithoutEventsOrTriggers)
{
    Rate(30);
    KeylistDescription k = Walk();
    k.events = {{0, 4, 4, {}}};
    Instance* instance = Start({k});
    AnimSection* section = &instance->anim.sections[0];
    static int16_t triggers[] = {250, -1};
    Anim_SetSectionTime(section, 600);
    section->triggerTimes = triggers;
    // Drops whatever the jump to 600 may have recorded, so that the list holds only calls from
    // running backward.
    s_calls.clear();
    // From 600 to 200 the section crosses the event of frame 4, at 400, and the trigger at 250,
    // and reports neither.
    Anim_AdvanceBackward(section, 400);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(section->time, 200);
    // 200 - 300 is 100 below the start: the time stays at 0 and the end event carries the 100.
    Anim_AdvanceBackward(section, 300);
    EXPECT_EQ(s_calls, (std::vector<Call>{{ANIM_EVENT_END, 0, 100}}));
    EXPECT_EQ(section->time, 0);
    // Already at the start, so no second end event comes.
    Anim_AdvanceBackward(section, 100);
    EXPECT_EQ(s_calls.size(), 1u);
}

TEST_F(Sections, ACrossFadePassesThroughTheHalfwayPoseAndEndsOnTheNewAnimation)
{
    Rate(30);
    Instance* instance = Start({Pose(0, 0), Pose(1024, 200), Pose(0, 0)});
    AnimRecord* record = &instance->anim;
    AnimSection* section = &record->sections[0];
    // Static because the section keeps using the record it is given after the call returns.
    static AnimBlend blend;
    Anim_SetSectionBlendRecord(section, &blend);
    Anim_PlaySectionBlended(section, Anim_GetObjectKeylist(instance, 1), 1, 0, 200);
    ASSERT_TRUE(Anim_IsSectionBlending(section));
    Anim_UpdateSection(section, 100);
    // Anim_Poses() gives the poses of the last decoding, so each check needs a decode after the
    // update.
    Anim_DecodeAll(record);
    const SegmentPose& turning = Anim_Poses()[1];
    // Halfway from no turn to a quarter turn about z: an eighth of a turn.
    EXPECT_TRUE(turning.quaternion);
    // 4096 stands for 1 here. A quaternion holds half the angle, so an eighth of a turn gives sin
    // and cos of pi / 8, about 1567 and 3784.
    EXPECT_NEAR(turning.rotation[2], 4096 * std::sin(M_PI / 8), 3);
    EXPECT_NEAR(turning.rotation[3], 4096 * std::cos(M_PI / 8), 3);
    EXPECT_EQ(Anim_Poses()[2].translation[0], 100);

    // A new blend starts from the in-between pose.
    Anim_PlaySectionBlended(section, Anim_GetObjectKeylist(instance, 2), 2, 0, 200);
    // Halfway from the 100 reached so far to the new target 0. A blend that started from the
    // second pose's full 200 would give 100 instead.
    Anim_UpdateSection(section, 100);
    Anim_DecodeAll(record);
    EXPECT_EQ(Anim_Poses()[2].translation[0], 50);
    s_calls.clear();
    // 100 + 150 passes the blend's length of 200, so this update finishes it.
    Anim_UpdateSection(section, 150);
    EXPECT_EQ(s_calls, (std::vector<Call>{{ANIM_EVENT_BLEND_DONE, 0, 0}}));
    EXPECT_FALSE(Anim_IsSectionBlending(section));
    EXPECT_TRUE(section->eventFlags & SECTION_EVENT_BLEND_DONE);
    Anim_DecodeAll(record);
    EXPECT_EQ(Anim_Poses()[2].translation[0], 0);
    // After all the blends, none from the shared pool is still taken.
    EXPECT_EQ(Anim_BlendPool()->taken, 0);
}

TEST_F(Sections, ABlendAfterAnEndStartsItsTimerAtMostAFrameIn)
{
    Rate(30);
    Instance* instance = Start({Walk(), Pose(0, 0)});
    AnimSection* section = &instance->anim.sections[0];
    static AnimBlend blend;
    Anim_SetSectionBlendRecord(section, &blend);
    // Runs 250 units past the end; Record accepts the proposed time, so the section rests at 999.
    Anim_UpdateSection(section, 1250);
    ASSERT_EQ(section->time, 999);
    Anim_PlaySectionBlended(section, Anim_GetObjectKeylist(instance, 1), 1, 0, 300);
    EXPECT_EQ(section->time, 100); // 999 mod 100 + 1
    // Set to -1 so that a remainder of 0 must have been written by the call. While the blend runs,
    // the section's time is the blend's timer: the frame stays 0 although that time is 100.
    int32_t remainder = -1;
    EXPECT_EQ(Anim_GetSectionFrame(section, &remainder), 0); // of the blend's start time
    EXPECT_EQ(remainder, 0);
}

} // namespace
