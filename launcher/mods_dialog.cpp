/*
 * Lets the player turn mods on and off in a modal window and stores the choice in the settings
 * only after OK. Dlg_ModsDialog copies the found mods and the saved choice into one shared state,
 * builds the controls from it and runs the window. While it is open, the command handler changes
 * only that state, tests what a mod needs when it is checked, and fills the About panel for the
 * selected row. A list row number is also the index into the enabled flags, so rows must be added
 * in exactly that order.
 */
#include "launcher/mods_dialog.h"

#include "launcher/dialog_frame.h"
#include "common/gm2_intro_search.h"
#include "common/files.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the opener
// gets the launcher's own environment.
extern char** environ;

namespace {

constexpr int32_t CLIENT_WIDTH = 640;
constexpr int32_t CLIENT_HEIGHT = 404;
constexpr int32_t ABOUT_WIDTH = 280;
// Counted in UTF-8 characters, not bytes; Dlg_SetTextUtf8 cuts longer texts here.
constexpr int32_t MAX_CHARACTERS = 1200;

constexpr const char* BUILT_IN_TITLE = "Use GM2 Movie for the Intro";
constexpr const char* BUILT_IN_DESCRIPTION =
    "Plays the intro movie of a new game from Gravenmark 2's extras, sharper (640 x 480 MPEG-2) than the "
    "PlayStation's and the PC version's. Needs your own image of the PlayStation 2 disc of Gravenmark 2 in the gm2 "
    "folder next to the game.";

// Outlives each run of the dialog, so Dlg_ModsDialog must reset it before building the window.
struct ModsState {
    std::array<ModInfo, MODS_MAX_MODS> mods;
    int32_t count = 0;
    std::array<bool, MODS_MAX_MODS + 1> enabled{}; // item 0 the built-in mod, item i folder mod i - 1
    // 0 while nothing is decided, 1 after OK, -1 after Cancel or closing the window.
    int32_t result = 0;
    GuiWindow window;
};
ModsState s_mods;

GuiWindow* W()
{
    return &s_mods.window;
}

void OnClose(GuiWindow*)
{
    // Closing the window counts as Cancel, so the settings stay as they were.
    s_mods.result = -1;
}

constexpr const char* OPENER = "xdg-open";

// The desktop's folder opener, found on the PATH; false when there is none.
bool FindOpener(std::string* path)
{
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "";
    // The <= lets an empty last entry count, which means the current folder: "/usr/bin:" has 9
    // characters, so the second pass starts at 9 and tries "./xdg-open". An unset PATH gives the
    // same single try.
    for (size_t start = 0; start <= folders.size();) {
        // After the last colon find gives npos, which min turns into the end of the string.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/" + OPENER;
        if (access(candidate.c_str(), X_OK) == 0) {
            *path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Opens the folder with the desktop's opener: no files of the launcher passed on, and the child
// reaped when it ends, so that no zombie is left.
void OpenModsFolder()
{
    char folder[PORT_PATH_SIZE];
    Launcher_ModsFolder(folder, sizeof(folder));
    // A folder that already exists is fine; after any other failure there is nothing to open, and
    // the function returns without a message.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST)
        return;
    std::string opener;
    // The extra 160 bytes hold the sentence around a path of full length.
    char text[PORT_PATH_SIZE + 160];
    if (!FindOpener(&opener)) {
        std::snprintf(text, sizeof(text), "No program to open folders (%s) was found. Open this folder yourself:\n\n%s",
                      OPENER, folder);
        Gui_MessageBox(W(), text, "Mods", GUI_MESSAGE_INFO);
        return;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    char* const arguments[] = {opener.data(), folder, nullptr};
    pid_t child = 0;
    // Descriptors from 3 up are closed in the child, which keeps standard input, output and error.
    // If that action can't be added, nothing is spawned and the message below appears.
    const bool started = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                         posix_spawn(&child, opener.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        std::snprintf(text, sizeof(text), "%s could not be started. Open this folder yourself:\n\n%s", OPENER, folder);
        Gui_MessageBox(W(), text, "Mods", GUI_MESSAGE_INFO);
        return;
    }
    try {
        // The wait runs on its own thread so that the window stays usable while the opener runs.
        // The process id is captured by value because this function returns first.
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the wait happens here and blocks until the opener ends.
        waitpid(child, nullptr, 0);
    }
}

} // namespace

void Launcher_ModsFolder(char* buffer, int size)
{
    Mods_Folder(buffer, size);
}

// Gives 1 when the mod names no file or at least one match is found next to the game, otherwise 0.
// The message may be null and is written only on a 0.
int Launcher_ModRequirement(const ModInfo& mod, char* message, int size)
{
    if (mod.requiredFile[0] == '\0')
        return 1;
    char program[PORT_PATH_SIZE];
    Port_ProgramFolder(program, sizeof(program));
    std::string pattern = std::string(program) + "/" + mod.requiredFile;
    for (char& c : pattern)
        if (c == '\\')
            c = '/';
    // The last slash splits folder from file name: "data\disc.iso" becomes
    // "<program>/data/disc.iso", searched as "disc.iso" in "<program>/data". The slash added after
    // the program folder means that one is always found.
    const size_t slash = pattern.rfind('/');
    if (!FileSearch_List(pattern.substr(0, slash).c_str(), pattern.substr(slash + 1).c_str()).empty())
        return 1;
    if (message && size > 0) {
        if (mod.missing[0])
            std::snprintf(message, size, "%s\n\n(It needs %s next to the game: %s)", mod.missing, mod.requiredFile,
                          program);
        else
            std::snprintf(message, size, "This mod needs %s next to the game:\n\n%s", mod.requiredFile, program);
    }
    return 0;
}

// Mod texts come from files, so they are validated first: the GLib calls below need valid UTF-8.
// Invalid text is shown as empty.
void Dlg_SetTextUtf8(GuiWindow* window, int32_t id, const char* text)
{
    if (!g_utf8_validate(text, -1, nullptr)) {
        Gui_SetText(window, id, "");
        return;
    }
    if (g_utf8_strlen(text, -1) <= MAX_CHARACTERS) {
        Gui_SetText(window, id, text);
        return;
    }
    // The cut is at the byte where character 1200 begins, counted from 0, so no multi-byte
    // character is split; 1200 two-byte characters keep 2400 bytes.
    const std::string cut(text, g_utf8_offset_to_pointer(text, MAX_CHARACTERS) - text);
    Gui_SetText(window, id, cut.c_str());
}

int Dlg_ModsCheckRequirement(int32_t item, char* message, int size)
{
    // Emptied first, so that the caller has a valid string even when a check writes none.
    if (message && size > 0)
        message[0] = '\0';
    if (item == 0)
        return Mods_Gm2IntroCheck(message, size) ? 1 : 0;
    // Keeps the item - 1 below inside the listed mods.
    if (item < 1 || item > s_mods.count)
        return 0;
    return Launcher_ModRequirement(s_mods.mods[item - 1], message, size);
}

// Any number outside 0 to count shows the hint instead of a mod.
void Dlg_ModsShowAbout(int32_t item)
{
    char message[MODS_DIALOG_TEXT_SIZE];
    char text[MODS_DIALOG_TEXT_SIZE];
    if (item < 0 || item > s_mods.count) {
        for (const int32_t id : {MODS_ID_TITLE, MODS_ID_AUTHOR, MODS_ID_REQUIREMENT, MODS_ID_LOCATION})
            Gui_SetText(W(), id, "");
        Gui_SetText(W(), MODS_ID_DESCRIPTION, "Choose a mod in the list to read about it.");
        return;
    }
    if (item == 0) {
        // Only the result is used here; the message itself is shown when the player checks the
        // item.
        const bool found = Dlg_ModsCheckRequirement(0, message, sizeof(message)) != 0;
        Gui_SetText(W(), MODS_ID_TITLE, BUILT_IN_TITLE);
        Gui_SetText(W(), MODS_ID_AUTHOR, "By Brenmoriat");
        Gui_SetText(W(), MODS_ID_DESCRIPTION, BUILT_IN_DESCRIPTION);
        Gui_SetText(W(), MODS_ID_LOCATION, "Built into the game.");
        Gui_SetText(W(), MODS_ID_REQUIREMENT,
                    found ? "Needs files of your own: found."
                          : "Needs files of your own: not found yet. Turn it on to see where they go.");
        return;
    }
    const ModInfo& mod = s_mods.mods[item - 1];
    const bool found = Launcher_ModRequirement(mod, message, sizeof(message)) != 0;
    Dlg_SetTextUtf8(W(), MODS_ID_TITLE, mod.name);
    std::snprintf(text, sizeof(text), "By %s", mod.author);
    Dlg_SetTextUtf8(W(), MODS_ID_AUTHOR, mod.author[0] ? text : "");
    Dlg_SetTextUtf8(W(), MODS_ID_DESCRIPTION,
                    mod.description[0] ? mod.description : "(No description in its mod.ini.)");
    std::snprintf(text, sizeof(text), "In the mods folder: %s", mod.folder);
    Dlg_SetTextUtf8(W(), MODS_ID_LOCATION, text);
    if (mod.requiredFile[0])
        std::snprintf(text, sizeof(text), "Needs %s next to the game: %s", mod.requiredFile,
                      found ? "found." : "not found yet.");
    // Without a required file, text still holds the location line from above, so the condition is
    // tested again here.
    Dlg_SetTextUtf8(W(), MODS_ID_REQUIREMENT, mod.requiredFile[0] ? text : "Needs nothing more.");
}

void Dlg_ModsWndProc(GuiWindow* window, int32_t id, int32_t code)
{
    if (id == MODS_ID_LIST && code == GUI_NOTIFY_SELECTION) {
        Dlg_ModsShowAbout(Gui_Selected(window, MODS_ID_LIST));
        return;
    }
    if (id == MODS_ID_LIST && code == GUI_NOTIFY_CHECK) {
        // The row whose check changed, which need not be the selected one.
        const int32_t item = Gui_Control(window, MODS_ID_LIST)->changedItem;
        if (item < 0 || item > s_mods.count)
            return;
        bool checked = Gui_IsItemChecked(window, MODS_ID_LIST, item);
        char message[MODS_DIALOG_TEXT_SIZE];
        // Done before the requirement test, so that the folder is there when the message sends the
        // player to it.
        if (checked && item == 0) {
            char gm2[PORT_PATH_SIZE];
            Pss_Gm2Folder(gm2, sizeof(gm2));
            mkdir(gm2, 0755); // where its files go, named by the message; an existing one is what is wanted
        }
        // Only turning a mod on is tested; turning it off always succeeds.
        if (checked && !Dlg_ModsCheckRequirement(item, message, sizeof(message))) {
            // A change the program makes never comes back as a command, so the check is cleared here.
            Gui_MessageBox(window, g_utf8_validate(message, -1, nullptr) ? message : "",
                           Gui_ItemText(window, MODS_ID_LIST, item), GUI_MESSAGE_INFO);
            Gui_SetItemCheck(window, MODS_ID_LIST, item, false);
            checked = false;
        }
        // Takes the final state, after a refused check was cleared.
        s_mods.enabled[item] = checked;
        return;
    }
    if (code != GUI_NOTIFY_CLICKED)
        return;
    if (id == MODS_ID_OPEN_FOLDER)
        OpenModsFolder();
    else if (id == MODS_ID_OK)
        s_mods.result = 1;
    else if (id == MODS_ID_CANCEL)
        s_mods.result = -1;
}

// Gives 1 when OK was chosen and the settings were rewritten, 0 when they were left alone.
int Dlg_ModsDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi)
{
    s_mods.count = Mods_ListMods(s_mods.mods.data(), MODS_MAX_MODS);
    s_mods.enabled = {};
    s_mods.result = 0;
    s_mods.enabled[0] = settings->gm2Intro != 0;
    // Saved mods are matched by folder name, ignoring case. A saved name with no listed folder
    // gets no row, so OK drops it from the settings.
    for (int32_t i = 0; i < s_mods.count; ++i)
        for (int32_t m = 0; m < settings->modCount && m < SETTINGS_MAX_MODS; ++m)
            if (strcasecmp(s_mods.mods[i].folder, settings->mods[m]) == 0)
                s_mods.enabled[i + 1] = true;

    Dlg_CreateWindow(W(), owner, "Mods", CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
    W()->onCommand = Dlg_ModsWndProc;
    W()->onClose = OnClose;
    Dlg_CreateChild(W(), GUI_LABEL, "Turn a mod on with its check; choose one to read about it.",
                    {GUI_WINDOW_AREA, 0, 0, 2}, 616, 18, GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);
    Dlg_CreateChild(W(), GUI_LIST, "", {GUI_WINDOW_AREA, 0, 1}, 300, 314, MODS_ID_LIST, dpi, GUI_STYLE_CHECKS);
    Gui_AddColumn(W(), MODS_ID_LIST, "Mod", Dlg_Scale(186, dpi));
    Gui_AddColumn(W(), MODS_ID_LIST, "Kind", Dlg_Scale(90, dpi));
    Gui_AddItem(W(), MODS_ID_LIST, BUILT_IN_TITLE);
    Gui_SetSecondColumn(W(), MODS_ID_LIST, 0, "Built in");
    for (int32_t i = 0; i < s_mods.count; ++i) {
        // A row is added even when the name is not valid UTF-8; skipping it would shift every
        // later row away from its flag.
        Gui_AddItem(W(), MODS_ID_LIST, g_utf8_validate(s_mods.mods[i].name, -1, nullptr) ? s_mods.mods[i].name : "");
        Gui_SetSecondColumn(W(), MODS_ID_LIST, i + 1, "Mods folder");
    }
    for (int32_t item = 0; item <= s_mods.count; ++item)
        Gui_SetItemCheck(W(), MODS_ID_LIST, item, s_mods.enabled[item]);
    // The About panel's texts keep its width: the title, the author and the location are cut, the
    // description and the requirement wrap.
    const int32_t about = Dlg_CreateGroup(W(), "About", {GUI_WINDOW_AREA, 1, 1}, 304, 320, dpi);
    Dlg_CreateChild(W(), GUI_LABEL, "", {about, 0, 0}, ABOUT_WIDTH, 24, MODS_ID_TITLE, dpi, GUI_STYLE_ELLIPSIZE);
    Dlg_CreateChild(W(), GUI_LABEL, "", {about, 0, 1}, ABOUT_WIDTH, 20, MODS_ID_AUTHOR, dpi, GUI_STYLE_ELLIPSIZE);
    Dlg_CreateChild(W(), GUI_LABEL, "", {about, 0, 2}, ABOUT_WIDTH, 150, MODS_ID_DESCRIPTION, dpi, GUI_STYLE_WRAP);
    Dlg_CreateChild(W(), GUI_LABEL, "", {about, 0, 3}, ABOUT_WIDTH, 48, MODS_ID_REQUIREMENT, dpi, GUI_STYLE_WRAP);
    Dlg_CreateChild(W(), GUI_LABEL, "", {about, 0, 4}, ABOUT_WIDTH, 20, MODS_ID_LOCATION, dpi, GUI_STYLE_PATH);
    static constexpr DlgButton BUTTONS[] = {
        {"Open Mods Folder", MODS_ID_OPEN_FOLDER, 140}, {"OK", MODS_ID_OK, 84, true}, {"Cancel", MODS_ID_CANCEL, 84}};
    Dlg_CreateButtonRow(W(), {GUI_WINDOW_AREA, 0, 2, 2}, BUTTONS, 1, dpi);
    Gui_Select(W(), MODS_ID_LIST, 0);
    // Fills the panel for the first row directly instead of relying on a selection notification.
    Dlg_ModsShowAbout(0);
    Dlg_RunModal(owner, W(), &s_mods.result, true);
    if (s_mods.result != 1)
        return 0;
    settings->gm2Intro = s_mods.enabled[0] ? 1 : 0;
    settings->modCount = 0;
    // Checked mods are packed in list order: with the first and third checked, they take slots 0
    // and 1. Once SETTINGS_MAX_MODS are stored, further ones are left out.
    for (int32_t i = 0; i < s_mods.count && settings->modCount < SETTINGS_MAX_MODS; ++i)
        if (s_mods.enabled[i + 1])
            std::snprintf(settings->mods[settings->modCount++], SETTINGS_MOD_NAME_SIZE, "%s", s_mods.mods[i].folder);
    return 1;
}

// Null unless the dialog is open, so callers must test the result.
GuiWindow* Dlg_ModsWindow()
{
    return s_mods.window.open ? &s_mods.window : nullptr;
}
