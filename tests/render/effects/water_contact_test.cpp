// Water contact: the crossed water face becomes the cut plane, the ripple and the droplets of the
// splash, and the barrier's plane flash.
#include "render/effects/water_contact.h"

#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "tests/support/fx_scene.h"
#include "world/collision_terrain.h"

#include <gtest/gtest.h>

namespace {

// Follows a water crossing from the instance that made it to the cut plane, the ripple, the
// droplets and the message to the player. The fixture places a two-segment instance, a separate
// player whose hook counts splashes, and a level water face. A test records a crossing with Cross,
// may give segment 1 some speed with MoveSegment1, and then calls Fx_WaterContact, which uses the
// crossing up. The tracker fields are saved and restored around each test, and the counter starts
// again at zero.
int32_t s_splashes; // messages 0x40024 the player got

// Installed as the player's message hook. Other messages are let through uncounted, so the total
// stands for splashes alone.
uint32_t CountSplash(Instance*, uint32_t id, uint32_t)
{
    if (id == 0x40024)
        ++s_splashes;
    return 0;
}

class WaterContactTest : public testing::Test {
protected:
    void SetUp() override
    {
        Random_Seed(0);
        scene = FxScene_Start();
        savedPlayer = scene.tracker->player;
        savedPlane = scene.tracker->plane;
        savedShift = scene.tracker->shiftProgress;
        s_splashes = 0;
        FxScene_PlaceWaterObject();
        FxScene_PlaceParticleObject();
        FxModelSegment a, b;
        // With the instance at z 1000, segment 1 lies at 1100, so water at 1040 falls between the
        // two segments.
        b.rest = {0, 0, 100};
        instance = FxScene_Place(FxScene_PlaceModelObject({a, b}, {}), 50, 60, 1000);
        // Shares the model but is a separate instance, so the splash and the message it sends can
        // be told apart.
        player = FxScene_Place(instance->object, 0, 0, 0);
        player->messageHook = FunctionWordOf(CountSplash);
        scene.tracker->player = player;
        // A water face whose normal is row 1: straight up.
        terrain = static_cast<Terrain*>(Mem_Alloc(sizeof(Terrain), MEM_TYPE_GAME_LOOP));
        *terrain = {};
        auto* normals = static_cast<TerrainNormal*>(Mem_Alloc(2 * sizeof(TerrainNormal), MEM_TYPE_GAME_LOOP));
        // Row 0 stays zero so that reading the wrong row would give a plane without a direction.
        normals[0] = {0, 0, 0};
        normals[1] = {0, 0, 4096};
        terrain->normals = normals;
        face = static_cast<TerrainFace*>(Mem_Alloc(sizeof(TerrainFace), MEM_TYPE_GAME_LOOP));
        *face = {};
        face->normal = 1;
    }
    void TearDown() override
    {
        // The tracker must stop pointing at the test's player before the scene that holds it ends.
        scene.tracker->player = savedPlayer;
        scene.tracker->plane = savedPlane;
        scene.tracker->shiftProgress = savedShift;
        FxScene_End(scene);
    }

    // The x and y are the instance's own; only the water's height varies. Call it before every
    // contact that should find water, because a contact clears the crossing.
    void Cross(int16_t z)
    {
        instance->waterCrossing.face = face;
        instance->waterCrossing.terrain = terrain;
        instance->waterCrossing.point = {50, 60, z};
    }
    // Segment 1's z this frame, its previous one staying at 1100.
    void MoveSegment1(int32_t dz) { static_cast<MathMatrix*>(instance->matrices.get())[1].t[2] = 1100 + dz; }

    FxScene scene;
    Instance* instance = nullptr;
    Instance* player = nullptr;
    Instance* savedPlayer = nullptr;
    int16_t savedPlane = 0, savedShift = 0;
    Terrain* terrain = nullptr;
    TerrainFace* face = nullptr;
};

TEST_F(WaterContactTest, ACrossingBecomesTheCutPlaneAndThePreviousHit)
{
    Cross(1040);
    Fx_WaterContact(instance);
    EXPECT_EQ(instance->cutPlane.normal.z, 4096);
    EXPECT_EQ(instance->cutPlane.flags, INSTANCE_CUT_VALID);
    // The distance is minus the dot product of normal and point, scaled back by 4096: -(4096 x
    // 1040) / 4096 = -1040.
    EXPECT_EQ(instance->cutPlane.distance, -1040);
    EXPECT_FALSE(instance->waterCrossing.face);
    EXPECT_FALSE(instance->waterCrossing.terrain);
    EXPECT_EQ(instance->previousWaterHit.get(), face);
    EXPECT_EQ(FxScene_Count3D(scene), 1); // the ripple

    // No crossing the next time: the plane stops being valid and no hit is the previous one.
    Fx_WaterContact(instance);
    EXPECT_EQ(instance->cutPlane.flags, 0);
    // The old distance stays behind, so only the valid flag tells whether the plane may be used.
    EXPECT_EQ(instance->cutPlane.distance, -1040);
    EXPECT_FALSE(instance->previousWaterHit);
    // Still the one ripple from the first contact; a contact without a crossing adds none.
    EXPECT_EQ(FxScene_Count3D(scene), 1);
}

TEST_F(WaterContactTest, AKeptPlaneStaysButTheSplashStillRuns)
{
    // This plane faces y at distance 77, while the water would give z and -1040, so any
    // overwriting would show.
    instance->cutPlane = {{0, 4096, 0}, INSTANCE_CUT_KEEP | INSTANCE_CUT_VALID, 77};
    Cross(1040);
    Fx_WaterContact(instance);
    EXPECT_EQ(instance->cutPlane.normal.y, 4096);
    EXPECT_EQ(instance->cutPlane.distance, 77);
    EXPECT_EQ(FxScene_Count3D(scene), 1);
    EXPECT_FALSE(instance->waterCrossing.face);
}

TEST_F(WaterContactTest, OnlyAFastSegmentThrowsDropletsAndTellsThePlayer)
{
    const struct {
        int32_t dz;
        int32_t droplets, splashes;
    } cases[] = {{20, 0, 0}, {-20, 0, 0}, {21, 8, 1}, {-30, 8, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dz);
        s_splashes = 0;
        // No steps run between the cases, so droplets from an earlier one are still there and only
        // the difference counts.
        const int32_t before = FxScene_CountParticles(scene);
        MoveSegment1(k.dz);
        Cross(1040);
        Fx_WaterContact(instance);
        EXPECT_EQ(FxScene_CountParticles(scene) - before, k.droplets);
        EXPECT_EQ(s_splashes, k.splashes);
    }
    // The ripple sits at segment 1's x, y at the water's height.
    const FxPrim* ripple = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    ASSERT_TRUE(ripple);
    EXPECT_EQ(ripple->x, 50);
    EXPECT_EQ(ripple->y, 60);
    // The height comes from the crossing; segment 1 itself is at 1070 in the last case.
    EXPECT_EQ(ripple->z, 1040);
    EXPECT_EQ(ripple->life, 8);
    EXPECT_EQ(ripple->process, &Fx_ProcessShrinkingQuad);
}

TEST_F(WaterContactTest, NoSplashInTheSpectralRealmDuringAShiftOrWithoutMatrices)
{
    // A move of 40 is well over the limit of 20, so only the condition under test can hold the
    // splash back.
    MoveSegment1(40);
    scene.tracker->plane = 1;
    Fx_PlaneSplash(instance);
    // Each condition is put back before the next is set, so that each call is stopped by one cause
    // alone.
    scene.tracker->plane = 0;
    scene.tracker->shiftProgress = 500;
    Fx_PlaneSplash(instance);
    scene.tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    // Without the previous matrices there is no earlier position to measure the segment's speed
    // from.
    instance->oldMatrices = nullptr;
    Fx_PlaneSplash(instance);
    EXPECT_EQ(FxScene_Count3D(scene) + FxScene_CountParticles(scene), 0);
    EXPECT_EQ(s_splashes, 0);
}

TEST_F(WaterContactTest, ThePlaneFlashSetsTheCutPlaneAndTwoGreenFades)
{
    // The three coordinates differ, so a distance of -300 shows that only y, the axis of the
    // normal, was used.
    const MathVector normal = {0, 4096, 0}, point = {5, 300, 7};
    Fx_SetPlaneFlash(instance, &normal, &point);
    EXPECT_EQ(instance->cutPlane.normal.y, 4096);
    EXPECT_EQ(instance->cutPlane.distance, -300);
    ASSERT_EQ(FxScene_CountRecords(), 2);
    const auto* first = reinterpret_cast<const FxPlaneFade*>(Fx_FirstRecord());
    // Follows the record list from the head, so this is the fade that was added first.
    const auto* second = reinterpret_cast<const FxPlaneFade*>(first->header.next);
    EXPECT_EQ(first->header.kind, 1); // pushed at the head: the later one first
    EXPECT_EQ(second->header.kind, 2);
    for (const FxPlaneFade* fade : {first, second}) {
        EXPECT_EQ(fade->header.type, FX_RECORD_PLANE_FADE);
        EXPECT_EQ(fade->header.time, 7000);
        EXPECT_EQ(fade->colour, 0x20FF40u);
    }
}

} // namespace
