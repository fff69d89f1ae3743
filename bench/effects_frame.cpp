// 200 live particles and 20 ribbons stepped and drawn, as a frame of play runs the FX tracker:
// one 30 Hz step of every prim and record, then the drawing into the frame's pool and table.
// Target: under 200 us a frame.
#include "engine/core/random.h"
#include "render/effects.h"
#include "render/effects/particles.h"
#include "render/effects/ribbons.h"
#include "tests/support/fx_scene.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int PARTICLES = 200;
constexpr int RIBBONS = 20;

void BM_EffectsFrame(benchmark::State& state)
{
    Random_Seed(0);
    FxScene scene = FxScene_Start();
    FxScene_PlaceParticleObject();
    std::vector<FxModelSegment> segments(3);
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].rest = {0, 0, int16_t(30 * i)};
    Object* object = FxScene_PlaceModelObject(segments, {});
    std::vector<Instance*> owners;
    for (int r = 0; r < RIBBONS; ++r) {
        owners.push_back(FxScene_Place(object, int16_t(r * 40 - 400), 0, 1500));
        // Two quads a step that live one step: 40 beside the 200 particles, within the 256 prims.
        Fx_AddRibbon(owners.back(), 0, 2, FX_RIBBON_ENDS, -1, 1, 0, 0x808080, 0);
    }
    const MathVector none = {0, 0, 0};
    int64_t frames = 0;
    for (auto _ : state) {
        // Top the particles up to 200: bursts of glowing sprites that live 16 steps.
        for (int burst = 0; burst < PARTICLES / 10 && FxScene_CountParticles(scene) < PARTICLES; ++burst) {
            const MathVector at = {int16_t((Random_Next() & 511) - 256), int16_t((Random_Next() & 255) - 128), 1200};
            const MathVector up = {0, 0, 256};
            Fx_EmitBurst(&at, &up, &none, 10, 0x4080FF, 8);
        }
        FxScene_ClearFrame(scene);
        FxScene_Steps(scene, 1);
        FxScene_Draw(scene);
        benchmark::DoNotOptimize(scene.pool->next.address);
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    FxScene_End(scene);
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
