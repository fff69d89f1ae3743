#include "common/settings.h"

#include <SDL.h>

SettingsDisplayQuery Settings_QueryDisplay()
{
    SettingsDisplayQuery query;
    // Counted by SDL: a program that has its video started keeps it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return query;
    SDL_DisplayMode mode;
    for (int i = 0; SDL_GetDisplayMode(0, i, &mode) == 0; ++i)
        query.modes.push_back({mode.w, mode.h, mode.refresh_rate});
    query.desktopKnown = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (query.desktopKnown)
        query.desktop = {mode.w, mode.h, mode.refresh_rate};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return query;
}
