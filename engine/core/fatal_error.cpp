/*
 * Reports a fatal error twice: as a log line first, then as one hand-built frame with the message
 * over a grey band. The log comes first because the drawing half needs the tracker's buffers and
 * gives up without them. The frame then follows a fixed course: swap buffers, clear the ordering
 * table, add band and text, draw, wait, show.
 */
#include "engine/core/fatal_error.h"
#include "engine/core/engine_log.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/render_calls.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t FATAL_ERROR_VBLANKS = 5;
// The same 32 in each of three colour bytes makes a dark grey.
constexpr uint32_t FATAL_ERROR_GREY = 32 << 16 | 32 << 8 | 32;

} // namespace

void Debug_FatalError(const char* format, ...)
{
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    Font_Flush();
    EngineLog_Print(LOG_GENERAL, "fatal error: %s", message);

    // The screen says it too: the frame's handlers stop, and one frame of the message is drawn.
    // The band ends above the font's next line, so the message ends its own.
    const size_t length = std::strlen(message);
    Font_Print(length && message[length - 1] == '\n' ? "%s" : "%s\n", message);
    Gpu_DrawSync(0);
    Cradle_WaitVBlanks(FATAL_ERROR_VBLANKS);
    Display_ClearHandlers();
    GameTracker* tracker = Game_GetTracker();
    // An error raised before these buffers exist has only its log line.
    if (!tracker->orderingTable || !tracker->otherOrderingTable || !tracker->primPool || !tracker->displayEnvs)
        return;
    Game_SwapPrimBuffers(tracker);
    Display_ApplyDrawEnvironment(Game_DrawEnv(tracker->drawBuffer));
    uint32_t* table = tracker->orderingTable;
    Gpu_ClearOrderingTableReverse(reinterpret_cast<PacketTag*>(table), ORDERING_TABLE_ENTRIES);
    // The lower edge comes from the cursor after the message was printed, so the band grows with
    // the number of lines.
    const int32_t top = 14, bottom = Font_GetCursorY() - 2;
    // Drawing starts at the table's last entry, so the band put there lies beneath whatever is
    // linked into lower entries.
    Draw_FlatQuad(&FATAL_ERROR_GREY, 0, top, 511, top, 0, bottom, 511, bottom, tracker->primPool,
                  reinterpret_cast<PacketTag*>(&table[ORDERING_TABLE_ENTRIES - 1]));
    Font_Flush();
    Display_DrawOrderingTable(ConsoleAddressOf(&table[ORDERING_TABLE_ENTRIES - 1]));
    Gpu_DrawSync(0);
    Gpu_PutDisplayEnv(&tracker->displayEnvs[tracker->drawBuffer]);
}
