// Finding the player's disc image: the "disc" folder next to the program, and cue sheets.
#pragma once

#include "common/files.h"

// "<program folder>/disc".
void Disc_FolderPath(char* buffer, int size);

// Looks in the disc folder for "*.cue", then "*.bin", then "*.img"; returns 1 and writes the
// first match's path, or 0.
int Disc_FindImage(char* buffer, int size);

// Returns 1 and writes "<folder>/<name>" for the first regular file that matches the pattern
// and can be opened, in name order; 0 when none does.
int Disc_FindFirstFile(const char* folder, const char* pattern, char* buffer, int size);

// The image a cue sheet names: its folder followed by the name of the first line holding
// "FILE" and a double-quoted name. Writes the cue path itself when no line names one, or when
// the sheet cannot be opened (then says so on standard error); writes "" (and says so) when
// the named image's path does not fit the buffer.
void Disc_ResolveCueSheet(const char* cuePath, char* buffer, int size);
