/*
 * Brings the desktop layer up in order of dependency and takes it down again. Cradle_Initialise
 * starts the log, the window, the interrupt thread, the renderer's resources and the pads in that
 * order; Cradle_Shutdown stops the threads before it frees what they may use. The window marks a
 * running layer: without one the shutdown returns at once, which lets a failed start and the exit
 * handler both call it.
 */
#include "platform/cradle/cradle_start.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/cradle_log.h"
#include "platform/cradle/pads.h"
#include "platform/cradle/quit_requests.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "platform/audio_output.h"
#include "platform/cd_image.h"
#include "platform/crash.h"
#include "platform/direct_picture.h"
#include "platform/display_hooks.h"
#include "platform/irq.h"
#include "platform/pacing.h"
#include "platform/settings_keys.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int TITLE_SIZE = 128;

struct CradleStartState {
    char title[TITLE_SIZE] = "";
    bool shutdownRegistered = false;
};
CradleStartState s_start;

} // namespace

void Cradle_Initialise(const char* title, int width, int height, int fullscreen)
{
    std::snprintf(s_start.title, sizeof(s_start.title), "%s", title);
    Cradle_InstallCrashHandler(s_start.title);
    // Comes before the steps that can fail, so that their messages reach the log file.
    Cradle_Log_Initialise(s_start.title);
    Log_Info("[Cradle] Initialising Cradle %d.%d\n", CRADLE_VERSION_MAJOR, CRADLE_VERSION_MINOR);
    Log_Info("[Cradle] Build date: %s:%s\n", __DATE__, __TIME__);
    Quit_WatchDisplayLoss();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log_Error("[Cradle] [%s] - Failed to initialise SDL\n", "Cradle_Initialise");
        return;
    }
    if (!GR_InitialiseRender(s_start.title, width, height, fullscreen)) {
        Log_Error("[Cradle] [%s] - Failed to Intialise Window\n", "Cradle_Initialise");
        return;
    }
    Quit_InstallHandlers();
    // From here on a window exists, so a failure is undone by the full shutdown instead of a plain
    // return.
    if (!Cradle_StartCore()) {
        Log_Error("[Cradle] [%s] - Failed to Intialise Cradle Core.\n", "Cradle_Initialise");
        Cradle_Shutdown();
        return;
    }
    if (!GR_InitialiseResources()) {
        Log_Error("[Cradle] [%s] - Failed to Intialise PSX.\n", "Cradle_Initialise");
        Cradle_Shutdown();
        return;
    }
    GR_ResetSplits();
    Pad_SetDefaultMaps();
    Cradle_Pad_InitSystem();
    CdImage_SetStreamWaitHook(Pace_PresentOnVBlank);
    Cradle_SetHotKeyHandler(Settings_HandleHotKey);
    // Registered once for the process, even when the layer is started again; Cradle_Quit reaches
    // it through std::exit.
    if (!s_start.shutdownRegistered)
        std::atexit(Cradle_Shutdown);
    s_start.shutdownRegistered = true;
    SDL_ShowCursor(SDL_DISABLE);
}

int Cradle_HasWindow()
{
    return GR_GetWindow() != nullptr;
}

void Cradle_Shutdown()
{
    if (!GR_GetWindow())
        return;
    // The port's threads read SDL's state: none may run once SDL is shut down.
    Irq_Stop();
    Pace_StopVBlank();
    CdImage_SetStreamWaitHook(nullptr);
    Cradle_SetHotKeyHandler(nullptr);
    Cradle_StopCore();
    // The renderer's GL objects go while their context is still there.
    GR_DestroyResources();
    Display_DestroyRgb24();
    GR_DestroyWindow();
    Pad_CloseSystem();
    AudioOut_Close();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
    Cradle_RemoveCrashHandler();
    // Comes last, so that messages from the steps above still reach the file.
    Cradle_Log_Close();
}
