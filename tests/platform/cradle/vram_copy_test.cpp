// The VRAM copy's transfers against per-pixel references that wrap every position.
#include "platform/cradle/vram_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using Pixels = std::array<uint16_t, VRAM_WIDTH * VRAM_HEIGHT>;

void ReferenceFill(Pixels* pixels, const GpuRect& area, uint16_t colour)
{
    for (int32_t row = 0; row < area.h; row++)
        for (int32_t column = 0; column < area.w; column++)
            (*pixels)[size_t((area.y + row) & (VRAM_HEIGHT - 1)) * VRAM_WIDTH +
                      size_t((area.x + column) & (VRAM_WIDTH - 1))] = colour;
}

// Random areas, many across the right or bottom edge or as wide as VRAM, on a VRAM whose old
// pixels differ everywhere from the fill's colour.
TEST(VramCopyTest, FillsLikeAPerPixelFillThatWrapsAtBothEdges)
{
    std::mt19937 random(59);
    auto expected = std::make_unique<Pixels>();
    for (int32_t i = 0; i < 400; i++) {
        for (size_t p = 0; p < expected->size(); p++)
            g_VramCopy.pixels[p] = (*expected)[p] = uint16_t(0x8000 | (p * 7 + size_t(i)));
        const auto value = [&](int32_t range) { return int16_t(random() % uint32_t(range)); };
        const GpuRect asked = {value(0x400), value(0x200), value(i % 4 == 0 ? 0x400 : 0x120),
                               value(i % 4 == 1 ? 0x200 : 0x90)};
        const GpuRect area = VramCopy_FillArea(&asked);
        const uint8_t r = uint8_t(random()), g = uint8_t(random()), b = uint8_t(random());
        VramCopy_Fill(&area, r, g, b);
        ReferenceFill(expected.get(), area, uint16_t((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10));
        ASSERT_TRUE(g_VramCopy.pixels == *expected)
            << "area " << area.x << "," << area.y << " " << area.w << "x" << area.h;
    }
}

} // namespace
