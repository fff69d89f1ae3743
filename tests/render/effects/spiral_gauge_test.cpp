// The spiral gauge: its geometry, its lit segments and colours, and the winding's moves.
#include "render/effects/spiral_gauge.h"

#include "render/effects.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t A = 0x3AFCFFD3, B = 0x3ADCE0BA, C = 0x3ABBC09D, F = 0x3A002A15;

class SpiralGaugeTest : public testing::Test {
protected:
    void SetUp() override { scene = FxScene_Start(); }
    void TearDown() override { FxScene_End(scene); }

    // The middle colour of each of the 64 band packets, from the centre outward.
    std::vector<uint32_t> MiddleColours()
    {
        std::vector<uint32_t> colours;
        for (const DrawnPacket& p : FxScene_Packets(scene))
            if (p.entry == 1 && p.words.size() == 16)
                colours.insert(colours.begin(), p.words[6]);
        return colours;
    }

    FxScene scene;
};

TEST_F(SpiralGaugeTest, ASpiralPointIsPlacedAboutTheGaugeCentre)
{
    struct Case {
        int32_t r, angle;
        int16_t x, y;
    };
    // 4096ths of a pixel of height: r 245760 is 60 pixels, 128 wide on the 512-pixel screen; the
    // left side's halves round outward.
    for (const Case c : {Case{8192, 0, 433, 201}, Case{245760, 0, 309, 201}, Case{245760, 1024, 438, 261},
                         Case{245760, 2048, 566, 201}}) {
        const GaugePoint p = Fx_ShiftRingPoint(c.r, c.angle);
        EXPECT_EQ(p.x, c.x) << c.r << " " << c.angle;
        EXPECT_EQ(p.y, c.y) << c.r << " " << c.angle;
    }
}

TEST_F(SpiralGaugeTest, AFullGaugeShowsThePatternAndAnEmptyOneTheUnlitColour)
{
    Fx_SetShiftWarpLevel(1, 6400, 6400);
    Fx_DrawShiftRing();
    std::vector<uint32_t> colours = MiddleColours();
    ASSERT_EQ(colours.size(), 64u);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t pattern[4] = {A, B, C, B};
        EXPECT_EQ(colours[i], pattern[((Fx_GaugeState()->phase + int32_t(i)) >> 2) & 3]) << i;
    }
    FxScene_ClearFrame(scene);
    Fx_SetShiftWarpLevel(1, 0, 6400);
    Fx_DrawShiftRing();
    colours = MiddleColours();
    ASSERT_EQ(colours.size(), 64u);
    for (const uint32_t c : colours)
        EXPECT_EQ(c, F);
}

TEST_F(SpiralGaugeTest, TheSegmentAtTheValueIsBlendedByItsFraction)
{
    Fx_SetShiftWarpLevel(1, 100 * 10 + 50, 6400); // 100 a segment: 10 full, the 11th half lit
    Fx_DrawShiftRing();
    const std::vector<uint32_t> colours = MiddleColours();
    ASSERT_EQ(colours.size(), 64u);
    EXPECT_NE(colours[9], F);
    EXPECT_EQ(colours[11], F);
    const uint32_t half = colours[10];
    EXPECT_EQ(half >> 24, 0x3Au);
    EXPECT_GT(half & 0xFF, F & 0xFF);
    EXPECT_LT(half & 0xFF, 0xD3u);
}

TEST_F(SpiralGaugeTest, AMaximumBelow64DrawsNothing)
{
    Fx_SetShiftWarpLevel(1, 30, 63);
    Fx_DrawShiftRing();
    EXPECT_TRUE(FxScene_Packets(scene).empty());
}

TEST_F(SpiralGaugeTest, TheWindingMovesFourAFrameWithAStepAndHoldsWithout)
{
    Fx_SetShiftWarpLevel(3, 100, 6400); // toward 192
    EXPECT_EQ(Fx_GaugeState()->step, 132);
    Fx_SetShiftWarpLevel(3, 100, 6400);
    EXPECT_EQ(Fx_GaugeState()->step, 136);
    Fx_DrawShiftRing(); // takes the frame's steps: none in a test, as the pacing does not run
    Fx_SetShiftWarpLevel(3, 200, 6400);
    EXPECT_EQ(Fx_GaugeState()->step, 136);  // no step this frame: the shape holds
    EXPECT_EQ(Fx_GaugeState()->value, 200); // the value is stored all the same
}

TEST_F(SpiralGaugeTest, TheSpectralFormCoarsensAndRefillsGreenWithoutItsHalo)
{
    for (int i = 0; i < 8; ++i)
        Fx_SetShiftWarpLevel(0, 100, 6400);
    EXPECT_EQ(Fx_GaugeState()->corners, 6);
    EXPECT_EQ(Fx_GaugeState()->level, 0);
    // Back in the material realm the pieces refine one corner a frame before the winding moves.
    Fx_SetShiftWarpLevel(2, 100, 6400);
    EXPECT_EQ(Fx_GaugeState()->corners, 5);
    EXPECT_EQ(Fx_GaugeState()->step, 128);
    Fx_SetShiftWarpLevel(0, 100, 6400);
    Fx_DrawShiftRing();
    const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
    for (const DrawnPacket& p : packets)
        EXPECT_EQ(p.entry, 1); // no halo at entry 5
    const std::vector<uint32_t> colours = MiddleColours();
    ASSERT_EQ(colours.size(), 64u);
    EXPECT_EQ(colours[0] & 0xFF00FF, 0u); // green
    EXPECT_EQ(colours[63], 0x3A00150Bu);
}

} // namespace
