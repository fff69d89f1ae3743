// Cradle's GPU interface: the emulated video memory and the console's graphics entry points.
#pragma once

#include <cstdint>

constexpr int32_t VRAM_WIDTH = 1024;
constexpr int32_t VRAM_HEIGHT = 512;

// The emulated video memory, row after row: red in bits 0-4, green 5-9, blue 10-14, mask bit 15.
struct VramCopy {
    uint16_t pixels[VRAM_WIDTH * VRAM_HEIGHT];
    bool dirty; // written since the renderer last uploaded it
};
extern VramCopy g_VramCopy;
