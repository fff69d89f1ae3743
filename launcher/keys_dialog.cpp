/*
 * Lets the player bind keys and mouse buttons to actions, on a static copy of the settings that
 * reaches the caller's record only through OK. Each action has two slots, numbered through both
 * key tables. A click on a slot's button makes it the capturing slot; the next key goes to OnKey,
 * which gets its name from Dlg_KeyName and stores it with Assign. The button texts are derived
 * from the copy and the capture state, so a change of either must be followed by a refresh of the
 * slots concerned.
 */
#include "launcher/keys_dialog.h"

#include "launcher/dialog_frame.h"

#include <gdk/gdkkeysyms.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

// The order must be that of the record's binding tables, as one index serves both. The joystick
// dialog labels its lists from here too.
const char* const DLG_ACTION_NAMES[SETTINGS_ACTION_COUNT] = {
    "Up",          "Down",   "Left",       "Right",   "Jump",      "Feed",       "Attack",
    "Telekinesis", "Crouch", "Look Right", "Stealth", "Look Left", "Glyph Menu", "Pause Menu",
};

namespace {

constexpr int32_t NO_CAPTURE = -1;
constexpr int MOUSE_ACTIONS = 3;
constexpr const char* MOUSE_ACTION_NAMES[MOUSE_ACTIONS] = {"Attack", "Telekinesis", "Aim"};
// An item's position is stored as the mouse field's value, so this order has to match the names
// the ini writer uses for the same numbers.
constexpr const char* MOUSE_ITEMS[] = {"None", "Left Mouse", "Middle Mouse", "Right Mouse", "Mouse 4", "Mouse 5"};

// One key symbol and the name stored for it. Several keys may share a name, but a second row for
// the same key would never be reached.
struct KeyNameRow {
    uint32_t key;
    const char* name;
};
// The numeric pad's keys without Num Lock are named as the keys they stand for.
constexpr KeyNameRow KEY_NAMES[] = {
    {GDK_KEY_Tab, "Tab"},
    {GDK_KEY_ISO_Left_Tab, "Tab"},
    {GDK_KEY_Return, "Return"},
    {GDK_KEY_KP_Enter, "Keypad Enter"},
    {GDK_KEY_Shift_L, "Left Shift"},
    {GDK_KEY_Shift_R, "Right Shift"},
    {GDK_KEY_Control_L, "Left Ctrl"},
    {GDK_KEY_Control_R, "Right Ctrl"},
    {GDK_KEY_Alt_L, "Left Alt"},
    {GDK_KEY_Alt_R, "Right Alt"},
    {GDK_KEY_ISO_Level3_Shift, "Right Alt"}, // the right Alt key of most layouts
    {GDK_KEY_Caps_Lock, "CapsLock"},
    {GDK_KEY_Escape, "Escape"},
    {GDK_KEY_space, "Space"},
    {GDK_KEY_Page_Up, "PageUp"},
    {GDK_KEY_Page_Down, "PageDown"},
    {GDK_KEY_End, "End"},
    {GDK_KEY_Home, "Home"},
    {GDK_KEY_Left, "Left"},
    {GDK_KEY_Up, "Up"},
    {GDK_KEY_Right, "Right"},
    {GDK_KEY_Down, "Down"},
    {GDK_KEY_Insert, "Insert"},
    {GDK_KEY_Delete, "Delete"},
    {GDK_KEY_KP_Page_Up, "PageUp"},
    {GDK_KEY_KP_Page_Down, "PageDown"},
    {GDK_KEY_KP_End, "End"},
    {GDK_KEY_KP_Home, "Home"},
    {GDK_KEY_KP_Left, "Left"},
    {GDK_KEY_KP_Up, "Up"},
    {GDK_KEY_KP_Right, "Right"},
    {GDK_KEY_KP_Down, "Down"},
    {GDK_KEY_KP_Insert, "Insert"},
    {GDK_KEY_KP_Delete, "Delete"},
    {GDK_KEY_KP_Multiply, "Keypad *"},
    {GDK_KEY_KP_Add, "Keypad +"},
    {GDK_KEY_KP_Subtract, "Keypad -"},
    {GDK_KEY_KP_Decimal, "Keypad ."},
    {GDK_KEY_KP_Divide, "Keypad /"},
    {GDK_KEY_semicolon, ";"},
    {GDK_KEY_equal, "="},
    {GDK_KEY_comma, ","},
    {GDK_KEY_minus, "-"},
    {GDK_KEY_period, "."},
    {GDK_KEY_slash, "/"},
    {GDK_KEY_grave, "`"},
    {GDK_KEY_bracketleft, "["},
    {GDK_KEY_backslash, "\\"},
    {GDK_KEY_bracketright, "]"},
    {GDK_KEY_apostrophe, "'"},
};

// Names made from a range of keys: "%c" for digits and letters, "Keypad %d", "F%d".
struct KeyRangeRow {
    uint32_t first;
    uint32_t last;
    const char* format;
    int32_t base; // the number or character of first
};
// Letters give the same name in either case: GDK_KEY_b is one past GDK_KEY_a, so 'A' + 1 is
// printed as "B".
constexpr KeyRangeRow KEY_RANGES[] = {
    {GDK_KEY_0, GDK_KEY_9, "%c", '0'},   {GDK_KEY_A, GDK_KEY_Z, "%c", 'A'},
    {GDK_KEY_a, GDK_KEY_z, "%c", 'A'},   {GDK_KEY_KP_0, GDK_KEY_KP_9, "Keypad %d", 0},
    {GDK_KEY_F1, GDK_KEY_F11, "F%d", 1},
};
constexpr int KEY_RANGE_NAME_SIZE = 16;

struct KeysDialogState {
    PortSettings copy;
    GuiWindow window;
    int32_t capture = NO_CAPTURE; // the slot waiting for a key
    int32_t result = 0;           // 0 open, 1 OK, -1 cancel
    int32_t dpi = 96;
    // Holds the last name made from a range. The next such Dlg_KeyName call overwrites it, so a
    // caller has to copy a name it wants to keep.
    char rangeName[KEY_RANGE_NAME_SIZE];
};
KeysDialogState s_keys;

char* SlotName(int32_t slot)
{
    // Slots 0 to 13 are the main keys and 14 to 27 the alternate ones, so slot 16 is the alternate
    // key of action 2, Left. The pointer leads into the copy, and writing through it changes the
    // binding.
    return slot < SETTINGS_ACTION_COUNT ? s_keys.copy.keys[slot]
                                        : s_keys.copy.alternateKeys[slot - SETTINGS_ACTION_COUNT];
}

int32_t* MouseField(PortSettings* settings, int action)
{
    int32_t* const fields[MOUSE_ACTIONS] = {&settings->mouseAttack, &settings->mouseTelekinesis, &settings->mouseAim};
    return fields[action];
}

void RefreshSlot(int32_t slot)
{
    Gui_SetText(&s_keys.window, KEYS_ID_FIRST_SLOT + slot, Dlg_KeysButtonText(slot).c_str());
}

void SetName(char* slot, const char* name)
{
    std::snprintf(slot, SETTINGS_BINDING_SIZE, "%s", name);
}

// Another slot holding the new name (keys and alternate keys alike) takes the capturing slot's
// previous name, so that two actions swap keys instead of sharing one.
void Assign(const char* name)
{
    // A slot must be capturing here: NO_CAPTURE would index before the table.
    const int32_t slot = s_keys.capture;
    // Copied before anything changes. With Jump on "Space" and Feed on "F", pressing F for Jump
    // gives Feed "Space" and Jump "F". If the capturing slot was empty, the other one becomes
    // empty.
    char previous[SETTINGS_BINDING_SIZE];
    SetName(previous, SlotName(slot));
    for (int32_t other = 0; other < KEYS_SLOT_COUNT; ++other) {
        if (other != slot && SlotName(other)[0] != '\0' && strcasecmp(SlotName(other), name) == 0) {
            SetName(SlotName(other), previous);
            RefreshSlot(other);
        }
    }
    SetName(SlotName(slot), name);
}

void EndCapture()
{
    const int32_t slot = s_keys.capture;
    // Cleared before the refresh, because Dlg_KeysButtonText shows the prompt for as long as the
    // slot is the capturing one.
    s_keys.capture = NO_CAPTURE;
    if (slot != NO_CAPTURE)
        RefreshSlot(slot);
}

bool OnKey(GuiWindow*, uint32_t key)
{
    // Escape cancels the dialog only when no slot waits. During a capture it has a name like other
    // keys and gets bound.
    if (s_keys.capture == NO_CAPTURE) {
        if (key != GDK_KEY_Escape)
            return false;
        s_keys.result = -1;
        return true;
    }
    // While a slot waits, every key is the dialog's: none moves the focus or presses a button.
    if (key == GDK_KEY_BackSpace) {
        SlotName(s_keys.capture)[0] = '\0';
        EndCapture();
    } else if (const char* name = Dlg_KeyName(key)) {
        // A key without a name is swallowed, and the slot goes on waiting.
        Assign(name);
        EndCapture();
    }
    return true;
}

void OnMouseChoice(int action)
{
    // The new choice is written last, as another action holding it first takes this one's old
    // button. With Attack on 1 and Aim on 3, choosing 3 for Attack leaves Aim on 1. None is not
    // swapped, so actions may share it.
    const int32_t value = Gui_Selected(&s_keys.window, KEYS_ID_FIRST_MOUSE + action);
    int32_t* field = MouseField(&s_keys.copy, action);
    for (int other = 0; other < MOUSE_ACTIONS; ++other) {
        int32_t* otherField = MouseField(&s_keys.copy, other);
        if (other != action && value != MOUSE_NONE && *otherField == value) {
            *otherField = *field;
            Gui_Select(&s_keys.window, KEYS_ID_FIRST_MOUSE + other, *field);
        }
    }
    *field = value;
}

void OnCommand(GuiWindow*, int32_t id, int32_t code)
{
    if (id >= KEYS_ID_FIRST_SLOT && id < KEYS_ID_FIRST_SLOT + KEYS_SLOT_COUNT) {
        const int32_t slot = id - KEYS_ID_FIRST_SLOT;
        const int32_t previous = s_keys.capture;
        // A second click on the waiting slot ends the capture with its key unchanged; a click on
        // another slot moves the capture there. The old slot is refreshed as well, or its button
        // would keep the prompt.
        s_keys.capture = previous == slot ? NO_CAPTURE : slot;
        if (previous != NO_CAPTURE)
            RefreshSlot(previous);
        RefreshSlot(slot);
    } else if (id >= KEYS_ID_FIRST_MOUSE && id < KEYS_ID_FIRST_MOUSE + MOUSE_ACTIONS) {
        if (code == GUI_NOTIFY_SELECTION)
            OnMouseChoice(id - KEYS_ID_FIRST_MOUSE);
    } else if (id == KEYS_ID_INVERT_YES || id == KEYS_ID_INVERT_YES + 1) {
        s_keys.copy.invertAim = id == KEYS_ID_INVERT_YES;
        Dlg_KeysRefresh();
    } else if (id == KEYS_ID_OK) {
        s_keys.result = 1;
    } else if (id == KEYS_ID_CANCEL) {
        s_keys.result = -1;
    } else if (id == KEYS_ID_DEFAULTS) {
        PortSettings defaults;
        Settings_SetDefaults(&defaults, nullptr); // only the bindings are read
        std::memcpy(s_keys.copy.keys, defaults.keys, sizeof(defaults.keys));
        std::memcpy(s_keys.copy.alternateKeys, defaults.alternateKeys, sizeof(defaults.alternateKeys));
        for (int action = 0; action < MOUSE_ACTIONS; ++action)
            *MouseField(&s_keys.copy, action) = *MouseField(&defaults, action);
        s_keys.copy.invertAim = defaults.invertAim;
        // Ends a capture in progress, so that the refresh shows the default there instead of the
        // prompt.
        s_keys.capture = NO_CAPTURE;
        Dlg_KeysRefresh();
    }
}

void OnClose(GuiWindow*)
{
    s_keys.result = -1;
}

void CreateControls()
{
    GuiWindow* w = &s_keys.window;
    const int32_t dpi = s_keys.dpi;
    const int32_t keyboard = Dlg_CreateGroup(w, "Keyboard", {GUI_WINDOW_AREA, 0, 0}, 560, 322, dpi);
    Dlg_CreateChild(w, GUI_LABEL,
                    "Click a key, then press the key to use for it. Click it again to cancel; Backspace clears it.",
                    {keyboard, 0, 0, 2}, 536, 20, GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);
    // Two columns of seven actions, each a grid of the names and their two key buttons.
    for (int32_t column = 0; column < 2; ++column) {
        const int32_t half = Gui_AddArea(w, {keyboard, column, 1}, GUI_STYLE_FILL);
        Dlg_CreateChild(w, GUI_LABEL, "Key", {half, 1, 0}, 84, 18, GUI_NO_ID, dpi, GUI_STYLE_CENTRE);
        Dlg_CreateChild(w, GUI_LABEL, "Alternate", {half, 2, 0}, 84, 18, GUI_NO_ID, dpi, GUI_STYLE_CENTRE);
        for (int32_t row = 0; row < 7; ++row) {
            // The action number runs down column 0, then column 1: column 1, row 2 is action 9.
            // Its buttons are slots 9 and 23, the second being 14 higher.
            const int32_t i = 7 * column + row;
            Dlg_CreateChild(w, GUI_LABEL, DLG_ACTION_NAMES[i], {half, 0, row + 1}, 80, 26, GUI_NO_ID, dpi);
            Dlg_CreateChild(w, GUI_BUTTON, "", {half, 1, row + 1}, 84, 26, KEYS_ID_FIRST_SLOT + i, dpi);
            Dlg_CreateChild(w, GUI_BUTTON, "", {half, 2, row + 1}, 84, 26,
                            KEYS_ID_FIRST_SLOT + SETTINGS_ACTION_COUNT + i, dpi);
        }
    }
    Dlg_CreateChild(w, GUI_LABEL,
                    "In the menus, Enter also selects. Backspace opens the debug menu, when it is enabled.",
                    {keyboard, 0, 2, 2}, 536, 18, GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);

    // Attack and Telekinesis on the first row, Aim and Invert Aim Controls on the second.
    const int32_t mouse = Dlg_CreateGroup(w, "Mouse", {GUI_WINDOW_AREA, 0, 1}, 560, 96, dpi);
    for (int action = 0; action < MOUSE_ACTIONS; ++action) {
        // Actions 0 and 1 share row 0, at columns 0 and 2, and action 2 starts row 1. That leaves
        // column 2 of row 1 for the invert choice.
        const int32_t row = action / 2;
        const int32_t column = action == 1 ? 2 : 0;
        Dlg_CreateChild(w, GUI_LABEL, MOUSE_ACTION_NAMES[action], {mouse, column, row}, 80, 26, GUI_NO_ID, dpi);
        Dlg_CreateChild(w, GUI_COMBO, "", {mouse, column + 1, row, action == 1 ? 3 : 1}, 172, 200,
                        KEYS_ID_FIRST_MOUSE + action, dpi);
        for (const char* item : MOUSE_ITEMS)
            Gui_AddItem(w, KEYS_ID_FIRST_MOUSE + action, item);
    }
    Dlg_CreateYesNoRow(w, {mouse, 2, 1}, "Invert Aim Controls", 120, KEYS_ID_INVERT_YES, nullptr, dpi);

    static constexpr DlgButton BUTTONS[] = {
        {"Defaults", KEYS_ID_DEFAULTS, 84}, {"OK", KEYS_ID_OK, 84, true}, {"Cancel", KEYS_ID_CANCEL, 84}};
    Dlg_CreateButtonRow(w, {GUI_WINDOW_AREA, 0, 2}, BUTTONS, 1, dpi);
}

} // namespace

const char* Dlg_KeyName(uint32_t key)
{
    // Single keys are tried before the ranges. A key found in neither gives null, which OnKey
    // takes as a key that cannot be bound.
    for (const KeyNameRow& row : KEY_NAMES)
        if (row.key == key)
            return row.name;
    for (const KeyRangeRow& range : KEY_RANGES) {
        if (key >= range.first && key <= range.last) {
            // The offset in the range is added to the base: GDK_KEY_F3 is 2 past GDK_KEY_F1, so 1
            // + 2 gives "F3". The same argument serves each format because %c and %d both take an
            // int.
            std::snprintf(s_keys.rangeName, sizeof(s_keys.rangeName), range.format,
                          range.base + static_cast<int32_t>(key - range.first));
            return s_keys.rangeName;
        }
    }
    return nullptr;
}

std::string Dlg_KeysButtonText(int32_t slot)
{
    if (slot == s_keys.capture)
        return "Press a key...";
    const char* name = SlotName(slot);
    if (name[0] == '\0')
        return "-";
    // The stored name stays "Return"; only the button says "Enter".
    if (strcasecmp(name, "Return") == 0)
        return "Enter";
    if (strcasecmp(name, "Keypad Enter") == 0)
        return "Keypad Enter";
    return name;
}

void Dlg_KeysRefresh()
{
    for (int32_t slot = 0; slot < KEYS_SLOT_COUNT; ++slot)
        RefreshSlot(slot);
    for (int action = 0; action < MOUSE_ACTIONS; ++action)
        Gui_Select(&s_keys.window, KEYS_ID_FIRST_MOUSE + action, *MouseField(&s_keys.copy, action));
    Dlg_CheckYesNo(&s_keys.window, KEYS_ID_INVERT_YES, s_keys.copy.invertAim);
}

GuiWindow* Dlg_KeysWindow()
{
    return s_keys.window.open ? &s_keys.window : nullptr;
}

int Dlg_KeysDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi)
{
    s_keys.copy = *settings;
    // A dialog cancelled during a capture leaves its slot number in the static state, so it is
    // cleared along with the result.
    s_keys.capture = NO_CAPTURE;
    s_keys.result = 0;
    s_keys.dpi = dpi;
    Dlg_CreateWindow(&s_keys.window, owner, "Keyboard and Mouse", 584, 490, dpi);
    s_keys.window.onCommand = OnCommand;
    s_keys.window.onKey = OnKey;
    s_keys.window.onClose = OnClose;
    CreateControls();
    // Has to follow CreateControls, which makes the key buttons with empty texts and the mouse
    // lists without a selection.
    Dlg_KeysRefresh();
    Dlg_RunModal(owner, &s_keys.window, &s_keys.result, false);
    if (s_keys.result != 1)
        return 0;
    // Only the fields this dialog edits are copied, so the joystick bindings and the rest of the
    // record are left alone.
    std::memcpy(settings->keys, s_keys.copy.keys, sizeof(settings->keys));
    std::memcpy(settings->alternateKeys, s_keys.copy.alternateKeys, sizeof(settings->alternateKeys));
    for (int action = 0; action < MOUSE_ACTIONS; ++action)
        *MouseField(settings, action) = *MouseField(&s_keys.copy, action);
    settings->invertAim = s_keys.copy.invertAim;
    return 1;
}
