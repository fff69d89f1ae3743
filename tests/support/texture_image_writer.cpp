/*
 * Builds a texture image in memory: a zeroed header, then each pixel as two bytes, low byte first.
 */
#include "tests/support/texture_image_writer.h"

#include "common/byte_order.h"

#include <stdexcept>

std::vector<uint8_t> TextureImage_Write(uint16_t width, uint16_t height, std::span<const uint16_t> pixels)
{
    if (pixels.size() != size_t(width) * height)
        throw std::runtime_error("texture image writer: the pixels do not fill the picture");
    std::vector<uint8_t> bytes(TEXTURE_IMAGE_HEADER_SIZE + pixels.size() * 2, 0);
    // Pixel 3 lands at bytes 42 and 43: 36 + 3 * 2.
    for (size_t i = 0; i < pixels.size(); ++i)
        ByteOrder_WriteLe16(bytes, uint32_t(TEXTURE_IMAGE_HEADER_SIZE + i * 2), pixels[i]);
    return bytes;
}
