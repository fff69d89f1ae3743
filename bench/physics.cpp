// A physics step of 40 physical objects in the scene unit, half falling onto the floor and half
// standing on it (target: under 100 us a frame).
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "world/animation.h"
#include "world/physical_objects.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr int32_t OBJECT_COUNT = 40;

void BM_PhysicsStepOfFortyObjects(benchmark::State& state)
{
    InstanceWorld_Start();
    Anim_InitPools();
    Stream_ClearUnits();
    InstanceWorld_PlaceScene();
    ObjectDescription crate;
    crate.name = "crate";
    crate.flags = 0x1;
    crate.models = {{std::vector<ObjectHitSegment>(3)}};
    ObjectWriter_AddPhysObjData(crate, {});
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(crate));
    std::array<Instance*, OBJECT_COUNT> crates{};
    GameTracker* tracker = Game_GetTracker();
    for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
        crates[size_t(i)] = InstanceWorld_Place(object, int16_t(-1800 + 90 * i), int16_t(-1000 + 40 * i), 0);
        if (!crates[size_t(i)]->familyRecord)
            PhysObj_Init(crates[size_t(i)], tracker);
    }
    int32_t frame = 0;
    for (auto _ : state) {
        // Every 30 frames the first half is lifted again and none is left resting, so that falling,
        // landing and the ground checks of standing objects stay measured.
        if (frame++ % 30 == 0)
            for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
                PhysObj_State(crates[size_t(i)])->flags &= ~PHYSOBJ_RESTING;
                if (i < OBJECT_COUNT / 2)
                    crates[size_t(i)]->position.z = 400;
            }
        for (Instance* instance : crates) {
            instance->oldPosition = instance->position;
            PhysObj_Process(instance, tracker);
            InstanceWorld_FollowMatrices(instance);
        }
        benchmark::DoNotOptimize(crates[0]->position.z);
    }
}
BENCHMARK(BM_PhysicsStepOfFortyObjects)->Unit(benchmark::kMicrosecond);

} // namespace
