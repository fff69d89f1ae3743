#include "platform/pacing.h"

#include "platform/api/engine_hooks.h"
#include "platform/audio_output.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu_state.h"
#include "platform/cradle/quit_requests.h"
#include "platform/cradle/window.h"
#include "platform/direct_picture.h"
#include "platform/display_hooks.h"
#include "platform/focus.h"
#include "common/settings.h"
#include "platform/thread_start.h"
#include "platform/timer.h"
#include "platform/traces.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t HALF_RATE_STEP_SHARE = PACE_STEP_ONE * PACE_HALF_RATE; // 0x1E000 a second

constexpr int32_t PACE_STOP_WAIT_MS = 200; // the vertical-blank thread gets this long to end

// Main thread except where marked.
struct PacingState {
    int32_t stepAccumulator; // 4096ths of a 30 Hz step
    uint32_t totalSteps;
    int32_t frameSteps;
    PaceVSyncMode vsyncMode;
    uint64_t deadline; // performance counter; 0 before the first frame
    bool limitReported;
    SDL_Thread* vblankThread;
    std::atomic<bool> vblankStop; // asks the vertical-blank thread to end, for Pace_StopVBlank
    SDL_sem* vblankWake;          // posted with the stop: the thread's wait for the next blank ends
    SDL_sem* vblankEnded;         // posted by the thread when it has left its loop
};
PacingState s_pacing{0, 0, 0, PACE_VSYNC_NONE, 0, false, nullptr, {}, nullptr, nullptr};

// The FPS limit in force; the setting may change while the game runs (F6).
int32_t Limit()
{
    const int32_t limit = g_PortSettings.fpsLimit;
    if (limit >= 1 && limit <= PACE_MAX_LIMIT)
        return limit;
    if (!s_pacing.limitReported) {
        s_pacing.limitReported = true;
        std::printf("[brenmoriat] FPS limit %d: running at 60, the most the engine reaches for now\n", limit);
    }
    return PACE_MAX_LIMIT;
}

bool IsHalfRate()
{
    return Limit() == PACE_HALF_RATE;
}

int VBlankThread(void*)
{
    const auto period = static_cast<uint64_t>(static_cast<double>(SDL_GetPerformanceFrequency()) / PACE_VBLANK_RATE);
    uint64_t next = SDL_GetPerformanceCounter() + period;
    while (!s_pacing.vblankStop) {
        if (Focus_IsPaused()) {
            // Asleep through the pause instead of waking for blanks it skips; the schedule
            // starts again from its end.
            Focus_WaitWhilePaused(FOCUS_WAIT_LIMIT_MS);
            next = SDL_GetPerformanceCounter() + period;
            continue;
        }
        const uint64_t now = SDL_GetPerformanceCounter();
        if (Pace_VBlankDue(&next, now, period, Focus_IsPaused())) {
            Pace_VBlankHandler();
        } else if (now < next) {
            Timer_WaitUntilOrWoken(next, s_pacing.vblankWake);
        }
    }
    SDL_SemPost(s_pacing.vblankEnded);
    return 0;
}

bool IsFocused(uint32_t flags)
{
    return (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Only quitting matters while paused; the window's own state is read from its flags.
void DrainEventsWhilePaused()
{
    if (Quit_AskedBySignal())
        Cradle_Quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            Cradle_Quit();
    }
}

} // namespace

void Pace_Frame()
{
    Focus_Update();
    const int32_t limit = Limit();
    if (limit == PACE_HALF_RATE) {
        s_pacing.frameSteps = 1;
        // The engine's hand-off with the vertical-blank thread, or the swap interval, paces it.
        if (s_pacing.vsyncMode != PACE_VSYNC_TIMER)
            return;
    } else {
        s_pacing.stepAccumulator += HALF_RATE_STEP_SHARE / limit;
        s_pacing.frameSteps = s_pacing.stepAccumulator / PACE_STEP_ONE;
        s_pacing.totalSteps += static_cast<uint32_t>(s_pacing.frameSteps);
        s_pacing.stepAccumulator %= PACE_STEP_ONE;
    }
    const uint64_t period = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(limit);
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t base = Pace_TimerBase(s_pacing.deadline, now, period);
    if (base > now)
        Timer_WaitUntil(base);
    s_pacing.deadline = base + period;
}

int Pace_IsHalfRate()
{
    return IsHalfRate();
}

uint32_t Pace_FrameCount()
{
    return IsHalfRate() ? EngineHooks_VBlankCount() : s_pacing.totalSteps;
}

int32_t Pace_LastSteps()
{
    return s_pacing.frameSteps;
}

int32_t Pace_FrameMultiplier(int32_t n)
{
    return IsHalfRate() ? n : 1;
}

int32_t Pace_ScaleRate(int32_t amount, int32_t* remainder)
{
    if (IsHalfRate())
        return amount;
    const int32_t scaled = amount * EngineHooks_FrameTimeMultiplier() + *remainder;
    *remainder = scaled % PACE_STEP_ONE;
    return scaled / PACE_STEP_ONE;
}

int32_t Pace_TimerSteps(int32_t* accumulator)
{
    if (IsHalfRate())
        return 1;
    const int32_t total = *accumulator + EngineHooks_FrameTimeMultiplier();
    *accumulator = total % PACE_STEP_ONE;
    return std::min(total / PACE_STEP_ONE, PACE_MAX_TIMER_STEPS);
}

int Pace_IsVSyncPaced()
{
    return s_pacing.vsyncMode != PACE_VSYNC_NONE;
}

PaceVSyncChoice Pace_VSyncChoiceFor(int32_t refreshRate)
{
    if (refreshRate < PACE_HALF_RATE || refreshRate % PACE_HALF_RATE != 0)
        return {PACE_VSYNC_TIMER, 1};
    return {PACE_VSYNC_PACED, refreshRate / PACE_HALF_RATE};
}

void Pace_ChooseVSync(int vsyncOn)
{
    s_pacing.vsyncMode = PACE_VSYNC_NONE;
    Cradle_SetRefreshesPerPicture(1);
    if (!vsyncOn || !IsHalfRate())
        return;
    const int32_t refresh = GR_GetRefreshRate();
    const PaceVSyncChoice choice = Pace_VSyncChoiceFor(refresh);
    s_pacing.vsyncMode = choice.mode;
    if (choice.mode == PACE_VSYNC_TIMER) {
        std::printf("[brenmoriat] VSync: %d Hz display, frames started every 1/30 s\n", refresh);
        return;
    }
    Cradle_SetRefreshesPerPicture(choice.refreshesPerPicture);
    std::printf("[brenmoriat] VSync paces the frames: one picture every %d refreshes of %d Hz\n",
                choice.refreshesPerPicture, refresh);
}

uint64_t Pace_TimerBase(uint64_t deadline, uint64_t now, uint64_t period)
{
    if (deadline != 0 && (now <= deadline || now - deadline <= PACE_MAX_PERIODS_LATE * period))
        return deadline;
    return now;
}

void Pace_StartVBlank()
{
    Display_CreateMutex();
    if (s_pacing.vblankThread)
        return;
    s_pacing.vblankStop = false;
    if (!s_pacing.vblankWake)
        s_pacing.vblankWake = SDL_CreateSemaphore(0);
    if (!s_pacing.vblankEnded)
        s_pacing.vblankEnded = SDL_CreateSemaphore(0);
    while (SDL_SemTryWait(s_pacing.vblankWake) == 0 || SDL_SemTryWait(s_pacing.vblankEnded) == 0) {
    }
    s_pacing.vblankThread = ThreadStart_Create(VBlankThread, "brenmoriat_vblank", nullptr);
}

void Pace_StopVBlank()
{
    if (!s_pacing.vblankThread)
        return;
    s_pacing.vblankStop = true;
    if (SDL_GetThreadID(s_pacing.vblankThread) == SDL_ThreadID())
        return; // the process ends from a handler: the thread cannot wait for itself
    // The process may end from the event pump while this thread holds the display mutex: the
    // vertical-blank thread can then run its handler no more, and ends by itself or waits on the
    // mutex until the process ends, so it is left to end with it. Otherwise it is woken and
    // given a bounded time to end.
    SDL_SemPost(s_pacing.vblankWake);
    if (!Display_HoldsMutex() && SDL_SemWaitTimeout(s_pacing.vblankEnded, PACE_STOP_WAIT_MS) == 0)
        SDL_WaitThread(s_pacing.vblankThread, nullptr);
    else
        SDL_DetachThread(s_pacing.vblankThread);
    s_pacing.vblankThread = nullptr;
}

void Pace_VBlankHandler()
{
    Display_LockMutex();
    if (DisplayHandler vblank = Display_GetVBlankHandler())
        vblank();
    Display_UnlockMutex();
}

bool Pace_VBlankDue(uint64_t* next, uint64_t now, uint64_t period, bool paused)
{
    if (now < *next)
        return false;
    *next += period;
    if (paused)
        return false;
    if (now > *next && now - *next > PACE_MAX_PERIODS_LATE * period)
        *next = now + period;
    return true;
}

void Focus_Update()
{
    const uint32_t flags = GR_GetWindowFlags();
    const PortSettings& s = g_PortSettings;
    AudioOut_SetExclusive(s.displayMode == DISPLAY_FULLSCREEN && s.focusGameWindow && IsFocused(flags));
    if (!Focus_ShouldPause(flags))
        return;
    AudioOut_SetExclusive(0);
    std::printf("[brenmoriat] window hidden: paused\n");
    Focus_SetPaused(1);
    Spu_PauseOutput(1);
    do {
        DrainEventsWhilePaused();
        SDL_Delay(FOCUS_PAUSE_SLEEP_MS);
    } while (Focus_ShouldPause(GR_GetWindowFlags()));
    Spu_PauseOutput(0);
    Focus_SetPaused(0);
    std::printf("[brenmoriat] window back: resumed\n");
}
