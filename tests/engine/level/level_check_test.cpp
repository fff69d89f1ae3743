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
    const std::function<void(Level*)> breaks[] = {
        [](Level* level) { level->terrain.address += 2; },                    // off its word boundary
        [](Level* level) { level->terrain->vertexCount = 2; },                // a face's vertex beyond it
        [](Level* level) { level->terrain->morphList->vertex = 3; },          // a morph vertex beyond it
        [](Level* level) { level->terrain->bsps->leavesEnd.address += 4; },   // not whole leaves
        [](Level* level) { level->terrain->bsps->leaves.address -= 44 + 8; }, // before the nodes
        [](Level* level) { level->terrain->spectralColours.address += 0x100000; },
    };
    for (size_t b = 0; b < std::size(breaks); ++b) {
        InstanceWorld_Start();
        Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
        ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
        breaks[b](level);
        EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0) << b;
    }
}

} // namespace
