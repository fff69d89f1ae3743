// One game-like frame through the whole path (about 3000 small textured and gouraud polygons with
// some lines and sprites in a 3072-entry ordering table: parse, splits, vertex building, GL drawing,
// the end-of-frame copy back into VRAM and the present), in a 960 x 720 window showing a
// 512 x 240 display. Run under a display (xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's
// software OpenGL). Counters: frames a second, and the frame's CPU time split between our own
// code (the walk with its splits and vertices, on the main thread) and the GL side (uploads,
// draw calls, copies and present, with the driver's own threads); main_thread_ms is all of the
// main thread's part, ours included.
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/window.h"
#include "platform/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frame.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Vertices within 8 pixels of their primitive's point: polygons of a few dozen display pixels,
// the whole display drawn about twice over.
constexpr int32_t POLYGON_SPREAD = 8;

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RendererFrame(benchmark::State& state)
{
    Test_MapConsoleMemory();
    g_PortSettings.pgxp = 0;
    g_GrSwitches = {0, 1, 0, 0};
    TempFolder folder;
    const std::string title = folder / "bench";
    Cradle_Initialise(title.c_str(), 960, 720, 0);
    if (!Cradle_HasWindow()) {
        state.SkipWithError("no window: run under a display");
        return;
    }
    PacketArena arena;
    std::vector<uint32_t> cached;
    const TestFrame frame = TestFrame_Build(arena, cached, POLYGON_SPREAD);
    // Texels and colour tables that are seldom transparent.
    for (size_t i = 0; i < g_VramCopy.pixels.size(); i++)
        g_VramCopy.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 17 | 0x0421);
    g_VramCopy.dirty = true;
    TestFrame_PutEnvironments();

    double ours = 0, mainThread = 0, all = 0;
    int32_t splits = 0;
    for (auto _ : state) {
        const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        Cradle_BeginFrame();
        const double walkStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        ParsePrimitivesLinkedList(&frame.table[TEST_FRAME_TABLE_ENTRIES - 1], 0);
        ours += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - walkStart;
        splits = GR_GetSplitCount();
        GR_FlushSplits();
        Cradle_EndFrame();
        mainThread += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        all += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["ours_ms"] = ours / frames * 1e3;
    state.counters["gl_ms"] = (all - ours) / frames * 1e3;
    state.counters["main_thread_ms"] = mainThread / frames * 1e3;
    state.counters["ours_share"] = all > 0 ? ours / all : 0;
    state.counters["splits"] = splits;
    state.SetItemsProcessed(state.iterations() * frame.primitives);
    Cradle_Shutdown();
}
BENCHMARK(BM_RendererFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
