// What the port adds to the console for its extras: the port data area, console memory above
// main RAM that lives until the process ends, and the renderer's custom RGBA texture slots, which
// a texture page word with bit 15 set selects by its low 5 bits. Main thread.
#pragma once

#include <cstdint>

constexpr uint32_t PORT_DATA_ADDRESS = 0x80400000;
constexpr uint32_t PORT_DATA_SIZE = 0x200000;

// A block of the port data area (rounded up to 16 bytes), never freed; 0 when it does not fit.
uint32_t MemMap_AllocPortData(uint32_t byteCount);

constexpr int CUSTOM_TEXTURE_SLOTS = 32;
constexpr uint16_t CUSTOM_TEXTURE_PAGE_BIT = 0x8000;

// Copies width x height RGBA pixels into the slot once; a filled slot, a slot outside 0-31 or a
// size outside 1-4096 leaves it as it is.
void GR_RegisterCustomTexture(int slot, const uint8_t* pixels, int width, int height);
