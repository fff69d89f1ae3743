/*
 * Turns key events into setting changes while the game runs. A change is stored in g_PortSettings,
 * in the renderer's g_GrSwitches or in both, applied where a call is needed, and announced by a
 * notice. Changes of display mode, VSync or frame limit also pass through Pace_ChooseVSync, so
 * that frame pacing is chosen again.
 */
#include "platform/settings_keys.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/pads.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/shaders.h"
#include "platform/cradle/window.h"
#include "platform/notice.h"
#include "platform/pacing.h"
#include "common/settings.h"

namespace {

const char* OnOff(int on)
{
    return on ? "on" : "off";
}

} // namespace

void Settings_HandleHotKey(const SDL_KeyboardEvent& key)
{
    // Every press ends here, so a function key acts once, on release, however long it is held.
    // Alt+Enter acts on the press and needs the repeat check instead.
    if (key.type == SDL_KEYDOWN) {
        if (key.keysym.sym == SDLK_RETURN && !key.repeat && (key.keysym.mod & KMOD_ALT)) {
            Pad_HoldBackKey(key.keysym.scancode);
            Settings_CycleDisplayMode();
        }
        return;
    }
    switch (key.keysym.sym) {
    case SDLK_F3:
        // Filtering is switched in the renderer alone; g_PortSettings is not touched.
        g_GrSwitches.filtering = !g_GrSwitches.filtering;
        Notice_Show("Filtering: %s", g_GrSwitches.filtering ? "Bilinear" : "Off");
        break;
    case SDLK_F12:
        // The notice comes with the saved file (from the screenshot writer): shown here, it
        // would be drawn into the very picture the next present saves.
        GR_RequestScreenshot();
        break;
    default:
        Settings_ToggleByKey(key.keysym.sym);
        break;
    }
}

void Settings_CycleDisplayMode()
{
    PortSettings& s = g_PortSettings;
    switch (s.displayMode) {
    case DISPLAY_WINDOWED:
        s.displayMode = DISPLAY_BORDERLESS;
        GR_SetFullscreenDesktop();
        Notice_Show("Display: Borderless");
        break;
    case DISPLAY_BORDERLESS:
        s.displayMode = DISPLAY_FULLSCREEN;
        GR_SetFullscreenMode(s.width, s.height, s.refreshRate);
        Notice_Show("Display: Fullscreen");
        break;
    // Also catches an unexpected stored value, which so returns to windowed.
    default:
        s.displayMode = DISPLAY_WINDOWED;
        GR_SetWindowedMode(s.width, s.height);
        Notice_Show("Display: Windowed");
        break;
    }
    Pace_ChooseVSync(s.vsync);
}

void Settings_ToggleByKey(SDL_Keycode key)
{
    PortSettings& s = g_PortSettings;
    switch (key) {
    case SDLK_F4:
        s.scaling = !s.scaling;
        Notice_Show("Scaling: %s", s.scaling ? "Bilinear" : "Nearest");
        break;
    case SDLK_F5:
        s.vsync = !s.vsync;
        Cradle_SetVSync(s.vsync);
        Notice_Show("VSync: %s", OnOff(s.vsync));
        Pace_ChooseVSync(s.vsync);
        break;
    case SDLK_F6:
        // Any limit other than 30 becomes 30 first: 144 goes to 30, then to 60.
        s.fpsLimit = s.fpsLimit == 30 ? 60 : 30;
        Notice_Show("FPS limit: %d", s.fpsLimit);
        Pace_ChooseVSync(s.vsync);
        break;
    case SDLK_F7:
        // The new value is worked out from the setting and written to both places, so the two
        // agree afterwards even if they differed before.
        s.pgxp = g_GrSwitches.pgxp = !s.pgxp;
        Notice_Show("PGXP: %s", OnOff(s.pgxp));
        break;
    case SDLK_F8:
        s.pillarboxing = g_GrSwitches.pillarboxing = !s.pillarboxing;
        Notice_Show("Pillarboxing: %s", OnOff(s.pillarboxing));
        break;
    case SDLK_F9:
        s.dithering = g_GrSwitches.dithering = !s.dithering;
        // Must follow the switch, so that the programs are reloaded with the new value in place.
        GR_ReloadPrograms();
        Notice_Show("Dithering: %s", OnOff(s.dithering));
        break;
    default:
        break;
    }
}
