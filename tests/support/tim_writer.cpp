/*
 * Builds TIM pictures in a growing byte vector. Each public writer checks the pixel count, appends
 * the id and flags, then passes its blocks to one shared helper; 4-bit indices are packed into
 * words first. Numbers are stored low byte first.
 */
#include "tests/support/tim_writer.h"

#include "common/byte_order.h"

#include <stdexcept>

namespace {

void Append16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.resize(bytes.size() + 2);
    ByteOrder_WriteLe16(bytes, bytes.size() - 2, value);
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    ByteOrder_WriteLe32(bytes, bytes.size() - 4, value);
}

// A block: its length (header included), x, y, width and height in 16-bit units, the words.
void AppendBlock(std::vector<uint8_t>& bytes, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                 std::span<const uint16_t> words)
{
    // The 12 covers the length field itself and four 16-bit fields; a 16-colour table gives 12 +
    // 32 = 44.
    Append32(bytes, static_cast<uint32_t>(12 + words.size() * 2));
    for (const uint16_t value : {x, y, w, h})
        Append16(bytes, value);
    for (const uint16_t word : words)
        Append16(bytes, word);
}

} // namespace

std::vector<uint8_t> Tim_Write4Bit(uint16_t width, uint16_t height, const std::array<uint16_t, 16>& palette,
                                   std::span<const uint8_t> indices, uint16_t vramX, uint16_t vramY, uint16_t paletteX,
                                   uint16_t paletteY)
{
    // The width rule makes each row start on a fresh word, since a word holds four pixels.
    if (width % 4 != 0 || indices.size() != size_t{width} * height)
        throw std::runtime_error("4-bit TIM pixels do not fill whole 16-bit units of the picture");
    std::vector<uint16_t> words(indices.size() / 4);
    // The leftmost pixel takes the lowest four bits: indices 1, 2, 3, 4 become 0x4321. Bits above
    // the low four of an index are dropped, so they cannot spill into a neighbour.
    for (size_t i = 0; i < indices.size(); ++i)
        words[i / 4] |= static_cast<uint16_t>((indices[i] & 0xF) << (4 * (i % 4)));
    std::vector<uint8_t> bytes;
    Append32(bytes, TIM_ID);
    Append32(bytes, TIM_FLAGS_4BIT);
    AppendBlock(bytes, paletteX, paletteY, 16, 1, palette);
    AppendBlock(bytes, vramX, vramY, width / 4, height, words);
    return bytes;
}

std::vector<uint8_t> Tim_Write16Bit(uint16_t width, uint16_t height, std::span<const uint16_t> pixels, uint16_t vramX,
                                    uint16_t vramY)
{
    if (pixels.size() != size_t{width} * height)
        throw std::runtime_error("16-bit TIM pixels do not fill the picture");
    std::vector<uint8_t> bytes;
    Append32(bytes, TIM_ID);
    Append32(bytes, TIM_FLAGS_16BIT);
    AppendBlock(bytes, vramX, vramY, width, height, pixels);
    return bytes;
}
