#include "platform/desktop_mode.h"

#include <SDL.h>

int Settings_DesktopMode(SettingsDesktopMode* mode)
{
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started)
        return 0;
    SDL_DisplayMode desktop;
    const bool known = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    if (known)
        *mode = {desktop.w, desktop.h, desktop.refresh_rate};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return known ? 1 : 0;
}
