// Crash reports with symbolised stack traces, the watchdog and its stack dumps of other
// threads, the exit trace, and the layer's own crash handler.
//
// On Linux the handlers are sigaction handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// on an alternate stack. The report names the fault with the code the game's reports have always
// used (ACCESS VIOLATION and so on, mapped from the signal). Where the layer wrote a minidump,
// "<title>.dmp" in the working folder gets a text report: signal, addresses, registers and the
// stacks of the program's own threads that answer (other threads are listed, not asked: the GL
// driver's block the asking signal); after the faulting thread's trace, the
// rest of the report takes at most 2 s. Another thread's stack is had by sending it
// CRASH_DUMP_SIGNAL, whose handler records its stack for the asking thread. Symbols and source lines come from libdw;
// for a crash report they are read by a process forked at install, as the signal handler does only async-signal-safe
// work (a fault inside malloc holds the allocator's lock). Integer division never traps here: the engine divides
// through console_division.h.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <sys/types.h>

constexpr int32_t CRASH_MAX_FRAMES = 32;        // frames of a crash report
constexpr int32_t CRASH_MAX_THREAD_FRAMES = 24; // frames of a dumped thread
constexpr int CRASH_DUMP_SIGNAL = SIGUSR2;      // asks a thread for its stack

// Called once by start-up after the layer's initialisation: the port's crash report replaces
// the layer's handler, the exit trace is registered, and with BRENMORIAT_WATCHDOG or
// BRENMORIAT_STACKAT (seconds) above 0 the symbols are loaded and the watchdog thread starts.
void Crash_Install();

// The exit trace: "[brenmoriat] exit() called" on standard error.
void Crash_AtExit();

// One more presented frame, for the watchdog (main thread; read by the watchdog thread).
void Crash_CountFrame();

// One stack line on fd: address, symbol and offset, and source file and line when known.
// A return address is looked up one byte back, inside the call that it follows.
void Crash_PrintFrame(int fd, uint64_t address, bool returnAddress);

// Up to 24 frames of the thread's stack (a thread id of this process) on standard error,
// nothing when the thread does not answer within a second.
void Crash_DumpThreadStack(pid_t thread);

// The port's report on standard error, and the report file when the layer gave its title;
// then the process ends by the signal.
void Crash_UnhandledFilter(int signal, siginfo_t* info, void* context);

// The watchdog's decision once a second.
struct WatchdogState {
    int32_t seconds;      // since the watchdog started
    uint32_t lastFrame;   // presented-frame count at the last change
    int32_t stallSeconds; // seconds without a new frame
    bool reported;        // this stall has had its report
};
enum WatchdogReport : int32_t { WATCHDOG_NONE = 0, WATCHDOG_STACK_AT = 1, WATCHDOG_STALL = 2 };
// Counts one second with the present frame count; returns the reports due (WatchdogReport bits).
// period and stackAt of 0 switch their report off.
int32_t Crash_WatchdogTick(WatchdogState* state, uint32_t frameCount, int32_t period, int32_t stackAt);

// The fault codes and their names, as the game's reports give them.
struct CrashExceptionName {
    uint32_t code;
    const char* name;
};
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
extern const std::array<CrashExceptionName, 20> CRADLE_EXCEPTION_NAMES;
// "Unknown exception" for a code not in the table.
const char* Cradle_ExceptionName(uint32_t code);
// The code for a signal and its reason.
uint32_t Crash_ExceptionCode(const siginfo_t* info);

// The layer's handler, from Cradle_Initialise until Cradle_Shutdown: the report file
// "<title>.dmp", then a message box shown by the symbol reader process (its text also on
// standard error, where a box cannot be shown).
// Removing puts back the handlers found at install, when it had installed its own.
void Cradle_InstallCrashHandler(const char* title);
void Cradle_RemoveCrashHandler();
void Cradle_UnhandledExceptionFilter(int signal, siginfo_t* info, void* context);
// Called for a pure virtual call while the layer's handler is installed.
void Cradle_PureCallHandler();
