// Frame time of the real program in play on the synthetic game disc (-area under1 -skipmenu):
// the engine's clock between the state lines of frames 60 and 300, per presented frame, and the
// processor time those 240 frames cost (a run to frame 300 less a run to frame 60). The first is
// the pace the player sees, the second the work behind it. Needs a display (xvfb-run).
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"
#include "tests/support/text_pattern.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int32_t FIRST_FRAME = 60;
constexpr int32_t LAST_FRAME = 300;

double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The engine time of the state line of that frame, -1 when there is none.
double EngineMilliseconds(const std::string& out, int32_t frame)
{
    std::vector<std::string> match;
    const TextPattern line("\\[state\\] t ([0-9]+) frame " + std::to_string(frame) + " ");
    return line.Search(out, &match) ? std::stod(match[1]) : -1;
}

void BM_FrameTimeInPlay(benchmark::State& state)
{
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    GameDisc_WriteProgramFolder(folder.path());
    const std::map<std::string, std::string> environment = {
        {"SDL_AUDIODRIVER", "dummy"}, {"BRENMORIAT_NOPAUSE", "1"}, {"BRENMORIAT_STATETRACE", "60"}};
    const std::vector<std::string> arguments = {"-cd",    folder / "game.cue", "-area",
                                                "under1", "-skipmenu",         "-skiplogos"};
    const auto runTo = [&](int32_t frame) {
        return RunProgramUntil(program, arguments, environment, folder.path(),
                               {"frame " + std::to_string(frame) + " ", 60});
    };
    double cpuPerFrame = 0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        const ProcessResult shortRun = runTo(FIRST_FRAME);
        const double middle = ChildrenCpuSeconds();
        const ProcessResult longRun = runTo(LAST_FRAME);
        const double after = ChildrenCpuSeconds();
        const double first = EngineMilliseconds(longRun.out, FIRST_FRAME);
        const double last = EngineMilliseconds(longRun.out, LAST_FRAME);
        if (shortRun.exitCode != 0 || longRun.exitCode != 0 || first < 0 || last < 0) {
            state.SkipWithError("the program did not reach the frames in play");
            break;
        }
        state.SetIterationTime((last - first) / 1000.0 / (LAST_FRAME - FIRST_FRAME));
        cpuPerFrame += ((after - middle) - (middle - before)) * 1000.0 / (LAST_FRAME - FIRST_FRAME);
    }
    state.counters["cpu_ms_per_frame"] = cpuPerFrame / double(state.iterations());
}
BENCHMARK(BM_FrameTimeInPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
