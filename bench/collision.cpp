// Collision's hot paths: simple down-probes against a unit of 4,000 faces (target: at least
// 2 million a second on one core), and the frame's three collision passes over 60 instances
// standing in two units (target: under 100 us a frame).
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"
#include "world/collision.h"
#include "world/collision_probe.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int16_t GRID_COLUMNS = 50, GRID_ROWS = 40, GRID_CELL = 100; // 4,000 faces

void BM_DownProbesOnFourThousandFaces(benchmark::State& state)
{
    InstanceWorld_Start();
    Stream_ClearUnits();
    LevelDescription grid;
    grid.name = "grid1";
    grid.unitId = 1;
    LevelWriter_AddGridFloor(grid, GRID_COLUMNS, GRID_ROWS, GRID_CELL);
    Level* level = InstanceWorld_PlaceUnit(grid, 0)->level;
    int32_t step = 0, hits = 0;
    for (auto _ : state) {
        // Spread over the grid so that every probe walks a different path.
        const int16_t x = int16_t((step * 37) % 4900 - 2450), y = int16_t((step * 53) % 3900 - 1950);
        ++step;
        MathVector start{x, y, 500}, end{x, y, -500};
        CollideProbe probe{};
        probe.start = &start;
        probe.end = &end;
        probe.flags = PROBE_TERRAIN;
        Collide_Probe(&probe, level);
        hits += probe.kind == COLLIDE_TERRAIN_FACE;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    Stream_ClearUnits();
}
BENCHMARK(BM_DownProbesOnFourThousandFaces);

MathMatrix* Matrices(MathVector at)
{
    auto* matrix = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
    *matrix = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {at.x, at.y, at.z}};
    return matrix;
}

void BM_FrameCollisionSixtyInstancesTwoUnits(benchmark::State& state)
{
    InstanceList* list = InstanceWorld_Start();
    Stream_ClearUnits();
    for (int32_t unit = 0; unit < 2; ++unit) {
        LevelDescription floor;
        floor.name = "floor" + std::to_string(unit + 1);
        floor.unitId = unit + 1;
        LevelWriter_AddBoxRoom(floor, 3000);
        InstanceWorld_PlaceUnit(floor, unit);
    }
    // Spheres of the sets that meet each other and the terrain, in rows 150 apart so that
    // neighbours touch, falling 10 a frame onto the floor.
    const uint32_t kinds[] = {0x1 | 0x40 | 0x80, 0x1 | 0x20 | 0x80, 0x40 | 0x80, 0x10 | 0x80};
    std::vector<Object*> objects;
    for (const uint32_t flags : kinds) {
        ObjectDescription description;
        description.name = "ball";
        description.flags = flags;
        ObjectModelEntry model;
        ObjectHitSegment segment;
        segment.sphereShapes = {{{0, 0, 0}, 100}};
        model.segments = {segment};
        model.boundingRadius = 400;
        description.models = {model};
        objects.push_back(InstanceWorld_PlaceObject(ObjectWriter_Build(description)));
    }
    static Instance creator;
    creator.scale = {4096, 4096, 4096};
    for (int32_t i = 0; i < INSTANCE_POOL_SIZE; ++i) {
        creator.currentUnit = 1 + i % 2;
        Instance* instance = Instance_BirthChild(&creator, objects[size_t(i) % objects.size()], 0);
        const MathVector at{int16_t(-2500 + 150 * (i % 30)), int16_t(-300 + 150 * (i / 30)), -2910};
        instance->position = at;
        instance->oldPosition = {at.x, at.y, int16_t(at.z + 10)};
        instance->matrices = Matrices(at);
        instance->oldMatrices = Matrices(instance->oldPosition);
        instance->collideHook = FunctionWordOf(&Game_Nothing);
    }
    Game_GetTracker()->player = list->first;
    for (auto _ : state) {
        Collide_AllInstances(list);
        Collide_InstancesWithTerrain(list);
        Collide_InstancesWithSignals(list);
    }
    state.SetItemsProcessed(state.iterations() * list->liveCount);
    Stream_ClearUnits();
}
BENCHMARK(BM_FrameCollisionSixtyInstancesTwoUnits);

} // namespace
