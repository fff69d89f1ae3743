// The particle makers and the water effects.
#include "render/effects/particles.h"

#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

namespace {

// Checks the effect makers by emitting prims into a scene, stepping it, and reading back the
// lists, the prims' fields and the packets drawn. Particles and bubbles are found in the particle
// list, while splats and the face quad are found in the 3D list. Each test starts from a new scene
// and the same random seed, and places the object whose textures its maker needs before emitting.
// Expected values are worked out by hand from the arguments, so a changed rate or order of steps
// shows up as a wrong number.
class ParticlesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Some makers draw random numbers, so the fixed seed makes each test repeat the same
        // values on every run.
        Random_Seed(0);
        scene = FxScene_Start();
    }
    void TearDown() override { FxScene_End(scene); }

    std::vector<FxPrim*> Particles() const
    {
        // The cast relies on the link being at the start of the prim. The pointers lead into the
        // scene's own prims, so they must not be used once the scene has ended.
        std::vector<FxPrim*> out;
        for (FxLink* node = scene.fx->listParticles.next; node; node = node->next)
            out.push_back(reinterpret_cast<FxPrim*>(node));
        return out;
    }

    FxScene scene;
};

TEST_F(ParticlesTest, WithoutTheParticleObjectTheMakersMakeNothingAndKeepTheirPrims)
{
    const MathVector at = {0, 0, 1000}, direction = {0, 0, 0}, none = {0, 0, 0};
    Fx_EmitBurst(&at, &direction, &none, 5, 0xFFFFFF, 8);
    Fx_EmitFlash(&at);
    EXPECT_EQ(Fx_EmitParticle(&at, nullptr, nullptr, 0, 0xFF, 8, 4, 1), nullptr);
    EXPECT_TRUE(Particles().empty());
    // A maker that took a prim and then found no texture has to give it back, or the free count
    // would fall short here.
    EXPECT_EQ(FxScene_CountFree(scene), FX_PRIM_COUNT);
    // An untextured one needs no object.
    FxPrim* glow = Fx_EmitParticle(&at, nullptr, nullptr, 100, 0x0000FF, 8, 4, -1);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->flags, uint32_t(FXP_QUAD | FXP_COLOUR_FADE | FXP_GLOW | FXP_SCALED));
    EXPECT_EQ(glow->colour, 0x200000FFu);
    // The step is 4096 / 4, from the seventh argument. The ribbon tests get 512 from a life of 8
    // in the same way.
    EXPECT_EQ(glow->fadeStep, 1024);
}

TEST_F(ParticlesTest, ABurstDriftsAlongItsDirectionFromNOver128DownToOne)
{
    FxScene_PlaceParticleObject();
    const MathVector at = {0, 0, 1000}, direction = {1280, 0, 0}, none = {0, 0, 0};
    Fx_EmitBurst(&at, &direction, &none, 10, 0xFFFFFF, 8);
    const std::vector<FxPrim*> made = Particles();
    ASSERT_EQ(made.size(), 10u);
    // Linked at the head: the last made (k = 1) first. Drift 1280 k / 128 = 10 k, plus -4..3.
    for (size_t i = 0; i < made.size(); ++i) {
        // For i = 0, k is 1 and vx may be 6 to 13; for i = 9, k is 10 and vx may be 96 to 103.
        const int32_t k = int32_t(i) + 1;
        EXPECT_GE(made[i]->vx, 10 * k - 4);
        EXPECT_LE(made[i]->vx, 10 * k + 3);
        EXPECT_EQ(made[i]->sprite.size, 16);
        EXPECT_EQ(made[i]->life, 16);
    }
}

TEST_F(ParticlesTest, ASparkSpiralsInAndDiesOnTheStepItsRadiusIsBelow32)
{
    FxScene_PlaceParticleObject();
    FxModelSegment segment;
    Instance* instance = FxScene_Place(FxScene_PlaceModelObject({segment}, {}), 0, 0, 1000);
    FxPrim* spark = nullptr;
    // The loop stops at the first spark, so the list holds just that one and its index is 0.
    for (int i = 0; i < 50 && !spark; ++i) { // made one time in four
        Fx_EmitRandomSpark(instance, 0);
        if (!Particles().empty())
            spark = Particles()[0];
    }
    ASSERT_NE(spark, nullptr);
    // The first process ran at once: the radius lost one step of radius / 16.
    const int32_t start = spark->v1.z + spark->v1.w;
    EXPECT_GE(start, 320);
    EXPECT_LE(start, 383);
    EXPECT_EQ(spark->v1.w, start / 16);
    std::vector<int32_t> radii;
    // The radius is noted before each step, so the last entry is the one the dying step began
    // with. From 300 in steps of 20 the entries end with 40 and 20, on either side of 32. The cap
    // of 40 entries ends the loop if the spark never dies.
    while (!(spark->flags & FXP_DEAD) && radii.size() < 40) {
        radii.push_back(spark->v1.z);
        FxScene_Steps(scene, 1);
    }
    ASSERT_GE(radii.size(), 2u);
    EXPECT_LT(radii.back(), 32);
    EXPECT_GE(radii[radii.size() - 2], 32);
    EXPECT_EQ(radii[0] - radii[1], start / 16);
}

TEST_F(ParticlesTest, ABubbleRisesAndBurstsIntoASplatOnlyWhenLargeEnough)
{
    FxScene_PlaceWaterObject();
    struct Case {
        int16_t splatSize;
        int32_t splats;
    };
    // The bubble has shrunk from 30 to about 24 when it reaches the water level of 50, which is
    // above the first case's limit and below the second's.
    for (const Case c : {Case{20, 1}, Case{40, 0}}) {
        SCOPED_TRACE(c.splatSize);
        // Drift 2 steps, die below 4, start size 30 shrinking 1 a step, top speed 10.
        const BubbleSettings settings = {2, 4, c.splatSize, {10, 0}, {1, 0}, {30, 0}, 1};
        const MathVector at = {0, 0, 0}, velocity = {3, 0, 0}, rise = {0, 0, 5};
        Fx_EmitBubble(&at, &velocity, &rise, 50, &settings);
        ASSERT_EQ(Particles().size(), 1u);
        FxScene_Steps(scene, 5); // z 5, 15, 25, 35, 45
        ASSERT_EQ(Particles().size(), 1u);
        // 2 steps x 3 = 6. Drift that went on for all five steps would give 15.
        EXPECT_EQ(Particles()[0]->x, 6); // drifted for two steps
        FxScene_Steps(scene, 1);         // 55: above the water
        EXPECT_TRUE(Particles().empty());
        EXPECT_EQ(FxScene_Count3D(scene), c.splats);
        // A splat left from the first case would be counted in the second, so the list is emptied
        // from its head.
        while (scene.fx->list3D.next)
            Fx_KillPrim(reinterpret_cast<FxPrim*>(scene.fx->list3D.next), scene.fx);
    }
}

TEST_F(ParticlesTest, ASplatGrowsEightAStepAndFades)
{
    FxScene_PlaceWaterObject();
    const BubbleSettings settings = {0, 0, 0, {10, 0}, {0, 0}, {30, 0}, 1};
    // Only 10 below the level of 50 and rising fast, the bubble bursts on the first step. The
    // splat limit of 0 lets it leave a splat at any size it has here.
    const MathVector at = {0, 0, 40}, velocity = {0, 0, 0}, rise = {0, 0, 20};
    Fx_EmitBubble(&at, &velocity, &rise, 50, &settings);
    FxScene_Steps(scene, 1);
    ASSERT_EQ(FxScene_Count3D(scene), 1);
    const FxPrim* splat = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    // The splat has already grown once in the step that made it, so two more steps give 3 x 8 =
    // 24.
    EXPECT_EQ(splat->v0.x, -8);
    FxScene_Steps(scene, 2);
    EXPECT_EQ(splat->v0.x, -24);
    EXPECT_EQ(splat->v3.y, 24);
    // The colour has faded twice although the size grew three times: 255 x (4096 - 512) / 4096 is
    // 223, or 0xDF.
    EXPECT_EQ(splat->colour, 0x2EDFDFDFu); // 2 x 256 of the way to black
}

TEST_F(ParticlesTest, ABubbleWithOneTextureEntryTakesTheFirst)
{
    FxScene_PlaceWaterObject();
    const BubbleSettings settings = {0, 0, 0, {10, 0}, {0, 0}, {30, 0}, 1};
    const MathVector at = {0, 0, 0}, velocity = {0, 0, 0}, rise = {0, 0, 1};
    Fx_EmitBubble(&at, &velocity, &rise, 50, &settings);
    ASSERT_EQ(Particles().size(), 1u);
    // No step is run, so this is the palette the bubble was given when it was made.
    EXPECT_EQ(reinterpret_cast<const FxTexture*>(Particles()[0]->texture)->clut, 0x7701);
}

TEST_F(ParticlesTest, AFaceQuadRipplesShrinkBy7Over8AStep)
{
    FxScene_PlaceWaterObject();
    FxMatrix* matrix = Fx_TakeMatrix(scene.fx);
    FxPrim* prim = Fx_TakePrim(scene.fx);
    // Four values per corner, of which the first three are x, y and z. The corners come in rows,
    // while the prim wants them in order around the edge, so its v2 is the array's last corner.
    const int16_t vertices[16] = {-64, -64, 0, 0, 64, -64, 0, 0, -64, 64, 0, 0, 64, 64, 0, 0};
    ModelFace face{};
    face.flags = 0;
    face.texture.address = 0x20406080;
    const MathVector at = {0, 0, 1000};
    Fx_InitFaceQuad(prim, Fx_ProcessShrinkingQuad, matrix, 0, &face, vertices, &at, nullptr, nullptr, scene.fx, 8);
    // Initialising the prim does not link it. Its process runs only once it is in a list.
    Fx_AddPrimToList(&scene.fx->list3D, prim);
    // The face's word serves as a plain colour here: the low 24 bits stay and the top byte 0x20
    // becomes 0x28.
    EXPECT_EQ(prim->colour, 0x28406080u);
    EXPECT_EQ(prim->v2.x, 64); // corners 0, 1, 3, 2 of the array
    EXPECT_EQ(prim->v2.y, 64);
    FxScene_Steps(scene, 1);
    // 64 x 7 / 8 = 56, with each corner keeping its sign.
    EXPECT_EQ(prim->v0.x, -56);
    EXPECT_EQ(prim->v1.x, 56);
}

} // namespace

namespace {

// The burst, the flash and the spark are textured sprites whatever their object holds: with the
// particle object's record they draw a textured quad in its page and palette and of an object whose model has no
// records they draw nothing, never a bare glow quad.
TEST_F(ParticlesTest, BurstFlashAndSparkAreTexturedSpritesAndDrawNothingWithoutTheirTexture)
{
    const MathVector at = {0, 0, 1000}, still = {0, 0, 0};
    for (const int32_t records : {4, 0}) {
        SCOPED_TRACE(records);
        FxScene_PlaceParticleObject(records);
        Instance* owner = FxScene_Place(FxScene_PlaceModelObject({{}}, {}), 0, 0, 1000);
        Fx_EmitBurst(&at, &still, &still, 1, 0x1800D0, 8);
        Fx_EmitFlash(&at);
        Random_Seed(0);
        // The burst and the flash give one particle each, so the loop runs on until a spark is the
        // third.
        while (Particles().size() < 3)
            Fx_EmitRandomSpark(owner, 0);
        for (const FxPrim* prim : Particles()) {
            EXPECT_TRUE(prim->flags & FXP_TEXTURED);
            // The textured flag is set even when no texture was found. That is how drawing can
            // tell such a prim from a bare glow quad and leave it out.
            EXPECT_EQ(prim->texture != nullptr, records != 0);
        }
        FxScene_ClearFrame(scene);
        FxScene_Draw(scene);
        const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
        if (records == 0) {
            EXPECT_TRUE(packets.empty());
        } else {
            ASSERT_EQ(packets.size(), 3u);
            int32_t burstEntries = 0;
            for (const DrawnPacket& p : packets) {
                // Colour and code, then a position and a texture word for each of four corners.
                // The first texture word carries the palette in its upper half and the second the
                // page.
                ASSERT_EQ(p.words.size(), 9u);
                EXPECT_EQ(p.words[0] >> 24, 0x2Eu) << "textured semi-transparent quad";
                // The burst draws entry 2, the flash and the spark entry 1.
                const uint32_t palette = p.words[2] >> 16;
                EXPECT_TRUE(palette == 0x7701u || palette == 0x7702u) << palette;
                burstEntries += palette == 0x7702u;
                EXPECT_EQ(p.words[4] >> 16, 0x0108u) << "the record's page";
            }
            EXPECT_EQ(burstEntries, 1);
        }
        // Each pass needs a scene without the other's object. The scene started after the last
        // pass is the one TearDown ends.
        FxScene_End(scene);
        scene = FxScene_Start();
    }
}

} // namespace
