// The IRQ thread's schedule of the root-counter-1 handler, the event words, and the engine clock.
#include "platform/critical_section.h"
#include "platform/irq.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t FREQUENCY = 1000000; // performance-counter units per second in these tests
constexpr uint64_t MS = FREQUENCY / 1000;

std::atomic<int> s_calls;
bool s_heldInHandler;

int32_t CountingHandler()
{
    ++s_calls;
    // Engine code in the handler may leave the section plainly: the pass keeps its hold.
    Irq_Unlock();
    s_heldInHandler = CritSection_IsHeldByCaller();
    return 0;
}

// Counter 1 running with the counting handler attached and enabled, at the given target.
struct Counter1Test : ::testing::Test {
    IrqSchedule schedule{0, 0};

    void Start(uint16_t target)
    {
        CritSection_Create();
        s_calls = 0;
        EXPECT_EQ(Irq_AttachHandler(IRQ_CLASS_COUNTER1, 2, 0x1000, CountingHandler), IRQ_EVENT_COUNTER1);
        EXPECT_EQ(Irq_EnableHandler(IRQ_EVENT_COUNTER1), 1);
        EXPECT_EQ(Irq_SetCounter(1, target, 0x1000), 1);
        EXPECT_EQ(Irq_StartCounter(1), 1);
    }
    void TearDown() override
    {
        Irq_StopCounter(1);
        Irq_DetachHandler(IRQ_EVENT_COUNTER1);
    }
    // Passes every millisecond over (from, to]; returns the handler calls they made.
    int PassesEveryMs(uint64_t from, uint64_t to)
    {
        int calls = 0;
        for (uint64_t now = from + MS; now <= to; now += MS)
            calls += Irq_RunPass(&schedule, now, FREQUENCY);
        return calls;
    }
};

TEST_F(Counter1Test, HandlerRunsAtItsPeriodInsideTheSection)
{
    Start(131); // the sound engine's tempo: about 120 calls a second
    const uint32_t ticksBefore = Irq_GetTickCount();
    EXPECT_EQ(Irq_RunPass(&schedule, 0, FREQUENCY), 0); // the schedule starts one period ahead
    const int calls = PassesEveryMs(0, FREQUENCY);
    EXPECT_NEAR(calls, 120, 1);
    EXPECT_EQ(s_calls, calls);
    EXPECT_EQ(Irq_GetTickCount() - ticksBefore, static_cast<uint32_t>(calls));
    EXPECT_TRUE(s_heldInHandler);
    EXPECT_FALSE(CritSection_IsHeldByCaller());

    // Disabled, detached or stopped: no calls, however late.
    Irq_DisableHandler(IRQ_EVENT_COUNTER1);
    EXPECT_EQ(PassesEveryMs(FREQUENCY, FREQUENCY + 50 * MS), 0);
    Irq_EnableHandler(IRQ_EVENT_COUNTER1);
    Irq_StopCounter(1);
    EXPECT_EQ(PassesEveryMs(FREQUENCY, FREQUENCY + 50 * MS), 0);
}

TEST_F(Counter1Test, TargetZeroRunsOncePerPass)
{
    Start(0); // one horizontal blank: far shorter than a pass
    Irq_RunPass(&schedule, 0, FREQUENCY);
    EXPECT_EQ(PassesEveryMs(0, 10 * MS), 10);
}

TEST_F(Counter1Test, SettingTheCounterRestartsTheSchedule)
{
    Start(131);
    const uint64_t period = Irq_Period(FREQUENCY);
    Irq_RunPass(&schedule, 0, FREQUENCY);
    EXPECT_EQ(Irq_RunPass(&schedule, period, FREQUENCY), 1);

    // Due at 2 periods; a set at 1.5 periods moves it to one period after the next pass.
    Irq_SetCounter(1, 131, 0x1000);
    const uint64_t pass = period + period / 2;
    EXPECT_EQ(Irq_RunPass(&schedule, pass, FREQUENCY), 0);
    EXPECT_EQ(Irq_RunPass(&schedule, 2 * period, FREQUENCY), 0);
    EXPECT_EQ(Irq_RunPass(&schedule, pass + period - 1, FREQUENCY), 0);
    EXPECT_EQ(Irq_RunPass(&schedule, pass + period, FREQUENCY), 1);
}

TEST_F(Counter1Test, FarBehindRunsOnceAndRebasesToThePresent)
{
    Start(131); // about 8.3 ms
    const uint64_t period = Irq_Period(FREQUENCY);
    Irq_RunPass(&schedule, 0, FREQUENCY);
    const uint64_t stalled = period + 100 * MS;
    EXPECT_EQ(Irq_RunPass(&schedule, stalled, FREQUENCY), 1);
    EXPECT_EQ(PassesEveryMs(stalled, stalled + period - 1), 0);
    EXPECT_EQ(Irq_RunPass(&schedule, stalled + period, FREQUENCY), 1);

    // Up to 4 periods behind, the missed calls are made up, one per pass.
    const uint64_t late = stalled + 5 * period;
    EXPECT_EQ(PassesEveryMs(late - MS, late + 4 * MS), 4);
}

TEST(IrqThreadDeathTest, CallsTheHandler)
{
    // In a child process: the thread runs until its process ends.
    EXPECT_EXIT(
        {
            static std::atomic<int> calls{0};
            Irq_Start();
            Irq_AttachHandler(IRQ_CLASS_COUNTER1, 2, 0x1000, [] { return static_cast<int32_t>(++calls); });
            Irq_EnableHandler(IRQ_EVENT_COUNTER1);
            Irq_SetCounter(1, 131, 0x1000);
            Irq_StartCounter(1);
            // The schedule is checked with the passes above; here only that the thread runs it.
            for (int i = 0; i < 200 && calls < 2; i++)
                SDL_Delay(10);
            std::fprintf(stderr, "%d calls\n", calls.load());
            std::exit(calls >= 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "calls");
}

TEST(EngineClock, CountsTicksAndOverflows)
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const struct {
        uint64_t seconds;
        uint64_t ticks;
    } cases[] = {{2, 67737600ull}, {100000, 3386880000000ull}};
    for (const auto& c : cases) {
        Irq_StartClockAt(1000);
        const uint32_t before = g_Counter0Overflows;
        const uint64_t at = 1000 + c.seconds * frequency;
        EXPECT_EQ(Irq_ReadClockAt(at), static_cast<int32_t>(c.ticks & 0xFFFF)) << c.seconds;
        EXPECT_EQ(g_Counter0Overflows - before, static_cast<uint32_t>(c.ticks >> 16)) << c.seconds;
        // Reading the same moment again counts nothing twice.
        Irq_ReadClockAt(at);
        EXPECT_EQ(g_Counter0Overflows - before, static_cast<uint32_t>(c.ticks >> 16)) << c.seconds;
    }
    EXPECT_EQ(Irq_StopCounter(0xF2000000), 0);
    EXPECT_EQ(Irq_GetCounter(0xF2000000), 0);
}

TEST(RootCounters, EventWordsAndTheOtherCounters)
{
    EXPECT_EQ(Irq_AttachHandler(0xF2000000, 2, 0x1000, Irq_TickHandler), 0xF1000000u);
    EXPECT_EQ(Irq_SetCounter(0xF2000000, 0xFFFF, 0x1001), 1);
    EXPECT_EQ(Irq_StartCounter(2), 1);
    EXPECT_EQ(Irq_GetCounter(2), 0); // nothing advances the console counters
    EXPECT_EQ(Irq_StartCounter(3), 0);
    EXPECT_EQ(Irq_SetCounter(3, 1, 0), 0);
}

} // namespace
