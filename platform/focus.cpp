#include "platform/focus.h"

#include "platform/settings.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> s_paused{false}; // read by the IRQ and vertical-blank threads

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
    return s_paused;
}

void Focus_SetPaused(int paused)
{
    s_paused = paused != 0;
}
