// The platform layer's system services: start-up and shutdown, the event pump, frames, the
// vertical-blank count, the video mode and the layer's timer.
#pragma once

#include <cstdint>

// Drains SDL's event queue (quit, resize, hot keys, controllers coming and going); returns 0.
int Cradle_PumpEvents();

// 1 while the right Alt key is held (the pads are not read meanwhile), else 0.
int Cradle_RightAltHeld();

// Opens a frame when none is open; returns 1 when it opened one, 0 when one was already open.
int32_t Cradle_BeginFrame();
// Closes an open frame: the picture goes back into VRAM and the window is presented.
void Cradle_EndFrame();
// 0 NTSC, any other value PAL; -1 until start-up sets it.
int32_t Cradle_GetVideoMode();
