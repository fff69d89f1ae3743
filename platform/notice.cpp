/*
 * Keeps one short message, prints it to standard output when it is set, and offers it for drawing
 * until it is too old. A new message replaces the current one and restarts its time.
 */
#include "platform/notice.h"

#include "platform/api/engine_hooks.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>

namespace {

struct Notice {
    char text[NOTICE_SIZE];  // empty when no notice is set
    uint32_t shownAt;        // SDL ticks when it was set
};
Notice g_notice;

}  // namespace

void Notice_Show(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_notice.text, sizeof(g_notice.text), format, args);
    va_end(args);
    std::printf("[brenmoriat] %s\n", g_notice.text);
    g_notice.shownAt = SDL_GetTicks();
}

const char* Notice_Current(uint32_t now)
{
    if (g_notice.text[0] == '\0')
        return nullptr;
    // The unsigned difference stays right when the ticks wrap: set at 0xFFFFFFF0 and read at 0x10,
    // the age is 32 ms.
    if (now - g_notice.shownAt > NOTICE_DURATION_MS) {
        g_notice.text[0] = '\0';
        return nullptr;
    }
    return g_notice.text;
}

void Notice_Draw()
{
    const char* text = Notice_Current(SDL_GetTicks());
    if (text && g_EngineHooks.printNotice)
        g_EngineHooks.printNotice(text);
}
