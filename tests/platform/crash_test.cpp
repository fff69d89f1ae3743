// Crash reports of a faulting child, the layer's handler, the exit trace and the watchdog.
#include "platform/crash.h"
#include "platform/thread_start.h"
#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"
#include "tests/support/text_pattern.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

volatile int* volatile s_BadPointer = reinterpret_cast<int*>(0x10);

__attribute__((noinline)) void WriteThroughBadPointer()
{
    *s_BadPointer = 1;
}

__attribute__((noinline)) void ReadThroughBadPointer()
{
    (void)*s_BadPointer;
}

__attribute__((noinline)) void AbortHere()
{
    std::abort();
}

// A child that faults in a scratch folder, without a display for message boxes or core files.
ProcessResult CrashInChild(const TempFolder& folder, void (*setUp)(), void (*fault)(), int timeoutSeconds = 60)
{
    return RunInChildProcess(
        [&] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (chdir(folder.path().c_str()) != 0)
                return 2;
            setUp();
            fault();
            return 0;
        },
        "", timeoutSeconds);
}

TEST(Crash, FaultingChildReportsTheFaultingFunction)
{
    struct Case {
        void (*fault)();
        int signal;
        const char* crashLine; // after "at <address>"
        const char* function;
    };
    const Case cases[] = {
        {WriteThroughBadPointer, SIGSEGV, "exception 0xc0000005 at 0x[0-9a-f]+ \\(write to 0x00000010\\)\n",
         "WriteThroughBadPointer"},
        {ReadThroughBadPointer, SIGSEGV, "exception 0xc0000005 at 0x[0-9a-f]+ \\(read from 0x00000010\\)\n",
         "ReadThroughBadPointer"},
        {AbortHere, SIGABRT, "exception 0x40000015 at 0x[0-9a-f]+\n", "AbortHere"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const ProcessResult r = CrashInChild(
            folder,
            [] {
                Cradle_InstallCrashHandler("crash-test");
                Crash_Install();
            },
            c.fault);
        EXPECT_EQ(r.signal, c.signal) << c.function;
        EXPECT_TRUE(TextPattern(std::string("\n\\[brenmoriat\\] CRASH: ") + c.crashLine).Search(r.err)) << r.err;
        // The faulting function in the stack that follows, with its source line.
        EXPECT_TRUE(TextPattern(std::string("CRASH: .*\n(    .*\n)*    [0-9a-f]{8,} (.*::)?") + c.function +
                                "\\(\\)\\+0x[0-9a-f]+  \\(.*crash_test\\.cpp:[0-9]+\\)\n")
                        .Search(r.err))
            << r.err;
        EXPECT_NE(r.err.find("CrashInChild"), std::string::npos) << r.err;

        const std::string report = ReadTextFile(folder / "crash-test.dmp");
        EXPECT_NE(report.find(c.signal == SIGSEGV ? "signal 11 (SIGSEGV)" : "signal 6 (SIGABRT)"), std::string::npos)
            << report;
        EXPECT_NE(report.find("  rip    "), std::string::npos) << report;
        EXPECT_NE(report.find(c.function), std::string::npos) << report;
    }
}

volatile bool s_Deeper = true;

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char room[1024];
    room[0] = static_cast<char>(depth);
    return s_Deeper ? Recurse(depth + 1) + room[0] : 0;
}

int OverflowTheStack(void*)
{
    return Recurse(0);
}

// A stack overflow on a thread of the program's own reaches the report, on that thread's
// alternate stack.
TEST(Crash, StackOverflowOnASecondThreadIsReported)
{
    TempFolder folder;
    const ProcessResult r = CrashInChild(
        folder, [] { Crash_Install(); },
        [] { SDL_WaitThread(ThreadStart_Create(OverflowTheStack, "overflow", nullptr), nullptr); });
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_NE(r.err.find("\n[brenmoriat] CRASH: exception 0xc0000005 at "), std::string::npos) << r.err;
}

ssize_t WriteThroughBadPointerFromAStream(void*, const char*, size_t)
{
    WriteThroughBadPointer();
    return 0;
}

int WaitForever(void*)
{
    for (;;)
        pause();
}

// A fault while the allocator's lock is held: malloc_stats prints each arena under its lock,
// here to a stream whose writes fault. With a second thread, so that the allocator locks.
__attribute__((noinline)) void FaultInsideTheAllocator()
{
    SDL_DetachThread(SDL_CreateThread(WaitForever, "waiting", nullptr));
    FILE* faulting = fopencookie(nullptr, "w", {nullptr, WriteThroughBadPointerFromAStream, nullptr, nullptr});
    std::setvbuf(faulting, nullptr, _IONBF, 0);
    stderr = faulting;
    malloc_stats();
}

// The report needs nothing the faulting thread holds: it is written and the process ends.
TEST(Crash, FaultInsideAnAllocationIsReportedAndEnds)
{
    TempFolder folder;
    const ProcessResult r = CrashInChild(
        folder,
        [] {
            Cradle_InstallCrashHandler("crash-test");
            Crash_Install();
        },
        FaultInsideTheAllocator, 10);
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_NE(r.err.find("\n[brenmoriat] CRASH: exception 0xc0000005 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("malloc_stats"), std::string::npos) << r.err;
    EXPECT_NE(ReadTextFile(folder / "crash-test.dmp").find("WriteThroughBadPointer"), std::string::npos);
}

std::atomic<int> g_ThreadsStarted{0};

__attribute__((noinline)) int AnswerWhenAsked(void*)
{
    ++g_ThreadsStarted;
    for (;;)
        pause();
}

// As the GL driver's threads do: every signal blocked, so the asking one never arrives.
void* BlockEverySignal(void*)
{
    ++g_ThreadsStarted;
    for (;;)
        pause();
}

int BlockTheAskingSignal(void*)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, CRASH_DUMP_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return BlockEverySignal(nullptr) != nullptr;
}

// Threads that are not ours are not asked; ours that do not answer use up the report's time,
// after which no more are asked, and the process ends.
TEST(Crash, ReportAsksOnlyOurThreadsWithinItsTime)
{
    TempFolder folder;
    const ProcessResult r = CrashInChild(
        folder,
        [] {
            Cradle_InstallCrashHandler("crash-test");
            Crash_Install();
            SDL_DetachThread(ThreadStart_Create(AnswerWhenAsked, "answers", nullptr));
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &old);
            for (int i = 0; i < 3; ++i) {
                pthread_t foreign;
                pthread_create(&foreign, nullptr, BlockEverySignal, nullptr);
                pthread_detach(foreign);
            }
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            for (int i = 0; i < 4; ++i)
                SDL_DetachThread(ThreadStart_Create(BlockTheAskingSignal, "deaf", nullptr));
            for (int waited = 0; waited < 5000 && g_ThreadsStarted < 8; ++waited)
                SDL_Delay(1);
        },
        WriteThroughBadPointer, 30);
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    const std::string report = ReadTextFile(folder / "crash-test.dmp");
    // The thread of ours that answers gave its stack (symbolised when the reader had the time).
    EXPECT_TRUE(TextPattern("\nthread [0-9]+:\n    [0-9a-f]{8,} ").Search(report)) << report;
    size_t notOurs = 0;
    for (size_t at = 0; (at = report.find(": not ours, not asked\n", at)) != std::string::npos; ++at)
        ++notOurs;
    EXPECT_EQ(notOurs, 3u) << report;
    EXPECT_NE(report.find(": not asked, the report's time is up\n"), std::string::npos) << report;
}

TEST(Crash, LayerHandlerGivesItsMessageUntilRemoved)
{
    TempFolder folder;
    ProcessResult r = CrashInChild(
        folder, [] { Cradle_InstallCrashHandler("crash-test"); }, ReadThroughBadPointer);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_TRUE(TextPattern("^ACCESS VIOLATION \\(0xc0000005\\)\nAddress: 0x[0-9a-f]+\n\n\nThe "
                            "thread attempted to read the inaccessible data at 0x10\n"
                            "Minidump 'crash-test.dmp' will be saved.\n$")
                    .Search(r.err))
        << r.err;
    EXPECT_NE(ReadTextFile(folder / "crash-test.dmp").find("ReadThroughBadPointer"), std::string::npos);

    TempFolder other;
    r = CrashInChild(
        other,
        [] {
            Cradle_InstallCrashHandler("crash-test");
            Cradle_RemoveCrashHandler();
        },
        WriteThroughBadPointer);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileExists(other / "crash-test.dmp"));
}

TEST(Crash, ExitIsTraced)
{
    const ProcessResult r = RunInChildProcess([] {
        Crash_Install();
        std::exit(0);
        return 1;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "[brenmoriat] exit() called\n");
}

TEST(Crash, WatchdogReportsAStallOnceUntilFramesComeAgain)
{
    struct Second {
        uint32_t frames;
        int32_t report;
    };
    // Watchdog period 3 s, main-thread stack at 5 s.
    const Second seconds[] = {
        {0, WATCHDOG_NONE},  {0, WATCHDOG_NONE},  {0, WATCHDOG_STALL}, {0, WATCHDOG_NONE},  {0, WATCHDOG_STACK_AT},
        {9, WATCHDOG_NONE},  {9, WATCHDOG_NONE},  {9, WATCHDOG_NONE},  {9, WATCHDOG_STALL}, {10, WATCHDOG_NONE},
        {10, WATCHDOG_NONE}, {11, WATCHDOG_NONE}, {11, WATCHDOG_NONE}, {11, WATCHDOG_NONE}, {11, WATCHDOG_STALL},
    };
    WatchdogState state{};
    for (const Second& s : seconds)
        EXPECT_EQ(Crash_WatchdogTick(&state, s.frames, 3, 5), s.report) << "second " << state.seconds;

    WatchdogState off{};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Crash_WatchdogTick(&off, 0, 0, 0), WATCHDOG_NONE);
}

__attribute__((noinline)) void HangInMainThread()
{
    for (;;)
        SDL_Delay(10);
}

__attribute__((noinline)) int HangInHelperThread(void*)
{
    for (;;)
        SDL_Delay(10);
}

TEST(Crash, WatchdogDumpsTheHungThreads)
{
    const ProcessResult r = RunInChildProcess(
        [] {
            setenv("BRENMORIAT_WATCHDOG", "1", 1);
            setenv("BRENMORIAT_STACKAT", "1", 1);
            Crash_Install();
            SDL_CreateThread(HangInHelperThread, "hung-helper", nullptr);
            HangInMainThread();
            return 0;
        },
        "HangInHelperThread");
    const size_t stackAt = r.err.find("\n[brenmoriat] STACKAT: main thread at 1 s (frame 0):\n");
    const size_t watchdog = r.err.find("\n[brenmoriat] WATCHDOG: no frame for 1 s (frame 0), main thread:\n");
    ASSERT_NE(stackAt, std::string::npos) << r.err;
    ASSERT_NE(watchdog, std::string::npos) << r.err;
    EXPECT_LT(stackAt, watchdog);
    const std::string mainStack = r.err.substr(stackAt, watchdog - stackAt);
    EXPECT_NE(mainStack.find("HangInMainThread"), std::string::npos) << r.err;
    EXPECT_TRUE(TextPattern("main thread:\n(    .*\n)*    .*HangInMainThread").Search(r.err.substr(watchdog))) << r.err;
    EXPECT_TRUE(TextPattern("\n  thread [0-9]+:\n(    .*\n)*    [0-9a-f]{8,} .*HangInHelperThread")
                    .Search(r.err.substr(watchdog)))
        << r.err;
    EXPECT_EQ(r.err.find("WatchdogThread"), std::string::npos) << r.err;
}

} // namespace

// A loop without unwind tables: the unwinder cannot get past it, the saved frame pointers can.
// It raises g_SpinEntered once its frame is set up, so the dump cannot come too early.
extern "C" void SpinWithoutUnwindTables();
extern "C" std::atomic<int> g_SpinEntered;
std::atomic<int> g_SpinEntered{0};
asm(".text\n"
    ".globl SpinWithoutUnwindTables\n"
    ".type SpinWithoutUnwindTables, @function\n"
    "SpinWithoutUnwindTables:\n"
    "    push %rbp\n"
    "    mov %rsp, %rbp\n"
    "    movl $1, g_SpinEntered(%rip)\n"
    "1:  pause\n"
    "    jmp 1b\n"
    ".size SpinWithoutUnwindTables, . - SpinWithoutUnwindTables\n");

namespace {

__attribute__((noinline)) void HangWithoutUnwindTables()
{
    SpinWithoutUnwindTables();
    asm volatile("");
}

pid_t s_MainThread;

int DumpMainThread(void*)
{
    while (g_SpinEntered.load() == 0)
        SDL_Delay(1);
    Crash_DumpThreadStack(s_MainThread);
    std::fputs("dumped\n", stderr);
    return 0;
}

TEST(Crash, StackWithoutUnwindTablesFollowsTheFramePointers)
{
    const ProcessResult r = RunInChildProcess(
        [] {
            Crash_Install();
            s_MainThread = static_cast<pid_t>(syscall(SYS_gettid));
            SDL_CreateThread(DumpMainThread, "dumper", nullptr);
            HangWithoutUnwindTables();
            return 0;
        },
        "dumped\n");
    // The asm has no line of its own; whatever the line table says after it does not matter.
    EXPECT_TRUE(TextPattern("^    [0-9a-f]{8,} SpinWithoutUnwindTables\\+0x[0-9a-f]+.*\n"
                            "    [0-9a-f]{8,} (.*::)?HangWithoutUnwindTables\\(\\)\\+0x")
                    .Search(r.err))
        << r.err;
}

TEST(Crash, ProgramInstallsItsHandlingAtStartUp)
{
    TempFolder folder;
    const std::string program = CopyProgramInto(BRENMORIAT_EXE, folder.path());
    WriteTextFile(folder / "brenmoriat.ini", "Logging=0\n");
    GameDisc_Build().WriteImage(folder / "game.bin");
    // The engine runs on the disc until the window is closed.
    const ProcessResult r = RunProgramUntil(
        program, {"-cd", folder / "game.bin"},
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", folder.path()}, {"SDL_AUDIODRIVER", "dummy"}},
        folder.path(), {"[brenmoriat] game state 6\n"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[brenmoriat] SIGTERM: ending\n"), std::string::npos) << r.out; // the test's stop
    EXPECT_EQ(r.err, "[brenmoriat] exit() called\n");
}

} // namespace
