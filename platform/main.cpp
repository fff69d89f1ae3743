// The game program's entry: settings and start options, the log file, the console's memory,
// the disc image, then the platform layer and the engine.
#include "platform/api/engine_hooks.h"
#include "platform/cd_image.h"
#include "platform/cradle/cd_search.h"
#include "platform/cradle/pads.h"
#include "platform/crash.h"
#include "platform/fixed_step.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/irq.h"
#include "platform/memory_map.h"
#include "platform/pacing.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "platform/start_up.h"

#include <SDL.h>

#include <cstdio>

#include <malloc.h>

namespace {

constexpr int HEAP_TRIM_THRESHOLD = 1 << 30;
constexpr int HEAP_TOP_PAD = 64 << 20;

} // namespace

int main(int argc, char** argv)
{
    // Mesa's software driver frees a large block at the top of the heap after each draw: trimmed,
    // every next draw faults its pages back in. Keep freed memory and grow the heap in large
    // steps, before SDL and GL allocate anything.
    mallopt(M_TRIM_THRESHOLD, HEAP_TRIM_THRESHOLD);
    mallopt(M_TOP_PAD, HEAP_TOP_PAD);
    EngineHooks_Fill();
    StartUp_ReadSettings(argc, argv);
    StartUp_OpenLogFile();
    MemMap_MapConsoleMemory();
    SDL_SetMainReady();
    // Unbuffered, so that the log is complete whatever ends the program. The C library already
    // sends its own error messages to standard error.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    static char s_discImagePath[PORT_PATH_SIZE];
    if (!StartUp_FindDiscImage(s_discImagePath, sizeof(s_discImagePath)))
        return 1;
    Cd_SetImage(s_discImagePath, 0, 0);
    CdImage_Open(s_discImagePath);

    StartUp_CopyPlatformSettings();
    StartUp_PrepareWindow();
    const bool borderless = g_PortSettings.displayMode == DISPLAY_BORDERLESS;
    Cradle_Initialise("Brenmoriat", borderless ? 0 : g_PortSettings.width, borderless ? 0 : g_PortSettings.height, 0);
    if (!Cradle_HasWindow() && StartUp_DropAntialiasing())
        Cradle_Initialise("Brenmoriat", borderless ? 0 : g_PortSettings.width, borderless ? 0 : g_PortSettings.height,
                          0);
    // The layer has logged why and shut itself down again.
    if (!Cradle_HasWindow()) {
        StartUp_TellTerminal("The game window could not be opened; brenmoriat.log says why.");
        return 1;
    }
    StartUp_SetDisplayMode();
    Pace_ChooseVSync(g_PortSettings.vsync);
    // After the platform layer has set its default maps: keys, alternate keys, mouse buttons
    // and controller bindings from the settings.
    Pad_ApplySettings(&g_PortSettings);
    Cradle_SetVideoMode(0);
    Crash_Install();
    FixedStep_InstallMovieClocks();
    Irq_Start();
    Pace_StartVBlank();
    if (g_EngineHooks.startPresence)
        g_EngineHooks.startPresence();

    if (g_EngineHooks.enterEngine)
        g_EngineHooks.enterEngine();
    // The engine returns only when its loop was told to quit.
    Cradle_Shutdown();
    return 0;
}
