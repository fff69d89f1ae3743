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
