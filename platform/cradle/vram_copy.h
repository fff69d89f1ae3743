// The emulated video memory and the transfers on it (loads, stores, moves, fills), as the
// console's GPU carries them out: positions and sizes wrap at the VRAM's edges. Below both the
// packet parser and the GPU calls; it knows nothing of drawing. Main thread only.
#pragma once

#include "platform/api/gpu.h"

#include <array>
#include <cstdint>

// 5:5:5 colour with the mask bit in bit 15, rows of 1024 pixels; 0x0000 is a transparent texel.
// Every transfer here sets the dirty flag, and the renderer uploads the whole copy before it
// next samples it.
struct VramCopy {
    std::array<uint16_t, VRAM_WIDTH * VRAM_HEIGHT> pixels;
    bool dirty;
};
extern VramCopy g_VramCopy;

// The area a fill covers: x down to a multiple of 16, the width up to one (0x3F1-0x3FF give
// 1024), both sizes 0 or more within the console's ranges. Empty (w or h 0) fills nothing.
GpuRect VramCopy_FillArea(const GpuRect* asked);
// Fills the area (as VramCopy_FillArea gives it) with the colour's top 5 bits, mask bit clear.
void VramCopy_Fill(const GpuRect* area, uint8_t r, uint8_t g, uint8_t b);
// Writes rect's w x h pixels from pixels, row after row, reading at most pixelCount of them.
void VramCopy_Load(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount);
// Copies the w x h pixels at (x, y) into destination, row after row.
void VramCopy_Store(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h);
// Copies source to (x, y), top row first; a row is read whole before it is written.
void VramCopy_Move(const GpuRect* source, int32_t x, int32_t y);
