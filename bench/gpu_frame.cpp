// Parse, split and vertex building of the benchmark frame (tests/support/test_frame) at 1k, 3k,
// 10k and 30k primitives, walked and flushed as Gpu_DrawOrderingTable does (the renderer's side
// is not part of the measure: no GL context, so nothing is drawn). The second argument turns
// sub-pixel placement on, with every polygon vertex in the cache as the geometry engine leaves it.
// Counters: items_per_second is primitives a second; s_per_primitive its inverse, flat when the
// cost of a primitive does not grow with the frame.
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "common/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frame.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_GpuFrame(benchmark::State& state)
{
    Test_MapConsoleMemory();
    g_PortSettings.pgxp = static_cast<int32_t>(state.range(1));
    PacketArena arena;
    std::vector<uint32_t> cached;
    const TestFrame frame = TestFrame_Build(arena, cached, static_cast<int32_t>(state.range(0)));
    for (const uint32_t xy : cached) {
        const auto x = static_cast<float>(static_cast<int16_t>(xy & 0xFFFF));
        const auto y = static_cast<float>(static_cast<int16_t>(xy >> 16));
        GR_StoreSubpixel(xy, x + 0.3f, y + 0.6f);
    }
    TestFrame_PutEnvironments();
    GR_ResetSplits();
    GR_ForgetDrawWarnings();

    int32_t splits = 0;
    uint32_t vertices = 0;
    for (auto _ : state) {
        // What the frame leaves for the renderer, seen just before the flush.
        ParsePrimitivesLinkedList(&frame.table[TEST_FRAME_TABLE_ENTRIES - 1], 0);
        splits = GR_GetSplitCount();
        vertices = GR_GetVertexCount();
        GR_FlushSplits();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame.primitives);
    state.counters["s_per_primitive"] = benchmark::Counter(
        frame.primitives, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["splits"] = splits; // of the last part drawn, when the frame was drawn early
    state.counters["vertices"] = vertices;
    g_PortSettings.pgxp = 0;
}
BENCHMARK(BM_GpuFrame)->ArgsProduct({{1000, 3000, 10000, 30000}, {0, 1}})->ArgNames({"primitives", "pgxp"});

} // namespace
