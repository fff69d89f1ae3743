// Texture images as objects and areas stream them into VRAM (.crm): a 36-byte header that the
// loader skips, then the rows of 16-bit VRAM words, top row first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr uint32_t TEXTURE_IMAGE_HEADER_SIZE = 36;

// width x height words, row by row; throws std::runtime_error when pixels does not fill them.
std::vector<uint8_t> TextureImage_Write(uint16_t width, uint16_t height, std::span<const uint16_t> pixels);
