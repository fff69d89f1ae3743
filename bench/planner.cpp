// The path planner's hot paths over a full graph of 32 nodes from four loaded units: the per-frame
// upkeep with the player moving, so that its node's pairs are tested again (target: under 50 us
// a frame), and one A* search across the graph (target: under 20 us).
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/planning.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int32_t UNITS = 4;
constexpr int32_t MARKERS_PER_UNIT = 8;

// Four units over one area, each a floor of 10 x 10 cells with 8 markers spread over it.
std::unique_ptr<Instance> FullGraph()
{
    InstanceWorld_Start();
    Stream_ClearUnits();
    GameTracker* tracker = Game_GetTracker();
    tracker->plannerBlock = Mem_Alloc(PLAN_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
    tracker->pathBlock = Mem_Alloc(PATH_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
    Plan_Init(tracker->plannerBlock);
    for (int32_t u = 0; u < UNITS; ++u) {
        LevelDescription unit;
        unit.name = "plan" + std::to_string(u + 1);
        unit.unitId = u + 1;
        LevelWriter_AddGridFloor(unit, 10, 10, 400);
        for (int32_t m = 0; m < MARKERS_PER_UNIT; ++m)
            unit.plannerMarkers.push_back({int16_t(-1800 + 500 * m), int16_t(-1800 + 900 * u + 100 * (m % 3)), 50,
                                           uint16_t(u * MARKERS_PER_UNIT + m + 1)});
        Plan_SnapMarkers(InstanceWorld_PlaceUnit(unit, u)->level);
    }
    auto player = std::make_unique<Instance>();
    player->position = {0, 0, 0};
    player->currentUnit = 1;
    for (int32_t i = 0; i < 20000; ++i)
        Plan_Process(tracker, player.get());
    return player;
}

void BM_PlanProcessFullGraphFourUnits(benchmark::State& state)
{
    std::unique_ptr<Instance> player = FullGraph();
    GameTracker* tracker = Game_GetTracker();
    int32_t frame = 0;
    for (auto _ : state) {
        // Every 16 frames the player moves 600, so its node moves and its pairs are tested again.
        if (++frame % 16 == 0)
            player->position.x = int16_t(player->position.x == 0 ? 600 : 0);
        Plan_Process(tracker, player.get());
    }
    state.counters["nodes"] = Plan_NodeCount();
    Stream_ClearUnits();
}
BENCHMARK(BM_PlanProcessFullGraphFourUnits);

void BM_AStarAcrossThirtyTwoNodes(benchmark::State& state)
{
    FullGraph();
    // The farthest pair with no direct link, so that the search expands nodes.
    const PlanPool* pool = Plan_Pool();
    int32_t start = 0, goal = 0, farthest = -1;
    for (int32_t a = 0; a < Plan_NodeCount(); ++a)
        for (int32_t b = 0; b < Plan_NodeCount(); ++b) {
            const MathVector& p = pool->nodes[a].position;
            const MathVector& q = pool->nodes[b].position;
            const int32_t d = Math_ApproxDistance3D(q.x - p.x, q.y - p.y, q.z - p.z);
            if (a != b && !((pool->nodes[a].connected >> b) & 1) && d > farthest && Plan_AStar(a, b, 31)) {
                start = a;
                goal = b;
                farthest = d;
            }
        }
    int32_t found = 0;
    for (auto _ : state)
        found += Plan_AStar(start, goal, 31);
    benchmark::DoNotOptimize(found);
    state.counters["nodes"] = Plan_NodeCount();
    state.counters["found"] = found > 0;
    Stream_ClearUnits();
}
BENCHMARK(BM_AStarAcrossThirtyTwoNodes);

} // namespace
