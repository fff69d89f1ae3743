// Primitive builders drawn through the whole renderer path under Xvfb, read back from the window.
#include "render/effects/primitives.h"

#include "render/vram.h"
#include "tests/platform/cradle/renderer_fixture.h"
#include "tests/support/tim_writer.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t GL_POOL_ADDRESS = 0x80380000;

// The record lives in static data: its VRAM block points back at it.
ImageRecord s_glImage;

struct PrimitivesGlTest : RendererTest {
    PrimPool* pool = nullptr;
    PrimPool* savedPool = nullptr;

    void SetUp() override
    {
        RendererTest::SetUp();
        if (HasFatalFailure())
            return;
        pool = HostPointerOf<PrimPool>(GL_POOL_ADDRESS);
        *pool = {0, HostPointerOf<uint8_t>(GL_POOL_ADDRESS + 12), HostPointerOf<uint8_t>(GL_POOL_ADDRESS + 4096)};
        savedPool = Game_GetTracker()->primPool;
        Game_GetTracker()->primPool = pool;
        Vram_Init();
        Vram_SplitPages();
    }
    void TearDown() override
    {
        Game_GetTracker()->primPool = savedPool;
        Vram_Init();
        RendererTest::TearDown();
    }
};

uint32_t Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

TEST_F(PrimitivesGlTest, ASpriteShowsItsPictureAndAFadeQuadAddsItsColour)
{
    // A 4-bit picture of 32 x 4 texels: red on the left half, green on the right.
    std::array<uint16_t, 16> palette{};
    palette[1] = 0x001F;
    palette[2] = 0x03E0;
    std::vector<uint8_t> indices(32 * 4);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = i % 32 < 16 ? 1 : 2;
    const std::vector<uint8_t> tim = Tim_Write4Bit(32, 4, palette, indices);
    ASSERT_EQ(Draw_LoadTimImage(tim.data(), uint32_t(tim.size()), &s_glImage), 1);

    Cradle_BeginFrame();
    PacketTag* table = arena.Table(16);
    Gpu_AddPrimitive(&table[15], Fill(0x40, 0, 0, 0, 0, 320, 240));
    Draw_SpriteFromImage(&s_glImage, 10, 10, &table[5]);
    Draw_FadeQuad(100, 100, 150, 100, 100, 150, 150, 150, 0x40, 0x40, 0x40, 1, pool, &table[6]);
    Gpu_DrawOrderingTable(&table[15]);

    const uint32_t left = TestGl_WindowPixel(12, 11);
    const uint32_t right = TestGl_WindowPixel(38, 11);
    const uint32_t below = TestGl_WindowPixel(12, 14);
    const uint32_t faded = TestGl_WindowPixel(120, 120);
    const uint32_t outside = TestGl_WindowPixel(160, 120);
    Cradle_EndFrame();

    EXPECT_GE(Channel(left, 16), 0xF0u) << std::hex << left;
    EXPECT_LE(Channel(left, 8), 0x08u) << std::hex << left;
    EXPECT_GE(Channel(right, 8), 0xF0u) << std::hex << right;
    EXPECT_LE(Channel(right, 16), 0x08u) << std::hex << right;
    // One row short of the picture's height: the corners are the last texel, not past it.
    EXPECT_EQ(below, outside);
    // Additive blending: (0x40, 0, 0) + (0x40, 0x40, 0x40).
    EXPECT_NEAR(double(Channel(faded, 16)), 0x80, 8) << std::hex << faded;
    EXPECT_NEAR(double(Channel(faded, 8)), 0x40, 8) << std::hex << faded;
    EXPECT_NEAR(double(Channel(outside, 16)), 0x40, 8) << std::hex << outside;
    EXPECT_LE(Channel(outside, 8), 0x08u) << std::hex << outside;
}

} // namespace
