// The CPU share of the platform layer with its window open: first idle (events pumped, nothing
// drawn), then drawing empty frames at 30 a second, each phase for the given seconds (10 by
// default). Prints the share of one core that all threads of the process used together.
//
//   idle_cpu [seconds]
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/irq.h"
#include "platform/memory_map.h"
#include "platform/pacing.h"
#include "platform/settings.h"
#include "platform/timer.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The run time of every thread of the process, from the scheduler's own count in nanoseconds:
// the tick-sampled times of getrusage miss or overcount threads that wake briefly.
double ProcessCpuSeconds()
{
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t nanoseconds = 0;
        if (in >> nanoseconds)
            seconds += static_cast<double>(nanoseconds) / 1e9;
    }
    return seconds;
}

// Runs one phase for the seconds given and returns the CPU share of one core in percent.
template <typename Step> double MeasurePhase(double seconds, Step step)
{
    const double cpuStart = ProcessCpuSeconds();
    uint64_t timer;
    Timer_Start(&timer);
    while (Timer_ElapsedSeconds(&timer, 0) < seconds)
        step();
    return 100.0 * (ProcessCpuSeconds() - cpuStart) / Timer_ElapsedSeconds(&timer, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Settings_SetDefaults(&g_PortSettings);
    MemMap_MapConsoleMemory();
    SDL_SetMainReady();
    Cradle_Initialise("brenmoriat idle_cpu", 640, 480, 0);
    if (!Cradle_HasWindow())
        return 1;
    Cradle_SetVideoMode(0);
    Irq_Start();
    Pace_StartVBlank();

    const double idle = MeasurePhase(seconds, [] {
        Cradle_PumpEvents();
        SDL_Delay(100);
    });
    const double frames = MeasurePhase(seconds, [] {
        Cradle_PumpEvents();
        Cradle_BeginFrame();
        Cradle_EndFrame();
        Cradle_WaitVBlanks(2);
    });
    std::printf("idle: %.1f%% of one core\nempty frames at 30 fps: %.1f%% of one core\n", idle, frames);
    Cradle_Shutdown();
    return 0;
}
