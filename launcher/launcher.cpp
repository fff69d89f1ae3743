/*
 * Runs the launcher's main window: it shows the settings record in controls, writes the record to
 * the INI file after a change, and starts the game. The shared state sits in s_launcher.
 * Launcher_Start queries the display, sets the defaults, reads the file, then creates and fills
 * the controls; only after that does a change get saved. Notifications enter at Launcher_WndProc,
 * which lets Launcher_OnCommand settle the controls or run a dialog, then has
 * Launcher_ReadControls copy the controls into the record and writes it. Play saves too, makes
 * sure of a disc image, spawns the game and watches it briefly before the launcher closes.
 */
#include "launcher/launcher.h"

#include "common/disc_folder.h"
#include "common/earlier_index.h"
#include "common/iso_image.h"
#include "launcher/area_choices.h"
#include "launcher/dialog_frame.h"
#include "common/gdi_disc.h"
#include "common/movie_files.h"
#include "launcher/ini_writer.h"
#include "launcher/joystick_dialog.h"
#include "launcher/keys_dialog.h"
#include "launcher/earlier_dialog.h"
#include "launcher/extract_dialog.h"
#include "launcher/mods_dialog.h"
#include "launcher/qol_dialog.h"
#include "launcher/updater.h"
#include "common/files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. StartProgram passes it to posix_spawn so that the
// game gets the launcher's own environment.
extern char** environ;

namespace {

// The client size is in 96-dpi units; Launcher_Start passes it through Scale before opening the
// window.
constexpr int32_t CLIENT_WIDTH = 652;
constexpr int32_t CLIENT_HEIGHT = 496;
// Must equal the number of pairs below: with a larger number the array would be filled up with 0 x
// 0 sizes, which would then be listed as resolutions.
constexpr int FIXED_SIZE_COUNT = 22;
// The order here is the order of the Resolution list. Launcher_BuildResolutionItems looks at these
// sizes only, so a monitor mode of another size, such as 2560 x 1440, is not listed unless the
// file already holds it.
constexpr std::array<std::array<int32_t, 2>, FIXED_SIZE_COUNT> FIXED_SIZES = {{
    {1920, 1080}, {1680, 1050}, {1600, 1024}, {1600, 900}, {1440, 1080}, {1440, 900}, {1366, 768}, {1360, 768},
    {1280, 1024}, {1280, 960},  {1280, 800},  {1280, 768}, {1280, 720},  {1176, 664}, {1152, 864}, {1024, 768},
    {960, 720},   {800, 600},   {720, 576},   {720, 480},  {640, 480},   {320, 240},
}};
// The Display list's items and the values they stand for.
constexpr const char* DISPLAY_ITEMS[] = {"Fullscreen", "Windowed", "Borderless"};
// Parallel to DISPLAY_ITEMS: the position of an item in the list is the index of its value here,
// so both must be changed together.
constexpr int32_t DISPLAY_VALUES[] = {DISPLAY_FULLSCREEN, DISPLAY_WINDOWED, DISPLAY_BORDERLESS};
constexpr const char* ANTIALIASING_ITEMS[] = {"Off", "2x", "4x", "8x"};
// Parallel to ANTIALIASING_ITEMS: selecting "4x", item 2, stores 4.
constexpr int32_t ANTIALIASING_VALUES[] = {0, 2, 4, 8};
// Parallel to the "30" and "60" items that Launcher_CreateControls adds to the FPS Limit list.
constexpr int32_t FPS_VALUES[] = {30, 60};
constexpr const char* AREA_DEFAULT_ITEM = "Default (from the disc)";
// The Parameters box's least width at 96 dpi, however wide the Area list is.
constexpr int32_t MIN_PARAMETERS_WIDTH = 96;

constexpr const char* WRITE_FAILED = "Could not write brenmoriat.ini next to the launcher.";
constexpr const char* START_FAILED = "Could not start brenmoriat. It must be in the same folder as the launcher.";
constexpr const char* GAME_PROGRAM = "brenmoriat";
constexpr const char* GAME_LOG_FILE = "brenmoriat.log";
constexpr const char* GAME_ERROR_PREFIX = "[brenmoriat] ";
// How long Play watches the game for an early end, and how often it looks.
constexpr int GAME_WATCH_MS = 3000;
// With the watch time above this makes 3000 / 50 = 60 looks.
constexpr int GAME_WATCH_STEP_MS = 50;
// A longer line is read in pieces of at most 511 characters. The later pieces normally lack the
// error prefix, so AppendErrorLines skips them.
constexpr int GAME_ERROR_LINE_SIZE = 512;
// Checked before a line is appended, not after, so the collected text can pass this size by one
// line.
constexpr size_t GAME_ERROR_TEXT_SIZE = 1500;

// The launcher's one set of state. The dialogs get a pointer to settings, so what they change
// there goes to the file with the next write.
struct LauncherState {
    PortSettings settings;
    char iniPath[PORT_PATH_SIZE] = "";
    int32_t dpi = 96;
    // Filling the controls may itself send notifications. Until this is set, Launcher_WndProc does
    // not write the file, so a half-filled window cannot overwrite the player's settings.
    bool started = false;           // set once the controls were filled; changes are written after
    // Covers only the write after a changed control. A failed write in Launcher_Play or
    // AddDiscOption is reported each time, because it stops the start of the game.
    bool writeFailureShown = false; // the failure after a change is shown once a run
    bool leftOutModShown = false;   // so is a mod left out of the file
    // Entry i describes item i of the Resolution list; AppendResolution keeps the two in step.
    std::array<ResolutionItem, LAUNCHER_MAX_RESOLUTIONS + 1> resolutionItems{}; // + the file's own size
    int32_t resolutionCount = 0;
    SettingsDisplayQuery display; // asked once at start: the defaults and the resolution list follow it
    GuiWindow window;
};
LauncherState s_launcher;

// Stand-ins for the display's modes, for tests.
struct DisplayOverride {
    bool active = false;
    std::vector<DisplayModeInfo> modes;
    int32_t desktopRate = 0;
};
// Lives outside s_launcher so that Launcher_Start, which resets the settings and flags there,
// leaves the tests' modes in place.
DisplayOverride s_displayOverride;

GuiWindow* W()
{
    return &s_launcher.window;
}

// Turns a length in 96-dpi units into one for the screen's dpi, so s_launcher.dpi has to be set
// before the first call.
int32_t Scale(int32_t value)
{
    return Dlg_Scale(value, s_launcher.dpi);
}

// The tests' stand-in gives the modes and the desktop's rate; the desktop's size is then unknown
// and the settings keep their own.
SettingsDisplayQuery QueryDisplay()
{
    if (!s_displayOverride.active)
        return Settings_QueryDisplay();
    SettingsDisplayQuery query;
    query.modes = s_displayOverride.modes;
    query.desktop.refreshRate = s_displayOverride.desktopRate;
    return query;
}

// Launcher_ReadControls parses this text back with sscanf, so a change of the format has to be
// made in both places. A rate of 0 or less leaves the "@" part out, which reads back as rate 0.
std::string ResolutionText(const ResolutionItem& item)
{
    char text[64];
    if (item.refreshRate <= 0)
        std::snprintf(text, sizeof(text), "%d x %d", item.width, item.height);
    else
        std::snprintf(text, sizeof(text), "%d x %d @ %d Hz", item.width, item.height, item.refreshRate);
    return text;
}

// Adds the item to the array and to the list control together, so that one index serves both. When
// the array is full it adds to neither.
void AppendResolution(const ResolutionItem& item)
{
    if (s_launcher.resolutionCount >= static_cast<int32_t>(s_launcher.resolutionItems.size()))
        return;
    s_launcher.resolutionItems[s_launcher.resolutionCount++] = item;
    Gui_AddItem(W(), LAUNCHER_ID_RESOLUTION, ResolutionText(item).c_str());
}

// Gives the list position of a stored value, or -1 when the table lacks it: for antialiasing, 4
// gives 2 and 3 gives -1.
template <size_t N> int32_t IndexOf(const int32_t (&values)[N], int32_t value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<int32_t>(i);
    return -1;
}

// The reverse of IndexOf. With no item selected, or an index outside the table, the field keeps
// its value, so a number from the file that the list cannot show is not replaced by a guess.
template <size_t N> void ReadIndexed(const int32_t (&values)[N], int32_t id, int32_t* field)
{
    const int32_t item = Gui_Selected(W(), id);
    if (item >= 0 && item < static_cast<int32_t>(N))
        *field = values[item];
}

void AddItems(int32_t id, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        Gui_AddItem(W(), id, item);
}

// The two groups' grids: a label in column 0, then a list across the rest, a Yes/No pair (Yes in
// column 1, No in 2) or, in Game, the three movie boxes.
enum LauncherGroup { GROUP_VIDEO, GROUP_GAME, GROUP_COUNT };
// The label takes column 0 and the list starts in column 1. The list spans listColumns, so that
// its right edge meets that of the Yes/No pair or the movie boxes below it.
struct GroupColumns {
    int32_t labelWidth; // the least widths, at 96 dpi
    int32_t listWidth;
    int32_t listColumns;
};
// Indexed by LauncherGroup. Video needs two columns after the label for Yes and No; Game needs
// three for DC, PC and PSX.
constexpr GroupColumns GROUP_COLUMNS[GROUP_COUNT] = {{96, 176, 2}, {144, 144, 3}};

enum RowKind { ROW_LIST, ROW_YES_NO };
// The rows of the two groups that are a label and a list or a Yes/No pair, with their tooltips.
struct ControlRow {
    LauncherGroup group;
    RowKind kind;
    const char* label;
    // The grid row inside the group, counted from 0. In Game, rows 6 to 9 are taken by the
    // controls that Launcher_CreateControls adds itself.
    int32_t row;
    int32_t id;
    const char* tooltip;
};
// Adding a row here creates its label, control and tooltip. It still needs its items in
// Launcher_CreateControls if it is a list, a line in Launcher_FillControls and one in
// Launcher_ReadControls; a Yes/No pair must also be known to IsPairId or have its own cases in
// Launcher_OnCommand.
constexpr ControlRow CONTROL_ROWS[] = {
    {GROUP_VIDEO, ROW_LIST, "Display", 0, LAUNCHER_ID_DISPLAY,
     "Fullscreen takes over the screen at the chosen resolution. Windowed opens a window of that size. "
     "Borderless covers the screen with a window, which is quicker to switch away from."},
    {GROUP_VIDEO, ROW_LIST, "Resolution", 1, LAUNCHER_ID_RESOLUTION,
     "The size the game is drawn at, in pixels: the screen mode in fullscreen, or the size of the window. "
     "Each size the monitor offers is listed once per refresh rate it has at that size; the rate is used in "
     "fullscreen. Windowed and borderless keep the desktop's own rate."},
    {GROUP_VIDEO, ROW_LIST, "Scaling", 2, LAUNCHER_ID_SCALING,
     "How movies and 2D screens are enlarged to the window. Nearest keeps their pixels sharp, Bilinear "
     "smooths them."},
    {GROUP_VIDEO, ROW_LIST, "Renderer", 3, LAUNCHER_ID_RENDERER,
     "The graphics API the game draws with. OpenGL 3.3 is the only one for now."},
    {GROUP_VIDEO, ROW_YES_NO, "VSync", 4, LAUNCHER_ID_VSYNC,
     "Waits for the monitor to finish each refresh before showing a new frame, which stops tearing."},
    {GROUP_VIDEO, ROW_YES_NO, "Pillarboxing", 5, LAUNCHER_ID_PILLARBOXING,
     "Keeps the game's original 4:3 shape on wide screens, with black bars at the sides. With No, the "
     "picture is stretched to fill the window."},
    {GROUP_VIDEO, ROW_LIST, "Filtering", 6, LAUNCHER_ID_FILTERING,
     "How 3D textures are drawn. Off keeps the sharp pixels of the PlayStation, Bilinear smooths them."},
    {GROUP_VIDEO, ROW_YES_NO, "Use PGXP", 7, LAUNCHER_ID_PGXP,
     "EXPERIMENTAL: may cause visual artifacts. Places 3D geometry with sub-pixel precision instead of "
     "snapping it to whole PlayStation pixels, which reduces the wobbling of polygons as they move."},
    {GROUP_VIDEO, ROW_LIST, "Antialiasing", 8, LAUNCHER_ID_ANTIALIASING,
     "Smooths the jagged edges of polygons. Higher values look smoother but need a faster graphics card."},
    {GROUP_VIDEO, ROW_LIST, "FPS Limit", 9, LAUNCHER_ID_FPS_LIMIT,
     "How many frames a second the game runs at. 30 is the original rate of the game, 60 is smoother."},
    {GROUP_GAME, ROW_LIST, "Skip Intros", 0, LAUNCHER_ID_SKIP_INTROS,
     "Skip to Menu leaves out the logos and goes to the main menu. Skip to Game also leaves out the menu "
     "and starts the game right away."},
    {GROUP_GAME, ROW_LIST, "Dithering", 1, LAUNCHER_ID_DITHERING,
     "The PlayStation's dot pattern that hides color banding. Off gives smoother colors, On looks like the "
     "original."},
    {GROUP_GAME, ROW_YES_NO, "Enable Debug Menu", 2, LAUNCHER_ID_DEBUG_MENU,
     "Opens the game's debug menu. In game, press Backspace, or Attack and Feed at the same time."},
    {GROUP_GAME, ROW_YES_NO, "Enable Logging", 3, LAUNCHER_ID_LOGGING,
     "Writes what the game does to brenmoriat.log next to the game, including the details of a crash, and "
     "how textures are placed in video memory to vram.log. Useful when reporting problems."},
    {GROUP_GAME, ROW_YES_NO, "Disable Cutscene Bars", 4, LAUNCHER_ID_NO_BARS,
     "Leaves out the black bars at the top and bottom of the screen during cutscenes, so they fill the "
     "picture."},
    {GROUP_GAME, ROW_YES_NO, "Discord Rich Presence", 5, LAUNCHER_ID_DISCORD,
     "Shows on your Discord profile that you are playing Brenmoriat, with the area you are in and the "
     "realm. Needs the Discord app running on this PC."},
};

// The label has no id of its own; it carries the same tooltip as the list, so that pointing at
// either explains the option.
void ListRow(int32_t area, const GroupColumns& columns, const char* label, int32_t row, int32_t id, const char* tooltip)
{
    const int32_t dpi = s_launcher.dpi;
    GuiControl* labelControl =
        Dlg_CreateChild(W(), GUI_LABEL, label, {area, 0, row}, columns.labelWidth, 24, GUI_NO_ID, dpi);
    GuiControl* list =
        Dlg_CreateChild(W(), GUI_COMBO, "", {area, 1, row, columns.listColumns}, columns.listWidth, 320, id, dpi);
    Dlg_AddTooltip(labelControl, tooltip);
    Dlg_AddTooltip(list, tooltip);
}

void YesNoRow(int32_t area, const GroupColumns& columns, const char* label, int32_t row, int32_t id,
              const char* tooltip)
{
    Dlg_CreateYesNoRow(W(), {area, 0, row}, label, columns.labelWidth, id, tooltip, s_launcher.dpi);
}

// The rows of Yes/No pairs in the Video group and the Disable Cutscene Bars pair have Yes at the
// even id; those of Debug Menu, Logging and Discord at the odd one.
bool IsPairId(int32_t id)
{
    // Covers the pairs that a click may simply switch. Use DC Models and Use Proto Assets are left
    // out on purpose: their Yes must first find the player's files, so Launcher_OnCommand has
    // separate cases for them.
    return (id >= LAUNCHER_ID_VSYNC && id <= LAUNCHER_ID_PGXP + 1) || id == LAUNCHER_ID_NO_BARS ||
           id == LAUNCHER_ID_NO_BARS + 1 || (id >= LAUNCHER_ID_DEBUG_MENU && id <= LAUNCHER_ID_DISCORD + 1);
}

int32_t PairYesId(int32_t id)
{
    // A pair is two neighboring ids with Yes first. Where Yes is odd, an odd id is returned as it
    // is and the even one after it gives id - 1; in the other pairs the parities are swapped. The
    // result holds only for ids that IsPairId accepts.
    const bool yesOdd = id >= LAUNCHER_ID_DEBUG_MENU && id <= LAUNCHER_ID_DISCORD + 1;
    return (id % 2 == 1) == yesOdd ? id : id - 1;
}

bool YesChecked(int32_t yesId)
{
    return Gui_IsChecked(W(), yesId);
}

// mkdir makes just the last folder of the path, so its parent must exist. The result is not looked
// at; the callers show the folder's path to the player either way.
void MakeFolder(const char* path)
{
    mkdir(path, 0755); // an existing folder is what is wanted
}

// Makes the three boxes act as one choice by checking one and clearing the others. The loop relies
// on the three ids being consecutive, from DC to PSX.
void CheckMovies(int32_t id)
{
    for (int32_t box = LAUNCHER_ID_MOVIES_DC; box <= LAUNCHER_ID_MOVIES_PSX; ++box)
        Gui_SetCheck(W(), box, box == id);
}

// The format must hold exactly two %s, first for the folder and then for the finder's message. A
// longer result is cut to the buffer.
void ShowPlacement(const char* format, const char* folder, const char* finderMessage, const char* title)
{
    char text[2 * LAUNCHER_MESSAGE_SIZE + 600];
    std::snprintf(text, sizeof(text), format, folder, finderMessage);
    Gui_MessageBox(W(), text, title, GUI_MESSAGE_INFO);
}

// The path found is dropped, since the callers here only ask whether there is a disc. message may
// be null with size 0, as Launcher_FillControls passes them.
int FindDreamcastDisc(char* message, int size)
{
    char path[PORT_PATH_SIZE];
    return Gdi_FindDisc(path, sizeof(path), message, size);
}

// The Dreamcast disc for DC models or DC movies: found, or the folder made and the player told.
bool RequireDreamcastDisc(const char* format, const char* title)
{
    // Starts empty, so that the text shown later is a valid string even if the finder leaves it
    // alone.
    char message[LAUNCHER_MESSAGE_SIZE] = "";
    if (FindDreamcastDisc(message, sizeof(message)))
        return true;
    // The folder is made before the message is shown, so the player can go straight to the place
    // it names.
    char folder[PORT_PATH_SIZE];
    Launcher_DreamcastFolder(folder, sizeof(folder));
    MakeFolder(folder);
    ShowPlacement(format, folder, message, title);
    return false;
}

// The bytes of a UTF-8 text cut to at most limit, never inside a character.
void CopyUtf8Cut(char* out, int outSize, const char* text, int limit)
{
    // Needs outSize of at least 1 and a limit that is not negative; one byte of the buffer is kept
    // for the terminator.
    size_t length = std::min(std::strlen(text), static_cast<size_t>(std::min(limit, outSize - 1)));
    // A byte of the form 10xxxxxx continues a character, so the cut moves back until the first
    // byte left out begins one. For "aé", the bytes 61 C3 A9, and a limit of 2, the byte at 2 is
    // A9, so the length drops to 1 and only "a" is copied.
    while (length > 0 && length < std::strlen(text) && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The writer's own words for a value it refuses, else the failure of the file.
void ShowWriteFailure()
{
    char refused[INI_MESSAGE_SIZE];
    // The record is examined after the failure to tell the two causes apart: a value the writer
    // will not store, which the player can change, or a file that could not be written.
    const bool unsafe = Ini_FindUnsafeValue(&s_launcher.settings, refused, sizeof(refused)) != 0;
    Gui_MessageBox(W(), unsafe ? refused : WRITE_FAILED, "Brenmoriat", GUI_MESSAGE_ERROR);
}

// A mod whose folder name the file cannot keep is left out of it: said once a run.
void ShowLeftOutMod()
{
    char message[INI_MESSAGE_SIZE];
    // The flag is tested first, so once the message was shown the record is not searched again
    // after each change.
    if (s_launcher.leftOutModShown || !Ini_FindLeftOutMod(&s_launcher.settings, message, sizeof(message)))
        return;
    s_launcher.leftOutModShown = true;
    Gui_MessageBox(W(), message, "Brenmoriat", GUI_MESSAGE_ERROR);
}

// The chosen image goes to Parameters as a quoted -cd option, written to the file at once.
bool AddDiscOption(const char* image)
{
    PortSettings& s = s_launcher.settings;
    const size_t used = std::strlen(s.parameters);
    char option[SETTINGS_PARAMETERS_SIZE];
    // The quotes keep a path with spaces together as one argument. Parameters "-uncut" and the
    // image "/games/g.cue" become: -uncut -cd "/games/g.cue". The leading space is added only when
    // something stands before it.
    const int length = std::snprintf(option, sizeof(option), "%s-cd \"%s\"", used ? " " : "", image);
    // A quote inside the path would end the quoted argument early, so it is refused. snprintf
    // returns the length the whole option needs, and the comparison with >= leaves one byte for
    // the terminator.
    if (std::strchr(image, '"') || length < 0 || used + static_cast<size_t>(length) >= sizeof(s.parameters)) {
        Gui_MessageBox(W(),
                       "That path cannot be given to the game (it is too long or holds a quote). Put the image "
                       "in the disc folder instead.",
                       "Brenmoriat", GUI_MESSAGE_ERROR);
        return false;
    }
    // Nothing in the record was touched before the checks passed; the + 1 copies the terminator
    // too.
    std::memcpy(s.parameters + used, option, static_cast<size_t>(length) + 1);
    // The edit box has to follow the record, because the next Launcher_ReadControls takes the
    // parameters from the box and would drop the option again.
    Gui_SetText(W(), LAUNCHER_ID_PARAMETERS, s.parameters);
    // Launcher_Play wrote the file before it looked for the disc, so the new option must be
    // written again before the game starts.
    if (Ini_WriteSettings(&s, s_launcher.iniPath))
        return true;
    ShowWriteFailure();
    return false;
}

// The game needs the player's disc image: one in the disc folder, or a -cd option among the
// Parameters. Without one the game would end at once, so Play says where the image goes.
bool DiscFound()
{
    const char* parameters = s_launcher.settings.parameters;
    // Accepts -cd only as a word of its own: at the start or after a blank, and followed by a
    // blank or the end. "-uncut -cd g.cue" matches at position 7; "-cdx" and "a-cd" do not. The
    // path behind it is not looked at here.
    for (const char* at = std::strstr(parameters, "-cd"); at; at = std::strstr(at + 1, "-cd"))
        if ((at == parameters || at[-1] == ' ' || at[-1] == '\t') && (at[3] == ' ' || at[3] == '\t' || !at[3]))
            return true;
    char image[PORT_PATH_SIZE];
    // The disc folder is searched only when there is no -cd option, so the option decides if both
    // are present.
    if (Disc_FindImage(image, sizeof(image)))
        return true;
    char folder[PORT_PATH_SIZE];
    Disc_FolderPath(folder, sizeof(folder));
    // Made before the question is shown, because the text names it and the file chooser opens in
    // it.
    MakeFolder(folder);
    char text[PORT_PATH_SIZE + 360];
    std::snprintf(text, sizeof(text),
                  "No Gravenmark disc image was found, so the game cannot start.\n\nPut your image of the game's "
                  "disc (the .cue sheet with its .bin, or the .bin or .img alone) in this folder:\n\n%s\n\nor give "
                  "its path with -cd <path> in Parameters, then press Play again.\n\nDo you want to choose the "
                  "image file now?",
                  folder);
    // The value 1 is the Yes of a question box. Any other answer ends this Play, and the player
    // can put the image in place and try again.
    if (Gui_MessageBox(W(), text, "Brenmoriat", GUI_MESSAGE_QUESTION) != 1)
        return false;
    // Each ending is listed in lower and upper case, and the null pointer ends the list.
    static constexpr const char* IMAGE_PATTERNS[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.CUE",
                                                     "*.BIN", "*.IMG", "*.ISO", nullptr};
    if (!Gui_ChooseFile(W(), "Choose the Gravenmark disc image", folder, IMAGE_PATTERNS, image, sizeof(image)))
        return false;
    // The chosen path counts as found only once it is in the record and in the file; otherwise
    // Play stops here.
    return AddDiscOption(image);
}

// Spawns the program next to the launcher; its standard error goes to errorFile when one is given.
int StartProgram(const char* name, int errorFile, pid_t* childOut)
{
    // Both paths come from the launcher's own location and not from the working directory, so it
    // does not matter where the launcher was started from.
    char folder[PORT_PATH_SIZE];
    char program[PORT_PATH_SIZE];
    if (!Port_ModulePathFolder(folder, sizeof(folder)) || !Port_JoinPath(program, sizeof(program), folder, name))
        return 0;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    // The actions run in the child in the order they were added. The error file must be copied
    // onto standard error before the descriptors from 3 up are closed, since its own descriptor is
    // normally among those. The change of folder makes the program's folder its working directory.
    int result = posix_spawn_file_actions_addchdir_np(&actions, folder) == 0 &&
                 (errorFile < 0 || posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO) == 0) &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    // The list holds just the program's path; the settings reach the game through the file, which
    // is why Launcher_Play writes it first.
    char* const arguments[] = {program, nullptr};
    pid_t child = 0;
    // posix_spawn returns 0 on success and an error number otherwise. It is skipped when one of
    // the actions could not be added.
    result = result && posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0;
    // Runs on success and on failure alike, since the actions object was initialized by then.
    posix_spawn_file_actions_destroy(&actions);
    if (result && childOut)
        *childOut = child;
    return result ? 1 : 0;
}

// Waits up to the watch time for the child; true with its status when it ended by then.
bool EndedEarly(pid_t child, int* status)
{
    // The step goes into the nanoseconds field, here 50,000,000, which must stay below one second:
    // GAME_WATCH_STEP_MS has to be less than 1000.
    const timespec step = {0, GAME_WATCH_STEP_MS * 1000000L};
    for (int waited = 0; waited < GAME_WATCH_MS; waited += GAME_WATCH_STEP_MS) {
        // WNOHANG makes this a look and not a wait: it gives 0 while the child runs, the child's
        // id once it has ended, and -1 on an error. An error counts as "not ended", so that no
        // message is built from a status that was never set.
        const pid_t ended = waitpid(child, status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        nanosleep(&step, nullptr);
    }
    return false;
}

// Appends the lines of the file that carry the game's error prefix; the number appended.
int AppendErrorLines(FILE* file, std::string* lines)
{
    if (!file)
        return 0;
    // The child wrote through a copy of the same descriptor, which shares its file position with
    // this one. Without going back to the start the reading would begin behind the game's lines.
    std::rewind(file);
    char line[GAME_ERROR_LINE_SIZE];
    int count = 0;
    const size_t prefix = std::strlen(GAME_ERROR_PREFIX);
    while (std::fgets(line, sizeof(line), file)) {
        // Lines without the prefix come from elsewhere, such as a library, and are left out. Once
        // enough text is collected the remaining lines are skipped too, which keeps the message
        // box to a readable size.
        if (std::strncmp(line, GAME_ERROR_PREFIX, prefix) != 0 || lines->size() >= GAME_ERROR_TEXT_SIZE)
            continue;
        // Skips the prefix itself, 13 characters, so that the player sees just the message.
        lines->append(line + prefix);
        if (lines->back() != '\n')
            lines->push_back('\n');
        ++count;
    }
    return count;
}

// The game ended with an error at once: its error lines from its standard error, else from the
// log file it wrote in this run, are shown to the player.
void ShowEarlyEnd(FILE* errors, int status, time_t started)
{
    std::string lines;
    // The log file is looked at only when standard error gave no line, so the same error is not
    // shown twice.
    if (!AppendErrorLines(errors, &lines)) {
        char log[PORT_PATH_SIZE];
        struct stat info {};
        Port_ProgramFilePath(log, sizeof(log), GAME_LOG_FILE);
        // Keeps an old log from explaining this run. started was taken before the spawn, and both
        // times count whole seconds, so a log written by this run cannot be older than it.
        if (stat(log, &info) == 0 && info.st_mtime >= started) {
            FILE* file = std::fopen(log, "r");
            // Takes a null file as one without lines, so a failed open needs no case of its own.
            AppendErrorLines(file, &lines);
            if (file)
                std::fclose(file);
        }
    }
    char reason[64];
    // A status holds either a signal or an exit code, and the macro for one must not be used on
    // the other. An abort, for example, reads "was stopped by signal 6".
    if (WIFSIGNALED(status))
        std::snprintf(reason, sizeof(reason), "was stopped by signal %d", WTERMSIG(status));
    else
        std::snprintf(reason, sizeof(reason), "ended with exit code %d", WEXITSTATUS(status));
    std::string text = std::string("The game ") + reason + " right after it started.";
    // The collected text ends in a line break, which is cut off for the message box.
    text += lines.empty() ? std::string(" It said nothing more; turn Logging on to see why in brenmoriat.log.")
                          : "\n\n" + lines.substr(0, lines.size() - 1);
    Gui_MessageBox(W(), text.c_str(), "Brenmoriat", GUI_MESSAGE_ERROR);
}

// Starts the game and watches its first seconds: 1 when it runs on (or ended well), 0 after
// saying why when it ended with an error. Its standard error goes to a nameless file that
// outlives the launcher, so that writing there never ends the game.
int StartGame()
{
    // May be null when no temporary file can be made. The game is then started with the launcher's
    // own standard error, and only the log file can explain an early end.
    FILE* errors = std::tmpfile();
    pid_t child = 0;
    // Must be taken before the spawn: ShowEarlyEnd compares the log file's time with it.
    const time_t started = std::time(nullptr);
    if (!StartProgram(GAME_PROGRAM, errors ? fileno(errors) : -1, &child)) {
        if (errors)
            std::fclose(errors);
        Gui_MessageBox(W(), START_FAILED, "Brenmoriat", GUI_MESSAGE_ERROR);
        return 0;
    }
    int status = 0;
    // An exit with code 0 within the watch time is no failure, as when the player quits at once.
    // Any other code, or a signal, is.
    const bool failed = EndedEarly(child, &status) && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (failed)
        ShowEarlyEnd(errors, status, started);
    // Closes the launcher's side only. A game that runs on keeps its own descriptor, and with it
    // the file.
    if (errors)
        std::fclose(errors);
    return failed ? 0 : 1;
}

// Nothing is saved here, as the settings were written after each change. The request to quit ends
// the loop in Launcher_Main.
void OnClose(GuiWindow*)
{
    Gui_DestroyWindow(W());
    Gui_RequestQuit();
}

} // namespace

GuiWindow* Launcher_Window()
{
    return &s_launcher.window;
}

PortSettings* Launcher_Settings()
{
    return &s_launcher.settings;
}

// Call it before Launcher_Start, which asks for the modes once and keeps them. The list is copied,
// so the caller's array may go away afterwards; null for modes goes back to the real display.
void Launcher_OverrideDisplayModes(const DisplayModeInfo* modes, int32_t count, int32_t desktopRate)
{
    s_displayOverride.active = modes != nullptr;
    // With null both ends are null and the list becomes empty; count is then not used.
    s_displayOverride.modes.assign(modes, modes ? modes + count : modes);
    s_displayOverride.desktopRate = desktopRate;
}

// Makes one item per size and refresh rate, in the order of FIXED_SIZES with the highest rate
// first. With modes for 1920 x 1080 at 60, 144 and 60 Hz and none for 1680 x 1050, the list starts
// 1920 x 1080 at 144, then at 60, then 1680 x 1050 without a rate. Returns how many items were
// filled, at most the size of items.
int32_t Launcher_BuildResolutionItems(std::span<const DisplayModeInfo> modes, std::span<ResolutionItem> items)
{
    int32_t count = 0;
    for (const auto& [width, height] : FIXED_SIZES) {
        std::array<int32_t, LAUNCHER_MAX_RESOLUTIONS> rates{};
        int32_t rateCount = 0;
        for (const DisplayModeInfo& mode : modes) {
            // Skips modes of other sizes, rates below 2 and rates already noted. Displays list the
            // same size and rate more than once, for instance for several color depths.
            if (mode.width != width || mode.height != height || mode.refreshRate < 2 ||
                rateCount >= LAUNCHER_MAX_RESOLUTIONS ||
                std::find(rates.begin(), rates.begin() + rateCount, mode.refreshRate) != rates.begin() + rateCount)
                continue;
            rates[rateCount++] = mode.refreshRate;
        }
        std::sort(rates.begin(), rates.begin() + rateCount, std::greater<int32_t>());
        if (rateCount == 0)
            rateCount = 1; // rates[0] is 0: the size without a rate
        // The limit is tested per item, so a full list ends in the middle of a size and drops the
        // smaller sizes after it.
        for (int32_t i = 0; i < rateCount && count < static_cast<int32_t>(items.size()); ++i)
            items[count++] = {width, height, rates[i]};
    }
    return count;
}

// Expects an empty list control: it restarts the count at 0 but does not remove items, so on a
// filled list the array and the control would no longer match.
void Launcher_ListResolutions()
{
    std::array<ResolutionItem, LAUNCHER_MAX_RESOLUTIONS> items;
    const int32_t count = Launcher_BuildResolutionItems(s_launcher.display.modes, items);
    s_launcher.resolutionCount = 0;
    for (int32_t i = 0; i < count; ++i)
        AppendResolution(items[i]);
}

// Builds the window in two steps: first the controls with their places and tooltips, then the
// items of the lists. It sets no values; Launcher_FillControls does so afterwards and needs the
// items to be there.
void Launcher_CreateControls(GuiWindow* window)
{
    // The window's grid: the version above the two groups, and below them a grid of the buttons,
    // the Area list and Parameters, whose columns line up Focus Game Window with the Parameters
    // box and the QoLs and Mods buttons with Play and Update.
    const int32_t dpi = s_launcher.dpi;
    Dlg_CreateChild(window, GUI_LABEL, "Version 0.99p", {GUI_WINDOW_AREA, 0, 0, 2}, 200, 16, GUI_NO_ID, dpi,
                    GUI_STYLE_RIGHT | GUI_STYLE_DISABLED | GUI_STYLE_FILL);

    // In the order of LauncherGroup, because a row's group is used as the index.
    const int32_t groups[GROUP_COUNT] = {
        Dlg_CreateGroup(window, "Video", {GUI_WINDOW_AREA, 0, 1}, 300, 398, dpi),
        Dlg_CreateGroup(window, "Game", {GUI_WINDOW_AREA, 1, 1}, 316, 398, dpi),
    };
    for (const ControlRow& row : CONTROL_ROWS) {
        if (row.kind == ROW_LIST)
            ListRow(groups[row.group], GROUP_COLUMNS[row.group], row.label, row.row, row.id, row.tooltip);
        else
            YesNoRow(groups[row.group], GROUP_COLUMNS[row.group], row.label, row.row, row.id, row.tooltip);
    }
    const int32_t game = groups[GROUP_GAME];
    const int32_t labelWidth = GROUP_COLUMNS[GROUP_GAME].labelWidth;
    GuiControl* movies =
        Dlg_CreateChild(window, GUI_LABEL, "Game Movies", {game, 0, 6}, labelWidth, 24, GUI_NO_ID, dpi);
    Dlg_AddTooltip(movies, "Whose movies play. DC: the Dreamcast version's, the smoothest and sharpest (30 frames a "
                           "second), from your Dreamcast disc dump in the dreamcast folder. PC: the 1999 PC "
                           "version's, from the .rpl files of its disc (or an image of it) in the movies folder. "
                           "PSX: the PlayStation's own.");
    // These three are plain check boxes that CheckMovies sets as a group after a click, since DC
    // and PC are taken only when their files are found.
    Dlg_CreateChild(window, GUI_CHECK, "DC", {game, 1, 6}, 46, 24, LAUNCHER_ID_MOVIES_DC, dpi);
    Dlg_CreateChild(window, GUI_CHECK, "PC", {game, 2, 6}, 46, 24, LAUNCHER_ID_MOVIES_PC, dpi);
    Dlg_CreateChild(window, GUI_CHECK, "PSX", {game, 3, 6}, 52, 24, LAUNCHER_ID_MOVIES_PSX, dpi);
    // Created outside CONTROL_ROWS; its clicks go through the checks in Launcher_OnCommand and not
    // through IsPairId.
    YesNoRow(game, GROUP_COLUMNS[GROUP_GAME], "Use DC Models", 7, LAUNCHER_ID_DC_MODELS,
             "EXPERIMENTAL: may cause visual artifacts or change how the game plays. Draws Talvor and Vael with "
             "their more detailed models from the Dreamcast version. Needs your own dump of the Dreamcast disc (the "
             ".gdi file and its track files) in the dreamcast folder next to the game.");
    YesNoRow(game, GROUP_COLUMNS[GROUP_GAME], "Use Proto Assets", 8, LAUNCHER_ID_PROTO_ASSETS,
             "Uses assets of the April 14, 1999 prototype that the released game lacks, such as the own icon of "
             "one of the glyphs (with -uncut). Needs your own image of that prototype's disc in the proto folder "
             "next to the game, or in a folder inside it, as Extract Earlier Areas leaves it.");

    const int32_t controls = Gui_AddArea(window, {game, 0, 9, 4}, GUI_STYLE_FILL);
    const char* controlsTip = "Change the keys for each action, with an alternate key for each (the arrow keys also "
                              "move), and the mouse buttons for attacking, telekinesis and aiming.";
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_LABEL, "Controls", {controls, 0, 0}, 60, 24, GUI_NO_ID, dpi),
                   controlsTip);
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "Keyboard and Mouse", {controls, 1, 0}, 128, 26,
                                   LAUNCHER_ID_KEYBOARD, dpi, GUI_STYLE_FILL),
                   controlsTip);
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "Joystick", {controls, 2, 0}, 88, 26, LAUNCHER_ID_JOYSTICK, dpi),
                   "Turn the joystick (a game controller) on or off, and choose its button for each action. The "
                   "left stick also moves.");

    const int32_t bottom = Gui_AddArea(window, {GUI_WINDOW_AREA, 0, 2, 2}, GUI_STYLE_FILL);
    const int32_t earlier = Gui_AddArea(window, {bottom, 0, 0, 3});
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "Extract Earlier Areas", {earlier, 0, 0}, 146, 26,
                                   LAUNCHER_ID_EXTRACT, dpi),
                   "Unpacks the prototypes of the game you put in the proto folder next to the game (their .7z or "
                   ".zip archives, with the date in their names), each into a folder named by its date, and copies "
                   "out their maps.");
    Dlg_AddTooltip(
        Dlg_CreateChild(window, GUI_BUTTON, "Load Earlier Areas", {earlier, 1, 0}, 140, 26, LAUNCHER_ID_EARLIER, dpi),
        "Choose a prototype and one of its maps to start in, as with Area. Its maps then stand in for the "
        "game's own wherever you go.");
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "QoLs", {bottom, 4, 0}, 64, 26, LAUNCHER_ID_QOLS, dpi),
                   "Quality-of-life options, such as keeping the enemies of the block puzzles from coming back.");
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "Mods", {bottom, 5, 0}, 80, 26, LAUNCHER_ID_MODS, dpi),
                   "Optional changes to the game, such as playing the intro movie from Gravenmark 2.");

    // The Area list is at least as wide as its widest text, and the Parameters box takes the room
    // left.
    int32_t widest = Gui_TextWidth(window, AREA_DEFAULT_ITEM);
    for (const AreaChoice& choice : AREA_CHOICES)
        widest = std::max(widest, Gui_TextWidth(window, choice.text));
    const int32_t pixels = widest + Gui_ScrollBarWidth();
    // The measured width is in screen pixels, but Dlg_CreateChild takes 96-dpi units and scales
    // them itself. Adding dpi / 2 rounds to the nearest unit: 300 pixels at 144 dpi give (28800 +
    // 72) / 144 = 200.
    const int32_t m = (pixels * 96 + dpi / 2) / std::max(dpi, 1); // back in 96-dpi units
    const char* areaTip = "Starts the game straight in the chosen area. Default starts where the disc does.";
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_LABEL, "Area", {bottom, 0, 1}, 36, 24, GUI_NO_ID, dpi), areaTip);
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_COMBO, "", {bottom, 1, 1}, m + 14, 320, LAUNCHER_ID_AREA, dpi), areaTip);
    Dlg_AddTooltip(
        Dlg_CreateChild(window, GUI_AUTO_CHECK, "Focus Game Window", {bottom, 3, 0}, 140, 22, LAUNCHER_ID_FOCUS, dpi),
        "In fullscreen, the game keeps the screen to itself: it pauses when another window takes the "
        "focus, and takes the sound device for itself, so other programs' sounds (chat notifications and "
        "the like) don't play over it.");
    const char* parametersTip = "Extra options for the game, as on its command line, separated by spaces. For "
                                "example: -uncut restores content cut from the game, -material starts in the "
                                "material realm, -skipcutscene skips the cutscenes.";
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_LABEL, "Parameters", {bottom, 2, 1}, 64, 24, GUI_NO_ID, dpi),
                   parametersTip);
    // The Area list and this box share a fixed room: at m = 200 the box gets 124, while at m = 240
    // only 84 would remain and the minimum of 96 applies.
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_EDIT, "", {bottom, 3, 1}, std::max(324 - m, MIN_PARAMETERS_WIDTH), 22,
                                   LAUNCHER_ID_PARAMETERS, dpi, GUI_STYLE_FILL),
                   parametersTip);
    // The same limit that Launcher_ReadControls applies in bytes when it copies the text into the
    // record.
    Gui_SetMaxLength(window, LAUNCHER_ID_PARAMETERS, INI_PARAMETERS_ROOM);
    Dlg_CreateChild(window, GUI_DEFAULT_BUTTON, "Play", {bottom, 4, 1}, 64, 30, LAUNCHER_ID_PLAY, dpi);
    Gui_SetDefaultButton(window, LAUNCHER_ID_PLAY);
    Dlg_AddTooltip(Dlg_CreateChild(window, GUI_BUTTON, "Update", {bottom, 5, 1}, 80, 30, LAUNCHER_ID_UPDATE, dpi),
                   "Looks on GitHub for a newer version of Brenmoriat, then downloads and installs it if you agree. "
                   "It reads \"Update!\" when one is out.");

    // From here on the order of the items is their meaning, as the code that fills and reads the
    // controls works with positions. Skip Intros even stores the position itself as the setting.
    for (const char* item : DISPLAY_ITEMS)
        Gui_AddItem(window, LAUNCHER_ID_DISPLAY, item);
    Launcher_ListResolutions();
    AddItems(LAUNCHER_ID_SCALING, {"Nearest", "Bilinear"});
    AddItems(LAUNCHER_ID_RENDERER, {"OpenGL 3.3"});
    AddItems(LAUNCHER_ID_FILTERING, {"Off", "Bilinear"});
    for (const char* item : ANTIALIASING_ITEMS)
        Gui_AddItem(window, LAUNCHER_ID_ANTIALIASING, item);
    AddItems(LAUNCHER_ID_SKIP_INTROS, {"Don't Skip", "Skip to Menu", "Skip to Game"});
    AddItems(LAUNCHER_ID_DITHERING, {"Off", "On"});
    AddItems(LAUNCHER_ID_FPS_LIMIT, {"30", "60"});
    Gui_AddItem(window, LAUNCHER_ID_AREA, AREA_DEFAULT_ITEM);
    // Item 0 is the default, so the area of row i stands at position i + 1.
    for (const AreaChoice& choice : AREA_CHOICES)
        Gui_AddItem(window, LAUNCHER_ID_AREA, choice.text);
}

void Launcher_SelectComboItem(int32_t id, int32_t index)
{
    Gui_Select(W(), id, index);
}

// Shows the record in the controls and is the counterpart of Launcher_ReadControls. The controls
// and their items must exist. Some values are shown as the nearest choice offered, and the next
// write then stores that choice.
void Launcher_FillControls()
{
    const PortSettings& s = s_launcher.settings;
    Launcher_SelectComboItem(LAUNCHER_ID_DISPLAY, IndexOf(DISPLAY_VALUES, s.displayMode));

    // A file without a rate is matched against the desktop's rate, so that the list points at what
    // the player sees now.
    const int32_t target = s.refreshRate > 0 ? s.refreshRate : s_launcher.display.desktop.refreshRate;
    int32_t chosen = -1, firstOfSize = -1;
    for (int32_t i = 0; i < s_launcher.resolutionCount; ++i) {
        const ResolutionItem& item = s_launcher.resolutionItems[i];
        if (item.width != s.width || item.height != s.height)
            continue;
        if (firstOfSize < 0)
            firstOfSize = i;
        // An item without a rate stands for a size whose rates are unknown, so it fits whatever
        // rate is wanted.
        if (item.refreshRate == target || item.refreshRate == 0) {
            chosen = i;
            break;
        }
    }
    // A size or an explicit rate that the list lacks is added as its own item, so the player's
    // choice survives: 1920 x 1080 at 75 Hz is appended when only 144 and 60 are listed. When the
    // file names no rate and the desktop's is not offered, the first item of that size, its
    // highest rate, is taken.
    if (chosen < 0 && (s.refreshRate != 0 || firstOfSize < 0)) {
        AppendResolution({s.width, s.height, s.refreshRate});
        chosen = s_launcher.resolutionCount - 1;
    } else if (chosen < 0) {
        chosen = firstOfSize;
    }
    Launcher_SelectComboItem(LAUNCHER_ID_RESOLUTION, chosen);

    Launcher_SelectComboItem(LAUNCHER_ID_SCALING, s.scaling ? 1 : 0);
    Launcher_SelectComboItem(LAUNCHER_ID_RENDERER, 0);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_VSYNC, s.vsync);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_PILLARBOXING, s.pillarboxing);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_NO_BARS, s.disableLetterboxing);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_PGXP, s.pgxp);
    Gui_SetCheck(W(), LAUNCHER_ID_FOCUS, s.focusGameWindow != 0);
    Launcher_SelectComboItem(LAUNCHER_ID_FILTERING, s.filtering ? 1 : 0);
    Launcher_SelectComboItem(LAUNCHER_ID_ANTIALIASING, IndexOf(ANTIALIASING_VALUES, s.antialiasing));

    // Must come before the selection below, which may point at the item it adds.
    Launcher_AddEarlierAreaItem();
    int32_t area = 0;
    if (s.earlierAreas[0] != '\0') {
        area = LAUNCHER_AREA_EARLIER_ITEM;
    } else {
        // The comparison ignores case. An area that is not in the table leaves 0, the default
        // item, selected.
        for (int32_t row = 0; row < AREA_CHOICE_COUNT && area == 0; ++row)
            if (strcasecmp(AREA_CHOICES[row].unit, s.area) == 0)
                area = row + 1;
    }
    Launcher_SelectComboItem(LAUNCHER_ID_AREA, area);

    Launcher_SelectComboItem(LAUNCHER_ID_SKIP_INTROS, s.skipIntros);
    Launcher_SelectComboItem(LAUNCHER_ID_DITHERING, s.dithering ? 1 : 0);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_DEBUG_MENU, s.debugMenu);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_LOGGING, s.logging);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_DISCORD, s.discordPresence);

    // An option whose files are missing shows off, and the next write stores it off.
    char path[PORT_PATH_SIZE];
    // Looked up once, as both the models and the movies depend on the same disc.
    const bool dreamcast = FindDreamcastDisc(nullptr, 0) != 0;
    Dlg_CheckYesNo(W(), LAUNCHER_ID_DC_MODELS, s.dreamcastModels && dreamcast);
    Dlg_CheckYesNo(W(), LAUNCHER_ID_PROTO_ASSETS,
                   s.protoAssets && Earlier_FindAprilPrototype(path, sizeof(path), nullptr, 0));
    if (s.gameMovies == GAME_MOVIES_DC && dreamcast)
        CheckMovies(LAUNCHER_ID_MOVIES_DC);
    else if (s.gameMovies == GAME_MOVIES_PC && Launcher_FindPcMovies(nullptr, 0))
        CheckMovies(LAUNCHER_ID_MOVIES_PC);
    else
        CheckMovies(LAUNCHER_ID_MOVIES_PSX);

    Gui_SetText(W(), LAUNCHER_ID_PARAMETERS, s.parameters);
    // A limit from 1 to 30 shows as 30; anything else, 0 included, shows as 60.
    Launcher_SelectComboItem(LAUNCHER_ID_FPS_LIMIT, s.fpsLimit >= 1 && s.fpsLimit <= 30 ? 0 : 1);
}

// Copies the controls into the record. Fields without a control in this window, such as the keys,
// are left as the dialogs set them, apart from preloadChunks.
void Launcher_ReadControls()
{
    PortSettings& s = s_launcher.settings;
    ReadIndexed(DISPLAY_VALUES, LAUNCHER_ID_DISPLAY, &s.displayMode);

    int32_t width = 0, height = 0, refresh = 0;
    // Reads the text made by ResolutionText: "1280 x 720 @ 60 Hz" scans three numbers, "1280 x
    // 720" two, which stores rate 0. With fewer than two the old size stays.
    const int scanned =
        std::sscanf(Gui_ItemText(W(), LAUNCHER_ID_RESOLUTION, Gui_Selected(W(), LAUNCHER_ID_RESOLUTION)),
                    "%d x %d @ %d", &width, &height, &refresh);
    if (scanned >= 2) {
        s.width = width;
        s.height = height;
        s.refreshRate = scanned == 3 ? refresh : 0;
    }

    s.scaling = Gui_Selected(W(), LAUNCHER_ID_SCALING) == 1;
    s.vsync = YesChecked(LAUNCHER_ID_VSYNC);
    s.pillarboxing = YesChecked(LAUNCHER_ID_PILLARBOXING);
    s.disableLetterboxing = YesChecked(LAUNCHER_ID_NO_BARS);
    s.pgxp = YesChecked(LAUNCHER_ID_PGXP);
    s.focusGameWindow = Gui_IsChecked(W(), LAUNCHER_ID_FOCUS);
    s.filtering = Gui_Selected(W(), LAUNCHER_ID_FILTERING) == 1;
    ReadIndexed(ANTIALIASING_VALUES, LAUNCHER_ID_ANTIALIASING, &s.antialiasing);

    const int32_t area = Gui_Selected(W(), LAUNCHER_ID_AREA);
    // Choosing an ordinary area gives up the prototype: its name is cleared and its item leaves
    // the list. While the prototype's item is selected, both the area and the prototype stay as
    // the dialog set them.
    if (area < LAUNCHER_AREA_EARLIER_ITEM || s.earlierAreas[0] == '\0') {
        const char* unit = area >= 1 && area <= AREA_CHOICE_COUNT ? AREA_CHOICES[area - 1].unit : "";
        std::snprintf(s.area, sizeof(s.area), "%s", unit);
        if (s.earlierAreas[0] != '\0') {
            s.earlierAreas[0] = '\0';
            Launcher_AddEarlierAreaItem();
        }
    }

    const int32_t skip = Gui_Selected(W(), LAUNCHER_ID_SKIP_INTROS);
    // The position in the list is the stored value, so nothing selected, -1, must not get through.
    if (skip >= SKIP_INTROS_NONE && skip <= SKIP_INTROS_GAME)
        s.skipIntros = skip;
    s.dithering = Gui_Selected(W(), LAUNCHER_ID_DITHERING) == 1;
    s.preloadChunks = 0; // no control shows it: always written off
    s.debugMenu = YesChecked(LAUNCHER_ID_DEBUG_MENU);
    s.logging = YesChecked(LAUNCHER_ID_LOGGING);
    s.discordPresence = YesChecked(LAUNCHER_ID_DISCORD);
    s.dreamcastModels = YesChecked(LAUNCHER_ID_DC_MODELS);
    s.protoAssets = YesChecked(LAUNCHER_ID_PROTO_ASSETS);
    s.gameMovies = Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_DC)   ? GAME_MOVIES_DC
                   : Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_PC) ? GAME_MOVIES_PC
                                                               : GAME_MOVIES_PLAYSTATION;
    ReadIndexed(FPS_VALUES, LAUNCHER_ID_FPS_LIMIT, &s.fpsLimit);

    // One line of options: a line break pasted into the box would end the file's line.
    std::string parameters = Gui_Text(W(), LAUNCHER_ID_PARAMETERS);
    std::replace_if(
        parameters.begin(), parameters.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    CopyUtf8Cut(s.parameters, sizeof(s.parameters), parameters.c_str(), INI_PARAMETERS_ROOM);
}

// Brings the prototype's item in line with the record. An old one is removed first, so a second
// choice replaces it and does not pile up. The new item goes to the end, which has to be position
// LAUNCHER_AREA_EARLIER_ITEM, because selecting and deleting use that index.
void Launcher_AddEarlierAreaItem()
{
    if (Gui_ItemCount(W(), LAUNCHER_ID_AREA) > LAUNCHER_AREA_EARLIER_ITEM)
        Gui_DeleteItem(W(), LAUNCHER_ID_AREA, LAUNCHER_AREA_EARLIER_ITEM);
    const PortSettings& s = s_launcher.settings;
    if (s.earlierAreas[0] == '\0')
        return;
    char date[64];
    Dlg_FormatProtoDate(s.earlierAreas, date, sizeof(date));
    char text[160];
    std::snprintf(text, sizeof(text), "%s: %s", date, s.area);
    Gui_AddItem(W(), LAUNCHER_ID_AREA, text);
}

// Settles what a click does to the controls or runs its dialog. It does not save; Launcher_WndProc
// reads the controls and writes the file once this returns.
void Launcher_OnCommand(GuiWindow* window, int32_t id, int32_t)
{
    char message[LAUNCHER_MESSAGE_SIZE] = "";
    char folder[PORT_PATH_SIZE];
    if (IsPairId(id)) {
        Dlg_CheckYesNo(window, PairYesId(id), id == PairYesId(id));
        return;
    }
    switch (id) {
    case LAUNCHER_ID_DC_MODELS:
        // The search and its message run first, and their result decides the pair: Yes when the
        // disc is there, No when it is not.
        Dlg_CheckYesNo(window, id,
                       RequireDreamcastDisc("The Dreamcast models are read from your own copy of the Dreamcast "
                                            "version of Gravenmark.\n\nPlace your dump of the disc, the .gdi file "
                                            "with all its track files, in this folder:\n\n%s\n\nthen choose Yes "
                                            "again.\n\n(%s)",
                                            "Use DC Models"));
        break;
    case LAUNCHER_ID_DC_MODELS + 1:
    case LAUNCHER_ID_PROTO_ASSETS + 1:
        Dlg_CheckYesNo(window, id - 1, 0);
        break;
    case LAUNCHER_ID_PROTO_ASSETS: {
        // The search may take a while; the cursor is set back before a message box can open.
        Gui_SetBusyCursor(window, true);
        char path[PORT_PATH_SIZE];
        const int found = Earlier_FindAprilPrototype(path, sizeof(path), message, sizeof(message));
        Gui_SetBusyCursor(window, false);
        if (!found) {
            Earlier_ProtoFolder(folder, sizeof(folder));
            MakeFolder(folder);
            ShowPlacement("The prototype assets are read from your own copy of the April 14, 1999 prototype of "
                          "Gravenmark.\n\nPlace your image of its disc (the .cue and .bin, or the .bin alone) in "
                          "this folder, or in a folder inside it:\n\n%s\n\nor place the prototype's archive (.7z or "
                          ".zip, with its date in the name) there and press Extract Earlier Areas, which unpacks it "
                          "into the 1999-04-14 folder. Then choose Yes again.\n\n(%s)",
                          folder, message, "Use Proto Assets");
        }
        Dlg_CheckYesNo(window, id, found);
        break;
    }
    case LAUNCHER_ID_MOVIES_DC:
        // When the disc is missing nothing is checked, so the earlier choice of movies stays.
        if (RequireDreamcastDisc("The Dreamcast movies are read from your own copy of the Dreamcast version of "
                                 "Gravenmark.\n\nPlace your dump of the disc, the .gdi file with all its track files, "
                                 "in this folder:\n\n%s\n\nthen choose DC again.\n\n(%s)",
                                 "Game Movies"))
            CheckMovies(id);
        break;
    case LAUNCHER_ID_MOVIES_PC: {
        Gui_SetBusyCursor(window, true);
        const int found = Launcher_FindPcMovies(message, sizeof(message));
        Gui_SetBusyCursor(window, false);
        if (found) {
            CheckMovies(id);
            break;
        }
        Movie_MoviesFolder(folder, sizeof(folder));
        MakeFolder(folder);
        ShowPlacement("The PC movies are read from your own copy of the 1999 PC version of Gravenmark.\n\nPlace the "
                      ".rpl files from the root of its disc, or an image of the disc (.iso), in this "
                      "folder:\n\n%s\n\nthen choose PC again.\n\n(%s)",
                      folder, message, "Game Movies");
        break;
    }
    case LAUNCHER_ID_MOVIES_PSX:
        CheckMovies(id);
        break;
    case LAUNCHER_ID_KEYBOARD:
        // The result is not needed: after OK the record is already changed, and after Cancel the
        // write that follows stores the same keys again.
        Dlg_KeysDialog(window, &s_launcher.settings, s_launcher.dpi);
        break;
    case LAUNCHER_ID_JOYSTICK:
        Dlg_JoystickDialog(window, &s_launcher.settings, s_launcher.dpi);
        break;
    case LAUNCHER_ID_QOLS:
        Dlg_QolDialog(window, &s_launcher.settings, s_launcher.dpi);
        break;
    case LAUNCHER_ID_EXTRACT:
        Dlg_ExtractDialog(window, s_launcher.dpi);
        break;
    case LAUNCHER_ID_MODS:
        Dlg_ModsDialog(window, &s_launcher.settings, s_launcher.dpi);
        break;
    case LAUNCHER_ID_EARLIER:
        // Only a confirmed choice changes the Area list. The item must be added before it can be
        // selected, and with it selected Launcher_ReadControls keeps the prototype.
        if (Dlg_EarlierDialog(window, &s_launcher.settings, s_launcher.dpi)) {
            Launcher_AddEarlierAreaItem();
            Launcher_SelectComboItem(LAUNCHER_ID_AREA, LAUNCHER_AREA_EARLIER_ITEM);
        }
        break;
    case LAUNCHER_ID_PLAY:
        // On 0 the window stays open, so the player can change something and press Play again.
        if (Launcher_Play())
            OnClose(window);
        break;
    default:
        break;
    }
}

void Launcher_WndProc(GuiWindow* window, int32_t id, int32_t code)
{
    // The answer of the check started in Launcher_Start, not a click on a control. The code is
    // nonzero when there is a newer version.
    if (id == UPDATE_MSG_CHECKED) {
        if (code)
            Gui_SetText(window, LAUNCHER_ID_UPDATE, "Update!");
        return;
    }
    if (id == LAUNCHER_ID_UPDATE) {
        // A nonzero result means the launcher has to close. The button changes no setting, so both
        // ways leave before the write below.
        if (Update_OnButton(window))
            OnClose(window);
        return;
    }
    // Runs before the controls are read, because it may still change them, as when a Yes goes back
    // to No for want of files.
    Launcher_OnCommand(window, id, code);
    const bool change = code == GUI_NOTIFY_CLICKED || code == GUI_NOTIFY_SELECTION ||
                        (id == LAUNCHER_ID_PARAMETERS && code == GUI_NOTIFY_TEXT);
    // Play has already written the file by itself, and a window that was closed meanwhile has no
    // controls to read.
    if (!s_launcher.started || id == LAUNCHER_ID_PLAY || !window->open || !change)
        return;
    Launcher_ReadControls();
    if (Ini_WriteSettings(&s_launcher.settings, s_launcher.iniPath)) {
        ShowLeftOutMod();
        return;
    }
    if (s_launcher.writeFailureShown)
        return;
    s_launcher.writeFailureShown = true;
    ShowWriteFailure();
}

// Starts a program from the launcher's folder without watching it; its standard error stays the
// launcher's.
int Launcher_StartProgram(const char* name)
{
    return StartProgram(name, -1, nullptr);
}

// Returns 1 when the game was started and did not fail at once, else 0. The file is written first
// because the game reads its settings from there, so a failed write stops the start.
int Launcher_Play()
{
    Launcher_ReadControls();
    if (!Ini_WriteSettings(&s_launcher.settings, s_launcher.iniPath)) {
        ShowWriteFailure();
        return 0;
    }
    ShowLeftOutMod();
    const PortSettings& s = s_launcher.settings;
    // One question covers both options, with its words fitted to the number. With PGXP alone it
    // reads: "Use PGXP" is on, this feature is still experimental, it may cause artifacts, and is
    // not recommended.
    if (s.pgxp || s.dreamcastModels) {
        const bool both = s.pgxp && s.dreamcastModels;
        const char* what = both     ? "\"Use PGXP\" and \"Use DC Models\" are"
                           : s.pgxp ? "\"Use PGXP\" is"
                                    : "\"Use DC Models\" is";
        char question[800];
        std::snprintf(question, sizeof(question),
                      "%s on.\n\n%s still EXPERIMENTAL: %s may cause visual artifacts or change how the game plays "
                      "in ways it shouldn't, and %s not recommended for a first run.\n\nDo you want to play with %s "
                      "on anyway?",
                      what, both ? "Both features are" : "This feature is", both ? "they" : "it", both ? "are" : "is",
                      both ? "them" : "it");
        // Declining only stops this start. The options stay on in the controls and in the file.
        if (Gui_MessageBox(W(), question, "Experimental Features", GUI_MESSAGE_QUESTION) != 1)
            return 0;
    }
    if (!DiscFound())
        return 0;
    return StartGame();
}

void Launcher_DreamcastFolder(char* buffer, int size)
{
    Port_ProgramFilePath(buffer, size, "dreamcast");
}

// One movie that the disc must hold, intro.rpl, stands for the whole disc; an image that cannot be
// opened gives 0.
int Launcher_TestPcImage(const char* imagePath)
{
    IsoImage image;
    uint32_t extent = 0, size = 0;
    return Iso_OpenImage(&image, imagePath) && Iso_FindFile(&image, "intro.rpl", &extent, &size);
}

// Looks for the loose file first and opens images only without it. message is written only when
// nothing was found, and may be null when the caller needs just the answer.
int Launcher_FindPcMovies(char* message, int size)
{
    char folder[PORT_PATH_SIZE];
    Movie_MoviesFolder(folder, sizeof(folder));
    char intro[PORT_PATH_SIZE];
    if (Movie_FindLooseFile("intro.rpl", intro, sizeof(intro)))
        return 1;
    MovieImageRead read{"intro.rpl", {}};
    // The callback tests an image without reading the movie out of it, so the read request goes
    // unused.
    if (Movie_FindImage([](const char* image, MovieImageRead*) { return Launcher_TestPcImage(image); }, &read))
        return 1;
    if (message && size > 0)
        std::snprintf(message, size, "no %s and no image of the PC disc holding it in %s", "intro.rpl", folder);
    return 0;
}

// Can be called again for a new run: the record, flags and count start over. The order matters:
// the dpi and the display come before the defaults and the window, and the file is read over the
// defaults so that entries it lacks keep them.
void Launcher_Start()
{
    s_launcher.settings = PortSettings{};
    s_launcher.started = false;
    s_launcher.writeFailureShown = false;
    s_launcher.leftOutModShown = false;
    s_launcher.resolutionCount = 0;
    s_launcher.dpi = Gui_ScreenDpi();
    s_launcher.display = QueryDisplay();
    const SettingsDisplayQuery& display = s_launcher.display;
    // Null tells the defaults that the desktop's size is not known.
    Settings_SetDefaults(&s_launcher.settings, display.desktopKnown ? &display.desktop : nullptr);
    Settings_IniPath(s_launcher.iniPath, sizeof(s_launcher.iniPath));
    Settings_ReadIni(&s_launcher.settings, s_launcher.iniPath); // without a file the defaults stand
    Gui_OpenWindow(W(), nullptr, "Brenmoriat Launcher", Scale(CLIENT_WIDTH), Scale(CLIENT_HEIGHT), 0, 0);
    W()->onCommand = Launcher_WndProc;
    W()->onClose = OnClose;
    Launcher_CreateControls(W());
    Launcher_FillControls();
    // From here on a changed control is written to the file.
    s_launcher.started = true;
    Update_DeleteOldFiles();
    // Started last, since its answer arrives as a notification that sets the text of the Update
    // button, which must exist by then.
    Update_StartCheckThread(W());
}

int Launcher_Main(int argc, char** argv)
{
    if (!Gui_Init(&argc, &argv)) {
        std::fprintf(stderr, "[brenmoriat] launcher: no display to open the window on\n");
        return 1;
    }
    // The window is filled before it is shown, so the player does not see empty controls.
    Launcher_Start();
    Gui_ShowWindow(W());
    // Ends after OnClose has asked to quit, whether the player closed the window, the game was
    // started or an update needs the launcher gone.
    while (!Gui_QuitRequested())
        Gui_RunOnce();
    return 0;
}
