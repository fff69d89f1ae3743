// Ribbons, the sole ribbon's end and the blade glow's once-a-frame rule.
#include "render/effects/ribbons.h"

#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "render/effects.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

namespace {

// Sweeps a four-segment instance through a scene and checks what its ribbons and blade glow leave
// behind. A ribbon keeps a short history of segment positions and turns each step's movement into
// quads in the 3D list, which then age on their own. Tests therefore move the instance first, step
// the scene next and count records and quads last. The blade tests skip the stepping: they set an
// instance, draw it straight into the scene's table and look at the packets.
class RibbonsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Random_Seed(0);
        scene = FxScene_Start();
        std::vector<FxModelSegment> segments(4);
        // The segments rest at z = 0, 40, 80 and 120, so a ribbon across them has width at right
        // angles to the sweep along x.
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i].rest = {0, 0, int16_t(40 * i)};
        instance = FxScene_Place(FxScene_PlaceModelObject(segments, {}), 0, 0, 1000);
    }
    void TearDown() override { FxScene_End(scene); }

    // The instance swept along x by dx since the previous step.
    void Move(int16_t dx)
    {
        // The old matrix is copied before the current one is moved, so the two differ by exactly
        // dx. The count of 4 must match the segments made in SetUp.
        auto* previous = static_cast<MathMatrix*>(instance->oldMatrices.get());
        auto* current = static_cast<MathMatrix*>(instance->matrices.get());
        for (int i = 0; i < 4; ++i) {
            previous[i] = current[i];
            current[i].t[0] += dx;
        }
    }

    // The particle object, and the instance made a blade at full length.
    void GiveBladeRecord()
    {
        FxScene_PlaceParticleObject();
        // The fields not set below are zero, so the glow depends on the two lengths and the colour
        // alone.
        auto* record = static_cast<BladeGlowRecord*>(Mem_Alloc(sizeof(BladeGlowRecord), MEM_TYPE_GAME_LOOP));
        *record = {};
        record->lengthFactor = 4096;
        record->lengthExtension = 4096;
        record->spriteColour = 0x808080;
        instance->familyRecord = reinterpret_cast<uint32_t*>(record);
    }

    FxScene scene;
    Instance* instance = nullptr;
};

TEST_F(RibbonsTest, ARangeOfOneSegmentMakesNoRibbon)
{
    // First and last segment are both 2. A strip needs two segments to span, so no record is taken
    // either.
    EXPECT_EQ(Fx_AddRibbon(instance, 2, 2, FX_RIBBON_RANGE, -1, 8, 0, 0xFFFFFF, 0), nullptr);
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

TEST_F(RibbonsTest, ARibbonOfThreeSegmentsMakesTwoPairsOfQuadsEveryStepAlsoWhenItWraps)
{
    FxRibbon* ribbon = Fx_AddRibbon(instance, 0, 2, FX_RIBBON_RANGE, -1, 8, 0, 0xFFFFFF, 0);
    ASSERT_NE(ribbon, nullptr);
    // Three segments with room for two moments make 6 entries. The first moment is stored on
    // creation, so the next write goes to entry 3.
    EXPECT_EQ(ribbon->count, 6);
    EXPECT_EQ(ribbon->writeIndex, 3);
    EXPECT_EQ(ribbon->fadeStep, 512);
    for (int step = 1; step <= 3; ++step) {
        Move(50);
        FxScene_Steps(scene, 1);
        // Three segments have two gaps, and each gap gets a pair of quads, so 4 are added per
        // step. With a life of 8 none has died by the third step, which leaves 12.
        EXPECT_EQ(FxScene_Count3D(scene), 4 * step) << step;
        EXPECT_EQ(ribbon->writeIndex, step % 2 == 1 ? 0 : 3);
    }
    // The newest pair spans the last step's sweep: brightest along its middle, black at its edges.
    const FxPrim* quad = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    EXPECT_EQ(quad->flags, uint32_t(FXP_QUAD | FXP_WORLD_SPACE | FXP_GLOW));
    // Fade 0 is the full colour and 4096 is black, so corners 0 and 1 lie on the bright middle
    // line.
    EXPECT_EQ(quad->fade, (std::array<int16_t, 4>{0, 0, 4096, 4096}));
    EXPECT_EQ(quad->v3.x - quad->v2.x, -50); // half a history (one step) apart
}

TEST_F(RibbonsTest, ARibbonWithoutMatricesOnlyCountsDown)
{
    instance->matrices = nullptr;
    FxRibbon* ribbon = Fx_AddRibbon(instance, 0, 1, FX_RIBBON_RANGE, 2, 8, 0, 0xFFFFFF, 0);
    // With no matrices there is no position to store, and -1 marks the history as empty. The life
    // of 2 still runs out on the second step.
    EXPECT_EQ(ribbon->writeIndex, -1);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 1);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 0);
    EXPECT_EQ(FxScene_Count3D(scene), 0);
}

TEST_F(RibbonsTest, AQuadLifeOf0GivesQuadsThatDieAtOnce)
{
    FxRibbon* ribbon = Fx_AddRibbon(instance, 0, 1, FX_RIBBON_RANGE, -1, 0, 0, 0xFFFFFF, 0);
    ASSERT_NE(ribbon, nullptr);
    // The rate is normally 4096 divided by the quad life. A life of 0 must give 0 here instead of
    // a division by zero.
    EXPECT_EQ(ribbon->colourRate, 0);
    Move(50);
    FxScene_Steps(scene, 1);
    ASSERT_EQ(FxScene_Count3D(scene), 2);
    // Without this the next step would add two new quads, and the count could not show that the
    // old ones died.
    instance->flags |= 0x800; // hidden: the ribbon records but makes no more quads
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_Count3D(scene), 0);
}

TEST_F(RibbonsTest, EndingTheSoleRibbonSpiralsItsQuadsIntoTheTargetAndFadesThem)
{
    const MathVector point = {300, 0, 0};
    Fx_StartSoleRibbon(instance, &point, 0, 3);
    ASSERT_NE(Fx_SoleRibbon(), nullptr);
    Fx_StartSoleRibbon(instance, &point, 0, 1); // refused while one exists
    EXPECT_EQ(FxScene_CountRecords(), 1);
    // The ribbon makes quads only as it is stepped, so it needs some movement before there is
    // anything to wind in.
    for (int i = 0; i < 3; ++i) {
        Move(60);
        FxScene_Steps(scene, 1);
    }
    const int32_t quads = FxScene_Count3D(scene);
    ASSERT_GT(quads, 0);
    Fx_EndSoleRibbon(1, nullptr);
    EXPECT_EQ(Fx_SoleRibbon(), nullptr);
    // The ribbon's record goes at once, but its quads stay in the 3D list and carry on by
    // themselves.
    EXPECT_EQ(FxScene_CountRecords(), 0);
    FxScene_Steps(scene, 1);
    EXPECT_TRUE(scene.tracker->flags4 & 0x4);
    const FxPrim* quad = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    EXPECT_EQ(quad->v1.x, 300); // the inner corners sit on the target
    EXPECT_EQ(quad->v3.y, 0);
    // This makes 23 steps since the end, with v0.w still above 0 on every quad. One more step
    // brings it to 0 or below.
    FxScene_Steps(scene, 22);
    for (FxLink* node = scene.fx->list3D.next; node; node = node->next)
        EXPECT_GT(reinterpret_cast<FxPrim*>(node)->v0.w, 0);
    FxScene_Steps(scene, 1);
    for (FxLink* node = scene.fx->list3D.next; node; node = node->next)
        EXPECT_LE(reinterpret_cast<FxPrim*>(node)->v0.w, 0); // wound in within 23 steps
    // 1 + 22 + 1 + 15 = 39 steps, and no quad is gone yet. They were made on different steps but
    // all vanish on the fortieth, so their fade is timed from the ribbon's end.
    FxScene_Steps(scene, 15);
    EXPECT_EQ(FxScene_Count3D(scene), quads);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_Count3D(scene), 0); // faded out within 40
}

TEST_F(RibbonsTest, TheBladeIsDrawnOnlyInAFrameThatSetIt)
{
    GiveBladeRecord();
    // A blade record alone is not enough: nothing is drawn until the instance has been set.
    Fx_DrawBladeEffect(scene.table);
    EXPECT_TRUE(FxScene_Packets(scene).empty());
    Fx_SetBladeInstance(instance);
    Fx_DrawBladeEffect(scene.table);
    const size_t sparkles = FxScene_Packets(scene).size();
    EXPECT_GT(sparkles, 0u);
    EXPECT_LE(sparkles, 39u);
    FxScene_ClearFrame(scene);
    // The instance is not set again after the first draw, so the earlier setting must no longer
    // count.
    Fx_DrawBladeEffect(scene.table);
    EXPECT_TRUE(FxScene_Packets(scene).empty());
}

TEST_F(RibbonsTest, AFreedBladeIsForgottenBeforeItIsDrawn)
{
    GiveBladeRecord();
    Instance* other = FxScene_Place(instance->object, 0, 0, 0);
    Fx_SetBladeInstance(instance);
    // Forgetting another instance must leave the blade set, even though both share one object.
    Draw_ForgetInstance(other);
    Fx_DrawBladeEffect(scene.table);
    EXPECT_FALSE(FxScene_Packets(scene).empty());
    FxScene_ClearFrame(scene);
    // The draw above used up the first setting. Without a new one the empty result below would
    // prove nothing about forgetting.
    Fx_SetBladeInstance(instance);
    Draw_ForgetInstance(instance);
    Fx_DrawBladeEffect(scene.table);
    EXPECT_TRUE(FxScene_Packets(scene).empty());
}

} // namespace
