// TIM pictures for tests: a u32 id 0x10, a u32 flag word (8: 4-bit with a colour table, 2:
// 16-bit), for a 4-bit picture a colour-table block (u32 length 44, x, y, 16, 1, then 16
// colours), then the pixel block (u32 length, x, y, width in 16-bit units, height, pixels).
// Errors (a 4-bit width that is not a multiple of 4, pixels that do not fill the picture)
// throw std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

constexpr uint32_t TIM_ID = 0x10;
constexpr uint32_t TIM_FLAGS_4BIT = 8;
constexpr uint32_t TIM_FLAGS_16BIT = 2;

// A 4-bit picture of width x height pixels; indices holds one colour index (0-15) per pixel,
// row by row. The stored VRAM positions are (vramX, vramY) and (paletteX, paletteY).
std::vector<uint8_t> Tim_Write4Bit(uint16_t width, uint16_t height, const std::array<uint16_t, 16>& palette,
                                   std::span<const uint8_t> indices, uint16_t vramX = 0, uint16_t vramY = 0,
                                   uint16_t paletteX = 0, uint16_t paletteY = 0);
// A 16-bit picture: one 5:5:5 colour per pixel, row by row.
std::vector<uint8_t> Tim_Write16Bit(uint16_t width, uint16_t height, std::span<const uint16_t> pixels,
                                    uint16_t vramX = 0, uint16_t vramY = 0);
