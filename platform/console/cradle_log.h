// Cradle's log: "[Cradle] " lines coloured by kind on a terminal, on standard output (which the
// port's log file may capture) and in the layer's own log file named after the window title.
// Callable from any thread.
#pragma once

enum LogType : int {
    LOG_TYPE_PLAIN = 0,    // grey
    LOG_TYPE_INFO = 1,     // light cyan
    LOG_TYPE_WARNING = 2,  // yellow
    LOG_TYPE_ERROR = 3,    // light red
    LOG_TYPE_SUCCESS = 4,  // light green
};

constexpr int LOG_LINE_SIZE = 4096;  // longer lines are cut

// Creates "<title>.log" in the working folder; logs the failure and goes on without a file.
void Cradle_Log_Initialise(const char* title);
// Writes the closing line and closes the layer's log file.
void Cradle_Log_Close();
void Cradle_Log_Flush();

void Log_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Any other type than those above is written in bright white.
void Log_WriteConsole(int type, const char* text);
