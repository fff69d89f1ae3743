// The Joystick dialog: the controller on or off, and its button for each of the 14 actions,
// stored by SDL's game-controller names as the game reads them. Works on a copy of the settings
// record and writes back only on OK.
#pragma once

#include "launcher/gui.h"
#include "common/settings.h"

constexpr int JOYSTICK_BUTTON_COUNT = 17;
constexpr int32_t JOYSTICK_ID_YES = 400;
constexpr int32_t JOYSTICK_ID_FIRST_LIST = 420;
constexpr int32_t JOYSTICK_ID_OK = 460;
constexpr int32_t JOYSTICK_ID_CANCEL = 461;
constexpr int32_t JOYSTICK_ID_DEFAULTS = 462;

// 1 when OK wrote Enabled and the 14 button names to the record, else 0.
int Dlg_JoystickDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
// The open dialog's window (for tests), or null.
GuiWindow* Dlg_JoystickWindow();
// The list index of a stored button name (any case); 0 (None) for any other name.
int32_t Dlg_JoystickButtonIndex(const char* name);
void Dlg_JoystickRefresh();
