// The timed loop of the engine-share benchmarks: each iteration one Game_Process and the scene's
// building, timed apart on this thread's processor clock (the frame's pacing waits for the
// vertical blank, which is not the engine's work), the frames' output kept in a file of its own
// and read back for fatal lines: a frame that reports a fatal error fails the run.
#pragma once

#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "render/scene.h"
#include "tests/support/scene_world.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

inline double EngineFrame_ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline void EngineFrame_Run(benchmark::State& state, SceneWorld& world, GameTracker* tracker)
{
    std::fflush(stdout);
    char outputPath[] = "/tmp/bench_engine_frame_XXXXXX";
    const int output = mkstemp(outputPath);
    const int savedStdout = dup(1);
    if (output >= 0)
        dup2(output, 1);
    double processSeconds = 0, sceneSeconds = 0;
    for (auto _ : state) {
        const double start = EngineFrame_ThreadCpuSeconds();
        Game_Process(tracker);
        const double processed = EngineFrame_ThreadCpuSeconds();
        SceneWorld_Draw(world);
        processSeconds += processed - start;
        sceneSeconds += EngineFrame_ThreadCpuSeconds() - processed;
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
}
