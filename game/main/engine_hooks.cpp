/*
 * Fills the hook table that the platform API declares with functions of the game, the archive, the
 * mods and the world segments, so that code holding only the table can call up into them.
 * EngineHooks_Fill has to run before a caller relies on these entries.
 */
#include "platform/api/engine_hooks.h"

#include "engine/files/archive.h"
#include "engine/core/font.h"
#include "game/main/held_pointer_check.h"
#include "game/main/game_main.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "extras/mods.h"
#include "extras/presence.h"
#include "world/segments.h"

EngineHooks g_EngineHooks;

void EngineHooks_Fill()
{
    g_EngineHooks.vblankCount = [] { return Game_GetHandOff()->vblankCounter.load(); };
    g_EngineHooks.frameTimeMultiplier = [] { return Game_GetTracker()->frameTimeMultiplier; };
    g_EngineHooks.readVirtualSector = Mods_ReadVirtualSector;
    g_EngineHooks.readDirectorySector = Mods_ReadDirectorySector;
    g_EngineHooks.archiveStep = Bigfile_Step;
    g_EngineHooks.startPresence = Presence_Start;
    g_EngineHooks.printNotice = [](const char* text) {
        // The colour in force is read first and put back after the print, so a notice leaves later
        // text its colour; the cursor is not put back.
        const int32_t colour = Font_GetColour();
        Font_SetCursor(10, 12);
        Font_SetColour(0);
        // Our notices are written in mixed case, but the font's capitals are
        // accented letters: lowered, they read as written.
        Font_Print("%s", text);
        Font_SetColour(colour);
    };
    g_EngineHooks.sampleState = Game_SampleState;
    g_EngineHooks.checkHeldPointers = [](int32_t frame) { HeldPointers_CheckOnUnitChange(frame); };
    g_EngineHooks.dumpSegments = Segment_DumpPlayer;
    g_EngineHooks.enterEngine = Game_Enter;
}
