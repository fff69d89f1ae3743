// Twenty models of 300 polygons through the vertex pass and the polygon pass into one frame's
// ordering table and pool, as the scene drawing runs them: the frame's time, and polygons a
// second.
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/support/model_scene.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int MODELS = 20;

void BM_TwentyModels(benchmark::State& state)
{
    ModelScene_CompareDirectPath(false);
    const ObjectModelEntry entry = ModelScene_GridModel();
    ModelScene first = ModelScene_Start(entry);
    std::vector<ModelScene> scenes = {first};
    for (int m = 1; m < MODELS; ++m) {
        scenes.push_back(ModelScene_Another(first, entry));
        scenes.back().camera.t = {(m % 5) * 120 - 240, (m / 5) * 60 - 90, 1500 + 40 * m};
    }
    Hasm_SetBackColour(64, 64, 64);
    uint8_t* const start = first.pool->next;
    for (auto _ : state) {
        first.pool->next = start;
        for (ModelScene& scene : scenes) {
            scene.light.m = {{{0, 0, 4096}, {2896, 0, 2896}, {0, 4096, 0}}};
            const uint32_t clip = ModelScene_Transform(scene);
            benchmark::DoNotOptimize(clip);
            ModelScene_DrawPolygons(scene);
        }
        state.PauseTiming();
        Gpu_ClearOrderingTableReverse(first.table, MODEL_SCENE_ENTRIES);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MODELS * MODEL_SCENE_GRID_POLYGONS);
    state.counters["packet bytes"] = double(first.pool->next.get() - start);
}
BENCHMARK(BM_TwentyModels)->Unit(benchmark::kMicrosecond);

} // namespace
