// The writer of brenmoriat.ini. The launcher never edits the file in place: it writes it whole
// from its settings record after every change, in one fixed order of sections and keys, with the
// value forms the settings reader (Settings_ReadIni) takes back unchanged.
#pragma once

#include "common/settings.h"

constexpr int INI_MESSAGE_SIZE = 320;
// The longest Parameters value that the reader takes back whole: its line is read in pieces of
// 255 characters, and "Parameters=" takes 11 of them.
constexpr int INI_PARAMETERS_ROOM = 244;

// Writes the record to path: a temporary file beside it, every write and the close checked,
// flushed to the disk, then renamed over the old file. Returns 1 when the file was written; 0
// when it could not be (the old file stays as it was) or when Ini_FindUnsafeValue refuses a value.
// A mod that Ini_FindLeftOutMod names is left out of the file.
int Ini_WriteSettings(const PortSettings* settings, const char* path);

// 1 with a message for the player when a value would read back as something else: a text with a
// line break or a line longer than the reader's lines. Else 0.
int Ini_FindUnsafeValue(const PortSettings* settings, char* message, int messageSize);
// 1 with a message naming the first enabled mod whose folder name would read back as something
// else (holding "=", beginning with "[", ";" or "#", with blanks at its ends, empty or spelling
// the built-in mod's key). The writer leaves such mods out and writes the rest.
int Ini_FindLeftOutMod(const PortSettings* settings, char* message, int messageSize);
