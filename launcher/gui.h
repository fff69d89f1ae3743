// The launcher's thin layer over GTK 3: top-level windows holding controls laid out in grids
// (areas), each control known by its id, and message boxes. The control table of a window is the model
// the launcher reads and writes; the GTK widgets only mirror it. Without a display the same
// tables work alone (no widgets), which lets the window's logic run in tests.
//
// As the launcher's windows expect: a change the program makes to a control never comes back as
// a command; a user's click, list choice or typing does, through the window's command handler.
// Plain check boxes do not check themselves when clicked: the program sets them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

constexpr int GUI_MAX_CONTROLS = 96;
constexpr int GUI_MAX_AREAS = 16;
constexpr int32_t GUI_NO_ID = -1;
constexpr int32_t GUI_WINDOW_AREA = 0; // the grid of the window's client area

enum GuiKind : int32_t {
    GUI_LABEL,
    GUI_GROUP,
    GUI_BUTTON,
    GUI_DEFAULT_BUTTON,
    GUI_CHECK,      // checked only by the program
    GUI_AUTO_CHECK, // checks and clears itself when clicked
    GUI_COMBO,      // drop-down list
    GUI_EDIT,       // one-line text box
    GUI_LIST,       // a list of rows, one or two text columns, optionally with a check each
};

// Label styles.
enum GuiStyle : uint32_t {
    GUI_STYLE_NONE = 0,
    GUI_STYLE_RIGHT = 1,    // text at the right end
    GUI_STYLE_CENTRE = 2,   // text centred
    GUI_STYLE_DISABLED = 4, // shown greyed
    GUI_STYLE_CHECKS = 8,   // list: a check box on each row, turned by the user's click
    GUI_STYLE_WRAP = 16,    // label: text from the top, wrapped at the label's width
    // A label that keeps its width and cuts a longer text: at its end, or in its middle (a path).
    GUI_STYLE_ELLIPSIZE = 32,
    GUI_STYLE_PATH = 64,
    GUI_STYLE_FILL = 128,  // takes the width its row leaves over
    GUI_STYLE_TRAIL = 256, // pushed to the end of its row (a dialog's OK and Cancel)
};

// Where a control or an area goes: a cell of an area's grid, spanning columns x rows cells. A
// column is as wide as its widest control needs, so texts decide the layout, not fixed positions.
struct GuiCell {
    int32_t area = GUI_WINDOW_AREA;
    int32_t column = 0;
    int32_t row = 0;
    int32_t columns = 1;
    int32_t rows = 1;
};

// The notification codes a command carries.
enum GuiNotify : int32_t {
    GUI_NOTIFY_CLICKED = 0,
    GUI_NOTIFY_SELECTION = 1,    // a list's selection changed
    GUI_NOTIFY_TEXT = 0x300,     // a text box's text changed
    GUI_NOTIFY_CHECK = 0x301,    // a list row's check was turned (the row in changedItem)
    GUI_NOTIFY_ACTIVATE = 0x302, // a list row was double-clicked (the row in changedItem)
};

enum GuiMessageKind : int32_t {
    GUI_MESSAGE_ERROR,
    GUI_MESSAGE_INFO,
    GUI_MESSAGE_QUESTION, // Yes and No, No the default
};

struct GuiControl {
    int32_t id = GUI_NO_ID;
    GuiKind kind = GUI_LABEL;
    GtkWidget* widget = nullptr; // null without a display
    std::string text;            // caption, or the text box's text (UTF-8)
    std::vector<std::string> items;
    std::vector<std::string> secondColumn; // list: the second column's text of each row
    std::vector<bool> itemChecks;          // list with checks: each row's check
    int32_t changedItem = -1;              // list: the row of the last check or activation
    uint32_t style = GUI_STYLE_NONE;
    int32_t selected = -1; // list item, -1 none
    int32_t maxLength = 0; // text box, characters; 0 = no limit
    bool checked = false;
    bool enabled = true;
    std::string tooltip;
};

struct GuiWindow;
using GuiCommandHandler = void (*)(GuiWindow* window, int32_t id, int32_t code);
// Returns true when it took the key (the key then goes no further).
using GuiKeyHandler = bool (*)(GuiWindow* window, uint32_t key);
using GuiCloseHandler = void (*)(GuiWindow* window);

struct GuiWindow {
    GtkWidget* window = nullptr;
    std::array<GtkWidget*, GUI_MAX_AREAS> areas{}; // their grids; null without a display
    int32_t areaCount = 0;
    std::array<GuiControl, GUI_MAX_CONTROLS> controls;
    int32_t count = 0;
    GuiCommandHandler onCommand = nullptr;
    GuiKeyHandler onKey = nullptr;
    GuiCloseHandler onClose = nullptr;
    int32_t* escapeResult = nullptr; // when set, an Escape no handler takes stores -1 here
    bool open = false;               // from Gui_OpenWindow to Gui_DestroyWindow
    bool enabled = true;             // a disabled window takes no input
};

// Opens GTK on the display; 0 when there is none (the layer then works without widgets).
int Gui_Init(int* argc, char*** argv);
// The screen's logical pixels per inch (96 without a display).
int32_t Gui_ScreenDpi();

// A top-level window whose client area is at least width x height pixels (more when its controls
// need it), not resizable; with an owner it is that window's dialog, placed offsetX, offsetY
// pixels from the owner's top-left corner.
void Gui_OpenWindow(GuiWindow* window, GuiWindow* owner, const char* title, int32_t width, int32_t height,
                    int32_t offsetX, int32_t offsetY);
void Gui_ShowWindow(GuiWindow* window);
void Gui_DestroyWindow(GuiWindow* window);
void Gui_EnableWindow(GuiWindow* window, bool enabled);
void Gui_PresentWindow(GuiWindow* window);
void Gui_SetBusyCursor(GuiWindow* window, bool busy);

// A control in a cell, at least width x height pixels (0: what its text needs; a drop-down
// list's height is left to it). Null, with a line, when the window's table is full.
GuiControl* Gui_AddControl(GuiWindow* window, GuiKind kind, const char* text, GuiCell cell, int32_t width,
                           int32_t height, int32_t id, uint32_t style = GUI_STYLE_NONE);
// A grid in a cell, for controls that line up among themselves; GUI_STYLE_FILL and
// GUI_STYLE_TRAIL place it as they place a control. A group box (GUI_GROUP) holds one: its
// area. -1, with a line, when the window has no area left.
int32_t Gui_AddArea(GuiWindow* window, GuiCell cell, uint32_t style = GUI_STYLE_NONE);
int32_t Gui_AddGroup(GuiWindow* window, const char* text, GuiCell cell, int32_t width, int32_t height);
GuiControl* Gui_Control(GuiWindow* window, int32_t id);
void Gui_SetTooltip(GuiControl* control, const char* text);
void Gui_SetDefaultButton(GuiWindow* window, int32_t id);

// The program's changes (no command follows). Unknown ids are ignored.
void Gui_SetText(GuiWindow* window, int32_t id, const char* text);
void Gui_SetCheck(GuiWindow* window, int32_t id, bool checked);
void Gui_Enable(GuiWindow* window, int32_t id, bool enabled);
void Gui_SetMaxLength(GuiWindow* window, int32_t id, int32_t characters);
void Gui_AddItem(GuiWindow* window, int32_t id, const char* text);
void Gui_DeleteItem(GuiWindow* window, int32_t id, int32_t index);
void Gui_Select(GuiWindow* window, int32_t id, int32_t index);
void Gui_ClearItems(GuiWindow* window, int32_t id);
// A list's column titles and widths (before its rows are added); a second column's text.
void Gui_AddColumn(GuiWindow* window, int32_t id, const char* title, int32_t width);
void Gui_SetSecondColumn(GuiWindow* window, int32_t id, int32_t index, const char* text);
void Gui_SetItemCheck(GuiWindow* window, int32_t id, int32_t index, bool checked);
bool Gui_IsItemChecked(GuiWindow* window, int32_t id, int32_t index);

// The model's state ("" / false / -1 / 0 for unknown ids).
const char* Gui_Text(GuiWindow* window, int32_t id);
bool Gui_IsChecked(GuiWindow* window, int32_t id);
int32_t Gui_Selected(GuiWindow* window, int32_t id);
int32_t Gui_ItemCount(GuiWindow* window, int32_t id);
const char* Gui_ItemText(GuiWindow* window, int32_t id, int32_t index);

// What the user does; the widgets' signals come here, and tests call them without a display.
// A disabled control or window takes nothing.
void Gui_UserClick(GuiWindow* window, int32_t id);
void Gui_UserSelect(GuiWindow* window, int32_t id, int32_t index);
void Gui_UserType(GuiWindow* window, int32_t id, const char* text);
// A list row's check turned by a click, and a row double-clicked.
void Gui_UserCheckItem(GuiWindow* window, int32_t id, int32_t index);
void Gui_UserActivate(GuiWindow* window, int32_t id, int32_t index);
// key is a GDK key value, as on the keyboard without Shift (Num Lock kept).
// True when a handler took it.
bool Gui_UserKey(GuiWindow* window, uint32_t key);
void Gui_UserClose(GuiWindow* window);

// A modal message box; 1 for OK or Yes, 0 for No or closing.
int Gui_MessageBox(GuiWindow* owner, const char* text, const char* title, GuiMessageKind kind);
// A file chooser opened in the folder, showing the files that match one of the patterns
// ("*.cue", ...; null ends the list): 1 with the chosen file's path, 0 when none was chosen or
// the path does not fit.
int Gui_ChooseFile(GuiWindow* owner, const char* title, const char* folder, const char* const* patterns, char* path,
                   int size);

// Width in pixels of a text in the controls' font, and of a list's scroll bar.
int32_t Gui_TextWidth(GuiWindow* window, const char* text);
int32_t Gui_ScrollBarWidth();

// From any thread: the window's command handler gets (id, code), or the control id gets the
// text, on the main thread in a later Gui_RunOnce; nothing happens when the window has been
// destroyed meanwhile.
void Gui_Post(GuiWindow* window, int32_t id, int32_t code);
void Gui_PostText(GuiWindow* window, int32_t id, const char* text);

// Waits for and handles the next event. Without a display it delivers what was posted, else
// runs the next step of the headless script, and asks to quit when there is none.
void Gui_RunOnce();
void Gui_RequestQuit();
bool Gui_QuitRequested();

// For tests without a display: the steps Gui_RunOnce runs (false ends the script), the answer of
// every message box, and the message boxes shown. Gui_ResetHeadless clears all of it and the quit.
void Gui_SetHeadlessScript(std::function<bool()> step);
void Gui_SetHeadlessAnswer(int answer);
// The file every chooser returns without a display (empty: none chosen).
void Gui_SetHeadlessChoice(const std::string& path);
const std::vector<std::string>& Gui_HeadlessMessages();
void Gui_ResetHeadless();
// For tests: with false the layer works without widgets even though GTK is open; with true it
// uses the display again (when Gui_Init found one).
void Gui_UseDisplay(bool use);
