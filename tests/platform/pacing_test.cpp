// Frame pacing: steps per frame at each limit, the rate helpers, the VSync choice, the timer's
// deadlines, the vertical-blank schedule and thread, the engine's handlers, the pause rule and
// the wait through a pause.
#include "platform/pacing.h"

#include "engine/core/game_tracker.h"
#include "platform/api/engine_hooks.h"
#include "platform/display_hooks.h"
#include "platform/focus.h"
#include "common/settings.h"
#include "platform/timer.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PacingTest : ::testing::Test {
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_PortSettings.fpsLimit = 30;
        g_PortSettings.displayMode = DISPLAY_WINDOWED;
        g_PortSettings.focusGameWindow = 0;
        Pace_ChooseVSync(0);
        EngineHooks_Fill();
        Game_GetTracker()->frameTimeMultiplier = PACE_STEP_ONE;
    }
    void TearDown() override
    {
        g_EngineHooks = {};
        g_PortSettings.fpsLimit = 30;
        Display_ResetHooks();
    }
};

TEST_F(PacingTest, AtSixtyTheStepsAlternateAndTheTotalKeepsThirtyASecond)
{
    g_PortSettings.fpsLimit = 60;
    const uint32_t before = Pace_FrameCount();
    std::vector<int32_t> steps;
    for (int i = 0; i < 8; i++) {
        Pace_Frame();
        steps.push_back(Pace_LastSteps());
    }
    for (size_t i = 1; i < steps.size(); i++)
        EXPECT_EQ(steps[i] + steps[i - 1], 1) << "frame " << i;
    EXPECT_EQ(Pace_FrameCount() - before, 4u);
    EXPECT_FALSE(Pace_IsHalfRate());
}

TEST_F(PacingTest, FortyFiveFramesAtFortyFiveGiveTwentyNineStepsInAboutASecond)
{
    // A fresh process: the step accumulator starts at 0.
    EXPECT_EXIT(
        {
            g_PortSettings.fpsLimit = 45;
            const uint64_t start = SDL_GetPerformanceCounter();
            for (int i = 0; i < 45; i++)
                Pace_Frame();
            const double seconds =
                static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
            // 44 waits of 1/45 s; the bound only catches frames that are not paced at all.
            std::fprintf(stderr, "steps %u seconds %.3f\n", Pace_FrameCount(), seconds);
            std::exit(Pace_FrameCount() == 29 && seconds > 0.85 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "steps 29");
}

TEST_F(PacingTest, AtThirtyTheEngineCountsItsOwnFramesAndNothingWaits)
{
    Game_GetHandOff()->vblankCounter = 1234;
    for (int i = 0; i < 10; i++)
        Pace_Frame();
    EXPECT_EQ(Pace_LastSteps(), 1);
    EXPECT_EQ(Pace_FrameCount(), 1234u);
    EXPECT_TRUE(Pace_IsHalfRate());
}

TEST_F(PacingTest, LimitOutsideOneToSixtyRunsAtSixtyAndIsReportedOnce)
{
    testing::internal::CaptureStdout();
    for (int32_t limit : {0, 61, -5}) {
        g_PortSettings.fpsLimit = limit;
        EXPECT_FALSE(Pace_IsHalfRate());
        EXPECT_EQ(Pace_FrameMultiplier(7), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "[brenmoriat] FPS limit 0: running at 60, the most the engine reaches for now\n";
    EXPECT_EQ(out, line);
}

TEST_F(PacingTest, RateHelpersFollowTheFrameTimeMultiplierExceptAtThirty)
{
    const struct {
        int32_t limit, multiplier, amount, remainderIn;
        int32_t scaled, remainderOut;
    } cases[] = {
        {30, 2048, 100, 5, 100, 5},     // the engine's own steps: amounts as they are
        {60, 2048, 100, 0, 50, 0},      // half a step a frame
        {60, 2048, 3, 0, 1, 2048},      // the half left over is carried
        {60, 2048, 3, 2048, 2, 0},      // ... and comes back on the next frame
        {60, 2048, -3, 0, -1, -2048},   // negative rates mirror positive ones
        {45, 2730, 4096, 0, 2730, 0},   //
        {60, 8192, 10, 4095, 20, 4095}, // a long frame
    };
    for (const auto& c : cases) {
        g_PortSettings.fpsLimit = c.limit;
        Game_GetTracker()->frameTimeMultiplier = c.multiplier;
        int32_t remainder = c.remainderIn;
        EXPECT_EQ(Pace_ScaleRate(c.amount, &remainder), c.scaled) << c.limit << " " << c.amount;
        EXPECT_EQ(remainder, c.remainderOut) << c.limit << " " << c.amount;
    }
}

TEST_F(PacingTest, TimerStepsGiveAtMostFourAndKeepOnlyTheRemainder)
{
    const struct {
        int32_t limit, multiplier, accumulatorIn;
        int32_t steps, accumulatorOut;
    } cases[] = {
        {30, 9999, 123, 1, 123},         // one step a frame, accumulator untouched
        {60, 2048, 0, 0, 2048},          //
        {60, 2048, 2048, 1, 0},          //
        {60, 4096 * 6 + 5, 0, 4, 5},     // six steps' worth: four, and the rest is lost
        {60, 4096 * 4 + 10, 4090, 4, 4}, //
    };
    for (const auto& c : cases) {
        g_PortSettings.fpsLimit = c.limit;
        Game_GetTracker()->frameTimeMultiplier = c.multiplier;
        int32_t accumulator = c.accumulatorIn;
        EXPECT_EQ(Pace_TimerSteps(&accumulator), c.steps) << c.multiplier;
        EXPECT_EQ(accumulator, c.accumulatorOut) << c.multiplier;
    }
    g_PortSettings.fpsLimit = 30;
    EXPECT_EQ(Pace_FrameMultiplier(2), 2);
}

TEST_F(PacingTest, VSyncPacesOnlyDisplaysOfAMultipleOfThirtyHertz)
{
    const struct {
        int32_t refresh;
        PaceVSyncMode mode;
        int32_t refreshesPerPicture;
    } cases[] = {
        {144, PACE_VSYNC_TIMER, 1}, {120, PACE_VSYNC_PACED, 4}, {60, PACE_VSYNC_PACED, 2}, {30, PACE_VSYNC_PACED, 1},
        {0, PACE_VSYNC_TIMER, 1},   {25, PACE_VSYNC_TIMER, 1},  {75, PACE_VSYNC_TIMER, 1},
    };
    for (const auto& c : cases) {
        const PaceVSyncChoice choice = Pace_VSyncChoiceFor(c.refresh);
        EXPECT_EQ(choice.mode, c.mode) << c.refresh;
        EXPECT_EQ(choice.refreshesPerPicture, c.refreshesPerPicture) << c.refresh;
    }
}

TEST_F(PacingTest, ChoosingVSyncAtSixtyOrWithItOffLeavesTheHandOffToTheEngine)
{
    g_PortSettings.fpsLimit = 60;
    Pace_ChooseVSync(1);
    EXPECT_FALSE(Pace_IsVSyncPaced());
    g_PortSettings.fpsLimit = 30;
    Pace_ChooseVSync(0);
    EXPECT_FALSE(Pace_IsVSyncPaced());
}

TEST_F(PacingTest, TimerDeadlinesFollowOnUntilFourPeriodsLate)
{
    constexpr uint64_t P = 1000;
    const struct {
        uint64_t deadline, now, base;
    } cases[] = {
        {0, 5000, 5000},                    // first frame
        {5000, 4200, 5000},                 // early: wait for the deadline
        {5000, 5000, 5000},                 //
        {5000, 5000 + 4 * P, 5000},         // late: the next frames catch up
        {5000, 5001 + 4 * P, 5001 + 4 * P}, // too late: start again from now
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pace_TimerBase(c.deadline, c.now, P), c.base) << c.deadline << " " << c.now;
}

// The thread's schedule over a fake clock that advances by a tenth of a period a look.
int CountDueBlanks(uint64_t* next, uint64_t* now, uint64_t looks, bool paused)
{
    int due = 0;
    for (uint64_t i = 0; i < looks; i++, *now += 100)
        due += Pace_VBlankDue(next, *now, 1000, paused);
    return due;
}

TEST_F(PacingTest, VerticalBlanksStopWhilePausedAndResumeWithoutABurst)
{
    uint64_t now = 1000, next = 1000;
    EXPECT_EQ(CountDueBlanks(&next, &now, 100, false), 10);
    EXPECT_EQ(CountDueBlanks(&next, &now, 1000, true), 0);
    // Straight after the pause: one blank per period, not the hundred that were missed.
    EXPECT_EQ(CountDueBlanks(&next, &now, 30, false), 3);
}

TEST_F(PacingTest, AStalledThreadDropsTheMissedBlanks)
{
    uint64_t next = 1000;
    EXPECT_TRUE(Pace_VBlankDue(&next, 20000, 1000, false));
    EXPECT_EQ(next, 21000u);
    EXPECT_FALSE(Pace_VBlankDue(&next, 20500, 1000, false));
    // Four periods behind are still caught up one by one.
    next = 1000;
    EXPECT_TRUE(Pace_VBlankDue(&next, 6000, 1000, false));
    EXPECT_EQ(next, 2000u);
}

std::atomic<int> s_drawDone;
std::atomic<int> s_vblanks;
void CountDrawDone()
{
    ++s_drawDone;
}
void CountVBlank()
{
    ++s_vblanks;
}

TEST_F(PacingTest, TheDrawDoneHandlerRunsAsEachDrawEndsAndTheVBlankHandlerEveryBlank)
{
    EXPECT_EQ(Display_SetDrawDoneHandler(CountDrawDone), nullptr);
    EXPECT_EQ(Display_SetVBlankHandler(CountVBlank), nullptr);
    EXPECT_EQ(Display_SetVBlankHandler(CountVBlank), CountVBlank);
    s_drawDone = 0;
    s_vblanks = 0;

    // A fill of nothing, in static data where packets may lie: its draw is done when the call
    // returns, and no vertical blank reports it again (a late report would answer whatever the
    // engine armed after the draw).
    static const uint32_t packet[4] = {0x03FFFFFF, 0x02000000, 0, 0};
    Display_DrawPrimitive(packet);
    EXPECT_EQ(s_drawDone, 1);
    Pace_VBlankHandler();
    Pace_VBlankHandler();
    EXPECT_EQ(s_drawDone, 1);
    EXPECT_GE(s_vblanks, 2);

    EXPECT_EQ(Display_ClearHandlers(), 0);
    const int vblanks = s_vblanks;
    Display_DrawPrimitive(packet);
    Pace_VBlankHandler();
    EXPECT_EQ(s_drawDone, 1);
    EXPECT_EQ(s_vblanks, vblanks);
}

TEST_F(PacingTest, TheVerticalBlankThreadRunsTheHandler)
{
    Pace_StartVBlank();
    Pace_StartVBlank(); // a second start changes nothing
    s_vblanks = 0;
    Display_SetVBlankHandler(CountVBlank);
    // Its schedule is checked above with a clock of the test's own; here only that it runs.
    for (int i = 0; i < 200 && s_vblanks < 2; i++)
        SDL_Delay(10);
    Display_SetVBlankHandler(nullptr);
    EXPECT_GE(s_vblanks, 2);
}

// A timed thread's wait lasts until its tick unless it is woken, as a stop wakes it.
TEST_F(PacingTest, AWaitForATickEndsAtItsTickOrWhenWoken)
{
    SDL_sem* wake = SDL_CreateSemaphore(0);
    ASSERT_NE(wake, nullptr);
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t due = SDL_GetPerformanceCounter() + frequency / 50;
    Timer_WaitUntilOrWoken(due, wake);
    EXPECT_GE(SDL_GetPerformanceCounter(), due);

    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        Timer_WaitUntilOrWoken(SDL_GetPerformanceCounter() + 60 * frequency, wake);
        ended = true;
    });
    SDL_SemPost(wake);
    for (int i = 0; i < 500 && !ended; i++)
        SDL_Delay(10);
    EXPECT_TRUE(ended);
    if (!ended)
        SDL_SemPost(wake); // a second post, so that the join cannot hang
    waiter.join();
    SDL_DestroySemaphore(wake);
}

// The stop of the vertical-blank thread asks whether it is called from inside a frame.
TEST_F(PacingTest, TheDisplayMutexKnowsItsHolderThroughNestedLocks)
{
    Display_CreateMutex();
    EXPECT_FALSE(Display_HoldsMutex());
    Display_LockMutex();
    Display_LockMutex();
    Display_UnlockMutex();
    EXPECT_TRUE(Display_HoldsMutex());
    bool heldElsewhere = true;
    std::thread([&] { heldElsewhere = Display_HoldsMutex(); }).join();
    EXPECT_FALSE(heldElsewhere);
    Display_UnlockMutex();
    EXPECT_FALSE(Display_HoldsMutex());
}

TEST_F(PacingTest, PauseRuleByWindowStateDisplayModeAndFocusSetting)
{
    // The test runs set BRENMORIAT_NOPAUSE for the rest; this one needs the rule itself.
    const ScopedEnv pauses("BRENMORIAT_NOPAUSE", nullptr);
    constexpr uint32_t SHOWN = SDL_WINDOW_SHOWN;
    constexpr uint32_t FOCUSED = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS;
    const struct {
        uint32_t flags;
        int32_t display;
        int32_t focusGameWindow;
        bool pause;
    } cases[] = {
        {0, DISPLAY_FULLSCREEN, 1, false}, // no window
        {SDL_WINDOW_HIDDEN, DISPLAY_WINDOWED, 0, true},
        {FOCUSED | SDL_WINDOW_MINIMIZED, DISPLAY_WINDOWED, 0, true},
        {SHOWN, DISPLAY_WINDOWED, 1, false}, // windowed: focus does not matter
        {SHOWN, DISPLAY_FULLSCREEN, 1, true},
        {SHOWN, DISPLAY_BORDERLESS, 1, true},
        {SHOWN, DISPLAY_FULLSCREEN, 0, false},
        {FOCUSED, DISPLAY_FULLSCREEN, 1, false},
    };
    for (const auto& c : cases) {
        g_PortSettings.displayMode = c.display;
        g_PortSettings.focusGameWindow = c.focusGameWindow;
        EXPECT_EQ(Focus_ShouldPause(c.flags), c.pause) << std::hex << c.flags << " " << c.display;
    }
    EXPECT_FALSE(Focus_IsPaused());
}

TEST_F(PacingTest, NoPauseVariableKeepsAHiddenWindowRunning)
{
    EXPECT_EXIT(
        {
            setenv("BRENMORIAT_NOPAUSE", "1", 1);
            std::exit(Focus_ShouldPause(SDL_WINDOW_HIDDEN) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The IRQ and vertical-blank threads sleep through a pause: the wait ends with the pause, not
// at its limit, and there is no wait without a pause. Only a broken wait comes near the limit.
TEST(FocusWait, EndsWithThePauseAndNotAtItsLimit)
{
    constexpr uint32_t LIMIT_MS = 60000;
    uint64_t start;
    Timer_Start(&start);
    Focus_WaitWhilePaused(LIMIT_MS);
    EXPECT_LT(Timer_ElapsedSeconds(&start, 0), LIMIT_MS / 2000.0) << "waited without a pause";

    Focus_SetPaused(1);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        Focus_WaitWhilePaused(LIMIT_MS);
        woke = true;
    });
    SDL_Delay(20);
    EXPECT_FALSE(woke) << "returned while the pause lasted";
    Timer_Start(&start);
    Focus_SetPaused(0);
    waiter.join();
    EXPECT_LT(Timer_ElapsedSeconds(&start, 0), LIMIT_MS / 2000.0) << "slept past the pause's end";
}

} // namespace
