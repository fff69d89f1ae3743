/*
 * Holds the one emulated video memory and carries out fills, loads, stores and moves on it with
 * the CPU. Positions are masked, not checked, so a rectangle may start or run beyond an edge and
 * comes back in on the other side. The operations that write raise the dirty flag first, even if
 * the area turns out empty; a store just reads and leaves the flag alone.
 */
#include "platform/cradle/vram_copy.h"

#include <algorithm>

VramCopy g_VramCopy;

namespace {

// Masking wraps correctly as long as both sizes are powers of two. Negative positions wrap too: x
// = -1 gives column 1023.
uint16_t& VramAt(int32_t x, int32_t y)
{
    return g_VramCopy.pixels[static_cast<size_t>(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + (x & (VRAM_WIDTH - 1))];
}

} // namespace

GpuRect VramCopy_FillArea(const GpuRect* asked)
{
    // The mask comes before the rounding: a width of 17 becomes 32, but 0x400 becomes 0 and fills
    // nothing.
    const int32_t w = ((asked->w & 0x3FF) + 15) & ~15;
    return {static_cast<int16_t>(asked->x & 0x3F0), static_cast<int16_t>(asked->y & 0x1FF), static_cast<int16_t>(w),
            static_cast<int16_t>(asked->h & 0x1FF)};
}

void VramCopy_Fill(const GpuRect* area, uint8_t r, uint8_t g, uint8_t b)
{
    g_VramCopy.dirty = true;
    // Red sits in the low bits: 255, 128, 0 gives 31 | 16 << 5 = 0x021F.
    const auto colour = static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
    // A row that runs past the right edge wraps to column 0, as rows wrap past the bottom; an
    // area wider or taller than VRAM covers it whole.
    const int32_t x = area->x & (VRAM_WIDTH - 1);
    const int32_t w = std::min<int32_t>(area->w, VRAM_WIDTH);
    const int32_t h = std::min<int32_t>(area->h, VRAM_HEIGHT);
    // With x = 1000 and w = 64, 24 pixels go to columns 1000-1023 and the other 40 to columns
    // 0-39.
    const int32_t right = std::min(w, VRAM_WIDTH - x);
    for (int32_t row = 0; row < h && w > 0; row++) {
        uint16_t* line = &VramAt(0, area->y + row);
        std::fill(line + x, line + x + right, colour);
        std::fill(line, line + (w - right), colour);
    }
}

void VramCopy_Load(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount)
{
    g_VramCopy.dirty = true;
    if (rect->w <= 0 || rect->h <= 0)
        return;
    const int32_t count = std::min(int32_t{rect->w} * rect->h, pixelCount);
    for (int32_t i = 0; i < count; i++)
        VramAt(rect->x + i % rect->w, rect->y + i / rect->w) = pixels[i];
}

void VramCopy_Store(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h)
{
    for (int32_t row = 0; row < h; row++)
        for (int32_t column = 0; column < w; column++)
            destination[static_cast<size_t>(row) * w + column] = VramAt(x + column, y + row);
}

void VramCopy_Move(const GpuRect* source, int32_t x, int32_t y)
{
    g_VramCopy.dirty = true;
    // The clamp also keeps the row within the line buffer.
    const int32_t w = std::min<int32_t>(source->w, VRAM_WIDTH);
    const int32_t h = std::min<int32_t>(source->h, VRAM_HEIGHT);
    std::array<uint16_t, VRAM_WIDTH> line;
    // Top to bottom as the console does; an overlapping move downwards reads rows it wrote.
    for (int32_t row = 0; row < h && w > 0; row++) {
        for (int32_t column = 0; column < w; column++)
            line[static_cast<size_t>(column)] = VramAt(source->x + column, source->y + row);
        for (int32_t column = 0; column < w; column++)
            VramAt(x + column, y + row) = line[static_cast<size_t>(column)];
    }
}
