// The platform layer's frame calls and video mode.
#pragma once

#include <cstdint>

// Opens a frame when none is open; returns 1 when it opened one, 0 when one was already open.
int32_t Cradle_BeginFrame();
// Closes an open frame: the picture goes back into VRAM and the window is presented.
void Cradle_EndFrame();
// 0 NTSC, any other value PAL; -1 until start-up sets it.
int32_t Cradle_GetVideoMode();
