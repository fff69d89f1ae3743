// Start-up of the real program on the synthetic game disc with the logos skipped, in a 640x480
// window: from its start to the main menu's state, closed there by its window. The time includes
// the close, so it bounds the start-up from above. Without a settings file the program would
// open full screen at the desktop's size, whose frames on a software rasteriser would then be
// part of the figure: the program folder's settings fix the window's size. Reported: the wall
// time (the iteration time, target under 0.5 s; its worst run as max_wall_ms) and the program's
// processor time, every thread's (cpu_ms). The driver keeps its raster threads however the run is pinned
// (LP_NUM_THREADS, 4 unless set). Needs a display (xvfb-run).
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// The processor time of the children waited for so far, in seconds.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_StartUpToTheMainMenu(benchmark::State& state)
{
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    // Its settings open the 640x480 window and keep the log on standard output, where the run
    // watches for the menu's state.
    GameDisc_WriteProgramFolder(folder.path());
    const char* rasterThreads = std::getenv("LP_NUM_THREADS");
    const std::map<std::string, std::string> environment = {{"SDL_AUDIODRIVER", "dummy"},
                                                            {"LP_NUM_THREADS", rasterThreads ? rasterThreads : "4"}};
    double cpu = 0, worst = 0;
    for (auto _ : state) {
        const double cpuBefore = ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult r = RunProgramUntil(program, {"-cd", folder / "game.cue", "-skiplogos"}, environment,
                                                folder.path(), {"[brenmoriat] game state 9\n", 30});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        cpu += ChildrenCpuSeconds() - cpuBefore;
        worst = std::max(worst, wall);
        if (r.exitCode != 0 || r.out.find("[brenmoriat] game state 9\n") == std::string::npos) {
            state.SkipWithError("the program did not reach the main menu");
            break;
        }
    }
    if (state.iterations() > 0) {
        state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
        state.counters["max_wall_ms"] = worst * 1e3;
    }
}
BENCHMARK(BM_StartUpToTheMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
