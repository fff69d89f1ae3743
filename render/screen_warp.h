// The spectral screen warp: when the player is sent into the underworld area, the picture on
// screen is captured and, while the area streams in, drawn again and again rotated and zoomed
// about the screen centre and added faintly on top of itself; the player is moved to the area's
// intro and the screen is darkened over 30 frames. It runs outside the normal frame, drawing
// straight to the display, and returns when the new area is ready. Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;
struct StreamUnit;

constexpr int32_t WARP_GRID_POINTS = 9; // 3 rows x 3 columns
constexpr int32_t WARP_TRIANGLES = 8;
constexpr uint32_t WARP_TRIANGLE_BYTES = 40;

struct WarpGridPoint {
    int16_t sourceX, sourceY;
    int16_t screenX, screenY;
};
static_assert(sizeof(WarpGridPoint) == 8);

// The whole transition; the game loop calls it once a request.
void ScreenWarp_Run();
// Loads the area and places the player at its "talvor" intro; the area's row (null when it did
// not load).
StreamUnit* ScreenWarp_LoadUnder1(const char* areaName, GameTracker* tracker);
// One frame of the swirl unless one was drawn in this vertical blank; the vertical-blank count.
uint32_t ScreenWarp_DrawGrid(uint32_t lastCount);
// One grid triangle of the points 40 bytes after packet, its tag linked to packet; the new packet.
uint32_t* ScreenWarp_GridPolygon(uint32_t* packet, const WarpGridPoint* a, const WarpGridPoint* b,
                                 const WarpGridPoint* c, int32_t pageY);
// The mask-setting packet (three words): flag 1 makes the GPU set bit 15 of what it writes.
void ScreenWarp_SetMaskPrim(uint32_t* packet, int32_t flag);

// For tests: a grid of its own made ready, as step 3 of the transition makes it.
void ScreenWarp_StartGrid(WarpGridPoint* grid);
