// The log and the notice line as the engine uses them: "[Cradle] " lines by kind, the on-screen
// notice, and the one line an entry point that is not built yet writes. Callable from any
// thread.
#pragma once

#include <cstdint>

enum LogType : int {
    LOG_TYPE_PLAIN = 0,   // grey
    LOG_TYPE_INFO = 1,    // light cyan
    LOG_TYPE_WARNING = 2, // yellow
    LOG_TYPE_ERROR = 3,   // light red
    LOG_TYPE_SUCCESS = 4, // light green
};

constexpr int LOG_LINE_SIZE = 4096; // longer lines are cut

void Log_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int NOTICE_SIZE = 64;
constexpr uint32_t NOTICE_DURATION_MS = 2000;

// Formats the notice (cut to 63 characters), prints "[brenmoriat] <notice>" and notes the time.
void Notice_Show(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Called by the font flush before the frame's own text: prints the notice while it is shown.
void Notice_Draw();

// Prints "[brenmoriat] <name>: not built yet" the first time it is called with that name, so
// that an entry point whose part is not built yet says so once instead of answering silently.
void Log_NotBuiltYet(const char* name);
