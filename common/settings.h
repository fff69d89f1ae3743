// The settings record and the reader of brenmoriat.ini, shared by the game and the launcher.
// The launcher writes the file whole; both programs read it with Settings_ReadIni, so the format
// accepted here is the contract between them.
#pragma once

#include "common/settings_record.h"

#include <vector>

// A mode of the primary display; as the desktop's mode, the one the display defaults follow.
struct SettingsDesktopMode {
    int32_t width, height; // pixels
    int32_t refreshRate;   // Hz, 0 or 1 when unknown
};

// What the primary display offers, from one start of the window system's video: its modes
// (empty when they cannot be had) and the desktop's mode.
struct SettingsDisplayQuery {
    std::vector<SettingsDesktopMode> modes;
    SettingsDesktopMode desktop{}; // rate 0 when unknown
    bool desktopKnown = false;
};
// Both programs ask it; common/ takes no host headers, so it is defined with SDL in
// platform/desktop_mode.cpp, a library of its own that the game and the launcher link.
SettingsDisplayQuery Settings_QueryDisplay();

// Zeroes the record and sets every default; the display defaults to the desktop mode when one
// is given and it is at least 640 x 480, else 1280 x 960 at any refresh.
void Settings_SetDefaults(PortSettings* settings, const SettingsDesktopMode* desktop);

// Reads the file over the record. Returns 1 when it was read, 0 when it cannot be opened (the
// record is then untouched). Writes no log lines.
int Settings_ReadIni(PortSettings* settings, const char* path);

// "<program folder>/brenmoriat.ini", or "brenmoriat.ini" when the program folder is unknown.
void Settings_IniPath(char* buffer, int size);
// The default key name of an action (its index in SETTINGS_ACTION_NAMES), as the defaults set it.
const char* Settings_DefaultKeyName(int action);
// The text with its control bytes written as \xNN, fit for a terminal or a log line; out.
const char* Settings_Printable(const char* text, char* out, int size);

// Skips leading blanks and tabs; overwrites trailing blanks, tabs, CR and LF with terminators.
char* Settings_Trim(char* text);

// 1 for "yes", "on", "true" (any case) or a nonzero leading decimal number; else 0.
int Settings_ParseBool(const char* text);
