/*
 * Lets the player pick a controller button for each action, working on one static state that holds
 * the copy, the window and the result. Dlg_JoystickDialog fills the copy, builds the controls and
 * runs the modal loop; meanwhile OnCommand changes the copy or sets the result that tells how the
 * dialog ended. The lists only mirror the copy: after a change, Dlg_JoystickRefresh selects their
 * entries again from the stored names. As the state is shared, two such dialogs cannot be open at
 * once.
 */
#include "launcher/joystick_dialog.h"

#include "launcher/dialog_frame.h"
#include "launcher/keys_dialog.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct ControllerButton {
    const char* shown;
    const char* stored; // SDL's name; empty for None
};
// A row's place is also its item number in every list, so None must stay first. With fewer rows
// than JOYSTICK_BUTTON_COUNT, the rest would hold null names, which strcasecmp cannot take.
constexpr ControllerButton BUTTONS[JOYSTICK_BUTTON_COUNT] = {
    {"None", ""},
    {"A / Cross", "a"},
    {"B / Circle", "b"},
    {"X / Square", "x"},
    {"Y / Triangle", "y"},
    {"LB / L1", "leftshoulder"},
    {"RB / R1", "rightshoulder"},
    {"LT / L2", "lefttrigger"},
    {"RT / R2", "righttrigger"},
    {"Left Stick Press", "leftstick"},
    {"Right Stick Press", "rightstick"},
    {"Back / Select", "back"},
    {"Start", "start"},
    {"D-Pad Up", "dpup"},
    {"D-Pad Down", "dpdown"},
    {"D-Pad Left", "dpleft"},
    {"D-Pad Right", "dpright"},
};

struct JoystickDialogState {
    PortSettings copy;
    GuiWindow window;
    int32_t result = 0; // 0 open, 1 OK, -1 cancel
};
JoystickDialogState s_joystick;

void OnChoice(int action)
{
    const int32_t index = Gui_Selected(&s_joystick.window, JOYSTICK_ID_FIRST_LIST + action);
    if (index < 0 || index >= JOYSTICK_BUTTON_COUNT)
        return;
    char(*bindings)[SETTINGS_BINDING_SIZE] = s_joystick.copy.joystickBindings;
    // Saved first, because the swap hands this action's old button to the action that had the new
    // one. With Jump on "a" and Feed on "b", choosing B / Circle for Jump leaves Feed on "a" and
    // Jump on "b". None is exempt, so several actions can go without a button.
    char previous[SETTINGS_BINDING_SIZE];
    std::snprintf(previous, sizeof(previous), "%s", bindings[action]);
    for (int other = 0; other < SETTINGS_ACTION_COUNT; ++other)
        if (other != action && index != 0 && Dlg_JoystickButtonIndex(bindings[other]) == index)
            std::snprintf(bindings[other], SETTINGS_BINDING_SIZE, "%s", previous);
    std::snprintf(bindings[action], SETTINGS_BINDING_SIZE, "%s", BUTTONS[index].stored);
    Dlg_JoystickRefresh();
}

void OnCommand(GuiWindow*, int32_t id, int32_t code)
{
    if (id == JOYSTICK_ID_YES || id == JOYSTICK_ID_YES + 1) {
        s_joystick.copy.joystickEnabled = id == JOYSTICK_ID_YES;
        Dlg_JoystickRefresh();
    } else if (id >= JOYSTICK_ID_FIRST_LIST && id < JOYSTICK_ID_FIRST_LIST + SETTINGS_ACTION_COUNT) {
        if (code == GUI_NOTIFY_SELECTION)
            OnChoice(id - JOYSTICK_ID_FIRST_LIST);
    } else if (id == JOYSTICK_ID_OK) {
        s_joystick.result = 1;
    } else if (id == JOYSTICK_ID_CANCEL) {
        s_joystick.result = -1;
    } else if (id == JOYSTICK_ID_DEFAULTS) {
        PortSettings defaults;
        Settings_SetDefaults(&defaults, nullptr); // only the bindings are read
        s_joystick.copy.joystickEnabled = defaults.joystickEnabled;
        // The defaults go into the copy only, so Cancel still undoes them.
        std::memcpy(s_joystick.copy.joystickBindings, defaults.joystickBindings, sizeof(defaults.joystickBindings));
        Dlg_JoystickRefresh();
    }
}

void OnClose(GuiWindow*)
{
    s_joystick.result = -1;
}

void CreateControls(int32_t dpi)
{
    GuiWindow* w = &s_joystick.window;
    const int32_t group = Dlg_CreateGroup(w, "Joystick", {GUI_WINDOW_AREA, 0, 0}, 560, 322, dpi);
    const int32_t use = Gui_AddArea(w, {group, 0, 0, 2});
    Dlg_CreateYesNoRow(w, {use, 0, 0}, "Use Joystick", 100, JOYSTICK_ID_YES, nullptr, dpi);
    Dlg_CreateChild(w, GUI_LABEL, "Choose the controller button for each action. The left stick also moves.",
                    {group, 0, 1, 2}, 536, 20, GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);
    // Two columns of seven actions, each a grid of the names and their lists.
    for (int32_t column = 0; column < 2; ++column) {
        const int32_t half = Gui_AddArea(w, {group, column, 2}, GUI_STYLE_FILL);
        for (int32_t row = 0; row < 7; ++row) {
            // Actions 0 to 6 fill column 0 and 7 to 13 column 1: column 1, row 2 is action 9, Look
            // Right. The list's ID carries the same number, which OnCommand takes back out.
            const int32_t i = 7 * column + row;
            Dlg_CreateChild(w, GUI_LABEL, DLG_ACTION_NAMES[i], {half, 0, row}, 80, 26, GUI_NO_ID, dpi);
            Dlg_CreateChild(w, GUI_COMBO, "", {half, 1, row}, 172, 320, JOYSTICK_ID_FIRST_LIST + i, dpi,
                            GUI_STYLE_FILL);
            for (const ControllerButton& button : BUTTONS)
                Gui_AddItem(w, JOYSTICK_ID_FIRST_LIST + i, button.shown);
        }
    }
    Dlg_CreateChild(w, GUI_LABEL, "Plug the controller in before starting the game.", {group, 0, 3, 2}, 536, 18,
                    GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);
    static constexpr DlgButton ROW[] = {
        {"Defaults", JOYSTICK_ID_DEFAULTS, 84}, {"OK", JOYSTICK_ID_OK, 84, true}, {"Cancel", JOYSTICK_ID_CANCEL, 84}};
    Dlg_CreateButtonRow(w, {GUI_WINDOW_AREA, 0, 1}, ROW, 1, dpi);
}

} // namespace

int32_t Dlg_JoystickButtonIndex(const char* name)
{
    // "DPUP" gives 13, the D-Pad Up row. A name from no row is shown as None, yet the copy keeps
    // it until a choice or the defaults replace it.
    for (int32_t i = 1; i < JOYSTICK_BUTTON_COUNT; ++i)
        if (strcasecmp(name, BUTTONS[i].stored) == 0)
            return i;
    return 0;
}

void Dlg_JoystickRefresh()
{
    GuiWindow* w = &s_joystick.window;
    for (int32_t i = 0; i < SETTINGS_ACTION_COUNT; ++i) {
        Gui_Select(w, JOYSTICK_ID_FIRST_LIST + i, Dlg_JoystickButtonIndex(s_joystick.copy.joystickBindings[i]));
        // Turning the joystick off only disables the lists; the names stay in the copy and OK
        // still writes them back.
        Gui_Enable(w, JOYSTICK_ID_FIRST_LIST + i, s_joystick.copy.joystickEnabled != 0);
    }
    Dlg_CheckYesNo(w, JOYSTICK_ID_YES, s_joystick.copy.joystickEnabled);
}

GuiWindow* Dlg_JoystickWindow()
{
    return s_joystick.window.open ? &s_joystick.window : nullptr;
}

int Dlg_JoystickDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi)
{
    s_joystick.copy = *settings;
    // The state outlives each dialog, so the last result is still here and has to be cleared
    // before the loop runs.
    s_joystick.result = 0;
    Dlg_CreateWindow(&s_joystick.window, owner, "Joystick", 584, 382, dpi);
    s_joystick.window.onCommand = OnCommand;
    s_joystick.window.onClose = OnClose;
    CreateControls(dpi);
    Dlg_JoystickRefresh();
    Dlg_RunModal(owner, &s_joystick.window, &s_joystick.result, true);
    if (s_joystick.result != 1)
        return 0;
    // Only these two fields are copied back; the rest of the record stays as the caller has it.
    settings->joystickEnabled = s_joystick.copy.joystickEnabled;
    std::memcpy(settings->joystickBindings, s_joystick.copy.joystickBindings, sizeof(settings->joystickBindings));
    return 1;
}
