// The physical objects' tests: the scene's unit, crates built by the object writer and frames of
// their process hook.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "world/animation.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

// Shared base for these tests. SetUp starts the world before the animation pools and stream units
// are reset. Objects come from Crate, instances from Spawn, and time passes only through Frames.
class PhysicalObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Anim_InitPools();
        Stream_ClearUnits();
    }
    void TearDown() override { Stream_ClearUnits(); }

    static Object* Crate(PhysObjDataDescription data, uint32_t flags = 0x1, int segments = 3)
    {
        ObjectDescription crate;
        crate.name = "crate";
        crate.flags = flags;
        crate.models = {{std::vector<ObjectHitSegment>(size_t(segments))}};
        ObjectWriter_AddPhysObjData(crate, data);
        return InstanceWorld_PlaceObject(ObjectWriter_Build(crate));
    }

    static Instance* Spawn(Object* object, int16_t x, int16_t y, int16_t z)
    {
        Instance* instance = InstanceWorld_Place(object, x, y, z);
        // The object is set up by hand only if placing it left familyRecord null, so an existing
        // state is not initialised twice.
        if (!instance->familyRecord)
            PhysObj_Init(instance, Game_GetTracker());
        return instance;
    }

    static void Frames(Instance* instance, int count)
    {
        for (int i = 0; i < count; ++i) {
            // The old position is taken before the hook moves the instance, and the matrices
            // follow afterwards, so the next frame starts with both in step.
            instance->oldPosition = instance->position;
            PhysObj_Process(instance, Game_GetTracker());
            InstanceWorld_FollowMatrices(instance);
        }
    }
};
