// Parse, split and vertex building of one realistic frame: about 3000 textured and gouraud
// polygons with some lines and sprites, sorted into a 3072-entry ordering table, walked and
// flushed as Gpu_DrawOrderingTable does (the renderer's side is not part of the measure). The argument turns
// sub-pixel placement on, with every polygon vertex in the cache as the geometry engine leaves it.
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "platform/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_frame.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_GpuFrame(benchmark::State& state)
{
    Test_MapConsoleMemory();
    g_PortSettings.pgxp = static_cast<int32_t>(state.range(0));
    PacketArena arena;
    std::vector<uint32_t> cached;
    const TestFrame frame = TestFrame_Build(arena, cached);
    for (const uint32_t xy : cached) {
        const auto x = static_cast<float>(static_cast<int16_t>(xy & 0xFFFF));
        const auto y = static_cast<float>(static_cast<int16_t>(xy >> 16));
        GR_StoreSubpixel(xy, x + 0.3f, y + 0.6f);
    }
    TestFrame_PutEnvironments();
    GR_ResetSplits();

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
    state.counters["splits"] = splits;
    state.counters["vertices"] = vertices;
    g_PortSettings.pgxp = 0;
}
BENCHMARK(BM_GpuFrame)->Arg(0)->Arg(1)->ArgName("pgxp");

} // namespace
