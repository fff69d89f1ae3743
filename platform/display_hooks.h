// The engine's display calls: each forwards to the GPU interface and keeps what a PC needs on
// top of it (VRAM writes shown at once, a dirty display area redrawn while the engine waits, the
// frame-copy mode of the realm-shift screen effect), and the engine's draw-done and
// vertical-blank handlers that the vertical-blank thread runs.
#pragma once

#include "platform/cradle/gpu.h"

#include <cstdint>

using DisplayHandler = void (*)();

constexpr uint32_t FRAME_COPY_RECENT_VBLANKS = 90; // frame-copy mode counts as recent this long
constexpr int32_t DISPLAY_PAGE_HEIGHT = 256;       // the upper and lower display pages
constexpr int32_t DISPLAY_PAGE_WIDTH = 512;

// The frame's draw of an ordering table (a console address; below 0x400000 a 24-bit link into
// main RAM), under the display mutex until the picture is presented.
void Display_DrawOrderingTable(uint32_t table);
void Display_DrawPrimitive(const uint32_t* packet);
// VRAM writes: each is shown at once when a draw environment was put (not while a movie
// streams) and marks the display dirty when it overlaps the display area.
void Display_LoadVramRect(const GpuRect* rect, const uint16_t* pixels);
void Display_CopyVramRect(const GpuRect* source, int32_t x, int32_t y);
void Display_ClearVramRect(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
// Puts the environment, keeps a copy and clears its clip rectangle when it asks for that.
DrawEnv* Display_ApplyDrawEnvironment(DrawEnv* env);
// Mode 0 or more: the movie picture while one streams, else a dirty display area redrawn, and
// the pads polled; then the layer's VSync (mode -1 returns the vertical-blank count at once).
int Display_WaitVBlank(int mode);

// Each setter returns the previous handler.
DisplayHandler Display_SetDrawDoneHandler(DisplayHandler handler);
DisplayHandler Display_SetVBlankHandler(DisplayHandler handler);
// Both to none; returns 0.
int Display_ClearHandlers();
// The handlers, the engine's put draw environment, the dirty display, the page loads and the
// frame-copy mode as before the engine's first call (the mutex stays).
void Display_ResetHooks();

// The realm-shift effect's frame-copy mode: switching it on notes the engine's vertical-blank
// count.
void Display_SetFrameCopy(int on);
// The mode is on and began fewer than 90 vertical blanks ago.
int Display_FrameCopyRecent();
// That rectangle of the last picture back into VRAM.
void Display_CopyFrameToVram(const GpuRect* rect);
// 1 when frame-copy mode is off and the display page holding row y got no image this frame.
int32_t Display_PageUntouched(int32_t y);

// 1 from the end of a drawn ordering table until its picture is presented.
int Display_IsPresenting();

// The display mutex: held by the main thread from drawing a table until its picture is
// presented, and by the vertical-blank thread around the engine's handlers. Created once by
// the vertical-blank thread's start; until then locking does nothing.
void Display_CreateMutex();
void Display_LockMutex();
void Display_UnlockMutex();
// The vertical-blank thread's side: the drawn flag (cleared as it is taken) and the handlers.
bool Display_TakeDrawnFlag();
DisplayHandler Display_GetDrawDoneHandler();
DisplayHandler Display_GetVBlankHandler();
