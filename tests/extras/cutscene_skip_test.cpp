// The cutscene skip over the engine's real frame: a scripted scene (an instance whose process
// hook plays the scene's updates and ends it after a set number) played through, and skipped by
// the held cross, the skip-every-cutscene flag and the option; the bounded updates without
// drawing, the voice bit saved and restored, and the scene's end state the same either way.
#include "extras/cutscene_skip.h"

#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "platform/api/movie_output.h"
#include "common/settings_record.h"
#include "platform/command_line.h"
#include "tests/support/frame_setup.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "tests/support/test_files.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t CROSS_HELD = uint16_t(~SKIP_PAD_CROSS);

// The scene: every update it counts itself and notes what it did; at its last update it ends
// the scripted input, as the scene's script would.
struct Scene {
    int32_t length = 0;
    int32_t played = 0;   // updates of the scene
    int32_t afterEnd = 0; // updates once it ended
    int32_t voiceOffDuring = 0;
    std::vector<int32_t> cues; // the updates at which its cues fired
};
Scene g_scene;
uint64_t g_counter;

uint64_t Counter()
{
    return g_counter;
}
uint64_t Frequency()
{
    return 1000;
}
void Sleep(uint32_t)
{
}
uint32_t NoAudio(int32_t)
{
    return 0;
}
void QueueNothing(uint32_t, const int16_t*, uint32_t)
{
}
uint32_t NothingQueued(uint32_t)
{
    return 0;
}
void DeviceNothing(uint32_t)
{
}
const MovieServices CLOCK = {Counter,      Frequency,     Sleep,         NoAudio,
                             QueueNothing, NothingQueued, DeviceNothing, DeviceNothing};

void PlayScene(Instance*, GameTracker* tracker)
{
    if (!(tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT)) {
        ++g_scene.afterEnd;
        return;
    }
    ++g_scene.played;
    if (!(tracker->debugFlags & DEBUG_VOICE_ON))
        ++g_scene.voiceOffDuring;
    if (g_scene.played % 97 == 0)
        g_scene.cues.push_back(g_scene.played);
    if (g_scene.played == g_scene.length)
        tracker->gameFlags &= ~GAME_FLAG_SCRIPTED_INPUT;
}

// The skip's own lines of a log (a first frame also says which neighbours are not built yet).
std::string SkipLines(const std::string& log)
{
    std::istringstream lines(log);
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.rfind("[brenmoriat] cutscene:", 0) == 0)
            kept += line + "\n";
    return kept;
}

uint32_t g_now;
uint32_t FakeTime()
{
    return g_now;
}

class CutsceneSkip : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = FrameSetup_Start(FakeTime);
        tracker = setup.tracker;
        g_now = 1000;
        g_counter = 5000;
        MovieOut_SetServices(&CLOCK);
        g_PortSettings.fpsLimit = 30; // the engine's own rate, which no timer paces
        Skip_Reset();
        InstanceWorld_Start(true);
        ObjectDescription description;
        description.name = "scene";
        description.flags = OBJECT_ALWAYS_AWAKE;
        Instance* instance = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(description)), 0, 0, 0);
        instance->processHook = FunctionWordOf<ObjectProcessHook>(PlayScene);
    }
    void TearDown() override
    {
        MovieOut_SetServices(nullptr);
        Skip_Reset();
        FrameSetup_End(setup);
    }
    void StartScene(int32_t length)
    {
        g_scene = {};
        g_scene.length = length;
        tracker->gameFlags |= GAME_FLAG_SCRIPTED_INPUT;
        tracker->debugFlags |= DEBUG_VOICE_ON;
        Camera_SetMode(CAMERA_MODE_CINEMATIC);
    }
    // One frame of play with cross held or not; the clock moves on a frame.
    void Frame(bool cross)
    {
        g_counter += GAME_FRAME_MS;
        g_now += GAME_FRAME_MS;
        for (int port = 0; port < 2; ++port) {
            Gamepad_Buffer(port)->status = 0;
            Gamepad_Buffer(port)->id = PAD_ID_DIGITAL;
            Gamepad_Buffer(port)->buttons = cross && port == 1 ? CROSS_HELD : 0xFFFF;
        }
        Game_ProcessFrame(tracker);
    }
    // Frames until the scene ends (bounded); how many were drawn.
    int32_t PlayOut(bool cross, int32_t limit = 20000)
    {
        const uint32_t drawn = tracker->displayFrameCounter;
        for (int32_t n = 0; n < limit && Skip_CutsceneRunning(tracker); ++n)
            Frame(cross);
        return int32_t(tracker->displayFrameCounter - drawn);
    }

    FrameSetup setup;
    GameTracker* tracker = nullptr;
};

TEST_F(CutsceneSkip, HoldingCrossTwoSecondsSkipsToTheEndTheScenePlaysTo)
{
    StartScene(1001);
    EXPECT_TRUE(Skip_CutsceneRunning(tracker));
    const int32_t drawnPlaying = PlayOut(false);
    const Scene played = g_scene;
    ASSERT_EQ(played.played, 1001);
    EXPECT_EQ(drawnPlaying, 1001);
    EXPECT_EQ(played.voiceOffDuring, 0);

    StartScene(1001);
    testing::internal::CaptureStdout();
    const int32_t drawnSkipping = PlayOut(true);
    const std::string log = SkipLines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(g_scene.played, played.played);
    EXPECT_EQ(g_scene.cues, played.cues);
    // Two seconds of 33 ms frames drawn, then the rest without drawing in one frame.
    EXPECT_GE(drawnSkipping, 2000 / int32_t(GAME_FRAME_MS));
    EXPECT_LE(drawnSkipping, 2000 / int32_t(GAME_FRAME_MS) + 2);
    const int32_t skipped = 1001 - drawnSkipping;
    EXPECT_GT(g_scene.voiceOffDuring, 0);
    EXPECT_EQ(g_scene.voiceOffDuring, skipped);
    EXPECT_NE(tracker->debugFlags & DEBUG_VOICE_ON, 0u) << "the voice bit is put back";
    // An odd number of scene updates gets one more, so that the count is even.
    const int32_t updates = skipped + (skipped % 2);
    EXPECT_EQ(g_scene.afterEnd, skipped % 2);
    EXPECT_EQ(log, "[brenmoriat] cutscene: skipping\n[brenmoriat] cutscene: skipped (" + std::to_string(updates) +
                       " updates)\n");
}

TEST_F(CutsceneSkip, ReleasingCrossOrPausingBeforeTwoSecondsStartsTheHoldAgain)
{
    StartScene(200);
    testing::internal::CaptureStdout();
    for (int n = 0; n < 50; ++n) // 1.65 s
        Frame(true);
    Frame(false);
    for (int n = 0; n < 50; ++n)
        Frame(true);
    tracker->gameMode = GAME_MODE_PAUSE;
    EXPECT_FALSE(Skip_CutsceneRunning(tracker));
    Frame(true);
    tracker->gameMode = GAME_MODE_PLAY;
    for (int n = 0; n < 50; ++n)
        Frame(true);
    EXPECT_EQ(SkipLines(testing::internal::GetCapturedStdout()), "");
    EXPECT_EQ(g_scene.played, 151) << "every frame but the paused one";
}

TEST_F(CutsceneSkip, TheFlagOrTheOptionSkipsEveryCutsceneAtItsFirstFrame)
{
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "option" : "flag");
        Skip_Reset();
        std::vector<std::string> words = {"brenmoriat", "-SkipCutscene"};
        std::vector<char*> vector = {words[0].data(), words[1].data()};
        Port_SetArguments(option ? 2 : 1, vector.data());
        tracker->debugFlags2 = option ? 0 : DEBUG2_SKIP_CUTSCENES;
        for (int scene = 0; scene < 2; ++scene) {
            StartScene(500);
            EXPECT_EQ(PlayOut(false), 1) << "the scene's first update, then the rest undrawn";
            EXPECT_EQ(g_scene.played, 500);
        }
    }
    Port_SetArguments(0, nullptr);
}

TEST_F(CutsceneSkip, ASceneStillRunningAfterNineThousandUpdatesPlaysOnAndTheNextIsSkipped)
{
    tracker->debugFlags2 = DEBUG2_SKIP_CUTSCENES;
    StartScene(9500);
    testing::internal::CaptureStdout();
    Frame(false); // 1 + 2000 updates
    EXPECT_EQ(g_scene.played, 2001);
    const int32_t drawn = PlayOut(false);
    EXPECT_EQ(g_scene.played, 9500);
    // Four more undrawn frames (the last of 1000 updates) reach 9000; the rest plays drawn.
    EXPECT_EQ(drawn, 9500 - 9001);
    EXPECT_EQ(SkipLines(testing::internal::GetCapturedStdout()),
              "[brenmoriat] cutscene: skipping\n[brenmoriat] cutscene: skipped (9000 updates)\n");
    Frame(false); // no scene: the given-up state ends
    StartScene(300);
    EXPECT_EQ(PlayOut(false), 1);
    EXPECT_EQ(g_scene.played, 300);
}

} // namespace
