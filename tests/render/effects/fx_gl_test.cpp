// Effects drawn through the real packet path (ordering table, parser, GL) under Xvfb and read
// back: a glow ring from the FX records, and frames of the screen warp's swirl.
#include "render/effects/rings.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "render/screen_warp.h"
#include "tests/support/fx_scene.h"
#include "tests/support/game_screen_fixture.h"

#include <gtest/gtest.h>

namespace {

uint32_t Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

struct FxGlTest : GameScreenTest {
    void SetUp() override
    {
        GameScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        scene = FxScene_Start();
    }
    void TearDown() override
    {
        FxScene_End(scene);
        GameScreenTest::TearDown();
    }
    FxScene scene;
};

TEST_F(FxGlTest, AGlowRingShinesAlongItsMiddleCircleAndIsBlackAtItsEdges)
{
    FxModelSegment segment;
    Instance* instance = FxScene_Place(FxScene_PlaceModelObject({segment}, {}), 0, 0, 1000);
    const MathVector centre = {0, 0, 1000};
    // Radii 80, 100 and 120 at depth 1000: 25.6, 32 and 38.4 pixels; no growth.
    FxFlashRing* ring =
        Fx_AddFlashRing(instance, &centre, nullptr, -1, 80, 200, 200, 20, 40, 0, 0, 0, 0, 0, 0xFFFFFF, 0, 0, -1, 1);
    ASSERT_NE(ring, nullptr);
    Cradle_BeginFrame();
    auto* fill = Fx_TakePacket(scene.pool, 4);
    fill[1] = PacketColour(0x02, 0, 0, 0);
    fill[2] = PacketXY(0, 0);
    fill[3] = PacketXY(512, 240);
    Gpu_AddPrimitive(&scene.table[FX_SCENE_ENTRIES - 1], fill);
    FxScene_Draw(scene);
    Gpu_DrawOrderingTable(&scene.table[FX_SCENE_ENTRIES - 1]);
    const uint32_t middle = TestGl_WindowPixel(256, 120 + 32);
    const uint32_t side = TestGl_WindowPixel(256 - 32, 120);
    const uint32_t inside = TestGl_WindowPixel(256, 120);
    const uint32_t outside = TestGl_WindowPixel(256, 120 + 45);
    Cradle_EndFrame();
    EXPECT_GE(Channel(middle, 8), 0xC0u) << std::hex << middle;
    EXPECT_GE(Channel(side, 16), 0xC0u) << std::hex << side;
    EXPECT_LE(Channel(inside, 8), 0x08u) << std::hex << inside;
    EXPECT_LE(Channel(outside, 8), 0x08u) << std::hex << outside;
}

TEST_F(FxGlTest, TheSwirlAddsAFaintCopyOfTheCapturedPictureOverTheDisplay)
{
    // The captured picture in the other display page (y 256): white, with a dark square.
    std::vector<uint16_t> row(512, 0x7FFF);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 512; ++x)
            row[size_t(x)] = (x >= 100 && x < 140 && y >= 60 && y < 100) ? 0 : 0x7FFF;
        LoadVram(0, 256 + y, row);
    }
    auto* grid = static_cast<WarpGridPoint*>(Mem_Alloc(sizeof(WarpGridPoint) * WARP_GRID_POINTS, MEM_TYPE_GAME_LOOP));
    for (int frame = 0; frame <= READBACK_RING_SIZE; ++frame) {
        ScreenWarp_StartGrid(grid); // the first frame of a swirl: full size, not turned
        ScreenWarp_DrawGrid(~0u);
    }
    EXPECT_EQ(grid[4].screenX, 255); // the centre stays
    const uint16_t lit = Vram(300, 150);
    const uint16_t dark = Vram(120, 80);
    // A sixteenth of 128 of white, added to black: about 4 of 31.
    EXPECT_GE(lit & 0x1F, 3);
    EXPECT_LE(lit & 0x1F, 4);
    EXPECT_EQ(dark & 0x1F, 0);
}

} // namespace
