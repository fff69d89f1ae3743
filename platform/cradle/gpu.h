// Cradle's side of the console's graphics interface: ordering tables of linked packets, draw and
// display environments, the emulated video memory with its image transfers, draw synchronisation.
// The engine builds packets in console memory; the packet parser turns them into draw splits.
// Main thread only.
#pragma once

#include "platform/api/gpu.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The emulated video memory: 5:5:5 colour with the mask bit in bit 15, rows of 1024 pixels;
// 0x0000 is a transparent texel. Every write through this module sets the dirty flag, and the
// renderer uploads the whole copy before it next samples it.
struct VramCopy {
    std::array<uint16_t, VRAM_WIDTH * VRAM_HEIGHT> pixels;
    bool dirty;
};
extern VramCopy g_VramCopy;

// The layer's current draw environment; environment packets change it, not the engine's records.
DrawEnv* Gpu_GetDrawEnv();
// The display rectangle that the frame in hand is drawn into and copied back from.
const DisplayEnv* Gpu_GetPresentedDisplayEnv();

// A load that reads at most pixelCount source pixels: a load packet holds no more than that.
void Gpu_LoadImageBounded(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount);
