/*
 * Pins down how one animation section reports passed frames, keeps its loop flag, starts an
 * animation and shares its blend curves. The fixture builds one playing instance from a keylist of
 * three segments and eight keys and hangs it on a one-instance character, so the same section is
 * reached through both the instance and the character helpers. Some tests write the section's
 * times directly, others drive it by play, step and decode. The curves outlive a test, so they are
 * forgotten before and after each one.
 */
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "engine/level/character_calls.h"
#include "engine/level/instances.h"
#include "tests/support/anim_instance.h"
#include "world/animation.h"
#include "world/animation_playback.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CharacterAnimTest : public testing::Test {
protected:
    void SetUp() override
    {
        State_ForgetCurves();
        KeylistDescription keylist;
        keylist.segmentCount = 3;
        keylist.keyCount = 8;
        instance = AnimInstance_Playing(keylist);
        ASSERT_NE(instance, nullptr);
        character.instance = instance;
        character.count = 1;
    }
    void TearDown() override { State_ForgetCurves(); }
    AnimSection& Section() { return instance->anim.sections[0]; }

    Instance* instance = nullptr;
    CharacterState character{};
};

TEST_F(CharacterAnimTest, PassedFrameComparesTheLastStep)
{
    // The expectations fit frames of 100 time units and a span open at its old end: from -1 to 200
    // frames 0 and 2 pass and 3 does not; from 200 to 300 frame 2 no longer counts and 3 does.
    Section().lastDecodedTime = -1;
    Section().time = 200;
    EXPECT_TRUE(State_AnimPassedFrame(instance, 0, 0));
    EXPECT_TRUE(State_AnimPassedFrame(instance, 0, 2));
    EXPECT_FALSE(State_AnimPassedFrame(instance, 0, 3));
    Section().lastDecodedTime = 200;
    Section().time = 300;
    EXPECT_FALSE(State_AnimPassedFrame(instance, 0, 2));
    EXPECT_TRUE(State_AnimPassedFrame(instance, 0, 3));
}

// Frame 0 is where a section sits once played: a step that is timed at frame 0 (a spawn, a launch,
// a strike) happens on the one step that leaves it, not on every frame of the animation.
TEST_F(CharacterAnimTest, FrameZeroPassesOnceAsTheAnimationStarts)
{
    State_AnimPlayMode(instance, 0, 0, 0, 0, 1);
    std::vector<bool> passed;
    for (int32_t frame = 0; frame < 5; ++frame) {
        State_AnimStepAll(instance);
        // Asked between step and decode: in the first round the last decoded time must still lie
        // before frame 0.
        passed.push_back(State_AnimPassedFrame(instance, 0, 0));
        Anim_DecodeAll(&instance->anim);
    }
    EXPECT_EQ(passed, (std::vector<bool>{true, false, false, false, false}));
    // Played again from its start it passes again, once.
    State_AnimPlayMode(instance, 0, 0, 0, 0, 1);
    EXPECT_FALSE(State_AnimPassedFrame(instance, 0, 0)) << "not before the section has moved";
    State_AnimStepAll(instance);
    EXPECT_TRUE(State_AnimPassedFrame(instance, 0, 0));
}

TEST_F(CharacterAnimTest, ModesLoopAsEachHelperSays)
{
    struct Case {
        int32_t mode;
        bool setModeLoops, playModeLoops;
    };
    // Mode 3 is where the helpers differ: setting it loops, playing it does not, so it reads back
    // as 1.
    const Case cases[] = {{1, false, false}, {2, true, true}, {3, true, false}};
    for (const Case& c : cases) {
        State_AnimSetMode(instance, 0, c.mode);
        EXPECT_EQ((Section().flags & SECTION_LOOP) != 0, c.setModeLoops) << c.mode;
        State_AnimPlayMode(instance, 0, 0, 0, 0, c.mode);
        EXPECT_EQ((Section().flags & SECTION_LOOP) != 0, c.playModeLoops) << c.mode;
        EXPECT_EQ(State_CharAnimMode(&character, 0), c.playModeLoops ? 2 : 1);
    }
    State_AnimSetMode(instance, 0, 0);
    EXPECT_EQ(State_CharAnimMode(&character, 0), 0);
}

TEST_F(CharacterAnimTest, NegativeAnimationPlaysTheFirst)
{
    // A stale id and no keylist ensure that the 0 read back comes from the play call.
    Section().animationId = 5;
    Section().keylist = nullptr;
    State_CharAnimPlay(&character, 0, -1, 0, 0);
    EXPECT_EQ(State_CharAnimCurrent(&character, 0), 0);
}

TEST_F(CharacterAnimTest, CurvesAreMadeOnce)
{
    State_InitCurves();
    EXPECT_EQ(State_BlendCurve(0), nullptr);
    BlendCurve* first = State_BlendCurve(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pointCount, 4);
    // The points lie directly behind the BlendCurve header, so first + 1 is their first word.
    const auto* points = reinterpret_cast<const int32_t*>(first + 1);
    EXPECT_EQ(points[1], 256);
    EXPECT_EQ(points[3], 4096);
    EXPECT_EQ(State_BlendCurve(3)->pointCount, 1);
    State_InitCurves();
    // The same pointer must survive a second init, or curves already handed out would go stale.
    EXPECT_EQ(State_BlendCurve(1), first);
}

} // namespace
