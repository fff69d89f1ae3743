// The engine's report of an unrecoverable error.
#pragma once

// Formats the message like printf and prints "[brenmoriat] fatal error: <message>" on the
// standard output. Returns to the caller, which goes on as it can or ends the program.
void Debug_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
