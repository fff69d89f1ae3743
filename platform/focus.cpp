#include "platform/focus.h"

#include "common/settings.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <type_traits>

namespace {

// The word is read by the IRQ and vertical-blank threads; it changes under the mutex, so that
// a thread that found the pause on cannot miss the signal of its end.
struct FocusState {
    std::atomic<bool> paused{false};
    SDL_mutex* mutex = SDL_CreateMutex();
    SDL_cond* resumed = SDL_CreateCond();
};
FocusState s_focus;
static_assert(std::is_trivially_destructible_v<FocusState>, "other threads may wait while the process exits");

bool NoPause()
{
    return std::getenv("BRENMORIAT_NOPAUSE") != nullptr;
}

} // namespace

bool Focus_ShouldPause(uint32_t windowFlags)
{
    if (NoPause() || windowFlags == 0)
        return false;
    if (windowFlags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))
        return true;
    const PortSettings& s = g_PortSettings;
    return s.displayMode != DISPLAY_WINDOWED && s.focusGameWindow && !(windowFlags & SDL_WINDOW_INPUT_FOCUS);
}

int Focus_IsPaused()
{
    return s_focus.paused;
}

void Focus_SetPaused(int paused)
{
    SDL_LockMutex(s_focus.mutex);
    s_focus.paused = paused != 0;
    if (!paused)
        SDL_CondBroadcast(s_focus.resumed);
    SDL_UnlockMutex(s_focus.mutex);
}

void Focus_WaitWhilePaused(uint32_t milliseconds)
{
    const uint64_t end = SDL_GetTicks64() + milliseconds;
    SDL_LockMutex(s_focus.mutex);
    for (uint64_t now = SDL_GetTicks64(); s_focus.paused && now < end; now = SDL_GetTicks64())
        SDL_CondWaitTimeout(s_focus.resumed, s_focus.mutex, static_cast<uint32_t>(end - now));
    SDL_UnlockMutex(s_focus.mutex);
}
