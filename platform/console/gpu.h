// The console's GPU interface: draw and display environments.
#pragma once

#include <cstdint>

// 1, with the background colour, when the current draw environment asks for the picture to be
// cleared as a frame opens; else 0.
int Gpu_GetBackgroundClear(uint8_t* r, uint8_t* g, uint8_t* b);

// The presented display rectangle in VRAM: the buffer the frame in hand is drawn into.
void Gpu_GetPresentedDisplayRect(int* x, int* y, int* w, int* h);
