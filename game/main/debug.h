// The engine's debug services: the per-frame debug process by game mode (the debug menu, the
// cheats while paused, the VRAM viewer, the free focus) and the statistics overlay.
#pragma once

#include <cstdint>

struct GameTracker;

// Once a frame, from the main-menu state and the game loop.
void Debug_Process(GameTracker* tracker);

// The VRAM viewer's top-left corner.
struct DebugVramView {
    int32_t x, y;
};
DebugVramView* Debug_GetVramView();
// Both display areas back to (0, 0) and (0, 256), 512 x 240, as the VRAM viewer is left.
void Debug_VramViewAreas();

// The statistics overlay: drawn in play, in the menu and with the free focus on.
void Debug_DrawStatsIfShown(GameTracker* tracker);
void Debug_DrawStats(GameTracker* tracker);
