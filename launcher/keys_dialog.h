// The Keyboard and Mouse dialog: a key and an alternate key for each of the 14 actions, chosen by
// pressing them, the mouse button of three actions and inverted aiming. It works on a copy of
// the settings record and writes its fields back only on OK.
#pragma once

#include "launcher/gui.h"
#include "common/settings.h"

constexpr int KEYS_SLOT_COUNT = 2 * SETTINGS_ACTION_COUNT; // 14 keys, then 14 alternate keys
constexpr int32_t KEYS_ID_FIRST_SLOT = 200;
constexpr int32_t KEYS_ID_FIRST_MOUSE = 260;
constexpr int32_t KEYS_ID_INVERT_YES = 280;
constexpr int32_t KEYS_ID_OK = 300;
constexpr int32_t KEYS_ID_CANCEL = 301;
constexpr int32_t KEYS_ID_DEFAULTS = 302;

// The display names of the 14 actions, in record order (the joystick dialog shows them too).
extern const char* const DLG_ACTION_NAMES[SETTINGS_ACTION_COUNT];

// Runs the dialog over owner; 1 when OK wrote the keys, the alternate keys, the three mouse
// buttons and InvertAim to the record, else 0 (the record unchanged).
int Dlg_KeysDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
// The open dialog's window (for tests), or null.
GuiWindow* Dlg_KeysWindow();

// The name stored for a key (a GDK key value as without Shift), or null for a key that cannot
// be chosen.
const char* Dlg_KeyName(uint32_t key);
// What a slot's button shows.
std::string Dlg_KeysButtonText(int32_t slot);
void Dlg_KeysRefresh();
