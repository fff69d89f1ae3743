// The launcher's main window: it shows the settings record in a fixed set of controls, writes
// brenmoriat.ini again after every change the user makes, opens the dialogs, and starts the game
// program next to it (with no arguments: everything travels in the file and the folders).
// Everything runs on the main thread.
#pragma once

#include "launcher/gui.h"
#include "common/settings.h"

#include <span>

constexpr int LAUNCHER_MAX_RESOLUTIONS = 256;
constexpr int LAUNCHER_AREA_EARLIER_ITEM = 80; // the Area item of the loaded earlier area
constexpr int LAUNCHER_MESSAGE_SIZE = 700;

// Control ids of the main window (a Yes/No pair: Yes n, No n + 1, except where noted).
enum LauncherControl : int32_t {
    LAUNCHER_ID_DISPLAY = 100,
    LAUNCHER_ID_RESOLUTION = 101,
    LAUNCHER_ID_SCALING = 102,
    LAUNCHER_ID_RENDERER = 103,
    LAUNCHER_ID_VSYNC = 104,
    LAUNCHER_ID_PILLARBOXING = 106,
    LAUNCHER_ID_PGXP = 108,
    LAUNCHER_ID_FILTERING = 110,
    LAUNCHER_ID_ANTIALIASING = 111,
    LAUNCHER_ID_AREA = 112,
    LAUNCHER_ID_SKIP_INTROS = 113,
    LAUNCHER_ID_DITHERING = 114,
    LAUNCHER_ID_DEBUG_MENU = 117, // pairs 117-122 have Yes at the odd id
    LAUNCHER_ID_LOGGING = 119,
    LAUNCHER_ID_DISCORD = 121,
    LAUNCHER_ID_DC_MODELS = 123,
    LAUNCHER_ID_PROTO_ASSETS = 125,
    LAUNCHER_ID_MOVIES_DC = 127,
    LAUNCHER_ID_MOVIES_PC = 128,
    LAUNCHER_ID_MOVIES_PSX = 129,
    LAUNCHER_ID_NO_BARS = 130,
    LAUNCHER_ID_FPS_LIMIT = 132,
    LAUNCHER_ID_KEYBOARD = 133,
    LAUNCHER_ID_JOYSTICK = 134,
    LAUNCHER_ID_PARAMETERS = 135,
    LAUNCHER_ID_PLAY = 136,
    LAUNCHER_ID_UPDATE = 137,
    LAUNCHER_ID_QOLS = 138,
    LAUNCHER_ID_FOCUS = 139,
    LAUNCHER_ID_EXTRACT = 140,
    LAUNCHER_ID_EARLIER = 141,
    LAUNCHER_ID_MODS = 142,
};

struct ResolutionItem {
    int32_t width;
    int32_t height;
    int32_t refreshRate; // Hz, 0 = none
};

// A mode of the primary display.
using DisplayModeInfo = SettingsDesktopMode;

// The program: opens GTK, runs the start-up, shows the window and handles events until it is
// closed or the game started. Returns the exit status.
int Launcher_Main(int argc, char** argv);
// The start-up without showing the window: settings read, window made and filled, then every
// change is written. Resets the launcher's state first.
void Launcher_Start();
GuiWindow* Launcher_Window();
PortSettings* Launcher_Settings();

// For tests: the display's modes and the desktop's refresh rate that stand for the real
// display's until null is given; the desktop's size then counts as unknown.
void Launcher_OverrideDisplayModes(const DisplayModeInfo* modes, int32_t count, int32_t desktopRate);

// For each of the 22 fixed sizes: one item per distinct refresh rate of 2 or more that the modes
// offer at exactly that size, fastest first, or one item without a rate. At most max items.
int32_t Launcher_BuildResolutionItems(std::span<const DisplayModeInfo> modes, std::span<ResolutionItem> items);
void Launcher_ListResolutions();

void Launcher_CreateControls(GuiWindow* window);
// Shows the record; changes no field.
void Launcher_FillControls();
// Writes the record from the controls; the fields the window does not show keep their values.
void Launcher_ReadControls();
// Item 80 of the Area list: removed, then added again while EarlierAreas is set.
void Launcher_AddEarlierAreaItem();
void Launcher_SelectComboItem(int32_t id, int32_t index);

// The main window's commands: the control's own action, then the settings file written.
void Launcher_WndProc(GuiWindow* window, int32_t id, int32_t code);
void Launcher_OnCommand(GuiWindow* window, int32_t id, int32_t code);

// Writes the file and starts the game program; 1 when it was started and did not end with an
// error within its first seconds (then its error lines are shown and the launcher stays).
int Launcher_Play();
// Starts the program of that name next to the launcher, with no arguments, the launcher's
// folder as its working folder and none of the launcher's files but the standard ones; 1 when
// it was started.
int Launcher_StartProgram(const char* name);

void Launcher_DreamcastFolder(char* buffer, int size);
// 1 when the PC movies are there; else 0 with a message (message may be null).
int Launcher_FindPcMovies(char* message, int size);
// Nonzero when the disc image holds intro.rpl in its root folder.
int Launcher_TestPcImage(const char* imagePath);
