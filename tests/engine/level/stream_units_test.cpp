// Stream units over the real load queue and emulated CD on a built test disc: three connected
// units, loading, alignment by anchors, fog, water, entering and unloading, the full table,
// malformed levels and a level moved by the pool's compaction.
#include "engine/level/stream_units.h"

#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "world/spline_motion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string PathOf(const std::string& unit)
{
    return "\\vael2\\area\\under\\bin\\" + unit + ".drm";
}

// under1 -(portal 1, anchor)- under2 -(portal 2)- under3.
LevelDescription Unit(const std::string& name, int32_t id)
{
    LevelDescription description;
    description.name = name;
    description.unitId = id;
    return description;
}

class StreamUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        LevelDescription under1 = Unit("under1", 1);
        under1.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
        under1.faces = {{{0, 0, 0}, false}, {{-40, -40, -41}, true}, {{-50, -50, -50}, true}, {{-60, -60, -60}, true}};
        under1.bspOffset[2] = 10;
        LevelDescription under2 = Unit("under2", 2);
        under2.portals = {{"under1,1", 1, 1, {0, 0, 0}}, {"under3,2", 2, 3, {500, 0, 0}}};
        under2.materialFog[1] = 10000;
        under2.callList = true;
        under2.faces = {LevelFaceEntry{}};
        under2.morphs = {{2, {1, 2, 3}}};
        under2.intros = {"Talvor", "lift"};
        under2.introPositions = {{0, 0, 0}, {10, 0, 0}};
        MultiSplineDescription ride;
        ride.position = SplineDescription{{{30, {10, 0, 0}}, {0, {50, 0, 0}}}, {}, 0};
        under2.introSplines = {std::nullopt, ride};
        under2.spectralColours = {1, 2, 3};
        under2.alternateNormals = {4};
        under2.bspNodes = 1;
        under2.bspLeaves = 1;
        LevelDescription under3 = Unit("under3", 3);
        under3.portals = {{"under2,2", 2, 2, {0, 20, 0}}};
        LevelWriter_AddGridFloor(under3, 2, 2, 100); // a tree of three nodes over four leaves
        for (const LevelDescription& description : {under1, under2, under3})
            archive.AddAreaFile("under", PathOf(description.name), LevelWriter_Build(description));
        LevelDescription under4 = Unit("under4", 4);
        LevelWriter_AddGridFloor(under4, 2, 2, 100);
        under4.textures = {{0, 0, 0}};
        under4.faces[0].texture = 0; // one textured face is enough to draw
        archive.AddAreaFile("under", PathOf(under4.name), LevelWriter_Build(under4));
        LevelDescription bad = Unit("under9", 9);
        bad.introCountOverride = 100000;
        archive.AddAreaFile("under", PathOf("under9"), LevelWriter_Build(bad));
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        InstanceWorld_Start(true);
        GameTracker* tracker = Game_GetTracker();
        tracker->plane = 0;
        tracker->player = nullptr;
        tracker->currentUnitId = -1;
        tracker->currentLevel = nullptr;
        tracker->streamStamp = 0;
        Stream_ClearUnits();
        Load_QueueDirectory("under");
    }

    void TearDown() override
    {
        Stream_ClearUnits();
        session.reset();
    }

    StreamUnit* Row(const char* name)
    {
        for (int i = 0; i < STREAM_UNIT_COUNT; ++i)
            if (Stream_Units()[i].state != STREAM_FREE && std::strcmp(Stream_Units()[i].name, name) == 0)
                return &Stream_Units()[i];
        return nullptr;
    }

    ArchiveWriter archive;
    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
};

TEST(StreamPaths, TheAreaIsTheNameCutBeforeItsFirstDigit)
{
    char drm[64], crm[64], snf[64];
    ASSERT_TRUE(Stream_AreaFileNames("under1", drm, crm, snf));
    EXPECT_STREQ(drm, "\\vael2\\area\\under\\bin\\under1.drm");
    EXPECT_STREQ(crm, "\\vael2\\area\\under\\bin\\under1.crm");
    EXPECT_STREQ(snf, "\\vael2\\area\\under\\bin\\under1.snf");
    ASSERT_TRUE(Stream_AreaFileNames("hub", drm, nullptr, nullptr));
    EXPECT_STREQ(drm, "\\vael2\\area\\hub\\bin\\hub.drm");
    EXPECT_FALSE(Stream_AreaFileNames("averyveryverylongname1", drm, nullptr, nullptr));
}

TEST_F(StreamUnits, AUnitWalkLoadsAlignsEntersAndUnloads)
{
    StreamUnit* first = Stream_LoadArea("under1", nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state, STREAM_LOADING);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(first->state, STREAM_LOADED);
    GameTracker* tracker = Game_GetTracker();
    EXPECT_EQ(tracker->currentUnitId, 1);
    EXPECT_EQ(tracker->currentLevel, first->level.get());
    EXPECT_EQ(first->fogFar, 6000);
    EXPECT_EQ(first->fogNear, 1000);
    // The first flat water face sets the level (plus BSP tree 0's z offset); the one at -60 is not reached.
    EXPECT_EQ(first->level->waterLevel, -50 + 10);

    // Without PreloadChunks entering a unit does not wait for the neighbours it asks for.
    Stream_EnterUnit(first, Stream_StartOffset(first->level));
    InstanceWorld_PumpLoads();
    StreamUnit* second = Row("under2");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->state, STREAM_LOADED);
    // Far limited by the current unit's, near to far - 2000.
    EXPECT_EQ(second->fogFar, 6000);
    EXPECT_EQ(second->fogNear, 1000);
    // Aligned on the shared anchor: under2's portal 1 now sits on under1's.
    const Portal& back = second->level->terrain->portals->portals[0];
    EXPECT_EQ(back.anchor.x, 100);
    EXPECT_EQ(back.attached.get(), first);
    EXPECT_EQ(first->level->terrain->portals->portals[0].attached.get(), second);
    EXPECT_EQ(second->level->terrain->portals->portals[1].anchor.x, 600);
    // The player is not born from a neighbour, whatever the case of its intro's name.
    EXPECT_TRUE(second->level->intros.get()[0].flags & INTRO_BORN);
    // Its intros and their paths went with it.
    const Intro& lift = second->level->intros.get()[1];
    EXPECT_EQ(lift.position.x, 110);
    const Spline* path = static_cast<const MultiSpline*>(lift.multiSpline.get())->position;
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->count, 2);
    EXPECT_EQ(static_cast<const SplineKey*>(path->keys.get())[0].point.x, 110);
    EXPECT_EQ(static_cast<const SplineKey*>(path->keys.get())[1].point.x, 150);

    // Entering under2 keeps under1 and loads under3; entering under3 drops under1.
    const MathVector none{0, 0, 0};
    tracker->currentUnitId = 2;
    Stream_EnterUnit(second, none);
    InstanceWorld_PumpLoads();
    ASSERT_NE(Row("under3"), nullptr);
    EXPECT_EQ(Row("under3")->state, STREAM_LOADED);
    EXPECT_EQ(Row("under3")->level->terrain->portals->portals[0].anchor.y, 0);
    EXPECT_NE(Row("under1"), nullptr);
    tracker->currentUnitId = 3;
    Stream_EnterUnit(Row("under3"), none);
    EXPECT_EQ(Row("under1"), nullptr);
    EXPECT_NE(Row("under2"), nullptr);
    EXPECT_EQ(Stream_FindUnitRow(1), nullptr);
}

// The level's end drops every unit, the current one among them: the tracker's current level goes
// with it rather than naming the freed block while the next level loads.
TEST_F(StreamUnits, DroppingTheCurrentUnitClearsTheTrackersLevel)
{
    StreamUnit* row = Stream_LoadArea("under1", nullptr, 0);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(row->state, STREAM_LOADED);
    StreamUnit* other = Stream_LoadArea("under2", nullptr, 0);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(other->state, STREAM_LOADED);
    GameTracker* tracker = Game_GetTracker();
    ASSERT_EQ(tracker->currentLevel, other->level.get());

    Stream_UnloadUnitRow(row, 0); // not the current one: the tracker keeps its level
    EXPECT_EQ(tracker->currentLevel, other->level.get());
    Stream_UnloadAllBut(0, 0);
    EXPECT_EQ(Row("under2"), nullptr);
    EXPECT_EQ(tracker->currentLevel, nullptr);
}

TEST_F(StreamUnits, ALevelMovedByTheCompactionKeepsItsPointersRight)
{
    // A block below the levels that is freed makes the compaction slide them down.
    void* hole = Mem_Alloc(4096, MEM_TYPE_LEVEL);
    StreamUnit* row = Stream_LoadArea("under2", nullptr, 0);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(row->state, STREAM_LOADED);
    const uint32_t before = row->level.address;
    Mem_Free(hole);
    Mem_Compact();
    Level* level = row->level;
    ASSERT_NE(level, nullptr);
    ASSERT_LT(row->level.address, before);
    EXPECT_EQ(Game_GetTracker()->currentLevel, level);
    const uint32_t start = row->level.address;
    const uint32_t end = start + Mem_BlockSize(level);
    const Terrain* terrain = level->terrain;
    const BspTree& tree = terrain->bsps.get()[0];
    for (uint32_t pointer :
         {level->terrain.address, terrain->portals.address, level->name.address, level->loadSignals.address,
          level->firstSignalList.address, terrain->morphList.address, terrain->spectralColours.address,
          terrain->alternateNormals.address, tree.root.address, tree.leaves.address, tree.leavesEnd.address})
        EXPECT_TRUE(pointer >= start && pointer <= end) << std::hex << pointer;
    EXPECT_EQ(terrain->morphList->vertex, 2);
    EXPECT_EQ(terrain->spectralColours.get()[2], 3);
    EXPECT_EQ(terrain->alternateNormals.get()[0], 4);
    EXPECT_EQ(tree.leaves.address - tree.root.address, BSP_NODE_SIZE);
    EXPECT_STREQ(level->name.get(), "under2");
    // Kind 14's argument follows its list.
    uint32_t called = 0;
    std::memcpy(&called, level->loadSignals.get() + 12, 4);
    EXPECT_EQ(called, level->loadSignals.address + 20);
}

// The records of a tree point at each other and at the faces: after the move each node's
// children are records of its moved tree and each leaf's faces lie in the moved face list.
TEST_F(StreamUnits, AMovedLevelsTreesPointIntoTheirMovedRecords)
{
    void* hole = Mem_Alloc(4096, MEM_TYPE_LEVEL);
    StreamUnit* row = Stream_LoadArea("under3", nullptr, 0);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(row->state, STREAM_LOADED);
    const uint32_t before = row->level.address;
    Mem_Free(hole);
    Mem_Compact();
    ASSERT_LT(row->level.address, before);
    const Terrain* terrain = row->level->terrain;
    const BspTree& tree = terrain->bsps.get()[0];
    const uint32_t root = tree.root.address, leaves = tree.leaves.address, end = tree.leavesEnd.address;
    ASSERT_EQ((leaves - root) / BSP_NODE_SIZE, 3u);
    ASSERT_EQ((end - leaves) / BSP_LEAF_SIZE, 4u);
    const auto word = [](uint32_t address) {
        uint32_t value = 0;
        std::memcpy(&value, HostPointerOf<uint8_t>(address), 4);
        return value;
    };
    const auto isRecord = [&](uint32_t address) {
        return address < leaves ? address >= root && (address - root) % BSP_NODE_SIZE == 0
                                : address < end && (address - leaves) % BSP_LEAF_SIZE == 0;
    };
    for (uint32_t node = root; node < leaves; node += BSP_NODE_SIZE)
        for (uint32_t child : {word(node + 20), word(node + 24)})
            EXPECT_TRUE(isRecord(child)) << std::hex << child << " of the node at " << node;
    const uint32_t faces = terrain->faces.address, facesEnd = faces + uint32_t(terrain->faceCount) * 12;
    for (uint32_t leaf = leaves; leaf < end; leaf += BSP_LEAF_SIZE) {
        const uint32_t first = word(leaf + 8);
        EXPECT_TRUE(first >= faces && first < facesEnd) << std::hex << first << " of the leaf at " << leaf;
    }
}

// The refusal is kept for the one who asked for the unit to say in its one line, and forgotten
// once the unit is asked for again.
TEST_F(StreamUnits, AMalformedLevelIsRefusedWithItsReasonKept)
{
    testing::internal::CaptureStdout();
    StreamUnit* row = Stream_LoadArea("under9", nullptr, 0);
    InstanceWorld_PumpLoads();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(row->state, STREAM_FREE);
    EXPECT_EQ(out.find("under9"), std::string::npos) << out;
    ASSERT_NE(Stream_RefusalOf("UNDER9"), nullptr);
    EXPECT_STREQ(Stream_RefusalOf("under9"), "its unit file is malformed");
    EXPECT_EQ(Stream_RefusalOf("under1"), nullptr);
    Stream_LoadArea("under9", nullptr, 0);
    EXPECT_EQ(Stream_RefusalOf("under9"), nullptr);
    InstanceWorld_PumpLoads();
    EXPECT_STREQ(Stream_RefusalOf("under9"), "its unit file is malformed");
}

// The terrain drawer skips faces without a texture; a unit with none at all says so as it loads,
// as the unit that showed nothing of its floor would have.
TEST_F(StreamUnits, AUnitWithoutATexturedFaceSaysItsTerrainIsNotDrawn)
{
    struct Case {
        const char* unit;
        bool said;
    };
    for (const Case c : {Case{"under3", true}, Case{"under4", false}}) {
        SCOPED_TRACE(c.unit);
        testing::internal::CaptureStdout();
        StreamUnit* row = Stream_LoadArea(c.unit, nullptr, 0);
        InstanceWorld_PumpLoads();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(row->state, STREAM_LOADED) << out;
        EXPECT_EQ(out.find(std::string("unit ") + c.unit + " has no textured face: its terrain is not drawn") !=
                      std::string::npos,
                  c.said)
            << out;
    }
}

// A tree without a leaf lets every probe pass: the unit says so once as it loads.
TEST_F(StreamUnits, ATreeWithoutALeafIsSaidOnceAtLoad)
{
    struct Case {
        const char* unit;
        size_t lines; // under1's tree 0 is its root alone
    };
    for (const Case c : {Case{"under1", 1}, Case{"under2", 0}, Case{"under3", 0}}) {
        SCOPED_TRACE(c.unit);
        testing::internal::CaptureStdout();
        StreamUnit* row = Stream_LoadArea(c.unit, nullptr, 0);
        InstanceWorld_PumpLoads();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(row->state, STREAM_LOADED) << out;
        const std::string line = std::string("unit ") + c.unit + ": tree 0 has no leaf: nothing collides with it";
        size_t lines = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << out;
    }
}

TEST_F(StreamUnits, WithAllRowsInUseNoRowIsGiven)
{
    for (int i = 0; i < STREAM_UNIT_COUNT; ++i) {
        StreamUnit& row = Stream_Units()[i];
        row.state = STREAM_LOADED;
        std::snprintf(row.name, sizeof(row.name), "held%d", i);
    }
    const int32_t queued = Load_PendingCount(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Stream_LoadArea("under1", nullptr, 0), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] all 16 stream units are in use: under1 not loaded"), std::string::npos) << out;
    EXPECT_EQ(Load_PendingCount(nullptr), queued);
    Stream_ClearUnits();
}

} // namespace
