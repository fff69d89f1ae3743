// The engine's share of a play frame in the synthetic disc's area, on one core and without GL:
// under1 (its textured floor, ramp, ledge, torch and crossing strip) with the player and the
// torch placed at their intros, one Game_Process (the instances' processes, collision, animation, physics, the
// camera) and the scene's building for that unit (terrain culling and face packets, instances
// and their models into the frame's ordering table). The whole program's processor time per
// presented frame on the same area is bench_play_frame's. The objects are placed outside the
// object tracker, so the unit's intros are flagged as an area load flags those of objects it
// does not track (else the display would queue their loads every frame). A frame that reports a
// fatal error is not a frame of play: the run fails when the output holds one.
#include "engine/core/game_tracker.h"
#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "common/settings_record.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"
#include "tests/support/scene_world.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint32_t s_now;
uint32_t FrameClock()
{
    return s_now += 16;
}

void BM_AreaEngineFrame(benchmark::State& state)
{
    const std::vector<LevelDescription> units = GameDisc_AreaUnits();
    SceneWorld world = SceneWorld_Start(units[0]);
    GameTracker* tracker = Game_GetTracker();
    Game_LoopInit(tracker);
    Game_InitDisplayBuffers();
    const GameTimeSource previous = Game_SetTimeSource(FrameClock);
    g_PortSettings.fpsLimit = 60;
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", "under1");
    // The player and the unit's objects where its intros stand.
    Instance* player =
        InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(GameDisc_PlayerObject())), 0, 0, 0);
    tracker->player = player;
    const std::vector<ObjectDescription> objects = GameDisc_AreaObjects();
    Instance* torch = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(objects[0])),
                                          GAME_DISC_TORCH_AT[0], GAME_DISC_TORCH_AT[1], GAME_DISC_TORCH_AT[2]);
    if (!player || !torch) {
        state.SkipWithError("the instances were not placed");
        return;
    }
    Stream_FlagIntrosOfUntrackedObjects(world.level);
    SceneWorld_Look({0, -1600, 500}, {-90, 0, 0});
    // The frames' output to a file of its own, read back for fatal lines.
    std::fflush(stdout);
    char outputPath[] = "/tmp/bench_area_frame_XXXXXX";
    const int output = mkstemp(outputPath);
    const int savedStdout = dup(1);
    if (output >= 0)
        dup2(output, 1);
    // Processor time of this thread: the frame's pacing waits for the vertical blank.
    double processSeconds = 0, sceneSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        Game_Process(tracker);
        const double processed = ThreadCpuSeconds();
        SceneWorld_Draw(world);
        processSeconds += processed - start;
        sceneSeconds += ThreadCpuSeconds() - processed;
    }
    std::fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    std::ifstream file(outputPath);
    const std::string printed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (output >= 0) {
        close(output);
        unlink(outputPath);
    }
    if (output < 0 || printed.find("fatal error") != std::string::npos)
        state.SkipWithError(output < 0 ? "no file for the frames' output" : "a frame reported a fatal error");
    const double frames = double(state.iterations());
    state.counters["process_us"] = processSeconds * 1e6 / frames;
    state.counters["scene_us"] = sceneSeconds * 1e6 / frames;
    state.counters["instances_drawn"] = g_Scene.drawnInstances;
    Game_SetTimeSource(previous);
}
// The frame's time is its processor time (the pacing's sleep is not the engine's work).
BENCHMARK(BM_AreaEngineFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
