// The engine's display calls: each forwards to the GPU interface and keeps what a PC needs on
// top of it (VRAM writes shown at once, a dirty display area redrawn while the engine waits, the
// frame-copy mode of the realm-shift screen effect), and the engine's draw-done handler, run as
// each drawing ends, and vertical-blank handler, which the vertical-blank thread runs.
#pragma once

#include "platform/api/display.h"

#include <cstdint>

// The handlers, the engine's put draw environment, the dirty display, the page loads and the
// frame-copy mode as before the engine's first call (the mutex stays).
void Display_ResetHooks();

// The display mutex: held by the main thread from drawing a table until its picture is
// presented, around the engine's draw-done handler, and by the vertical-blank thread around its
// handler. Created once by the vertical-blank thread's start; until then locking does nothing.
void Display_CreateMutex();
void Display_LockMutex();
void Display_UnlockMutex();
// Whether the calling thread holds the display mutex.
int Display_HoldsMutex();

// While a movie streams: the 24-bit picture once per new vertical blank, then the pads (on the
// fixed step once per call, the next blank waited for when it has not come). Frame pacing's
// call, kept beside the streaming branch of Display_WaitVBlank that it is.
void Pace_PresentOnVBlank();
