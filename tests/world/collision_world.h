// The collision tests' world: instances in an empty pool, units in the stream table, and
// instances with segment matrices (current and previous) placed where a test says.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <cstring>

class CollisionWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        s_creator = Instance{};
        s_creator.scale = {4096, 4096, 4096};
        s_creator.currentUnit = 1;
    }
    void TearDown() override { Stream_ClearUnits(); }

    // A unit of id rowIndex + 1 in that row.
    Level* PlaceUnit(LevelDescription description, int32_t rowIndex, int16_t flags = 0)
    {
        description.unitId = rowIndex + 1;
        if (description.name.empty())
            description.name = "unit" + std::to_string(rowIndex + 1);
        return InstanceWorld_PlaceUnit(description, rowIndex, flags)->level;
    }

    // An instance of the object in unit 1 at position, with identity matrices (one a segment)
    // that stood at previous a frame ago.
    Instance* Place(const ObjectDescription& description, MathVector position, MathVector previous)
    {
        Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
        Instance* instance = Instance_BirthChild(&s_creator, object, 0);
        instance->position = position;
        instance->oldPosition = previous;
        const int32_t segments = int32_t(description.models.at(0).segments.size());
        instance->matrices = Matrices(segments, position);
        instance->oldMatrices = Matrices(segments, previous);
        return instance;
    }

    static MathMatrix* Matrices(int32_t count, MathVector at)
    {
        auto* matrices = static_cast<MathMatrix*>(Mem_Alloc(uint32_t(count) * sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
        for (int32_t i = 0; i < count; ++i)
            matrices[i] = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {at.x, at.y, at.z}};
        return matrices;
    }

    InstanceList* list = nullptr;
    static inline Instance s_creator; // console words point at it: static data
};
