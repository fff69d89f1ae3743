// The report of an unrecoverable error, which every layer may make.
#pragma once

// Formats the message like printf, prints "[brenmoriat] fatal error: <message>" on the standard
// output and shows it on a band across the screen. Returns to the caller, which goes on as it
// can or ends the program.
void Debug_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
