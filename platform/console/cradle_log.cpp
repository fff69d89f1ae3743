/*
 * Formats each message into one shared line under a lock, writes it to standard output, then to
 * the layer's own file. The fixed-type calls made by the macro and Log_WriteConsole all end in
 * WriteLine. The file pointer is null before Cradle_Log_Initialise succeeds and after
 * Cradle_Log_Close; messages then go to standard output alone.
 */
#include "platform/console/cradle_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

struct CradleLog {
    FILE* file;                  // the layer's own log, null when it could not be created
    char line[LOG_LINE_SIZE];    // shared line buffer, used under the lock
    std::mutex lock;             // serialises the console write and the line buffer
    int colours = -1;            // 1 when standard output is a terminal, found at the first write
};
// Never destroyed: other threads may still log while exit handlers run.
CradleLog& Log()
{
    // The parentheses zero the members without an initialiser, so file starts as null.
    static CradleLog* log = new CradleLog();
    return *log;
}

const char* AnsiColour(int type)
{
    switch (type) {
    case LOG_TYPE_PLAIN: return "\033[37m";
    case LOG_TYPE_INFO: return "\033[96m";
    case LOG_TYPE_WARNING: return "\033[93m";
    case LOG_TYPE_ERROR: return "\033[91m";
    case LOG_TYPE_SUCCESS: return "\033[92m";
    default: return "\033[97m";
    }
}

void WriteLine(int type, const char* format, va_list args)
{
    CradleLog& log = Log();
    FILE* file;
    // Lets the file write follow the unlock, when another thread may already be refilling
    // log.line.
    char copy[LOG_LINE_SIZE];
    {
        std::lock_guard<std::mutex> hold(log.lock);
        // Keeps at most 4095 characters and the terminator; a longer message also loses its final
        // newline.
        std::vsnprintf(log.line, sizeof(log.line), format, args);
        if (log.colours < 0)
            log.colours = isatty(fileno(stdout)) ? 1 : 0;
        if (log.colours)
            std::fprintf(stdout, "%s%s\033[0m", AnsiColour(type), log.line);
        else
            std::fputs(log.line, stdout);
        file = log.file;
        std::snprintf(copy, sizeof(copy), "%s", log.line);
    }
    if (file)
        std::fputs(copy, file);
}

// Gives Log_WriteConsole, which has no variable arguments, the va_list that WriteLine takes.
void WriteTyped(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(type, format, args);
    va_end(args);
}

}  // namespace

// One definition for every printf-style log call of a fixed type.
#define CRADLE_LOG_FUNCTION(name, type)                                                                               \
    void name(const char* format, ...)                                                                                \
    {                                                                                                                 \
        va_list args;                                                                                                 \
        va_start(args, format);                                                                                       \
        WriteLine(type, format, args);                                                                                \
        va_end(args);                                                                                                 \
    }
CRADLE_LOG_FUNCTION(Log_Print, LOG_TYPE_PLAIN)
CRADLE_LOG_FUNCTION(Log_Info, LOG_TYPE_INFO)
CRADLE_LOG_FUNCTION(Log_Warning, LOG_TYPE_WARNING)
CRADLE_LOG_FUNCTION(Log_Error, LOG_TYPE_ERROR)
#undef CRADLE_LOG_FUNCTION

void Log_WriteConsole(int type, const char* text)
{
    // Passing text through "%s" prints its percent signs as they stand.
    WriteTyped(type, "%s", text);
}

void Cradle_Log_Initialise(const char* title)
{
    char name[512];
    std::snprintf(name, sizeof(name), "%s.log", title);
    // Mode "wb" empties a log left by an earlier run.
    FILE* file = std::fopen(name, "wb");
    // Reported before the lock is taken: WriteLine locks the same mutex, which is not recursive,
    // and would deadlock.
    if (!file)
        Log_Error("[Cradle] [%s] - Error - cannot create log file '%s'\n", "Cradle_Log_Initialise", name);
    std::lock_guard<std::mutex> hold(Log().lock);
    Log().file = file;
}

void Cradle_Log_Close()
{
    // Logged while the file is still attached, so the line reaches it too.
    Log_Warning("---- LOG CLOSED ----\n");
    FILE* file;
    {
        std::lock_guard<std::mutex> hold(Log().lock);
        file = Log().file;
        // With null stored, a second call skips fclose.
        Log().file = nullptr;
    }
    if (file)
        std::fclose(file);
}

void Cradle_Log_Flush()
{
    if (FILE* file = Log().file)
        std::fflush(file);
}
