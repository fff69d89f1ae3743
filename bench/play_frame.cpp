// The real program on the synthetic game disc, with the engine's clock stepped one frame per
// presented frame, between the state lines of frames 60 and 300 (read from /proc while the
// program runs, so start-up is left out): the main thread's processor time per frame (the
// reported time), the whole process's (process_ms: the GL driver's raster threads as well), and
// the frames per second over those frames (fps). The driver keeps its raster threads however the
// run is pinned (LP_NUM_THREADS, 4 unless set), so that the main thread's time is its own work.
// Needs a display (xvfb-run with LIBGL_ALWAYS_SOFTWARE=1).
// - BM_FrameInPlayAt320x240: play in under1 (-area under1 -skipmenu); target: the main thread
//   under 5 ms a frame.
// - BM_FrameInPlayAt640x480: the same play in under1 at 640x480.
// - BM_MonsterAreaInPlayAt640x480: play in the monster area (its room, wall, player and hunting
//   monster) at 640x480.
// - BM_TitleMenuAt640x480: the title menu (its picture, the fade, the faces and the font) at
//   640x480; target: at least the monster area's frames per second.
#include "tests/support/game_disc.h"
#include "tests/support/monster_area.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t FIRST_FRAME = 60;
constexpr int32_t LAST_FRAME = 300;
constexpr int32_t RUN_TIMEOUT_SECONDS = 120;

// The user and system time in a /proc stat file (a thread's or the whole process's), in seconds;
// -1 when it cannot be read.
double StatCpuSeconds(const std::string& path)
{
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces: fields are counted after its close.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields 3.. follow; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double MainThreadCpuSeconds(pid_t pid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

double ProcessCpuSeconds(pid_t pid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

struct PlayRun {
    double cpuSeconds = -1;        // the main thread's, between the two frames
    double processCpuSeconds = -1; // every thread's
    double wallSeconds = -1;       // between the two frames
};

// Starts the program, samples it when its output reaches each frame's state line, then asks it
// to close (SIGTERM) and reaps it; a run that does not reach the frames in time is killed.
PlayRun RunInPlay(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("BRENMORIAT_NOPAUSE", "1", 1);
        setenv("BRENMORIAT_FIXEDSTEP", "1", 1);
        setenv("BRENMORIAT_STATETRACE", "60", 1);
        setenv("LP_NUM_THREADS", "4", 0);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    PlayRun run;
    std::string text;
    size_t searched = 0;
    double firstCpu = -1, firstProcessCpu = -1;
    std::chrono::steady_clock::time_point firstWall;
    const std::string firstLine = " frame " + std::to_string(FIRST_FRAME) + " ";
    const std::string lastLine = " frame " + std::to_string(LAST_FRAME) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_TIMEOUT_SECONDS);
    pollfd fd = {out[0], POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&fd, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
        if (firstCpu < 0 && text.find(firstLine, searched) != std::string::npos) {
            firstCpu = MainThreadCpuSeconds(child);
            firstProcessCpu = ProcessCpuSeconds(child);
            firstWall = std::chrono::steady_clock::now();
        }
        if (firstCpu >= 0 && text.find(lastLine, searched) != std::string::npos) {
            const double lastCpu = MainThreadCpuSeconds(child);
            const double lastProcessCpu = ProcessCpuSeconds(child);
            if (lastCpu >= 0 && lastProcessCpu >= 0 && firstProcessCpu >= 0) {
                run.cpuSeconds = lastCpu - firstCpu;
                run.processCpuSeconds = lastProcessCpu - firstProcessCpu;
            }
            run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstWall).count();
            break;
        }
        searched = text.size() > 64 ? text.size() - 64 : 0;
    }
    kill(child, SIGTERM);
    for (int tries = 0; tries < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++tries)
        usleep(100000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(out[0]);
    return run;
}

// The program's runs in the folder, each sampled between the two frames.
void RunFrames(benchmark::State& state, const GameDiscOptions& disc, const std::string& resolution,
               const std::vector<std::string>& options)
{
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    GameDisc_WriteProgramFolder(folder.path(), disc);
    WriteTextFile(folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=" + resolution + "\n");
    std::vector<std::string> arguments = {"-cd", folder / "game.cue"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    double wall = 0, process = 0;
    for (auto _ : state) {
        const PlayRun run = RunInPlay(program, arguments, folder.path());
        if (run.cpuSeconds < 0 || run.wallSeconds <= 0) {
            state.SkipWithError("the program did not reach the frames");
            break;
        }
        const double frames = LAST_FRAME - FIRST_FRAME;
        state.SetIterationTime(run.cpuSeconds / frames);
        wall += run.wallSeconds;
        process += run.processCpuSeconds;
    }
    if (wall > 0) {
        const double frames = double(state.iterations()) * (LAST_FRAME - FIRST_FRAME);
        state.counters["fps"] = frames / wall;
        state.counters["process_ms"] = process * 1e3 / frames;
    }
}

void BM_FrameInPlayAt320x240(benchmark::State& state)
{
    RunFrames(state, {}, "320x240", {"-area", "under1", "-skipmenu", "-skiplogos"});
}

void BM_FrameInPlayAt640x480(benchmark::State& state)
{
    RunFrames(state, {}, "640x480", {"-area", "under1", "-skipmenu", "-skiplogos"});
}

void BM_MonsterAreaInPlayAt640x480(benchmark::State& state)
{
    GameDiscOptions disc;
    disc.monsterArea = MonsterAreaOptions{};
    RunFrames(state, disc, "640x480", {"-area", MONSTER_AREA_UNIT, "-skipmenu", "-skiplogos"});
}

void BM_TitleMenuAt640x480(benchmark::State& state)
{
    RunFrames(state, {}, "640x480", {"-skiplogos"});
}

// The reported time is the main thread's processor time per frame.
BENCHMARK(BM_FrameInPlayAt320x240)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameInPlayAt640x480)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MonsterAreaInPlayAt640x480)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TitleMenuAt640x480)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
