// The realm shift over units placed in the stream-unit table: the eased blend, the final forms'
// swaps once each way, fog that follows in a unit that does not morph, intro offsets, the
// per-plane time scales, the instances' plane flags and floor tracking.
#include "engine/level/realm_shift.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Holds the engine's global tracker and the instance list for tests that place units and step a
// shift over them. Units, morph tracking and the tracker outlive a single test, so they are
// cleared on both sides.
class RealmShift : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        Morph_ClearTracking();
        tracker = Game_GetTracker();
        tracker->currentUnitId = -1;
        tracker->player = nullptr;
    }

    // A test may end in the spectral plane or with a shift just started, and SetUp itself writes
    // neither plane nor progress. The player is dropped because it points into a list that the
    // next test starts afresh.
    void TearDown() override
    {
        Stream_ClearUnits();
        Morph_ClearTracking();
        tracker->player = nullptr;
        tracker->plane = 0;
        tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    }

    // One face whose vertex 0 morphs from (100, 0, 0) by (1000, 0, -2000); normal indices 5 and 9;
    // a BSP tree of one node and one leaf; vertex 0 black in the material plane, white in the
    // spectral.
    static LevelDescription Morphing()
    {
        LevelDescription description;
        description.name = "under1";
        description.unitId = 1;
        LevelFaceEntry face;
        face.x[0] = 100;
        description.faces = {face};
        description.morphs = {{0, {1000, 0, -2000}}};
        description.materialColours = {0, 0, 0};
        // 0x7FFF is 31 in each of three 5-bit channels. Widened by 8, that gives 31 x 8 = 248 in
        // the vertex at the end of the shift and 124 half way.
        description.spectralColours = {0x7FFF, 0, 0};
        description.normalIndices = {5};
        description.alternateNormals = {9};
        description.bspNodes = 1;
        description.bspLeaves = 1;
        return description;
    }

    static TerrainVertex& Vertex(Level* level, int32_t v) { return level->terrain->vertices.get()[v]; }

    // Counts in 4-byte words, so word 7 covers bytes 28 to 31. Copying avoids reading a byte
    // record through a pointer of another type.
    static uint32_t Word(const uint8_t* record, int32_t w)
    {
        uint32_t word;
        std::memcpy(&word, record + 4 * w, 4);
        return word;
    }

    // Fifty steps carry a shift from start to finish, with the half-way point after 25. Afterwards
    // the plane has changed and the progress is idle again, so a second call runs the shift back.
    void RunShift()
    {
        Morph_StartShift();
        for (int step = 0; step < 50; ++step)
            Morph_StepShift();
    }

    InstanceList* list = nullptr;
    GameTracker* tracker = nullptr;
};

// The curve is slow at both ends: at 250 the vertex has moved 61 of its 1000 units in x, where a
// straight line would give 250, and at 750 it has moved 937. The two directions mirror each other,
// so 161 appears at 250 one way and at 750 the other. Each call sets the position from the
// progress alone, which lets the test alternate directions without drift.
TEST_F(RealmShift, BlendFollowsTheEasedCurve)
{
    Level* level = InstanceWorld_PlaceUnit(Morphing(), 0)->level;
    const struct {
        int32_t progress;
        int16_t towardSpectralX, towardSpectralZ, towardMaterialX;
    } cases[] = {
        {0, 100, 0, 1100},       {250, 161, -124, 1037},   {500, 600, -1000, 600},
        {750, 1037, -1876, 161}, {1000, 1100, -2000, 100},
    };
    for (const auto& c : cases) {
        Morph_BlendTowardSpectral(level, c.progress);
        EXPECT_EQ(Vertex(level, 0).position.x, c.towardSpectralX) << c.progress;
        EXPECT_EQ(Vertex(level, 0).position.z, c.towardSpectralZ) << c.progress;
        Morph_BlendTowardMaterial(level, c.progress);
        EXPECT_EQ(Vertex(level, 0).position.x, c.towardMaterialX) << c.progress;
    }
    Morph_BlendTowardSpectral(level, 500); // half way: red 31 x 8 / 2
    EXPECT_EQ(Vertex(level, 0).red, 124);
    EXPECT_EQ(Vertex(level, 0).green, 124);
}

TEST_F(RealmShift, AShiftEachWaySwapsTheFormsOnce)
{
    Level* level = InstanceWorld_PlaceUnit(Morphing(), 0)->level;
    const Terrain* terrain = level->terrain;
    // These pointers serve for both shifts because the swap exchanges words inside the records and
    // leaves the records in place.
    const uint8_t* node = reinterpret_cast<const uint8_t*>(terrain->bsps.get()[0].root.get());
    const uint8_t* leaf = terrain->bsps.get()[0].leaves;
    Instance* player = Instance_TakeFree(list);
    player->flags2 = 0;
    tracker->player = player;

    RunShift();
    EXPECT_EQ(tracker->plane, 1);
    EXPECT_EQ(tracker->shiftProgress, SHIFT_PROGRESS_IDLE);
    EXPECT_NE(player->flags2 & INSTANCE2_SPECTRAL, 0u);
    // The two indices trade places, 5 for 9, so the value needed for the way back is kept.
    // Swapping twice in one shift would look like no swap at all, which is why the stored values
    // are checked and not only the plane.
    EXPECT_EQ(terrain->faces.get()[0].normal, 9);
    EXPECT_EQ(terrain->alternateNormals.get()[0], 5);
    EXPECT_EQ(Word(node, 7), 0u); // the root position's words, swapped out
    EXPECT_EQ(Word(node, 0), 1007u);
    // The leaf's words start as 2000 plus their index, as words 0 and 9 show once restored below.
    // So 2010 came from word 10, 2008 from word 8 and 2006 from word 6.
    EXPECT_EQ(Word(leaf, 0), 2010u);
    EXPECT_EQ(Word(leaf, 5), 2008u);
    EXPECT_EQ(Word(leaf, 9), 2006u);
    EXPECT_EQ(Vertex(level, 0).position.x, 1100);
    EXPECT_EQ(Vertex(level, 0).red, 248);
    EXPECT_EQ(Vertex(level, 0).blue, 0xF8);
    EXPECT_EQ(level->loadMarker, -1);

    // The way back must restore each form exactly, which also proves that the first shift kept the
    // material values.
    RunShift();
    EXPECT_EQ(tracker->plane, 0);
    EXPECT_EQ(player->flags2 & INSTANCE2_SPECTRAL, 0u);
    EXPECT_EQ(terrain->faces.get()[0].normal, 5);
    EXPECT_EQ(Word(node, 0), 0u);
    EXPECT_EQ(Word(node, 7), 1007u);
    EXPECT_EQ(Word(leaf, 0), 2000u);
    EXPECT_EQ(Word(leaf, 9), 2009u);
    EXPECT_EQ(Vertex(level, 0).position.x, 100);
    EXPECT_EQ(Vertex(level, 0).red, 0);
}

TEST_F(RealmShift, FogFollowsTheShiftInAUnitThatDoesNotMorph)
{
    LevelDescription description;
    description.name = "under2";
    description.unitId = 2;
    description.faces = {LevelFaceEntry{}};
    StreamUnit* row = InstanceWorld_PlaceUnit(description, 0); // fog 1000-6000, spectral 500-3000
    Morph_StartShift();
    // Half of the shift puts each distance midway: (1000 + 500) / 2 = 750 and (6000 + 3000) / 2 =
    // 4500. The weight 2048 is half of 4096, and the vertex stays at 0 because this unit has no
    // morphs.
    for (int step = 0; step < 25; ++step)
        Morph_StepShift();
    EXPECT_EQ(row->fogNear, 750);
    EXPECT_EQ(row->fogFar, 4500);
    EXPECT_EQ(row->level->terrain->vertices.get()[0].position.x, 0);
    EXPECT_EQ(tracker->blendWeights[0], 2048);
    for (int step = 0; step < 25; ++step)
        Morph_StepShift();
    EXPECT_EQ(row->fogNear, 500);
    EXPECT_EQ(row->fogFar, 3000);
}

TEST_F(RealmShift, InstancesMoveByTheirIntroOffsetsOnly)
{
    LevelDescription description = Morphing();
    description.intros = {"crate", "door"};
    description.introPositions = {{{10, 20, 30}}, {{40, 50, 60}}};
    description.introShiftOffsets = {{{400, 0, -800}}, {{0, 0, 0}}};
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    Instance* crate = Instance_TakeFree(list);
    Instance* door = Instance_TakeFree(list);
    for (int i = 0; i < 2; ++i) {
        Instance* instance = i == 0 ? crate : door;
        instance->flags = 0;
        instance->intro = &level->intros.get()[i];
        instance->position = level->intros.get()[i].position;
    }
    // Moved off its intro on purpose. With a zero offset the door must be left alone, not pulled
    // back to (40, 50, 60).
    door->position = {1, 2, 3};
    Morph_BlendTowardSpectral(level, 500);
    // Half of the offset is added to the intro position: 10 + 400 / 2 = 210 and 30 - 800 / 2 =
    // -370.
    EXPECT_EQ(crate->position.x, 210);
    EXPECT_EQ(crate->position.y, 20);
    EXPECT_EQ(crate->position.z, -370);
    EXPECT_EQ(door->position.x, 1);
    EXPECT_EQ(door->position.z, 3);
}

// With a multiplier of 4096, 2457 is about six tenths of full speed. In the rows before 1000 a
// plane that stands still gets 1, not 0. At 1000 the plane named by the tracker runs at 4096 and
// the other drops to 0.
TEST_F(RealmShift, TimeScalesSlowTheOldPlaneAndStartTheNew)
{
    const struct {
        int16_t plane, progress;
        int32_t material, spectral;
    } cases[] = {
        {0, 100, 2457, 1}, {0, 900, 1, 2457}, {0, 500, 1, 1}, {0, 1000, 4096, 0}, {1, 100, 1, 2457}, {1, 1000, 0, 4096},
    };
    tracker->frameTimeMultiplier = 4096;
    for (const auto& c : cases) {
        tracker->plane = c.plane;
        tracker->shiftProgress = c.progress;
        Morph_UpdateTimeScales();
        EXPECT_EQ(tracker->materialTimeScale, c.material) << c.plane << " " << c.progress;
        EXPECT_EQ(tracker->spectralTimeScale, c.spectral) << c.plane << " " << c.progress;
    }
}

// A positive factor measures from a and a negative one from b, with 4096 as the whole distance. So
// -1024 goes a quarter of the way back from b: 300 - 50 = 250 in x and 4000 - 1000 = 3000 in z.
// Factors beyond 4096 either way stop at the far point.
TEST_F(RealmShift, LerpPointWeighsFromEitherEnd)
{
    const MathVector a{100, -100, 0}, b{300, 100, 4000};
    const struct {
        int32_t f;
        MathVector expected;
    } cases[] = {
        {0, a}, {2048, {200, 0, 2000}}, {5000, b}, {-1024, {250, 50, 3000}}, {-5000, a},
    };
    for (const auto& c : cases) {
        MathVector out;
        Morph_LerpPoint(&a, &b, c.f, &out);
        EXPECT_EQ(out.x, c.expected.x) << c.f;
        EXPECT_EQ(out.y, c.expected.y) << c.f;
        EXPECT_EQ(out.z, c.expected.z) << c.f;
    }
}

TEST_F(RealmShift, InstancesInTheWrongPlaneAreFlaggedAtTheEnd)
{
    InstanceWorld_PlaceUnit(Morphing(), 0);
    Instance* other = Instance_TakeFree(list);
    other->flags2 = INSTANCE2_NO_POST_COLLIDE | INSTANCE2_NOT_PROCESSED;
    Morph_StartShift();
    Morph_StepShift();
    // The first step already clears both flags, so instances of either plane take part while the
    // shift runs.
    EXPECT_EQ(other->flags2 & (INSTANCE2_NO_POST_COLLIDE | INSTANCE2_NOT_PROCESSED), 0u);
    for (int step = 1; step < 50; ++step)
        Morph_StepShift();
    EXPECT_NE(other->flags2 & INSTANCE2_NOT_PROCESSED, 0u); // material, in the spectral plane
    // Changing the plane bit does not refresh the other flags by itself; Morph_UpdateInstancePlane
    // has to be called to work them out again.
    other->flags2 |= INSTANCE2_SPECTRAL;
    Morph_UpdateInstancePlane(other);
    EXPECT_EQ(other->flags2 & INSTANCE2_NOT_PROCESSED, 0u);
}

TEST_F(RealmShift, ThePlayerStaysOnTheMorphingFloor)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.bspOffset[2] = 10;
    LevelFaceEntry face; // (0, 0), (1000, 0), (0, 1000); the second corner rises by 1000
    face.x[1] = 1000;
    face.y[2] = 1000;
    LevelFaceEntry flat; // all three corners on y 0
    flat.x[1] = 1000;
    flat.x[2] = 500;
    description.faces = {face, flat};
    description.morphs = {{1, {0, 0, 1000}}};
    InstanceWorld_PlaceUnit(description, 0);
    Instance* player = Instance_TakeFree(list);
    player->currentUnit = 1;
    player->floorFace = 0;
    player->floorTree = 0;
    player->position = {250, 500, 10};
    player->cachedFloorFace = 7;
    tracker->player = player;
    RunShift();
    EXPECT_EQ(player->position.x, 250);
    EXPECT_EQ(player->position.y, 500);
    // At (250, 500) the raised corner, 1000 away in x, has a weight of 250 / 1000. The floor there
    // rises by 250, and the tree's offset of 10 makes 260.
    EXPECT_EQ(player->position.z, 260);
    // The remembered floor face is dropped, because the floor it was found on has changed shape.
    EXPECT_EQ(player->cachedFloorFace, -1);

    // Every edge of the flat face spans no y: the console's quotients stand in.
    player->floorFace = 1;
    player->position = {250, 0, 10};
    RunShift();
    // This shift runs back to the material plane with the other face as floor. The jump in x from
    // 250 to 500 pins the result when the corners give no y span to divide by.
    EXPECT_EQ(player->position.x, 500);
    EXPECT_EQ(player->position.y, 0);
}

TEST_F(RealmShift, StartingRunsTheShiftListOfThePlaneLeft)
{
    LevelDescription description = Morphing();
    description.signalLists = {{1, {{22, {0x00AA00}}}}, {2, {{22, {0x0000BB}}}}};
    description.materialExitList = 0;
    description.spectralExitList = 1;
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    Instance* player = Instance_TakeFree(list);
    player->flags2 = 0;
    tracker->player = player;
    // Cleared first, so the colour checked below can only come from the list that the shift runs.
    tracker->letterboxColour = 0;
    Morph_StartShift();
    EXPECT_EQ(tracker->shiftProgress, 0);
    EXPECT_EQ(tracker->letterboxColour, 0x00AA00u);
    uint16_t flags;
    std::memcpy(&flags, level->materialExitSignals.get() + 6, 2);
    EXPECT_EQ(flags & 1, 1);
    // The first shift must finish before the next starts, since the list is chosen by the plane
    // being left. The second is only started, which shows that the list runs at the start and not
    // during the steps.
    for (int step = 0; step < 50; ++step)
        Morph_StepShift();
    Morph_StartShift();
    EXPECT_EQ(tracker->letterboxColour, 0x0000BBu);
}

} // namespace
