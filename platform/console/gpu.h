// Cradle's GPU interface: the emulated video memory and the display environments.
#pragma once

#include <cstdint>

constexpr int VRAM_WIDTH = 1024;
constexpr int VRAM_HEIGHT = 512;

struct GpuRect {
    int16_t x, y, w, h;
};

// The emulated video memory: red bits 0-4, green 5-9, blue 10-14, mask bit 15.
struct VramCopy {
    uint16_t pixels[VRAM_WIDTH * VRAM_HEIGHT]; // row after row
    int32_t dirty; // set by every write; the renderer uploads the whole copy before it samples it
};
extern VramCopy g_VramCopy;

struct DisplayEnv {
    GpuRect disp;   // the display rectangle in VRAM
    GpuRect screen; // not used by the layer
    uint32_t flags; // low byte: interlace
};
static_assert(sizeof(DisplayEnv) == 20);

// Puts a display environment (the flip rule chooses the presented one).
void Gpu_PutDisplayEnv(const DisplayEnv* env);
// The display environment that the frame in hand is drawn into and copied back from.
const DisplayEnv* Gpu_GetPresentedDisplayEnv();
