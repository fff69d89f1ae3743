/*
 * Brings the engine's global state to a known start for a test and puts it back afterwards.
 * FrameSetup_Start hands out the saved values, and FrameSetup_End needs that same setup.
 */
#include "tests/support/frame_setup.h"

#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "engine/level/stream_units.h"
#include "tests/support/test_files.h"

void FrameSetup_ResetEngine()
{
    Test_MapConsoleMemory();
    Mem_Init();
    *Game_GetTracker() = {};
    Gamepad_Reset();
    Game_ResetDisplay();
    Stream_ClearUnits();
}

FrameSetup FrameSetup_Start(GameTimeSource time)
{
    // The reset clears the tracker, so it has to come before Game_LoopInit works on it.
    FrameSetup_ResetEngine();
    Game_SetClockRunning(0);
    FrameSetup setup;
    // Setting the source returns the former one, which FrameSetup_End restores.
    setup.previousSource = Game_SetTimeSource(time);
    setup.savedSettings = g_PortSettings;
    setup.tracker = Game_GetTracker();
    Game_LoopInit(setup.tracker);
    Game_InitDisplayBuffers();
    return setup;
}

void FrameSetup_End(const FrameSetup& setup)
{
    Game_SetTimeSource(setup.previousSource);
    g_PortSettings = setup.savedSettings;
    Game_ResetDisplay();
    Stream_ClearUnits();
    *Game_GetTracker() = {};
}
