/*
 * Checks how elapsed time becomes frame length, logic steps, time of day and day phase, and how a
 * table of offsets relocates words. The frame tests replace the clock with a counter they advance
 * by hand, so each frame has an exact length. All of them work on the one global tracker, which
 * the fixture clears before and after a test along with the clock source and the settings it
 * changed. Measured puts the tracker in a state where clock time counts, and FrameAfter then
 * advances the clock and runs one frame-time step.
 */
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"

#include "game/main/game_display.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "platform/api/interrupts.h"
#include "common/settings_record.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Milliseconds that FakeTime reports. SetUp returns it to 0, and it only moves when a test or
// helper changes it.
uint32_t s_now;
uint32_t FakeTime()
{
    return s_now;
}

// Every global the frame reads, back to power-on with the injected clock.
class GameTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        *Game_GetTracker() = {};
        Gamepad_Reset();
        Game_ResetDisplay();
        Game_SetClockRunning(0);
        // The call hands back the source it replaces, which TearDown needs to put the real clock
        // in place again for other tests.
        previousSource = Game_SetTimeSource(FakeTime);
        s_now = 0;
        savedLimit = g_PortSettings.fpsLimit;
        savedOverflows = g_Counter0Overflows;
        g_PortSettings.fpsLimit = 60;
    }
    void TearDown() override
    {
        Game_SetTimeSource(previousSource);
        Game_SetClockRunning(0);
        g_PortSettings.fpsLimit = savedLimit;
        g_Counter0Overflows = savedOverflows;
        *Game_GetTracker() = {};
    }

    // One frame-time step after ms milliseconds.
    GameTracker* FrameAfter(uint32_t ms)
    {
        GameTracker* t = Game_GetTracker();
        s_now += ms;
        Game_FrameTime(t);
        return t;
    }

    // Makes the next FrameAfter(ms) measure exactly ms: the clock and the last frame's time are
    // both 1000, measuring is on and no shift is running. It leaves the step accumulator alone, so
    // a test that checks steps relies on the cleared tracker from SetUp.
    GameTracker* Measured()
    {
        GameTracker* t = Game_GetTracker();
        t->measuredFrameTime = 1;
        t->frameLock = 1;
        t->shiftProgress = SHIFT_PROGRESS_IDLE;
        s_now = 1000;
        t->lastFrameTime = 1000;
        return t;
    }

    GameTimeSource previousSource = nullptr;
    int32_t savedLimit = 0;
    uint32_t savedOverflows = 0;
};

TEST_F(GameTrackerTest, FrameTimeGivesTheMultiplierAndCapsLongFrames)
{
    struct Case {
        uint32_t ms;
        int32_t frameMs;
        int32_t multiplier;
    };
    // The multiplier is ms * 4096 / 33, rounded down: 50 gives 6206 and 17 gives 2110. Lengths
    // above 66 are cut to 66 first, so 67 and 200 both give 8192, a double step.
    const Case cases[] = {{33, 33, 4096}, {50, 50, 6206},  {66, 66, 8192}, {16, 16, 1985},
                          {17, 17, 2110}, {200, 66, 8192}, {67, 66, 8192}};
    for (const Case& c : cases) {
        GameTracker* t = Measured();
        FrameAfter(c.ms);
        EXPECT_EQ(t->frameMilliseconds, c.frameMs) << c.ms;
        EXPECT_EQ(t->frameTimeMultiplier, c.multiplier) << c.ms;
        EXPECT_EQ(t->multiplierCopy, c.multiplier) << c.ms;
        EXPECT_EQ(t->lastFrameTime, s_now);
    }
}

TEST_F(GameTrackerTest, SeventeenMillisecondFramesStepAboutEverySecondFrame)
{
    GameTracker* t = Measured();
    std::vector<int32_t> flags;
    for (int i = 0; i < 8; ++i)
        flags.push_back(FrameAfter(17)->stepFlag);
    // 2110 a frame: 4220 passes 4096 and leaves 124, then 2234, 4344 -> 248, ...
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(t->stepCounter, 4u);
    // Nothing is lost to rounding between frames: 8 * 2110 = 16880, less four steps of 4096,
    // leaves 496.
    EXPECT_EQ(t->stepAccumulator, 496);
}

TEST_F(GameTrackerTest, PausedFramesHaveNoTimeAndTheNextFrameIsNominal)
{
    GameTracker* t = Measured();
    t->frameTimeMultiplier = 4096;
    t->gameFlags |= GAME_FLAG_FRAME_TIME_OFF;
    FrameAfter(500);
    // The -1 marks a frame without time. The frame after it gets the nominal 33 whatever the clock
    // says, so the length of a pause cannot enter the game as one long step. Measuring resumes on
    // the frame after that.
    EXPECT_EQ(t->frameMilliseconds, -1);
    EXPECT_EQ(t->frameTimeMultiplier, 4096); // left as it was
    t->gameFlags &= ~GAME_FLAG_FRAME_TIME_OFF;
    FrameAfter(45);
    EXPECT_EQ(t->frameMilliseconds, 33);
    FrameAfter(45);
    EXPECT_EQ(t->frameMilliseconds, 45);
}

TEST_F(GameTrackerTest, FrameLockAndTheHalfRateRules)
{
    GameTracker* t = Measured();
    t->measuredFrameTime = 0;
    // With measuring off the clock's 20 ms are ignored and the lock alone decides. It is first
    // forced into range, 7 to 2 and 0 to 1, and then stands for 50 or 33 ms.
    t->frameLock = 7;
    FrameAfter(20);
    EXPECT_EQ(t->frameLock, 2);
    EXPECT_EQ(t->frameMilliseconds, 50);
    t->frameLock = 0;
    FrameAfter(20);
    EXPECT_EQ(t->frameLock, 1);
    EXPECT_EQ(t->frameMilliseconds, 33);

    // At limit 30 a frame counts only from the nominal length up, 9 ms shorter with slack.
    g_PortSettings.fpsLimit = 30;
    t->measuredFrameTime = 1;
    t->frameSlack = 1;
    // With slack, 40 - 9 = 31 is below the nominal 33 and is raised to it, while 50 - 9 = 41 is
    // kept.
    FrameAfter(40);
    EXPECT_EQ(t->frameMilliseconds, 33);
    FrameAfter(50);
    EXPECT_EQ(t->frameMilliseconds, 41);
    t->shiftProgress = 500;
    FrameAfter(60);
    EXPECT_EQ(t->frameMilliseconds, 33); // a running shift keeps the nominal length
    t->shiftProgress = SHIFT_PROGRESS_IDLE;
    g_PortSettings.fpsLimit = 60;
    FrameAfter(0);
    EXPECT_EQ(t->frameMilliseconds, 33); // below 1 ms: the nominal
}

TEST_F(GameTrackerTest, ClockWrapsAndElapsedTicksCap)
{
    Game_SetTimeSource(nullptr);
    // 0x10000 shifted left by 16 is 2^32, which is zero in 32 bits. The real counter may tick
    // during the call, so the checks allow one millisecond more.
    g_Counter0Overflows = 0x10000; // the 32-bit shift drops it; the second term gives it back
    const uint32_t wrapped = Game_GetTime();
    EXPECT_GE(wrapped, 126819u);
    EXPECT_LE(wrapped, 126820u);
    g_Counter0Overflows = 33869; // 33869 << 16 ticks: 65536 ms
    const uint32_t ms = Game_GetTime();
    EXPECT_GE(ms, 65536u);
    EXPECT_LE(ms, 65537u);

    g_Counter0Overflows = 3000;
    EXPECT_EQ(Game_ElapsedTicks(0), 0u); // the clock is not running yet
    Game_SetClockRunning(1);
    EXPECT_EQ(Game_ElapsedTicks(0), 4293263u);
    // 3000 - 741 = 2259 overflows give the same result as all 3000, so the value has stopped at
    // its cap. A stamp taken just before must read below it.
    EXPECT_EQ(Game_ElapsedTicks(741u << 16), 4293263u); // 2259 overflows
    const uint32_t stamp = Game_GetStamp();
    EXPECT_LT(Game_ElapsedTicks(stamp), 4293263u);
}

TEST_F(GameTrackerTest, TimeOfDayFromTheGameClock)
{
    GameTracker* t = Game_GetTracker();
    t->timeMultiplier = 10;
    // The game clock counts from noon, so 1200 is 0. Midnight is 720 minutes later, 720 * 6000 =
    // 4320000, and 1830 is 390 minutes after noon.
    Game_SetTimeOfDay(1200);
    EXPECT_EQ(t->gameClock, 0u);
    Game_SetTimeOfDay(0);
    EXPECT_EQ(t->gameClock, 4320000u);
    EXPECT_EQ(t->materialTime, 4320000u);
    Game_SetTimeOfDay(1830);
    EXPECT_EQ(t->gameClock, 390u * 6000);

    struct Case {
        uint32_t clock;
        uint16_t hhmm;
    };
    // 6000 ms of game clock is one game minute at multiplier 10.
    const Case cases[] = {{0, 1200}, {6000, 1201}, {6000 * 60, 1300}, {6000 * 720, 0}, {6000 * 1439, 1159}};
    for (const Case& c : cases) {
        t->gameClock = c.clock;
        // A frame of no length lets the update convert the clock without advancing it first.
        t->frameMilliseconds = 0;
        Game_UpdateTimeOfDay(t);
        EXPECT_EQ(t->timeOfDay, c.hhmm) << c.clock;
    }
    t->frameMilliseconds = 33;
    t->gameClock = t->materialTime = t->spectralTime = 0;
    Game_UpdateTimeOfDay(t);
    EXPECT_EQ(t->gameClock, 33u);
    EXPECT_EQ(t->materialTime, 33u);
    // In the other plane the frame's 33 ms go to spectralTime and the game clock stands still. In
    // pause mode spectralTime stops too.
    t->plane = 1;
    Game_UpdateTimeOfDay(t);
    EXPECT_EQ(t->spectralTime, 33u);
    EXPECT_EQ(t->gameClock, 33u);
    t->gameMode = GAME_MODE_PAUSE;
    Game_UpdateTimeOfDay(t);
    EXPECT_EQ(t->spectralTime, 33u);
}

TEST_F(GameTrackerTest, DayPhases)
{
    // The first boundary is one minute late compared with the others: 600 still belongs to the
    // phase named 1900, and 601 begins the next. 700, 1800 and 1900 begin theirs on the minute
    // itself.
    const std::pair<uint16_t, int32_t> phases[] = {{0, 1900},   {600, 1900},  {601, 600},   {699, 600},   {700, 700},
                                                   {1799, 700}, {1800, 1800}, {1899, 1800}, {1900, 1900}, {2359, 1900}};
    for (const auto& [hhmm, phase] : phases) {
        Game_GetTracker()->timeOfDay = hhmm;
        EXPECT_EQ(Game_GetDayPhase(), phase) << hhmm;
    }
    const std::pair<int32_t, int32_t> indexes[] = {{600, 0},  {601, 1},  {699, 1},  {700, 2},
                                                   {1799, 2}, {1800, 3}, {1899, 3}, {1900, 0}};
    for (const auto& [hhmm, index] : indexes)
        EXPECT_EQ(Game_GetDayPhaseIndex(hhmm), index) << hhmm;
}

TEST_F(GameTrackerTest, RelocateMovesTheListedWords)
{
    uint32_t words[4] = {0x80001000, 7, 0x80002000, 9};
    // Offsets are in bytes, so 8 is words[2]. The delta is signed and is added only to listed
    // words; 7 and 9 must survive.
    const int32_t offsets[] = {0, 8};
    const GameRelocTable table = {2, offsets};
    Game_Relocate(&table, reinterpret_cast<uint8_t*>(words), -0x100);
    EXPECT_EQ(words[0], 0x80000F00u);
    EXPECT_EQ(words[1], 7u);
    EXPECT_EQ(words[2], 0x80001F00u);
    EXPECT_EQ(words[3], 9u);
}

} // namespace
