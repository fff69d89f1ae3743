// The program's argument list and the start-option look-ups. The list is the command line with
// the words of the settings key Parameters appended, and every option look-up reads it.
#pragma once

#include "platform/api/start_options.h"

constexpr int PORT_MAX_ARGUMENTS = 63;

// Stores the list the program was started with (kept for the whole run).
void Port_SetArguments(int count, char** vector);

// Replaces the list with the program's arguments (at most 63) followed by the words of
// parameters: blanks and tabs separate words, a word opened by a double quote runs to the next
// one (or to the end). Appending stops at 63 arguments.
void Port_AppendParameters(const char* parameters);

// One line on standard error for each argument of the list that is no option the program reads,
// for a valued option given last or followed by another option (whose value is missing), and
// for a valued option given again (the first value counts); returns their count.
int Port_ReportUnknownOptions();
