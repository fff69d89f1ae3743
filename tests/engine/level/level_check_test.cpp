// The check of a unit file from outside: records out of the block, on a wrong boundary, and
// morph and BSP tables that do not fit are refused.
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(LevelCheck, RefusesRecordsThatDoNotFitTheirBlock)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    LevelFaceEntry face;
    description.faces = {face};
    description.morphs = {{1, {0, 5, 7}}};
    description.spectralColours = {1, 2, 3};
    description.bspNodes = 1;
    description.bspLeaves = 1;
    description.intros = {"talvor"};
    const std::function<void(Level*)> breaks[] = {
        [](Level* level) { level->terrain.address += 2; },                    // off its word boundary
        [](Level* level) { level->terrain->vertexCount = 2; },                // a face's vertex beyond it
        [](Level* level) { level->terrain->morphList->vertex = 3; },          // a morph vertex beyond it
        [](Level* level) { level->terrain->bsps->leavesEnd.address += 4; },   // not whole leaves
        [](Level* level) { level->terrain->bsps->leaves.address -= 44 + 8; }, // before the nodes
        [](Level* level) { level->terrain->spectralColours.address += 0x100000; },
        [](Level* level) { level->intros->plane = 2; }, // neither material nor spectral
        [](Level* level) { level->intros->plane = 0xFF; },
    };
    for (size_t b = 0; b < std::size(breaks); ++b) {
        InstanceWorld_Start();
        Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
        ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
        breaks[b](level);
        EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0) << b;
    }
}

// The lists the engine runs on arrival and on crossings are followed without a further check, so
// each must be one of the level's checked lists: a level without lists may name none.
TEST(LevelCheck, RefusesSignalListPointersThatAreNotItsLists)
{
    LevelDescription withoutLists;
    withoutLists.name = "under1";
    LevelDescription withLists = withoutLists;
    withLists.signalLists = {{5, {{0, {4}}, {0, {5}}}}}; // two light entries
    withLists.loadList = 0;
    struct Case {
        const char* what;
        const LevelDescription& description;
        std::function<void(Level*)> change;
    };
    const Case cases[] = {
        {"no lists, a load list in the block", withoutLists,
         [](Level* level) { level->loadSignals.address = ConsoleAddressOf(level) + 8; }},
        {"no lists, an enter list in the block", withoutLists,
         [](Level* level) { level->enterSignals.address = ConsoleAddressOf(level) + 8; }},
        {"no lists, a list outside the block", withoutLists,
         [](Level* level) { level->waterExitSignals.address = 0x80001000; }},
        {"the load list's second entry", withLists, [](Level* level) { level->loadSignals.address += 8; }},
        {"lists without their first", withLists, [](Level* level) { level->firstSignalList = {}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceWorld_Start();
        Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(c.description));
        ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
        c.change(level);
        EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0);
    }
}

} // namespace

// Planner marker rows are 8 bytes, {x, y, z, flags}: the world shift moves the positions and
// keeps every row's flags, and the check bounds the rows by that size.
TEST(LevelCheck, PlannerMarkerRowsAreShiftedAndBoundedAsEightByteRows)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.plannerMarkers = {{100, -200, 30, 0x8005}, {-1, 2, -3, 0x1000}, {7, 8, 9, 0x4abc}};
    InstanceWorld_Start();
    Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const MathVector offset{10, -20, 300};
    Stream_ShiftUnitGeometry(level, &offset);
    ASSERT_EQ(level->markerCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const LevelPlannerMarker& was = description.plannerMarkers[size_t(i)];
        const PlanMarker& now = level->markers.get()[i];
        EXPECT_EQ(now.x, was.x + 10) << i;
        EXPECT_EQ(now.y, was.y - 20) << i;
        EXPECT_EQ(now.z, was.z + 300) << i;
        EXPECT_EQ(now.flags, was.flags) << i;
    }

    // Four rows placed where 6-byte rows would end inside the block and 8-byte rows would not.
    const uint32_t end = ConsoleAddressOf(level) + Mem_BlockSize(level);
    level->markerCount = 4;
    level->markers.address = end - 4 * 6;
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0);
    level->markers.address = end - 4 * 8;
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
}
