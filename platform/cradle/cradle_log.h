// Cradle's log: "[Cradle] " lines coloured by kind on a terminal, on standard output (which the
// port's log file may capture) and in the layer's own log file named after the window title.
// Callable from any thread.
#pragma once

#include "platform/api/log.h"

// Creates "<title>.log" in the working folder; logs the failure and goes on without a file.
void Cradle_Log_Initialise(const char* title);
// Writes the closing line and closes the layer's log file.
void Cradle_Log_Close();
void Cradle_Log_Flush();

// Writes the text as one line of the type (LogType; any other type in bright white), the text
// taken as it stands.
void Log_WriteConsole(int type, const char* text);

// The terminal colour of a line of the type: the ANSI foreground code (30-37, 90-97), or 39 (the
// terminal's own foreground) when the type's colour is the terminal's background, a palette
// index 0-15 or -1 when unknown.
int Log_TerminalColour(int type, int background);
// The terminal's background palette index from a COLORFGBG value ("fg;bg" or "fg;x;bg"), -1
// when it is not given as a number.
int Log_BackgroundFromColorFgBg(const char* value);
