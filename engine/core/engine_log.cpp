/*
 * Builds log lines with their prefix and channel word, and remembers which once-only lines were
 * already said. The printing calls pass their arguments to Write, which sends errors to the
 * standard error and the rest through the platform's log. The once calls ask First beforehand,
 * which searches and fills a fixed table shared by all threads under one lock. That lock is
 * released before the line is formatted, so slow output never holds up another thread's check.
 */
#include "engine/core/engine_log.h"

#include "platform/api/log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

constexpr std::array<const char*, LOG_CHANNEL_COUNT> CHANNEL_NAMES = {
    "",
    "archive",
    "load",
    "sound",
    "voice",
    "sequencer",
    "movie",
    "menu",
    "card menus",
    "card name",
    "save",
    "events",
    "objects",
    "collision",
    "physics",
    "camera",
    "animation",
    "effects",
    "effect command",
    "shatter",
    "lighting",
    "terrain drawing",
    "model drawing",
    "screen warp",
    "hasm",
    "player",
    "mods",
    "earlier areas",
    "prototype assets",
    "GM2 intro",
    "cutscene",
    "QoLs",
    "presence",
    "-uncut",
};
// Spot checks of the order: a name added or dropped ahead of one of these moves it off its channel
// and stops the build.
static_assert(CHANNEL_NAMES[LOG_GENERAL][0] == '\0' && std::string_view(CHANNEL_NAMES[LOG_SOUND]) == "sound" &&
              std::string_view(CHANNEL_NAMES[LOG_EVENTS]) == "events" &&
              std::string_view(CHANNEL_NAMES[LOG_PRESENCE]) == "presence");

// Holds the site pointer without copying its text, so a site must stay valid until its slot is
// forgotten; a string literal does.
struct OnceSlot {
    LogOnce key;
    int32_t code;
    const char* site; // unknown codes: the switch that met it
};

struct EngineLogState {
    std::mutex lock; // the once slots; lines are serialised by the platform's log
    std::array<OnceSlot, ENGINE_LOG_ONCE_SLOTS> once;
    int32_t onceUsed = 0;
    bool onceFullSaid = false;
};
EngineLogState s_engineLog;

enum class Stream { OUT, ERR };

// Puts the whole line in one buffer so that it leaves in a single call. A channel outside the
// table prints as a general line.
void Write(Stream stream, LogChannel channel, const char* format, va_list args)
{
    char line[LOG_LINE_SIZE];
    const char* name = channel < LOG_CHANNEL_COUNT ? CHANNEL_NAMES[channel] : "";
    int at = std::snprintf(line, sizeof(line), name[0] ? "[brenmoriat] %s: " : "[brenmoriat] %s", name);
    // One byte is held back for the newline. The return value is the length the full text would
    // have had, so a cut text moves the index past the buffer and the clamp below brings it back
    // to leave room for newline and terminator.
    const int text = std::vsnprintf(line + at, sizeof(line) - size_t(at) - 1, format, args);
    at += text > 0 ? text : 0;
    if (at > int(sizeof(line)) - 2)
        at = int(sizeof(line)) - 2;
    line[at] = '\n';
    line[at + 1] = '\0';
    if (stream == Stream::ERR) {
        std::fputs(line, stderr);
        return;
    }
    // Printed through "%s", since a percent sign in the finished text would otherwise be read as a
    // format again.
    Log_Print("%s", line);
    std::fflush(stdout);
}

// Compares the text when the pointers differ, because equal literals may have different addresses.
// Null matches only null.
bool SameSite(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Searches and records under one hold of the lock, so two threads meeting the same line cannot
// both get true. With the table full, lines already in it still return false quietly, and a new
// one triggers the notice once.
bool First(LogOnce key, int32_t code, const char* site)
{
    EngineLogState& s = s_engineLog;
    std::lock_guard<std::mutex> hold(s.lock);
    for (int32_t i = 0; i < s.onceUsed; ++i)
        if (s.once[i].key == key && s.once[i].code == code && SameSite(s.once[i].site, site))
            return false;
    if (s.onceUsed == ENGINE_LOG_ONCE_SLOTS) {
        if (s.onceFullSaid)
            return false;
        s.onceFullSaid = true;
        // Said outside the lock by the caller's own line would race; this one is short.
        std::fputs("[brenmoriat] log: too many different lines said once; further ones are dropped\n", stderr);
        return false;
    }
    s.once[s.onceUsed++] = {key, code, site};
    return true;
}

} // namespace

void EngineLog_Print(LogChannel channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(Stream::OUT, channel, format, args);
    va_end(args);
}

void EngineLog_Error(LogChannel channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(Stream::ERR, channel, format, args);
    va_end(args);
}

void EngineLog_Once(LogOnce key, int32_t code, LogChannel channel, const char* format, ...)
{
    if (!First(key, code, nullptr))
        return;
    va_list args;
    va_start(args, format);
    Write(Stream::OUT, channel, format, args);
    va_end(args);
}

void EngineLog_ErrorOnce(LogOnce key, int32_t code, LogChannel channel, const char* format, ...)
{
    if (!First(key, code, nullptr))
        return;
    va_list args;
    va_start(args, format);
    Write(Stream::ERR, channel, format, args);
    va_end(args);
}

bool EngineLog_FirstTime(LogOnce key, int32_t code)
{
    return First(key, code, nullptr);
}

void EngineLog_UnknownCode(LogChannel channel, const char* site, int32_t code, const char* outcome)
{
    if (First(ONCE_UNKNOWN_CODE, code, site))
        EngineLog_Print(channel, "%s %d is not known: %s", site, code, outcome);
}

// Closes the gaps in place, since First searches only the first onceUsed slots. Room is free
// again, so the notice of a full table may be repeated.
void EngineLog_Forget(LogOnce key)
{
    EngineLogState& s = s_engineLog;
    std::lock_guard<std::mutex> hold(s.lock);
    int32_t kept = 0;
    for (int32_t i = 0; i < s.onceUsed; ++i)
        if (s.once[i].key != key)
            s.once[kept++] = s.once[i];
    s.onceUsed = kept;
    s.onceFullSaid = false;
}

void EngineLog_ForgetAll()
{
    EngineLogState& s = s_engineLog;
    std::lock_guard<std::mutex> hold(s.lock);
    s.onceUsed = 0;
    s.onceFullSaid = false;
}

void EngineLog_Trace(const char* format, ...)
{
    char line[LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    Log_Print("%s", line);
}
