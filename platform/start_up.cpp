#include "platform/start_up.h"

#include "platform/command_line.h"
#include "platform/error_box.h"
#include "platform/log_file.h"
#include "platform/cradle/cd_search.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/quit_requests.h"
#include "platform/cradle/window.h"
#include "common/disc_folder.h"
#include "common/iso_image.h"
#include "common/program_folder.h"
#include "common/regular_file.h"
#include "common/settings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// Problems at start-up go to standard error and to a message box. Standard error may be the log
// file by then, and the box may not be shown (no display, no dialog tool): the line also goes
// where standard error was at the start, so that a player who started the program from a
// terminal sees why it did not start. A signal to end ends the box's wait too.
void ShowStartUpError(const char* text)
{
    std::fprintf(stderr, "[brenmoriat] %s\n", text);
    StartUp_TellTerminal(text);
    if (const int signal = ErrorBox_Show("Brenmoriat", text))
        std::printf("[brenmoriat] SIG%s: ending\n", sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
}

// What the boot needs of the image and does not find there, written into what; false when
// nothing is missing. The engine boots from the archive: a disc cut anywhere before the
// archive's end would have it ask for files that never come.
bool DescribeMissingBootFiles(const char* path, int64_t imageBytes, char* what, size_t size)
{
    IsoImage image;
    uint8_t descriptor[ISO_USER_DATA_SIZE];
    uint32_t extent = 0, bytes = 0;
    if (!Iso_OpenImage(&image, path) || imageBytes < CD_RAW_SECTOR_SIZE) {
        std::snprintf(what, size, "it is smaller than one sector");
    } else if (!Iso_ReadFileBytes(&image, ISO_DESCRIPTOR_SECTOR, sizeof(descriptor), descriptor) ||
               std::memcmp(descriptor + 1, "CD001", 5) != 0) {
        std::snprintf(what, size, "its volume descriptor (sector %d) is missing", ISO_DESCRIPTOR_SECTOR);
    } else if (!Iso_FindFile(&image, "BIGFILE.DAT", &extent, &bytes)) {
        std::snprintf(what, size, "its root directory, which names the archive BIGFILE.DAT, cannot be read");
    } else {
        const int64_t sectors = imageBytes / image.sectorSize;
        const int64_t archiveEnd = int64_t{extent} + (int64_t{bytes} + ISO_USER_DATA_SIZE - 1) / ISO_USER_DATA_SIZE;
        if (archiveEnd <= sectors)
            return false;
        std::snprintf(what, size, "the archive BIGFILE.DAT is cut short (it ends at sector %lld, the image at %lld)",
                      static_cast<long long>(archiveEnd), static_cast<long long>(sectors));
    }
    return true;
}

bool HasCueExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot, ".cue") == 0;
}

} // namespace

void StartUp_ReadSettings(int argc, char** argv)
{
    Port_SetArguments(argc, argv);
    // Started here for the window to come: the query's own stop then leaves it running, and the
    // display is connected to once (SDL counts the starts; the layer's shut-down ends them all).
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    const SettingsDisplayQuery display = Settings_QueryDisplay();
    Settings_SetDefaults(&g_PortSettings, display.desktopKnown ? &display.desktop : nullptr);
    char iniPath[PORT_PATH_SIZE];
    Settings_IniPath(iniPath, sizeof(iniPath));
    const char* iniOption = Port_OptionValueIn(argc, argv, "-ini");
    // Without the file next to the program the defaults are the settings; a file asked for by
    // name is expected to be there.
    if (!Settings_ReadIni(&g_PortSettings, iniOption ? iniOption : iniPath) && iniOption)
        std::fprintf(stderr, "[brenmoriat] cannot read the settings file '%s' given with -ini; the defaults are used\n",
                     iniOption);
    if (g_PortSettings.parameters[0] != '\0')
        Port_AppendParameters(g_PortSettings.parameters);
    Port_ReportUnknownOptions();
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
    LogFile_Open(logPath);
}

int StartUp_FindDiscImage(char* path, int size)
{
    if (const char* option = Port_OptionValue("-cd")) {
        const int written = std::snprintf(path, size, "%s", option);
        if (written < 0 || written >= size) {
            char text[256];
            std::snprintf(text, sizeof(text),
                          "The disc image path given with -cd is too long (%d characters, at most %d).", written,
                          size - 1);
            ShowStartUpError(text);
            return 0;
        }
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
    FILE* image = path[0] ? RegularFile_Open(path, "rb") : nullptr;
    if (!image) {
        char text[PORT_PATH_SIZE + 256];
        std::snprintf(text, sizeof(text),
                      "Cannot open the Gravenmark disc image:\n%s\n\nPut the disc image in the \"disc\" folder next "
                      "to brenmoriat,\nor start the game with -cd <path to the .cue or .bin/.img>.",
                      path);
        ShowStartUpError(text);
        return 0;
    }
    const int64_t imageBytes = RegularFile_Size(image);
    std::fclose(image);
    char missing[160];
    if (DescribeMissingBootFiles(path, imageBytes, missing, sizeof(missing))) {
        char text[PORT_PATH_SIZE + 320];
        std::snprintf(text, sizeof(text),
                      "The Gravenmark disc image cannot be used:\n%s\n%s.\n\nMake the image again from the whole "
                      "disc.",
                      path, missing);
        ShowStartUpError(text);
        return 0;
    }
    return 1;
}

void StartUp_TellTerminal(const char* text)
{
    const int fd = LogFile_TerminalFd();
    if (fd < 0)
        return;
    FILE* terminal = fdopen(dup(fd), "w");
    if (!terminal)
        return;
    std::fprintf(terminal, "[brenmoriat] %s\n", text);
    std::fclose(terminal);
}

void Port_RefuseStart(const char* text)
{
    std::fprintf(stderr, "[brenmoriat] %s\n", text);
    StartUp_TellTerminal(text);
    // The close's own way out: the exit handlers close the layer and its log.
    std::exit(1);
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
    Quit_WatchDisplayLoss();
    if (g_PortSettings.antialiasing > 1) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, g_PortSettings.antialiasing);
    }
    if (!g_PortSettings.focusGameWindow)
        SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
}

int StartUp_DropAntialiasing()
{
    if (g_PortSettings.antialiasing <= 1)
        return 0;
    std::printf("[brenmoriat] Antialiasing=%d is not available here: the window is made without it\n",
                g_PortSettings.antialiasing);
    g_PortSettings.antialiasing = 0;
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    return 1;
}

void StartUp_SetDisplayMode()
{
    const PortSettings& s = g_PortSettings;
    if (s.displayMode == DISPLAY_BORDERLESS)
        GR_SetFullscreenDesktop();
    else if (s.displayMode == DISPLAY_FULLSCREEN)
        GR_SetFullscreenMode(s.width, s.height, s.refreshRate);
}
