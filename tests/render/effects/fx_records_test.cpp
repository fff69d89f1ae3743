// FX records: their list, removal with their owner, the segment emitters, colour cycles, plane
// fades and the screen tint.
#include "render/effects/fx_records.h"

#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "render/effects.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from a new scene holding one instance, placed at z 1000, of a two-segment
// object. SetUp seeds the random numbers first, and TearDown ends the scene.
class FxRecordsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The chance-based emitter case draws random numbers, so a fixed seed gives the same
        // particle count on each run.
        Random_Seed(0);
        scene = FxScene_Start();
        // Two segments, the second 100 above the first.
        FxModelSegment a, b;
        b.rest = {0, 0, 100};
        object = FxScene_PlaceModelObject({a, b}, {});
        instance = FxScene_Place(object, 0, 0, 1000);
    }
    void TearDown() override { FxScene_End(scene); }

    FxScene scene;
    // Kept so that a test can place a second instance of the same object, as the removal test
    // does.
    Object* object = nullptr;
    Instance* instance = nullptr;
};

TEST_F(FxRecordsTest, RemovingAnInstancesEffectsFreesEveryRecordItOwns)
{
    Instance* other = FxScene_Place(object, 0, 0, 0);
    // Measured after the second instance is placed, so the comparison at the end covers the
    // records and what they allocated, not the instance.
    const uint32_t before = Mem_FreeBytes();
    const uint8_t types[] = {FX_RECORD_RIBBON,       FX_RECORD_EMITTER,    FX_RECORD_PLANE_FADE,
                             FX_RECORD_COLOUR_CYCLE, FX_RECORD_FLASH_RING, FX_RECORD_BEAM,
                             FX_RECORD_HALO,         FX_RECORD_ARC,        FX_RECORD_SCREEN_TINT};
    for (uint8_t type : types)
        ASSERT_NE(FxScene_AddRecord(instance, type), nullptr) << int(type);
    FxScene_AddRecord(other, FX_RECORD_RIBBON);
    EXPECT_EQ(FxScene_CountRecords(), 10);
    // Exactly one of the nine records goes here: eight stay with this instance and one with the
    // other, 9 in all.
    Fx_RemoveInstanceType1(instance);
    EXPECT_EQ(FxScene_CountRecords(), 9);
    Fx_RemoveInstanceEffects(instance);
    ASSERT_EQ(FxScene_CountRecords(), 1);
    EXPECT_EQ(Fx_FirstRecord()->instance, other);
    Fx_RemoveInstanceEffects(other);
    EXPECT_EQ(Mem_FreeBytes(), before); // the ribbons' histories went with them
}

// A positive rate is a number of particles a step: 3 over 2 steps makes 6. A rate of 0 makes none.
// A negative rate works as a chance: -4 over 400 steps must land within 40 of 100, which is one
// step in four.
TEST_F(FxRecordsTest, AnEmittersRateGivesItsParticlesAStep)
{
    struct Case {
        int8_t rate;
        int32_t steps;
        int32_t least, most;
    };
    for (const Case c : {Case{3, 2, 6, 6}, Case{0, 8, 0, 0}, Case{-4, 400, 60, 140}}) {
        SCOPED_TRACE(int(c.rate));
        FxEmitter* e = reinterpret_cast<FxEmitter*>(FxScene_AddRecord(instance, FX_RECORD_EMITTER));
        e->rate = c.rate;
        // Particles with a life of -1 do not count down, so the rise in the count over a step is
        // the number made in it.
        e->life = -1;
        int32_t made = 0;
        for (int32_t i = 0; i < c.steps; ++i) {
            const int32_t before = FxScene_CountParticles(scene);
            FxScene_Steps(scene, 1);
            made += FxScene_CountParticles(scene) - before;
            // Trimmed between the two counts of different steps, so the kills do not disturb the
            // total. A full pool would recycle live particles, and new ones would then no longer
            // raise the count.
            while (FxScene_CountParticles(scene) > 200)
                Fx_KillPrim(reinterpret_cast<FxPrim*>(scene.fx->listParticles.next), scene.fx);
        }
        EXPECT_GE(made, c.least);
        EXPECT_LE(made, c.most);
        Fx_FreeRecord(&e->header);
    }
}

// Both emitters survive the first step. The second step uses up the time of 2, and the check of
// the first record shows that the one with time 0 is left.
TEST_F(FxRecordsTest, AnEmitterOfTimeNRunsNStepsAndOfTime0NeverEnds)
{
    FxEmitter* timed = reinterpret_cast<FxEmitter*>(FxScene_AddRecord(instance, FX_RECORD_EMITTER));
    timed->header.time = 2;
    FxEmitter* forever = reinterpret_cast<FxEmitter*>(FxScene_AddRecord(instance, FX_RECORD_EMITTER));
    forever->header.time = 0;
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 2);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 1);
    EXPECT_EQ(Fx_FirstRecord(), &forever->header);
    FxScene_Steps(scene, 50);
    EXPECT_EQ(FxScene_CountRecords(), 1);
}

TEST_F(FxRecordsTest, AHiddenOrUndrawnInstanceMakesNoParticles)
{
    FxScene_AddRecord(instance, FX_RECORD_EMITTER);
    // The two conditions are tried apart: first bit 0x200 is missing, then it is back but 0x800 is
    // set. Either one alone must stop the emitter.
    instance->flags &= ~0x200u;
    FxScene_Steps(scene, 3);
    instance->flags |= 0x200 | 0x800;
    FxScene_Steps(scene, 3);
    EXPECT_EQ(FxScene_CountParticles(scene), 0);
}

// Streaks go on the 3D list, not the particle list. The line is as long as one step of its motion,
// so v1 - v0 equals the velocity.
TEST_F(FxRecordsTest, StreakParticlesAreLinesThatReachTheSegmentAsTheyDie)
{
    FxEmitter* e = reinterpret_cast<FxEmitter*>(FxScene_AddRecord(instance, FX_RECORD_EMITTER));
    e->header.kind = FX_EMIT_STREAK;
    e->segment2 = 1;
    e->spread = 40;
    e->life = 8;
    FxScene_Steps(scene, 1);
    ASSERT_EQ(FxScene_Count3D(scene), 1);
    const FxPrim* line = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    EXPECT_EQ(line->flags, uint32_t(FXP_LINE | FXP_GLOW | FXP_WORLD_SPACE));
    EXPECT_EQ(line->v1.x - line->v0.x, line->vx);
    // Its velocity times its life leads back to the segment (within the truncation of a step).
    EXPECT_NEAR(line->v0.x + 8 * line->vx, 0, 8);
    // The target is the first segment, at the instance's own z of 1000. Aiming at the second, 100
    // above, would give about 1100.
    EXPECT_NEAR(line->v0.z + 8 * line->vz, 1000, 8);
}

// The particle is still there after the step that made it and goes in the next one, so a life of 0
// does not mean endless, as it does for an emitter's time.
TEST_F(FxRecordsTest, AnEmitterWithAParticleLifeOf0MakesParticlesThatDieAtOnce)
{
    FxEmitter* e = reinterpret_cast<FxEmitter*>(FxScene_AddRecord(instance, FX_RECORD_EMITTER));
    e->life = 0;
    e->header.kind = FX_EMIT_STREAK;
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_Count3D(scene), 1);
    // With no new particles made, the second count shows only whether the first one died.
    e->rate = 0;
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_Count3D(scene), 0);
}

TEST_F(FxRecordsTest, AColourCycleWithoutAListTakesTheDefaultGlowColour)
{
    auto* cycle = reinterpret_cast<FxColourCycle*>(FxScene_AddRecord(instance, FX_RECORD_COLOUR_CYCLE));
    EXPECT_EQ(cycle->colour, 0xFF8010u);
    EXPECT_EQ(cycle->perColour, 330);
    EXPECT_TRUE(instance->flags2 & 0x200);
    const uint32_t colours[3] = {0x10, 0x20, 0x30};
    FxColourCycle* listed = Fx_AddColourCycleTimed(instance, 0, colours, 3, 10, 20, 20, 3);
    EXPECT_EQ(listed->colour, 0x10u);
    EXPECT_EQ(listed->colours[2], 0x30u);
    // Half of the 330 above: three colours have two gaps between them to share the time.
    EXPECT_EQ(listed->perColour, 165);
    EXPECT_EQ(listed->header.time, 99);
    // Ends both cycles at once, the default one and the listed one.
    Fx_EndColourCycles(instance, 0);
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

// Each step colours the plane for the time elapsed so far and then adds the frame's milliseconds,
// so the fifth step is the first to find 1000 ms gone and removes the record.
TEST_F(FxRecordsTest, APlaneFadeSweepsItsColoursAndEndsAtItsTime)
{
    const uint32_t colours[3] = {0x000000, 0x0000FF, 0x00FF00};
    // 1200 in the caller's units is 1000 ms: 500 ms a colour.
    FxPlaneFade* fade = Fx_AddPlaneFade(instance, 1200, colours, 3, 0);
    EXPECT_EQ(fade->header.time, 1000);
    EXPECT_EQ(fade->perColour, 500);
    scene.tracker->frameMilliseconds = 250;
    FxScene_Steps(scene, 2); // coloured at 0 ms, then at 250 ms
    // 250 ms is half of the first 500 ms stretch, from 0 to 0xFF: 255 / 2 = 127, or 0x7F, rounded
    // down.
    EXPECT_EQ(fade->colour, 0x00007Fu);
    FxScene_Steps(scene, 2); // 500 and 750 ms
    EXPECT_EQ(FxScene_CountRecords(), 1);
    FxScene_Steps(scene, 1); // 1000 ms: the end
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

// A time this short leaves 0 ms for each colour, which cannot be divided by to find the place
// between two colours, so the first colour has to stand unchanged.
TEST_F(FxRecordsTest, APlaneFadeTooShortForItsColoursKeepsItsFirst)
{
    const uint32_t colours[3] = {0x123456, 0x0000FF, 0x00FF00};
    FxPlaneFade* fade = Fx_AddPlaneFade(instance, 1, colours, 3, 0);
    EXPECT_EQ(fade->perColour, 0);
    // Set by hand so that the record lasts through its first step and its colour can be read; the
    // second step ends it.
    fade->header.time = 1;
    FxScene_Steps(scene, 1);
    EXPECT_EQ(fade->colour, 0x123456u);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

// With the fade-in ending at 512, one step (256) gives half of 0x40, which is 0x20. Three steps
// (768) are in the hold. Six (1536) are halfway from 1024 to 2048, so 0x20 again. Where the hold's
// end equals the end there is no fade-out: 1024 is still full and 1280 is black.
TEST_F(FxRecordsTest, AScreenTintFadesInHoldsAndFadesOut)
{
    struct Case {
        int32_t holdEnd, end; // 256ths of a step; fading in until 512
        int32_t steps;        // of elapsed time: 256 units each
        uint32_t colour;      // drawn
    };
    for (const Case c : {Case{1024, 2048, 1, 0x202020}, Case{1024, 2048, 3, 0x404040}, Case{1024, 2048, 6, 0x202020},
                         Case{1024, 1024, 4, 0x404040}, Case{1024, 1024, 5, 0x0}}) {
        SCOPED_TRACE(c.steps);
        FxScene_ClearFrame(scene);
        FxScreenTint* tint = Fx_AddScreenTint(0x404040, 512, c.holdEnd, c.end);
        // Elapsed time counts 4096 a step, 16 times finer than the 256ths of the limits.
        tint->elapsed = c.steps * 4096;
        FxScene_Draw(scene);
        const std::vector<DrawnPacket> packets = FxScene_Packets(scene);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].entry, 5);
        EXPECT_EQ(packets[0].words[0], 0xE1000620u);
        EXPECT_EQ(packets[0].words[1], 0x2A000000u | c.colour) << std::hex << packets[0].words[1];
        // Freed so that the next case draws its own tint alone and the count of one packet holds.
        Fx_FreeRecord(&tint->header);
    }
}

} // namespace
