// The CPU share of the platform layer with its window open: first idle (events pumped, nothing
// drawn), then drawing empty frames at 30 a second, each phase for the given seconds (10 by
// default). Prints the share of one core that all threads of the process used together, and
// each thread's own share.
//
//   idle_cpu [seconds]
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/irq.h"
#include "platform/memory_map.h"
#include "platform/pacing.h"
#include "common/settings.h"
#include "platform/timer.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// The run time of each thread of the process by name, from the scheduler's own count in
// nanoseconds: the tick-sampled times of getrusage miss or overcount threads that wake briefly.
// Threads of one name are counted together.
using ThreadSeconds = std::map<std::string, double>;

ThreadSeconds ThreadCpuSeconds()
{
    ThreadSeconds seconds;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        std::ifstream comm(task.path() / "comm");
        uint64_t nanoseconds = 0;
        std::string name;
        if (schedstat >> nanoseconds && std::getline(comm, name))
            seconds[name] += static_cast<double>(nanoseconds) / 1e9;
    }
    return seconds;
}

// Runs one phase for the seconds given and prints the CPU share of one core in percent, of all
// threads together and of each thread that ran during the phase.
template <typename Step> void MeasurePhase(const char* phase, double seconds, Step step)
{
    const ThreadSeconds start = ThreadCpuSeconds();
    uint64_t timer;
    Timer_Start(&timer);
    while (Timer_ElapsedSeconds(&timer, 0) < seconds)
        step();
    const double elapsed = Timer_ElapsedSeconds(&timer, 0);
    ThreadSeconds used = ThreadCpuSeconds();
    double total = 0;
    for (auto& [name, cpu] : used) {
        const auto before = start.find(name);
        cpu -= before == start.end() ? 0 : before->second;
        total += cpu;
    }
    std::printf("%s: %.1f%% of one core\n", phase, 100.0 * total / elapsed);
    for (const auto& [name, cpu] : used) {
        if (cpu > 0)
            std::printf("  %-20s %.2f%%\n", name.c_str(), 100.0 * cpu / elapsed);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const SettingsDisplayQuery display = Settings_QueryDisplay();
    Settings_SetDefaults(&g_PortSettings, display.desktopKnown ? &display.desktop : nullptr);
    MemMap_MapConsoleMemory();
    SDL_SetMainReady();
    Cradle_Initialise("brenmoriat idle_cpu", 640, 480, 0);
    if (!Cradle_HasWindow())
        return 1;
    Cradle_SetVideoMode(0);
    Irq_Start();
    Pace_StartVBlank();

    MeasurePhase("idle", seconds, [] {
        Cradle_PumpEvents();
        SDL_Delay(100);
    });
    MeasurePhase("empty frames at 30 fps", seconds, [] {
        Cradle_PumpEvents();
        Cradle_BeginFrame();
        Cradle_EndFrame();
        Cradle_WaitVBlanks(2);
    });
    Cradle_Shutdown();
    return 0;
}
