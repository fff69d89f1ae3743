/*
 * Draws the loading text at once by borrowing the current ordering table and the other buffer's
 * draw environment. It waits for the previous drawing and display change first, and puts
 * environment and handlers back at the end.
 */
#include "game/front_end/loading_screen.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/locale.h"
#include "game/front_end/menu.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

namespace {

constexpr int32_t TEXT_LOADING = 107;
constexpr int32_t LOADING_TEXT_Y = 150;

} // namespace

void Game_LoadingScreen()
{
    GameTracker* tracker = Game_GetTracker();
    Game_WaitDrawDone();
    Game_WaitDisplayPut();
    // Drawn straight onto the shown buffer: no hand-off may switch it meanwhile.
    const DisplayHandler drawDone = Display_SetDrawDoneHandler(nullptr);
    const DisplayHandler vblank = Display_SetVBlankHandler(nullptr);
    Display_ApplyDrawEnvironment(Game_DrawEnv(tracker->drawBuffer ^ 1));
    const char* text = Locale_GetString(TEXT_LOADING);
    Menu_DrawBox(Font_StringWidth(text), LOADING_TEXT_Y);
    Font_PrintCentred(text, LOADING_TEXT_Y);
    Font_Flush();
    uint32_t* table = tracker->orderingTable;
    // The table is linked in reverse, so drawing starts at its last entry.
    Display_DrawOrderingTable(ConsoleAddressOf(&table[ORDERING_TABLE_ENTRIES - 1]));
    // The GPU must have finished with the table before it is cleared; the clearing keeps this text
    // out of the next frame.
    Gpu_DrawSync(0);
    Gpu_ClearOrderingTableReverse(table, ORDERING_TABLE_ENTRIES);
    Display_ApplyDrawEnvironment(Game_DrawEnv(tracker->drawBuffer));
    Display_SetDrawDoneHandler(drawDone);
    Display_SetVBlankHandler(vblank);
}
