// Flash rings, distortion rings, pulsing halos, segment beams and lightning arcs: their processes
// and the strips they draw.
#include "render/effects/rings.h"

#include "engine/core/fixed_math.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/level/instances.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Runs the ring, halo, arc and beam effects in a small scene and reads back what they leave
// behind. Each test gets a fresh scene holding one two-segment instance at depth 1000, then either
// adds a record or calls a draw function directly. Records are advanced with FxScene_Steps or
// drawn with FxScene_Draw, and the results are read as surviving records, record fields or
// packets. A test that compares two drawings clears the frame between them.
class RingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Random_Seed(0);
        scene = FxScene_Start();
        FxModelSegment a, b;
        // Segment 1 rests 100 to the side of segment 0, which gives the beam and the arc a length
        // on screen.
        b.rest = {100, 0, 0};
        instance = FxScene_Place(FxScene_PlaceModelObject({a, b}, {}), 0, 0, 1000);
    }
    void TearDown() override { FxScene_End(scene); }

    // Start, end and change are whole units, while the rate and the stored radius are in 4096ths,
    // so tests shift the radius down by 12 to compare. The ring blends from white to blue.
    FxFlashRing* Ring(int32_t start, int32_t end, int32_t change, int32_t rate, int32_t time)
    {
        const MathVector centre = {0, 0, 1000};
        return Fx_AddFlashRing(instance, &centre, nullptr, -1, start, end, change, 10, 20, rate, 0, 0, 0, 0, 0xFFFFFF,
                               0x0000FF, 0, time, 0);
    }

    FxScene scene;
    Instance* instance = nullptr;
};

TEST_F(RingsTest, AGrowingRingEndsInTheStepItPassesItsEndRadiusUnlessItIsForever)
{
    // 4096 a step: one unit a step, 10 to 15.
    FxFlashRing* ring = Ring(10, 15, 12, 4096, -1);
    // 10 + 5 x 1 = 15 only equals the end radius, so the ring is still there; the sixth step goes
    // past it.
    FxScene_Steps(scene, 5);
    EXPECT_EQ(ring->radius >> 12, 15);
    EXPECT_EQ(FxScene_CountRecords(), 1);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 0);
    FxFlashRing* forever = Ring(10, 15, 12, 4096, FX_RING_FOREVER);
    FxScene_Steps(scene, 20);
    EXPECT_EQ(FxScene_CountRecords(), 1);
    EXPECT_EQ(forever->colour, 0u); // faded out past its end radius
}

TEST_F(RingsTest, PastTheChangeRadiusTheColourBlendsToTheOuterOne)
{
    // With the change radius equal to the start, the blend spans all of 10 to 30. At radius 20 red
    // and green have fallen from 0xFF to 0x7F, and blue is 0xFF in both colours.
    FxFlashRing* ring = Ring(10, 30, 10, 4096, -1);
    FxScene_Steps(scene, 10); // half way from 10 to 30
    EXPECT_EQ(ring->colour, 0x7F7FFFu);
}

TEST_F(RingsTest, ARingWhoseEndIsItsChangeRadiusFadesRatherThanDivide)
{
    // One step takes the radius from 10 to 9, so the ring goes although its time of 3 has not run
    // out.
    FxFlashRing* ring = Ring(10, 10, 10, -4096, 3);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 0); // shrinking below its end radius at once
    ring = Ring(10, 20, 20, 0, 5);
    // Set by hand because a rate of 0 never moves the ring. At 21 it is past a change and an end
    // radius that are both 20, so the blend would have a span of 0 to divide by.
    ring->radius = 21 << 12;
    FxScene_Steps(scene, 1);
    EXPECT_EQ(ring->colour, 0u);
}

TEST_F(RingsTest, ARingWithoutItsOwnDepthPutsItsNearHalfInFront)
{
    MathMatrix tilted;
    Math_SetIdentity(&tilted);
    // 1024 is a quarter of the 4096-unit turn.
    Hasm_RotateMatrixX(1024, &tilted); // the ring stands across the view: half near, half far
    const MathVector centre = {0, 0, 1000};
    Fx_DrawFlashRing(scene.view, &centre, &tilted, 80, 100, 120, 0, 0, 0, 0xFFFFFF, 0, scene.pool, scene.table);
    std::set<int32_t> entries;
    size_t slices = 0;
    for (const DrawnPacket& p : FxScene_Packets(scene)) {
        entries.insert(p.entry);
        EXPECT_EQ(p.words.size(), 17u);
        EXPECT_EQ(p.words[0], 0xE1000620u);
        ++slices;
    }
    EXPECT_EQ(slices, 32u);
    // The near slices share entry 1; the far ones lie 16 behind 250, which is the centre's depth
    // of 1000 divided by 4.
    EXPECT_EQ(entries, (std::set<int32_t>{1, 250 + 16}));
}

TEST_F(RingsTest, ADistortionRingHasEightSlicesBelowAnInnerRadiusOf120)
{
    MathMatrix flat;
    Math_SetIdentity(&flat);
    const MathVector centre = {0, 0, 1000};
    // 119 and 120 sit on either side of the limit, so an off-by-one in the comparison shows.
    for (const auto& [inner, slices] : {std::pair{119, 8u}, std::pair{120, 32u}}) {
        // Without this the first ring's 8 packets would be counted with the second ring's 32.
        FxScene_ClearFrame(scene);
        Fx_DrawDistortionRing(scene.view, &centre, &flat, inner, inner + 20, inner + 40, 0, 0, 0, 4, 1, scene.pool,
                              scene.table);
        const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
        EXPECT_EQ(packets.size(), slices) << inner;
        for (const DrawnPacket& p : packets)
            EXPECT_EQ(p.words[0], 0x2DC0C0C0u);
    }
}

TEST_F(RingsTest, AHaloFadingOutWhileFadingInStartsFromWhereItWas)
{
    FxHalo* halo = Fx_AddPulsingHalo(instance, 60, nullptr, 20, 0, 64, 0xFFFFFF);
    // A quarter of the fade-in is left, so the halo is three quarters in: the fade-out starts at
    // 4096 - 1024 = 3072. Each draw then takes 512 off, and the sixth brings it to 0 and removes
    // the record.
    halo->fadeIn = 1024;
    Fx_FadeOutPulsingHalos(instance);
    EXPECT_EQ(halo->fadeIn, 0);
    EXPECT_EQ(halo->fadeOut, 3072);
    FxScene_Draw(scene);
    EXPECT_EQ(halo->fadeOut, 2560);
    EXPECT_FALSE(FxScene_Packets(scene).empty());
    for (int i = 0; i < 4; ++i)
        FxScene_Draw(scene);
    EXPECT_EQ(halo->fadeOut, 512);
    FxScene_Draw(scene);
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

TEST_F(RingsTest, AHaloOfKindOneIsWidenedAcrossTheScreen)
{
    // Kind 1 takes the drawing matrix's wide-screen row: 512/320 across, unchanged up and down.
    FxHalo* halo = Fx_AddPulsingHalo(instance, 100, nullptr, 20, 0, 0, 0xFFFFFF);
    halo->header.kind = 1;
    halo->fadeIn = 0;
    FxScene_Draw(scene);
    // These extremes lie outside the 16-bit coordinate range, so the first vertex replaces them
    // all.
    int32_t left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
    for (const DrawnPacket& p : FxScene_Packets(scene)) {
        ASSERT_EQ(p.words.size(), 17u);
        // After the leading word, every second word is a position with x in the low half and y in
        // the high half; the casts restore the sign of coordinates left of or above the origin.
        for (size_t k = 2; k < 17; k += 2) {
            const int32_t x = int16_t(p.words[k] & 0xFFFF), y = int16_t(p.words[k] >> 16);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Radius 100 at depth 1000 with projection 320: 32 up and down, 51 across.
    EXPECT_NEAR(bottom - top, 64, 2);
    EXPECT_NEAR(right - left, 102, 3);
}

TEST_F(RingsTest, AnArcOf16PointsDraws16PairsOfStripsNarrowingToAPoint)
{
    const MathVector start = {-100, 0, 1000}, end = {100, 0, 1000};
    Fx_DrawLightningArc(scene.view, scene.table, nullptr, 0, &start, &end, 12, 4, 16, 16, 0, 0xFFFFFF, 0x808080,
                        scene.pool);
    const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
    ASSERT_EQ(packets.size(), 32u);
    // One strip of each pair lies at entry 250, depth 1000 over 4, so half of the 32 packets must
    // be there.
    size_t outer = 0;
    for (const DrawnPacket& p : packets)
        outer += p.entry == 250 ? 1 : 0;
    EXPECT_EQ(outer, 16u);
    FxScene_ClearFrame(scene);
    Fx_DrawLightningArc(scene.view, scene.table, nullptr, 0, &start, &end, 12, 4, 0, 16, 0, 0xFFFFFF, 0x808080,
                        scene.pool);
    EXPECT_TRUE(FxScene_Packets(scene).empty()); // no points, nothing to divide into
}

TEST_F(RingsTest, AnArcRecordRunsOutAfterItsTime)
{
    FxArc* arc = reinterpret_cast<FxArc*>(FxScene_AddRecord(instance, FX_RECORD_ARC));
    arc->header.time = 3;
    Fx_UpdateLightningArc(arc, instance, 0, nullptr, instance, 1, nullptr, -1);
    FxScene_Draw(scene);
    EXPECT_FALSE(FxScene_Packets(scene).empty());
    // Two of the three steps leave the record alive with its phase advanced; the third ends it.
    FxScene_Steps(scene, 2);
    EXPECT_EQ(arc->phase, 128);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

TEST_F(RingsTest, ABeamGlowsBetweenItsSegmentsAndNotWhenTheyMeetOnScreen)
{
    FxScene_AddRecord(instance, FX_RECORD_BEAM);
    FxScene_Draw(scene);
    const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
    EXPECT_EQ(packets.size(), 32u);
    // The first drawing's 32 packets must go, or the empty check below would fail on them.
    FxScene_ClearFrame(scene);
    // Both segments on one point: no direction on screen.
    static_cast<MathMatrix*>(instance->matrices.get())[1].t = {0, 0, 1000};
    FxScene_Draw(scene);
    EXPECT_TRUE(FxScene_Packets(scene).empty());
}

} // namespace
