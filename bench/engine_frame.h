// The timed loop of the engine-share benchmarks: each iteration one Game_Process, timed on this
// thread's processor clock (the frame's pacing waits for the vertical blank, which is not the
// engine's work); its display pass builds the scene once and hands the table to the display,
// which walks it without GL. Counters: process_us, that frame; scene_us, the camera unit's
// scene building alone, measured apart after the frames (a part of process_us). The frames'
// output is kept in a file of its own and read back for fatal lines: a frame that reports a
// fatal error fails the run.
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
    double processSeconds = 0;
    for (auto _ : state) {
        const double start = EngineFrame_ThreadCpuSeconds();
        Game_Process(tracker);
        processSeconds += EngineFrame_ThreadCpuSeconds() - start;
    }
    constexpr int SCENE_SAMPLES = 50;
    const double sceneStart = EngineFrame_ThreadCpuSeconds();
    for (int i = 0; i < SCENE_SAMPLES; ++i)
        SceneWorld_Draw(world);
    const double sceneSeconds = (EngineFrame_ThreadCpuSeconds() - sceneStart) / SCENE_SAMPLES;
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
    state.counters["scene_us"] = sceneSeconds * 1e6;
    state.counters["instances_drawn"] = g_Scene.drawnInstances;
}
