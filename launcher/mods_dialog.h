// The Mods dialog: the built-in mod and the mods of the mods folder (in the game's order), each
// turned on and off by its check, with what it is, who made it and what it needs.
#pragma once

#include "common/mod_list.h"
#include "launcher/gui.h"
#include "common/settings.h"

constexpr int MODS_DIALOG_TEXT_SIZE = 1200;

enum ModsControl : int32_t {
    MODS_ID_LIST = 700,
    MODS_ID_TITLE = 701,
    MODS_ID_AUTHOR = 702,
    MODS_ID_DESCRIPTION = 703,
    MODS_ID_REQUIREMENT = 704,
    MODS_ID_LOCATION = 705,
    MODS_ID_OK = 800,
    MODS_ID_CANCEL = 801,
    MODS_ID_OPEN_FOLDER = 802,
};

// 1 on OK, which writes GM2Intro and the record's mod list (the enabled folder mods in list order).
int Dlg_ModsDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
void Dlg_ModsWndProc(GuiWindow* window, int32_t id, int32_t code);
void Dlg_ModsShowAbout(int32_t item);
// 1 when the item's requirement is met; else 0 with the message.
int Dlg_ModsCheckRequirement(int32_t item, char* message, int size);
// The text when it is valid UTF-8 (at most 1200 characters), else an empty text.
void Dlg_SetTextUtf8(GuiWindow* window, int32_t id, const char* text);
// The open dialog (for tests), or null.
GuiWindow* Dlg_ModsWindow();

// 1 when the mod needs nothing or its required file (a name pattern) is next to the game; else 0
// with the message (message may be null).
int Launcher_ModRequirement(const ModInfo& mod, char* message, int size);
void Launcher_ModsFolder(char* buffer, int size);
