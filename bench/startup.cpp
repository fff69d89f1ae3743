// Start-up of the real program on the synthetic game disc with the logos skipped: from its start
// to the main menu's state, closed there by its window. The time includes the close, so it
// bounds the start-up from above (the target is under 0.5 s). Needs a display (xvfb-run).
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_StartUpToTheMainMenu(benchmark::State& state)
{
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    GameDisc_WriteProgramFolder(folder.path());
    const std::map<std::string, std::string> environment = {{"SDL_AUDIODRIVER", "dummy"}};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult r = RunProgramUntil(program, {"-cd", folder / "game.cue", "-skiplogos"}, environment,
                                                folder.path(), {"[brenmoriat] game state 9\n", 30});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (r.exitCode != 0 || r.out.find("[brenmoriat] game state 9\n") == std::string::npos) {
            state.SkipWithError("the program did not reach the main menu");
            break;
        }
    }
}
BENCHMARK(BM_StartUpToTheMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
