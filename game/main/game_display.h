// The frame's drawing half: packets built into the current primitive pool and linked into the
// current ordering table, the double-buffer hand-off with the vertical-blank thread, the frozen
// picture behind the pause menu, fades and letterbox bars. Main thread only.
#pragma once

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"

#include <array>
#include <cstdint>

struct DrawEnv;
struct Level;
struct StreamUnit;

constexpr int32_t FADE_KIND_SCREEN = 10;
constexpr int16_t FADE_KIND_LETTERBOX = 11;
constexpr int32_t FROZEN_ROOM_BUFFER0 = 36000; // paused frames start this far into the pool's data
constexpr int32_t FROZEN_ROOM_BUFFER1 = 66000;

// The two pools, made by Game_LoopInit.
std::array<PrimPool*, 2>& Game_PrimPools();
// Both buffers' draw and display environments and fill packets: drawing areas at y 0 and 256,
// 512 x 240, the display showing the same area.
void Game_InitDisplayBuffers();
// The 16-byte packet that clears a buffer in the fog colour.
uint32_t* Game_FillPacket(int32_t buffer);

void Game_SwapOrderingTables(GameTracker* tracker);
// The tables swapped, the draw buffer flipped and the new current table cleared.
void Game_FlipOrderingTables(GameTracker* tracker);
// The other pool becomes current and empty.
void Game_UseOtherPool(GameTracker* tracker);
// The current table compacted into one chain of its packets, kept as the frozen frame.
void Game_FindLastPrim(GameTracker* tracker);
int32_t Game_CaptureRequested();
// A level starts with no frozen frame asked for and no saved frame start.
void Game_ClearFrozenFrame();
// The unit whose level the frame draws, until the camera picks another.
void Game_SetDrawingUnitId(int32_t unitId);
void Game_Flip(GameTracker* tracker, uint32_t* table);
void Game_DrawFade(uint32_t* table);
void Game_DrawFrozenFrame(uint32_t* table);
void Game_DrawUnit(StreamUnit* row, uint32_t* table);
void Game_EaseFog(StreamUnit* row, Level* level);

// The letterbox flag of the game's global state.
int32_t Game_IsLetterboxOn();
void Game_SetLetterbox(int32_t on);

int32_t Game_DrawingUnitId();
// The display as the game starts: both buffers' environments and fill packets, the display
// buffer cleared and shown, both ordering tables cleared, the right half of VRAM cleared to green.
void Game_DisplayInit();
// The display buffer cleared and shown again after a full-screen movie or picture.
void Game_PageFlipReset();

// The double-buffer hand-off with the vertical-blank thread. The main thread arms the picture it
// draws next: the draw-done handler, run as that drawing ends, stores its draw time and queues its
// display environment, which the vertical-blank handler puts once the frame lock has passed.
//
// The display buffer index flipped, the draw stamp taken and the draw-time target set; the
// environment queued is the one of the new display buffer.
void Game_HandOffToDisplay(GameTracker* tracker);
// Both handlers installed (1) or removed (0).
void Game_SetDisplayCallbacks(int32_t on);
// The handlers, run under the display mutex: the draw-done one as each drawing ends, the
// vertical-blank one on the vertical-blank thread (declared with the calls from below, which the
// movie module's unload makes).
void Game_DrawSyncCallback();

// Display state back to power-on (capture request, frame start, fog, letterbox, the hand-off
// words), for tests.
void Game_ResetDisplay();
