// The held-pointer check: a stream row and an instance that still name a level whose block was
// freed are found, and so are they once a block of another kind has taken its place.
#include "game/main/held_pointer_check.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

namespace {

class HeldPointerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Stream_ClearUnits();
        LevelDescription unit;
        unit.name = "under1";
        unit.unitId = 1;
        unit.intros = {"stone"};
        row = InstanceWorld_PlaceUnit(unit, 0);
        ObjectDescription stone;
        stone.name = "stone";
        instance = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(stone)), 0, 0, 0);
        instance->intro = row->level->intros.get();
    }
    void TearDown() override
    {
        Game_GetTracker()->currentUnitId = -1;
        Stream_ClearUnits();
        InstanceWorld_Start();
    }

    StreamUnit* row = nullptr;
    Instance* instance = nullptr;
};

TEST_F(HeldPointerCheck, PointersIntoLiveBlocksPass)
{
    EXPECT_EQ(HeldPointers_Check(1), 0);
}

TEST_F(HeldPointerCheck, ARowAndAnInstanceNamingAFreedLevelAreFound)
{
    Mem_Free(row->level.get());
    // The row's level and the instance's intro.
    EXPECT_EQ(HeldPointers_Check(1), 2);
}

TEST_F(HeldPointerCheck, AFreedLevelsPlaceTakenByAnotherKindOfBlockIsFound)
{
    const uint32_t level = row->level.address;
    Mem_Free(row->level.get());
    // The compaction slides the stone's object (placed after the level) down into its place.
    Mem_Compact();
    ASSERT_EQ(instance->object.address, level);
    EXPECT_EQ(HeldPointers_Check(1), 2);
    // Only the unit changing runs the check on its own.
    Game_GetTracker()->currentUnitId = 7;
    EXPECT_EQ(HeldPointers_CheckOnUnitChange(1), 2);
    EXPECT_EQ(HeldPointers_CheckOnUnitChange(2), 0);
}

} // namespace
