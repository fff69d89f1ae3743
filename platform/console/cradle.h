// The platform layer's system services: start-up and shutdown, the event pump, frames, the
// vertical-blank count, the video mode and the layer's timer.
#pragma once

// Drains SDL's event queue (quit, resize, hot keys, controllers coming and going); returns 0.
int Cradle_PumpEvents();

// 1 while the right Alt key is held (the pads are not read meanwhile), else 0.
int Cradle_RightAltHeld();
