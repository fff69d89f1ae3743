#include "platform/start_up.h"

#include "platform/command_line.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/window.h"
#include "platform/disc_folder.h"
#include "platform/program_folder.h"
#include "platform/settings.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// Problems at start-up go to standard error and to a message box; without a display the box
// fails at once and the line is what remains.
void ShowStartUpError(const char* text)
{
    std::fprintf(stderr, "[brenmoriat] %s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Brenmoriat", text, nullptr);
}

bool HasCueExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot, ".cue") == 0;
}

}  // namespace

void StartUp_ReadSettings(int argc, char** argv)
{
    Port_SetArguments(argc, argv);
    Settings_SetDefaults(&g_PortSettings);
    char iniPath[PORT_PATH_SIZE];
    Settings_IniPath(iniPath, sizeof(iniPath));
    const char* iniOption = Port_OptionValueIn(argc, argv, "-ini");
    Settings_ReadIni(&g_PortSettings, iniOption ? iniOption : iniPath);
    if (g_PortSettings.parameters[0] != '\0')
        Port_AppendParameters(g_PortSettings.parameters);
}

void StartUp_OpenLogFile()
{
    if (!g_PortSettings.logging && !Port_HasOption("-log"))
        return;
    // Always next to the program, whatever -ini named.
    char logPath[PORT_PATH_SIZE];
    Settings_IniPath(logPath, sizeof(logPath) - 4);
    char* dot = std::strrchr(logPath, '.');
    std::strcpy(dot ? dot : logPath + std::strlen(logPath), ".log");
    if (std::freopen(logPath, "w", stdout))
        dup2(fileno(stdout), fileno(stderr));
}

int StartUp_FindDiscImage(char* path, int size)
{
    if (const char* option = Port_OptionValue("-cd")) {
        std::snprintf(path, size, "%s", option);
    } else if (!Disc_FindImage(path, size)) {
        char folder[PORT_PATH_SIZE];
        Disc_FolderPath(folder, sizeof(folder));
        char text[PORT_PATH_SIZE + 256];
        std::snprintf(text, sizeof(text),
                      "No Gravenmark disc found.\n\nPut the disc image (the .cue sheet with its .bin/.img) in this "
                      "folder:\n%s\n\nor start the game with -cd <path to the .cue or .bin/.img>.",
                      folder);
        ShowStartUpError(text);
        return 0;
    }
    if (HasCueExtension(path)) {
        char cuePath[PORT_PATH_SIZE];
        std::snprintf(cuePath, sizeof(cuePath), "%s", path);
        Disc_ResolveCueSheet(cuePath, path, size);
    }
    FILE* image = std::fopen(path, "rb");
    if (!image) {
        char text[PORT_PATH_SIZE + 256];
        std::snprintf(text, sizeof(text),
                      "Cannot open the Gravenmark disc image:\n%s\n\nPut the disc image in the \"disc\" folder next "
                      "to brenmoriat,\nor start the game with -cd <path to the .cue or .bin/.img>.",
                      path);
        ShowStartUpError(text);
        return 0;
    }
    std::fclose(image);
    return 1;
}

void StartUp_CopyPlatformSettings()
{
    const PortSettings& s = g_PortSettings;
    Cradle_SetVSync(s.vsync);
    g_GrSwitches.filtering = s.filtering;
    g_GrSwitches.dithering = s.dithering;
    g_GrSwitches.pillarboxing = s.pillarboxing;
    g_GrSwitches.pgxp = s.pgxp;
}

void StartUp_PrepareWindow()
{
    if (g_PortSettings.antialiasing > 1) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, g_PortSettings.antialiasing);
    }
    if (!g_PortSettings.focusGameWindow)
        SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
}

void StartUp_SetDisplayMode()
{
    const PortSettings& s = g_PortSettings;
    if (s.displayMode == DISPLAY_BORDERLESS)
        GR_SetFullscreenDesktop();
    else if (s.displayMode == DISPLAY_FULLSCREEN)
        GR_SetFullscreenMode(s.width, s.height, s.refreshRate);
}
