#include "platform/cradle/cradle_log.h"
#include "platform/log_file.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int DEFAULT_FOREGROUND = 39;

constexpr int LOG_NAME_SIZE = 512;

struct CradleLog {
    FILE* file;               // the layer's own log, null when it could not be created or written
    char name[LOG_NAME_SIZE]; // the file's name, for the line that says it failed
    char line[LOG_LINE_SIZE]; // shared line buffer, used under the lock
    std::mutex lock;          // serialises the line buffer, the console write and the file
    bool consoleRead = false; // the terminal's colours are found at the first write
    bool colours = false;     // standard output is a terminal
    int background = -1;      // palette index, -1 unknown
};
// Never destroyed: other threads may still log while exit handlers run.
CradleLog& Log()
{
    static CradleLog* s_log = new CradleLog();
    return *s_log;
}

// The console colour of each type: bit 0 blue, 1 green, 2 red, 3 bright.
int ConsoleColour(int type)
{
    switch (type) {
    case LOG_TYPE_PLAIN:
        return 7;
    case LOG_TYPE_INFO:
        return 11;
    case LOG_TYPE_WARNING:
        return 14;
    case LOG_TYPE_ERROR:
        return 12;
    case LOG_TYPE_SUCCESS:
        return 10;
    default:
        return 15;
    }
}

// The layer's file refused a write (a full disk): said once on the standard output, which goes on
// taking every line, and the file is given up. Called under the lock.
void CheckFile(CradleLog& log)
{
    if (!log.file || !std::ferror(log.file))
        return;
    const int error = errno;
    std::fclose(log.file);
    log.file = nullptr;
    std::fprintf(stdout, "[Cradle] [%s] - Error - cannot write log file '%s' (%s)\n", "Cradle_Log", log.name,
                 error ? std::strerror(error) : "write error");
}

void WriteLine(int type, const char* format, va_list args)
{
    CradleLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    std::vsnprintf(log.line, sizeof(log.line), format, args);
    if (!log.consoleRead) {
        log.consoleRead = true;
        log.colours = isatty(fileno(stdout));
        log.background = Log_BackgroundFromColorFgBg(std::getenv("COLORFGBG"));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        errno = 0;
        if (log.colours)
            std::fprintf(stdout, "\033[%dm%s\033[0m", Log_TerminalColour(type, log.background), log.line);
        else
            std::fputs(log.line, stdout);
        // The port's log file refused it: the streams are back where they started; said again there.
        if (!LogFile_CheckWritten(errno))
            break;
    }
    // Under the same lock, so that closing the file never races a line from another thread.
    if (log.file) {
        std::fputs(log.line, log.file);
        CheckFile(log);
    }
}

} // namespace

// One definition for every printf-style log call of a fixed type.
#define CRADLE_LOG_FUNCTION(name, type)                                                                                \
    void name(const char* format, ...)                                                                                 \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        WriteLine(type, format, args);                                                                                 \
        va_end(args);                                                                                                  \
    }
CRADLE_LOG_FUNCTION(Log_Print, LOG_TYPE_PLAIN)
CRADLE_LOG_FUNCTION(Log_Info, LOG_TYPE_INFO)
CRADLE_LOG_FUNCTION(Log_Warning, LOG_TYPE_WARNING)
CRADLE_LOG_FUNCTION(Log_Error, LOG_TYPE_ERROR)
#undef CRADLE_LOG_FUNCTION

namespace {

void WriteTyped(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(type, format, args);
    va_end(args);
}

} // namespace

// The text is written as it stands: a '%' in it is not a format.
void Log_WriteConsole(int type, const char* text)
{
    WriteTyped(type, "%s", text ? text : "");
}

int Log_TerminalColour(int type, int background)
{
    const int colour = ConsoleColour(type);
    // The terminal palette orders red, green, blue the other way round.
    const int palette = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
    if (palette == background)
        return DEFAULT_FOREGROUND;
    return (palette & 8 ? 90 : 30) + (palette & 7);
}

int Log_BackgroundFromColorFgBg(const char* value)
{
    if (!value)
        return -1;
    const char* last = std::strrchr(value, ';');
    if (!last || !std::isdigit(static_cast<unsigned char>(last[1])))
        return -1;
    char* end = nullptr;
    const int32_t index = static_cast<int32_t>(std::strtol(last + 1, &end, 10));
    return *end == '\0' && index <= 15 ? index : -1;
}

void Cradle_Log_Initialise(const char* title)
{
    char name[512];
    std::snprintf(name, sizeof(name), "%s.log", title);
    FILE* file = std::fopen(name, "wb");
    if (!file)
        Log_Error("[Cradle] [%s] - Error - cannot create log file '%s'\n", "Cradle_Log_Initialise", name);
    std::lock_guard<std::mutex> hold(Log().lock);
    if (Log().file)
        std::fclose(Log().file);
    Log().file = file;
    std::snprintf(Log().name, sizeof(Log().name), "%s", name);
}

void Cradle_Log_Close()
{
    Log_Warning("---- LOG CLOSED ----\n");
    CradleLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.file)
        std::fflush(log.file);
    CheckFile(log);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
}

void Cradle_Log_Flush()
{
    CradleLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.file)
        std::fflush(log.file);
    CheckFile(log);
    LogFile_CheckWritten(0);
}

void Log_NotBuiltYet(const char* name)
{
    // Names are the entry points' own string literals; a few hundred at most are ever logged.
    static std::mutex lock;
    static std::array<const char*, 512> logged{};
    static size_t loggedCount = 0;
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < loggedCount; ++i) {
        if (std::strcmp(logged[i], name) == 0)
            return;
    }
    if (loggedCount < logged.size())
        logged[loggedCount++] = name;
    std::printf("[brenmoriat] %s: not built yet\n", name);
    std::fflush(stdout);
}
