#include "platform/cradle/cradle.h"

#include "platform/cradle/cradle_log.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu_state.h"
#include "platform/cradle/pads.h"
#include "platform/cradle/quit_requests.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "platform/thread_start.h"
#include "platform/timer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

struct CradleState {
    // The interrupt thread, and the mutex and signal it shares with the vertical-blank waits.
    SDL_Thread* interruptThread = nullptr;
    SDL_mutex* mutex = nullptr;
    SDL_cond* vblankSignal = nullptr;
    SDL_sem* wake = nullptr; // posted with quit: the thread's wait for its next tick ends
    std::atomic<bool> quit{false};
    std::atomic<uint32_t> vblankCount{0}; // written by the interrupt thread only
    uint32_t lastWaitCount = 0;           // the counter at the end of the previous wait
    std::atomic<int32_t> videoMode{-1};
    int32_t refreshesPerPicture = 1;
    int32_t vsync = 0;
    bool frameOpen = false;
    std::atomic<CradleKeyHandler> hotKeys{nullptr};
};
CradleState s_cradle;
static_assert(std::is_trivially_destructible_v<CradleState>, "other threads may run while the process exits");

// Counts vertical blanks at the video mode's rate. Each one is due a period after the previous
// due time, so that late wake-ups do not add up; after a stall of more than a period one
// vertical blank is counted at once and the schedule starts again from the present instead of
// catching up in a burst.
int InterruptThread(void*)
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t due = SDL_GetPerformanceCounter();
    while (!s_cradle.quit) {
        const uint64_t period = frequency / (s_cradle.videoMode == 0 ? 60 : 50);
        due += period;
        const uint64_t now = SDL_GetPerformanceCounter();
        if (now > due + period)
            due = now;
        Timer_WaitUntilOrWoken(due, s_cradle.wake);
        if (s_cradle.quit)
            break;
        SDL_LockMutex(s_cradle.mutex);
        ++s_cradle.vblankCount;
        SDL_CondBroadcast(s_cradle.vblankSignal);
        SDL_UnlockMutex(s_cradle.mutex);
    }
    return 0;
}

} // namespace

int Cradle_StartCore()
{
    // A frame "opened" while no layer ran began no scene: the layer's first frame must begin its
    // own (the VRAM upload, the stencil clear), not be taken as already open.
    s_cradle.frameOpen = false;
    s_cradle.mutex = SDL_CreateMutex();
    s_cradle.vblankSignal = s_cradle.mutex ? SDL_CreateCond() : nullptr;
    if (!s_cradle.vblankSignal) {
        Log_Error("[Cradle] [%s] - SDL_CreateMutex failed: %s\n", "Cradle_Sys_InitialiseCore", SDL_GetError());
        return 0;
    }
    s_cradle.quit = false;
    if (!s_cradle.wake)
        s_cradle.wake = SDL_CreateSemaphore(0);
    while (SDL_SemTryWait(s_cradle.wake) == 0) {
    }
    s_cradle.interruptThread = ThreadStart_Create(InterruptThread, "cradle_intr", nullptr);
    if (!s_cradle.interruptThread) {
        Log_Error("[Cradle] [%s] - SDL_CreateThread failed: %s\n", "Cradle_Sys_InitialiseCore", SDL_GetError());
        return 0;
    }
    return 1;
}

void Cradle_StopCore()
{
    s_cradle.frameOpen = false;
    s_cradle.quit = true;
    if (s_cradle.interruptThread) {
        SDL_SemPost(s_cradle.wake);
        SDL_WaitThread(s_cradle.interruptThread, nullptr);
    }
    s_cradle.interruptThread = nullptr;
    if (s_cradle.vblankSignal)
        SDL_DestroyCond(s_cradle.vblankSignal);
    if (s_cradle.mutex)
        SDL_DestroyMutex(s_cradle.mutex);
    s_cradle.vblankSignal = nullptr;
    s_cradle.mutex = nullptr;
}

namespace {

void HandleKey(const SDL_KeyboardEvent& key)
{
    if (key.keysym.scancode == SDL_SCANCODE_RALT)
        Pad_SetRightAltDown(key.type == SDL_KEYDOWN);
    if (const CradleKeyHandler hotKeys = s_cradle.hotKeys)
        hotKeys(key);
}

void HandleWindowEvent(const SDL_WindowEvent& window)
{
    if (window.event == SDL_WINDOWEVENT_CLOSE)
        Cradle_Quit();
    if (window.event == SDL_WINDOWEVENT_RESIZED) {
        GR_ReadWindowSize();
        GR_ResetSwapInterval();
    }
}

} // namespace

void Cradle_Quit()
{
    std::exit(0);
}

int Cradle_PumpEvents()
{
    if (Quit_AskedBySignal())
        Cradle_Quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            Cradle_Quit();
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event.key);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            Pad_OnControllerAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            Pad_OnControllerRemoved(event.cdevice.which);
            break;
        default:
            break;
        }
    }
    return 0;
}

void Cradle_SetHotKeyHandler(CradleKeyHandler handler)
{
    s_cradle.hotKeys = handler;
}

void Cradle_ReadPads()
{
    Cradle_PumpEvents();
    Pad_PollPorts();
}

int Cradle_BeginFrame()
{
    Cradle_PumpEvents();
    if (s_cradle.frameOpen)
        return 0;
    GR_SetSwapInterval(
        Cradle_SwapInterval(s_cradle.vsync, s_cradle.refreshesPerPicture, GR_GetRefreshRate(), s_cradle.videoMode));
    GR_BeginScene();
    const DrawEnv* env = Gpu_GetDrawEnv();
    if (env->clearBackground)
        GR_ClearWithColour(&env->clip, env->r0, env->g0, env->b0);
    s_cradle.frameOpen = true;
    Cradle_Log_Flush();
    return 1;
}

void Cradle_EndFrame()
{
    if (!s_cradle.frameOpen)
        return;
    s_cradle.frameOpen = false;
    GR_EndScene();
    const GpuRect& shown = Gpu_GetPresentedDisplayEnv()->display;
    GR_CopyFramebufferToVramRect(shown.x, shown.y, shown.w, shown.h);
    GR_Present();
}

uint32_t Cradle_VSync(int mode)
{
    if (mode == 0)
        Cradle_WaitVBlanks(1);
    return s_cradle.vblankCount;
}

void Cradle_WaitVBlanks(int n)
{
    // Without the interrupt thread the counter never moves: there is nothing to wait for.
    if (n > 0 && s_cradle.mutex) {
        SDL_LockMutex(s_cradle.mutex);
        while (s_cradle.vblankCount - s_cradle.lastWaitCount < static_cast<uint32_t>(n) && !s_cradle.quit)
            SDL_CondWaitTimeout(s_cradle.vblankSignal, s_cradle.mutex, 100);
        SDL_UnlockMutex(s_cradle.mutex);
    }
    s_cradle.lastWaitCount = s_cradle.vblankCount;
}

int Cradle_GetVideoMode()
{
    return s_cradle.videoMode;
}

int Cradle_SetVideoMode(int mode)
{
    return Cradle_ExchangeVideoMode(mode);
}

int Cradle_ExchangeVideoMode(int mode)
{
    return s_cradle.videoMode.exchange(mode);
}

void Cradle_SetRefreshesPerPicture(int n)
{
    s_cradle.refreshesPerPicture = n;
}

void Cradle_SetVSync(int on)
{
    s_cradle.vsync = on;
}

int Cradle_SwapInterval(int vsync, int refreshesPerPicture, int refreshRate, int videoMode)
{
    int interval = vsync ? refreshesPerPicture : 0;
    // A display slower than the console's field rate already shows each picture longer.
    if (refreshRate > 0 && refreshRate < (videoMode == 0 ? 60 : 50))
        --interval;
    return interval < 0 ? 0 : interval;
}
