// Calls a second of the maths the engine runs per instance and per segment: rotation matrices
// from angles, matrix products on the coprocessor and quaternion interpolation (the sine branch).
#include "engine/core/fixed_math.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RotationMatrixFromAngles(benchmark::State& state)
{
    MathVector angles = {300, -500, 900};
    MathMatrix out{};
    for (auto _ : state) {
        Hasm_RotationMatrixFromAngles(&angles, &out);
        benchmark::DoNotOptimize(out);
        angles.x = static_cast<int16_t>(angles.x + 7); // a different matrix each call
        angles.z = static_cast<int16_t>(angles.z + 13);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MatrixMultiply(benchmark::State& state)
{
    Gte_InitGeometry();
    const MathVector angles = {300, -500, 900}, other = {-1200, 40, 2000};
    MathMatrix a{}, b{}, out{};
    Hasm_RotationMatrixFromAngles(&angles, &a);
    Hasm_RotationMatrixFromAnglesAlt(&other, &b);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Hasm_MatrixMultiply(&a, &b, &out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ComposeTransform(benchmark::State& state)
{
    Gte_InitGeometry();
    const MathVector angles = {300, -500, 900}, other = {-1200, 40, 2000};
    MathMatrix a{}, b{}, out{};
    Hasm_RotationMatrixFromAngles(&angles, &a);
    Hasm_RotationMatrixFromAnglesAlt(&other, &b);
    a.t = {-120, 80, 4000};
    b.t = {30, -40, 50};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Hasm_ComposeTransform(&a, &b, &out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Slerp(benchmark::State& state)
{
    Gte_InitGeometry();
    // About 50 degrees apart: the sine branch, with its arc cosine and divides.
    const Quaternion q0 = {0, 0, 0, 4096}, q1 = {1200, 800, 1300, 3600};
    Quaternion out{};
    int32_t t = 0;
    for (auto _ : state) {
        Math_Slerp(t, &q0, &q1, &out, 0);
        benchmark::DoNotOptimize(out);
        t = (t + 97) & 0xFFF;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RotationMatrixFromAngles);
BENCHMARK(BM_MatrixMultiply);
BENCHMARK(BM_ComposeTransform);
BENCHMARK(BM_Slerp);

} // namespace
