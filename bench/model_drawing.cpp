// Twenty models of 300 polygons through the vertex pass and the polygon pass into one frame's
// ordering table and pool, as the scene drawing runs them: the frame's time, and polygons a
// second.
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/support/model_scene.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int MODELS = 20;
constexpr int POLYGONS = 300;

// A 16 x 10 grid of vertices in four segments, two triangles a cell (some textured, some
// gouraud), facing the camera.
ObjectModelEntry GridModel()
{
    ObjectModelEntry model;
    constexpr int W = 16, H = 10;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            model.vertices.push_back(
                {int16_t(x * 20 - 150), int16_t(y * 20 - 90), int16_t((x * y) % 7), int16_t((x + y) % 244)});
    model.segments.resize(4);
    for (int s = 0; s < 4; ++s) {
        model.segments[s].firstVertex = uint16_t(s * 40);
        model.segments[s].lastVertex = int16_t(s * 40 + 39);
    }
    model.textureRecords = {ModelScene_Texture(0, 10 << 16, 0, 0x34808080)};
    for (int y = 0; y + 1 < H && int(model.faces.size()) < POLYGONS; ++y)
        for (int x = 0; x + 1 < W && int(model.faces.size()) < POLYGONS; ++x) {
            const uint16_t v = uint16_t(y * W + x);
            for (int half = 0; half < 2; ++half) {
                ObjectFace face;
                face.a = v;
                // Both halves wound the way that faces the camera.
                face.a = half ? uint16_t(v + 1) : v;
                face.b = uint16_t(v + W);
                face.c = half ? uint16_t(v + W + 1) : uint16_t(v + 1);
                face.flags = uint8_t((x % 3 == 0 ? FACE_TEXTURED : 0) | (y % 2 ? FACE_GOURAUD : 0));
                face.texture = (face.flags & FACE_TEXTURED) ? 0 : -1;
                face.colour = (face.flags & FACE_GOURAUD) ? 0x30808080 : 0x20808080;
                face.normal = uint8_t((x * 7 + y) % 244);
                model.faces.push_back(face);
            }
        }
    while (int(model.faces.size()) < POLYGONS)
        model.faces.push_back(model.faces.back());
    return model;
}

void BM_TwentyModels(benchmark::State& state)
{
    const ObjectModelEntry entry = GridModel();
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
    state.SetItemsProcessed(state.iterations() * MODELS * POLYGONS);
    state.counters["packet bytes"] = double(first.pool->next.get() - start);
}
BENCHMARK(BM_TwentyModels)->Unit(benchmark::kMicrosecond);

} // namespace
