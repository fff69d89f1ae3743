// A scene frame as the display pass draws it: a unit of 4000 terrain faces (a 40 x 50 grid of
// cells under a tree of split nodes) seen from a fixed camera, with 20 instances of 300
// polygons standing on it: the instances' view tests, lights and model packets, the terrain's
// culling and its face packets, into one frame's ordering table and pool (BM_SceneFrame, the
// engine's part on one core). BM_SceneFrameGl then walks and draws that frame's table through
// the renderer, as the renderer benchmark does: walk_ms is the walk with its splits and vertices
// (main thread CPU, without GL), main_ms the main thread's CPU of the whole frame and frame_ms
// the process's (the driver's raster threads included: LP_NUM_THREADS, 4 unless set, however the
// run is pinned). Run it under a display (xvfb-run with LIBGL_ALWAYS_SOFTWARE=1).
#include "engine/level/instances.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/packet_parser.h"
#include "common/settings.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "tests/support/instance_world.h"
#include "tests/support/scene_world.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <ctime>
#include <string>

namespace {

constexpr int INSTANCES = 20;

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The unit, the instances facing the camera in a 5 x 4 block ahead of it, and the camera.
SceneWorld StartScene()
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(40, 50, 200));
    Object* object = SceneWorld_PlaceModel(ModelScene_GridModel());
    for (int i = 0; i < INSTANCES; ++i) {
        Instance* instance = InstanceWorld_Place(object, int16_t((i % 5) * 400 - 800), int16_t((i / 5) * 500), 200);
        // The model's -z (its face) toward -y, its +y down.
        for (ConsolePtr<void> set : {instance->matrices, instance->oldMatrices}) {
            auto* matrices = static_cast<MathMatrix*>(set.get());
            for (int s = 0; s < 4; ++s)
                matrices[s].m = {{{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}}};
        }
    }
    SceneWorld_Look({0, -2500, 400}, {0, 0, 0});
    return world;
}

void BM_SceneFrame(benchmark::State& state)
{
    SceneWorld world = StartScene();
    for (auto _ : state) {
        g_TerrainDraw.packets = 0;
        SceneWorld_Draw(world);
    }
    state.counters["instances_drawn"] = g_Scene.drawnInstances;
    state.counters["terrain_packets"] = g_TerrainDraw.packets;
    state.counters["packets"] = world.pool->count;
    state.counters["packet_bytes"] = double(world.pool->next.get() - world.poolStart);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameGl(benchmark::State& state)
{
    Test_MapConsoleMemory();
    setenv("LP_NUM_THREADS", "4", 0); // read when the context is made
    g_PortSettings.pgxp = 0;
    TempFolder folder;
    const std::string title = folder / "bench";
    Cradle_Initialise(title.c_str(), 960, 720, 0);
    if (!Cradle_HasWindow()) {
        state.SkipWithError("no window: run under a display");
        return;
    }
    SceneWorld world = StartScene();
    SceneWorld_Draw(world);
    const PacketTag* table = &world.table[3071];
    double walk = 0, frame = 0, main = 0;
    for (auto _ : state) {
        const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        Cradle_BeginFrame();
        const double walkStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        ParsePrimitivesLinkedList(table, 0);
        walk += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - walkStart;
        GR_FlushSplits();
        Cradle_EndFrame();
        frame += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        main += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / frames * 1e3;
    state.counters["main_ms"] = main / frames * 1e3;
    state.counters["frame_ms"] = frame / frames * 1e3;
    state.counters["packets"] = world.pool->count;
    Cradle_Shutdown();
}
BENCHMARK(BM_SceneFrameGl)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
