// The platform layer's system services: start-up and shutdown, the event pump, frames, the
// vertical-blank count, the video mode and the layer's timer.
#pragma once

#include <cstdint>

// Ends the program with exit code 0 through the exit handlers.
[[noreturn]] void Cradle_Quit();
// Drains SDL's event queue (quit, resize, hot keys, controllers coming and going); returns 0.
int Cradle_PumpEvents();

// 1 while the right Alt key is held (the pads are not read meanwhile), else 0.
int Cradle_RightAltHeld();

// Opens a frame unless one is open (returns 0 then); closes and presents it.
int Cradle_BeginFrame();
void Cradle_EndFrame();
// The console's VSync: mode < 0 returns the vertical-blank counter, 0 first waits for one
// vertical blank, > 0 returns it without waiting.
uint32_t Cradle_VSync(int mode);
// Frame pacing's choice of display refreshes per picture.
void Cradle_SetRefreshesPerPicture(int n);
