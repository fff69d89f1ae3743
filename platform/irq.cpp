#include "platform/irq.h"

#include "platform/critical_section.h"
#include "platform/fixed_step.h"
#include "platform/focus.h"
#include "platform/spu.h"
#include "platform/thread_start.h"
#include "platform/timer.h"
#include "platform/traces.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <type_traits>

uint32_t g_Counter0Overflows;

namespace {

constexpr uint64_t FIXED_STEP_RATE = 60; // frames a second of the fixed-step clock

// Counter 1's words are written by the main thread and read by the IRQ thread once per pass.
struct IrqState {
    uint64_t clockFrequency = 0;
    uint64_t clockStart = 0;
    bool clockRunning = false;
    uint64_t clockPeriods = 0; // 65536-tick periods already counted into the overflow count

    std::atomic<uint16_t> counter1Target{COUNTER1_INITIAL_TARGET};
    std::atomic<bool> counter1Running{false};
    std::atomic<IrqHandler> counter1Handler{nullptr};
    std::atomic<bool> counter1Enabled{false};
    std::atomic<uint64_t> counter1Generation{0}; // +1 by every set and start of counter 1
    std::atomic<uint32_t> tickCount{0};

    SDL_Thread* thread = nullptr;
    std::atomic<bool> stop{false}; // asks the IRQ thread to end, for Irq_Stop
    SDL_sem* wake = nullptr;       // posted when counter 1 or an SPU transfer gives the thread new work
};
IrqState s_irq;
static_assert(std::is_trivially_destructible_v<IrqState>, "the IRQ thread runs while the process exits");

// The engine clock's reading of the host counter. With the fixed step it advances one
// 60 Hz frame per presented frame, so that a run with the same keys repeats exactly however busy
// the machine is.
uint64_t ClockNow()
{
    if (!FixedStep_On())
        return SDL_GetPerformanceCounter();
    return s_irq.clockStart + uint64_t(Trace_PresentedFrames()) * s_irq.clockFrequency / FIXED_STEP_RATE;
}

uint32_t CounterIndex(uint32_t index)
{
    return index & 0xFFFF;
}

void WakeIrqThread()
{
    if (s_irq.wake)
        SDL_SemPost(s_irq.wake);
}

constexpr uint64_t IRQ_NOTHING_DUE = UINT64_MAX;

// When the thread has work next: counter 1's handler call while it runs, the completion of a
// pending SPU transfer, else nothing until new work wakes the thread.
uint64_t NextDue(const IrqSchedule& schedule)
{
    uint64_t due = IRQ_NOTHING_DUE;
    if (s_irq.counter1Running && s_irq.counter1Enabled && s_irq.counter1Handler)
        due = schedule.next;
    if (const uint64_t transfer = Spu_TransferDue())
        due = std::min(due, transfer);
    return due;
}

// Sleeps on the wake-up semaphore to shortly before due (returning early when woken), then
// waits out the rest precisely. With nothing due it sleeps until woken: every start of new
// work, and Irq_Stop, posts the semaphore.
void WaitForWork(uint64_t due, uint64_t frequency)
{
    if (due == IRQ_NOTHING_DUE) {
        SDL_SemWait(s_irq.wake);
        return;
    }
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now >= due)
        return;
    const auto milliseconds = static_cast<uint32_t>((due - now) * 1000 / frequency);
    if (milliseconds > 1 && SDL_SemWaitTimeout(s_irq.wake, milliseconds - 1) == 0)
        return;
    Timer_WaitUntil(due);
}

int IrqThread(void*)
{
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    IrqSchedule schedule{0, 0};
    while (!s_irq.stop) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (Focus_IsPaused()) {
            Focus_WaitWhilePaused(FOCUS_WAIT_LIMIT_MS);
            // Re-based, so that no burst of calls follows the pause.
            schedule.next = SDL_GetPerformanceCounter() + Irq_Period(frequency);
            continue;
        }
        Irq_RunPass(&schedule, now, frequency);
        WaitForWork(NextDue(schedule), frequency);
    }
    return 0;
}

} // namespace

void Irq_Start()
{
    CritSection_Create();
    if (s_irq.thread)
        return;
    s_irq.stop = false;
    if (!s_irq.wake)
        s_irq.wake = SDL_CreateSemaphore(0);
    Spu_SetTransferStartedNotice(WakeIrqThread);
    s_irq.thread = ThreadStart_Create(IrqThread, "brenmoriat-irq", nullptr);
}

void Irq_Stop()
{
    if (!s_irq.thread)
        return;
    s_irq.stop = true;
    if (SDL_GetThreadID(s_irq.thread) == SDL_ThreadID())
        return; // the process ends from a handler: the thread cannot wait for itself
    WakeIrqThread();
    SDL_WaitThread(s_irq.thread, nullptr);
    s_irq.thread = nullptr;
}

uint32_t Irq_AttachHandler(uint32_t eventClass, int32_t, int32_t, IrqHandler handler)
{
    if (eventClass == IRQ_CLASS_COUNTER1) {
        s_irq.counter1Enabled = false;
        s_irq.counter1Handler = handler;
    }
    return 0xF1000000 | (eventClass & 15);
}

int32_t Irq_EnableHandler(uint32_t event)
{
    if (event == IRQ_EVENT_COUNTER1)
        s_irq.counter1Enabled = true;
    WakeIrqThread();
    return 1;
}

int32_t Irq_DisableHandler(uint32_t event)
{
    if (event == IRQ_EVENT_COUNTER1)
        s_irq.counter1Enabled = false;
    return 1;
}

int32_t Irq_DetachHandler(uint32_t event)
{
    if (event == IRQ_EVENT_COUNTER1) {
        s_irq.counter1Enabled = false;
        s_irq.counter1Handler = nullptr;
    }
    return 1;
}

int32_t Irq_GetCounter(uint32_t index)
{
    index = CounterIndex(index);
    return index == 0 ? Irq_ReadClockAt(ClockNow()) : Rcnt_Get(index);
}

int32_t Irq_SetCounter(uint32_t index, uint16_t target, int32_t mode)
{
    index = CounterIndex(index);
    if (index != 1)
        return Rcnt_Set(index, target, mode);
    s_irq.counter1Target = target ? target : 1;
    ++s_irq.counter1Generation;
    WakeIrqThread();
    return 1;
}

int32_t Irq_StartCounter(uint32_t index)
{
    index = CounterIndex(index);
    if (index == 0)
        Irq_StartClock();
    if (index != 1)
        return Rcnt_Start(index);
    ++s_irq.counter1Generation;
    s_irq.counter1Running = true;
    WakeIrqThread();
    return 1;
}

int32_t Irq_StopCounter(uint32_t index)
{
    index = CounterIndex(index);
    if (index == 0)
        Irq_StopClock();
    if (index != 1)
        return 0;
    s_irq.counter1Running = false;
    return 1;
}

void Irq_StartClock()
{
    Irq_StartClockAt(SDL_GetPerformanceCounter());
}

void Irq_StartClockAt(uint64_t now)
{
    s_irq.clockFrequency = SDL_GetPerformanceFrequency();
    s_irq.clockStart = now;
    s_irq.clockRunning = true;
    s_irq.clockPeriods = 0;
}

void Irq_StopClock()
{
    s_irq.clockRunning = false;
}

int32_t Irq_ReadClockAt(uint64_t now)
{
    if (!s_irq.clockRunning)
        return 0;
    // Whole seconds and the rest apart, so that the product stays within 64 bits for years.
    const uint64_t elapsed = now - s_irq.clockStart;
    const uint64_t frequency = s_irq.clockFrequency;
    const uint64_t ticks =
        (elapsed / frequency) * ENGINE_CLOCK_RATE + ((elapsed % frequency) * ENGINE_CLOCK_RATE) / frequency;
    while (s_irq.clockPeriods < (ticks >> 16)) {
        ++s_irq.clockPeriods;
        ++g_Counter0Overflows;
    }
    return static_cast<int32_t>(ticks & 0xFFFF);
}

int32_t Irq_TickHandler()
{
    ++g_Counter0Overflows;
    return 0;
}

uint32_t Irq_GetTickCount()
{
    return s_irq.tickCount;
}

uint64_t Irq_Period(uint64_t frequency)
{
    return static_cast<uint64_t>(s_irq.counter1Target * static_cast<double>(frequency) / HBLANK_RATE);
}

int Irq_RunPass(IrqSchedule* schedule, uint64_t now, uint64_t frequency)
{
    const uint64_t period = Irq_Period(frequency);
    const uint64_t generation = s_irq.counter1Generation;
    if (generation != schedule->generation) {
        schedule->next = now + period;
        schedule->generation = generation;
    }
    int called = 0;
    Irq_LockNested();
    Spu_CompleteTransfer(0);
    const IrqHandler handler = s_irq.counter1Handler;
    if (s_irq.counter1Running && s_irq.counter1Enabled && handler && now >= schedule->next) {
        if (now - schedule->next > IRQ_MAX_PERIODS_BEHIND * period)
            schedule->next = now;
        handler();
        ++s_irq.tickCount;
        schedule->next += period;
        called = 1;
    }
    Irq_UnlockNested();
    return called;
}
