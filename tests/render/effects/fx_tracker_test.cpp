// The FX tracker: taking and recycling prims, the step loop's whole 30 Hz steps, the generic
// particle process and the packets of the drawing pass.
#include "render/effects/fx_tracker.h"

#include "engine/core/random.h"
#include "common/settings_record.h"
#include "render/effects.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a new scene with a fixed random seed. Most tests put prims on the tracker's lists
// through Particle, or by hand, and then step or draw the scene.
class FxTrackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Random_Seed(0);
        scene = FxScene_Start();
    }
    void TearDown() override { FxScene_End(scene); }

    // A plain untextured particle quad at the position, linked on the particle list.
    FxPrim* Particle(int16_t x, int16_t y, int16_t z, int16_t life, uint32_t flags = FXP_QUAD)
    {
        FxPrim* prim = Fx_TakePrim(scene.fx);
        prim->x = x;
        prim->y = y;
        prim->z = z;
        prim->life = life;
        prim->flags = flags;
        prim->sprite = {16, 4096, 16, 0};
        // Moving 1 a step along x, with no acceleration, makes x a count of the steps the particle
        // was processed in. Several tests rely on this.
        prim->vx = 1;
        prim->vy = prim->vz = prim->ax = prim->ay = prim->az = 0;
        prim->colour = 0x20FF0000;
        prim->process = Fx_ProcessParticle;
        Fx_AddPrimToList(&scene.fx->listParticles, prim);
        return prim;
    }

    FxScene scene;
};

// When no prim is free, a take unlinks the oldest live one and hands it over cleared, without
// flags or process. The next take gets the prim linked after it. Neither is linked again here, so
// the list is two short.
TEST_F(FxTrackerTest, AFullPoolRecyclesTheOldestLivePrimThenTheOneLinkedAfterIt)
{
    std::vector<FxPrim*> linked;
    for (int i = 0; i < FX_PRIM_COUNT; ++i)
        linked.push_back(Particle(0, 0, 1000, -1));
    EXPECT_EQ(FxScene_CountFree(scene), 0);
    FxPrim* first = Fx_TakePrim(scene.fx);
    EXPECT_EQ(first, linked[0]);
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first->process, nullptr);
    EXPECT_EQ(Fx_TakePrim(scene.fx), linked[1]);
    EXPECT_EQ(FxScene_CountParticles(scene), FX_PRIM_COUNT - 2);
}

TEST_F(FxTrackerTest, WithNoFreePrimAndNoOldestTheTakeRefuses)
{
    // Fx_PushPrim links a prim without making it a candidate for recycling, unlike
    // Fx_AddPrimToList in Particle. The pool is then empty with no oldest prim to fall back on.
    for (int i = 0; i < FX_PRIM_COUNT; ++i)
        Fx_PushPrim(&scene.fx->list3D, Fx_TakePrim(scene.fx));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Fx_TakePrim(scene.fx), nullptr);
    EXPECT_EQ(Fx_TakePrim(scene.fx), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // A refused take leaves the linked prims where they are.
    EXPECT_EQ(FxScene_Count3D(scene), FX_PRIM_COUNT);
    // Two refusals may print one line at most, so a full pool does not flood the output.
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// A life of 1 or 0 ends in the first step, 3 is still alive after two, and -1 does not run out.
TEST_F(FxTrackerTest, LifeCountsDownOncePerStep)
{
    struct Case {
        int16_t life;
        int steps;
        bool alive;
        int16_t x; // moved once per step it lived through
    };
    for (const Case c : {Case{1, 1, false, 0}, Case{0, 1, false, 0}, Case{3, 2, true, 2}, Case{-1, 10, true, 10}}) {
        SCOPED_TRACE(c.life);
        FxPrim* prim = Particle(0, 0, 1000, c.life);
        FxScene_Steps(scene, c.steps);
        // Prims live in the tracker's pool, so the flag can still be read after the prim has died
        // and left its list.
        EXPECT_EQ(!(prim->flags & FXP_DEAD), c.alive);
        if (c.alive) {
            EXPECT_EQ(prim->x, c.x);
        }
        // Removes the survivors, so each case starts with an empty particle list.
        while (scene.fx->listParticles.next)
            Fx_KillPrim(reinterpret_cast<FxPrim*>(scene.fx->listParticles.next), scene.fx);
    }
}

TEST_F(FxTrackerTest, FramesRunWholeStepsAtMostFourAndKeepTheRemainder)
{
    FxPrim* prim = Particle(0, 0, 1000, -1);
    // Five and a half steps in one frame: four run, the fifth is dropped, and only the half step
    // of 2048 is carried over.
    FxScene_Steps(scene, 1, 5 * 4096 + 2048);
    EXPECT_EQ(prim->x, 4);
    EXPECT_EQ(g_Fx.stepRemainder, 2048);
    // The carried half and the first frame's half make one step. The next two frames make another,
    // so x goes from 4 to 6 and nothing is left over.
    FxScene_Steps(scene, 3, 2048); // 60 Hz frames: a step every second frame
    EXPECT_EQ(prim->x, 6);
    EXPECT_EQ(g_Fx.stepRemainder, 0);
}

// Two steps' worth of time (8192) moves the particle once, yet the step count still rises by 2 and
// no remainder is kept.
TEST_F(FxTrackerTest, AtTheFrameLimitOf30OnePassStandsForTheSteps)
{
    g_PortSettings.fpsLimit = 30;
    FxPrim* prim = Particle(0, 0, 1000, -1);
    FxScene_Steps(scene, 1, 8192);
    // The settings are global and outlive the test, so the limit is put back for the tests that
    // follow.
    g_PortSettings.fpsLimit = 60;
    EXPECT_EQ(prim->x, 1);
    EXPECT_EQ(g_Fx.stepCount, 2);
    EXPECT_EQ(g_Fx.stepRemainder, 0);
}

TEST_F(FxTrackerTest, TwoSpinningPrimsSharingAMatrixTurnItOncePerStep)
{
    FxMatrix* shared = Fx_TakeMatrix(scene.fx);
    shared->matrix = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        FxPrim* prim = Fx_TakePrim(scene.fx);
        prim->matrix = shared;
        prim->flags = FXP_SPIN;
        prim->life = -1;
        // With v2.w at 0, the only spin is the 64 in the upper byte of v3.w.
        prim->v2.w = 0;
        prim->v3.w = 0x0100 * 64; // z spin 64: 256 a step
        prim->process = Fx_ProcessParticle;
        Fx_AddPrimToList(&scene.fx->list3D, prim);
    }
    // If each of the two prims turned the matrix, it would go 512, an eighth of a turn, and the
    // element would be about 2896 instead of 3784.
    FxScene_Steps(scene, 1);
    // A quarter turn is 1024; one step of 256 is a sixteenth: cos 256/4096 turns = 0.924.
    EXPECT_NEAR(shared->matrix.m[0][0], 3784, 8);
}

// No prim refers to either matrix, so the step frees the first. FXM_KEEP holds the second back,
// which leaves the free list one short of the full count.
TEST_F(FxTrackerTest, AMatrixNoLivePrimUsesGoesBackAfterTheStep)
{
    FxMatrix* m = Fx_TakeMatrix(scene.fx);
    FxMatrix* kept = Fx_TakeMatrix(scene.fx);
    kept->flags |= FXM_KEEP;
    FxScene_Steps(scene, 1);
    int32_t freeCount = 0;
    for (FxLink* node = scene.fx->freeMatrices.next; node; node = node->next) {
        ++freeCount;
        EXPECT_NE(reinterpret_cast<FxMatrix*>(node), kept);
    }
    EXPECT_EQ(freeCount, FX_MATRIX_COUNT - 1);
    EXPECT_EQ(m->flags & FXM_USED, 0u);
}

// The screen is 512 by 240 and its far edges are already outside: 512 and 240 are rejected, while
// 797 and 371 land on 511 and 238 and are drawn.
TEST_F(FxTrackerTest, ParticlesOffTheScreenAreNotDrawnAndThoseAskedToDie)
{
    // Screen x = 256 + x * 320 / 1000: x 800 lands on 512, y 375 on 240.
    FxPrim* right = Particle(800, 0, 1000, -1, FXP_QUAD | FXP_DIE_OFFSCREEN);
    FxPrim* below = Particle(0, 375, 1000, -1, FXP_QUAD);
    FxPrim* inside = Particle(797, 371, 1000, -1, FXP_QUAD);
    FxScene_Draw(scene);
    const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
    ASSERT_EQ(packets.size(), 1u);
    // The depth of 1000 divided by 4.
    EXPECT_EQ(packets[0].entry, 250);
    EXPECT_EQ(packets[0].words.size(), 8u);
    // The drawing pass does not kill the prim itself. It sets the life to 1, and the next step
    // then ends it. The prim without FXP_DIE_OFFSCREEN keeps its endless life.
    EXPECT_EQ(right->life, 1);
    EXPECT_EQ(below->life, -1);
    EXPECT_EQ(inside->life, -1);
    FxScene_Steps(scene, 1);
    EXPECT_TRUE(right->flags & FXP_DEAD);
}

// The limit is a depth of 4096: at 4095 the particle is drawn and its floor is untouched, at 4096
// it is skipped and the drawing pass overwrites its floor with the offscreen value.
TEST_F(FxTrackerTest, AWeatherParticleTooFarAwayReadsTheOffscreenFloor)
{
    FxPrim* near = Particle(0, 0, 4095, -1, FXP_QUAD | FXP_WEATHER);
    FxPrim* far = Particle(0, 0, 4096, -1, FXP_QUAD | FXP_WEATHER);
    FxScene_Draw(scene);
    EXPECT_EQ(near->sprite.floorZ, 0);
    EXPECT_EQ(far->sprite.floorZ, FX_OFFSCREEN_FLOOR);
    EXPECT_EQ(FxScene_Packets(scene).size(), 1u);
}

TEST_F(FxTrackerTest, ALineDrawsOnlyAsAGlow)
{
    for (const uint32_t glow : {0u, uint32_t(FXP_GLOW)}) {
        FxScene_ClearFrame(scene);
        FxPrim* prim = Fx_TakePrim(scene.fx);
        prim->flags = FXP_LINE | FXP_WORLD_SPACE | glow;
        prim->v0 = {0, 0, 1000, 0};
        prim->v1 = {100, 0, 1000, 0};
        prim->colour = 0x52404040;
        prim->endColour = 0x101010;
        prim->life = -1;
        Fx_AddPrimToList(&scene.fx->list3D, prim);
        FxScene_Draw(scene);
        const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
        if (!glow) {
            EXPECT_TRUE(packets.empty());
        } else {
            ASSERT_EQ(packets.size(), 1u);
            // The packet starts at v1, x = 256 + 100 * 320 / 1000 = 288, with the prim's colour,
            // and ends at v0 with the end colour.
            EXPECT_EQ(packets[0].words, (std::vector<uint32_t>{0xE1000620, 0x52404040, PacketXY(288, 120), 0x101010,
                                                               PacketXY(256, 120)}));
        }
        Fx_KillPrim(prim, scene.fx);
    }
}

TEST_F(FxTrackerTest, AParticleGlowFadesFromItsStartColourToItsEnd)
{
    Object* particle = FxScene_PlaceParticleObject();
    FxPrim* prim = Fx_TakePrim(scene.fx);
    const MathVector at = {0, 0, 1000};
    Fx_InitParticle(prim, &at, particle, 0, 0, nullptr, nullptr, 0xFF0000, 16, 4);
    Fx_AddPrimToList(&scene.fx->listParticles, prim);
    EXPECT_TRUE(prim->flags & FXP_TEXTURED);
    EXPECT_EQ(prim->colour, 0x2EFF0000u);
    FxScene_Steps(scene, 2); // half way: 2048 of 4096
    // Half of 0xFF is 0x7F, rounded down. The fade changes only the colour; the top byte stays
    // 0x2E.
    EXPECT_EQ(prim->colour, 0x2E7F0000u);
    FxScene_Draw(scene);
    const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
    ASSERT_EQ(packets.size(), 1u);
    // A 32-unit sprite 1000 away: 32 x 320 / 1000 x 1.6 = 16.4 pixels wide, 11 high.
    EXPECT_EQ(packets[0].words[1] & 0xFFFF, uint32_t(256 + 17 / 2));
    // The left edge is the right edge, 264, less the whole width: 247. Taking half of 17 on each
    // side would lose a pixel to rounding.
    EXPECT_EQ(packets[0].words[3] & 0xFFFF, uint32_t(256 + 17 / 2 - 17));
    FxScene_Steps(scene, 2);
    EXPECT_TRUE(prim->flags & FXP_DEAD);
}

// A shift adds the offset to the position. A relocation moves a texture pointer by the distance
// between the old and new addresses, and only if it points into the block that moved.
TEST_F(FxTrackerTest, ReoriginAndRelocationMovePositionsAndTextures)
{
    Object* particle = FxScene_PlaceParticleObject();
    FxPrim* prim = Fx_TakePrim(scene.fx);
    const MathVector at = {10, 20, 30};
    Fx_InitParticle(prim, &at, particle, 0, 0, nullptr, nullptr, 0xFF0000, 16, 4);
    Fx_AddPrimToList(&scene.fx->listParticles, prim);
    const MathVector offset = {-10, 5, 1};
    Fx_ShiftPositions(&offset);
    EXPECT_EQ(prim->x, 0);
    EXPECT_EQ(prim->y, 25);
    EXPECT_EQ(prim->z, 31);
    const uint32_t texture = ConsoleAddressOf(prim->texture);
    Fx_RelocatePointers(texture, texture - 0x100, 0);
    EXPECT_EQ(ConsoleAddressOf(prim->texture), texture - 0x100);
    // This block covers 0x10 bytes from texture - 0x200, short of the prim's texture, now at
    // texture - 0x100, so the pointer must stay.
    Fx_RelocatePointers(texture - 0x200, texture, 0x10);
    EXPECT_EQ(ConsoleAddressOf(prim->texture), texture - 0x100);
}

} // namespace
