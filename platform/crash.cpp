#include "platform/crash.h"

#include "platform/thread_start.h"

#include <SDL.h>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

const std::array<CrashExceptionName, 20> CRADLE_EXCEPTION_NAMES = {{
    {0xC0000005, "ACCESS VIOLATION"},
    {0xC000008C, "ARRAY BOUNDS EXCEEDED"},
    {0x80000003, "BREAKPOINT"},
    {0x80000002, "DATATYPE MISALIGNMENT"},
    {0xC000008D, "FLT DENORMAL OPERAND"},
    {0xC000008E, "FLT DIVIDE BY ZERO"},
    {0xC000008F, "FLT INEXACT RESULT"},
    {0xC0000090, "FLT INVALID OPERATION"},
    {0xC0000091, "FLT OVERFLOW"},
    {0xC0000092, "FLT STACK CHECK"},
    {0xC0000093, "FLT UNDERFLOW"},
    {0xC000001D, "ILLEGAL INSTRUCTION"},
    {0xC0000006, "IN PAGE ERROR"},
    {0xC0000094, "INT DIVIDE BY ZERO"},
    {0xC0000095, "INT OVERFLOW"},
    {0xC0000026, "INVALID DISPOSITION"},
    {0xC0000025, "NONCONTINUABLE EXCEPTION"},
    {0xC0000096, "PRIV INSTRUCTION"},
    {0x80000004, "SINGLE STEP"},
    {0xC00000FD, "STACK OVERFLOW"},
}};

namespace {

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int32_t CRASH_SIGNAL_COUNT = sizeof(CRASH_SIGNALS) / sizeof(CRASH_SIGNALS[0]);
constexpr uint32_t EXCEPTION_FATAL_APP_EXIT = 0x40000015; // what abort() raises
constexpr int32_t STACK_ANSWER_MS = 1000;                 // how long a dumped thread may take to answer
constexpr size_t ALTERNATE_STACK_BYTES = 64 * 1024;       // the main thread's; symbols are read elsewhere
constexpr int32_t SYMBOL_ANSWER_MS = 5000;                // how long the symbol reader may take for one list
constexpr int32_t REPORT_MS = 2000;                       // the report file with the other threads' stacks
constexpr size_t MESSAGE_TEXT_SIZE = 1024;

// A crash report's signal handler may not allocate or take a lock the faulting thread may hold
// (a fault inside malloc holds the allocator's), so it only captures addresses and writes with
// write(2). The symbol reader is a process forked at install time, while no lock is held: the
// handler sends it a list of addresses with the descriptor to write the symbolised lines to,
// and waits for its answer; it also shows the layer's message box after the report.
enum SymbolRequestKind : int32_t { SYMBOL_FRAMES, SYMBOL_MESSAGE_BOX };
struct SymbolRequest {
    int32_t kind;
    int32_t count;
    uint64_t frames[CRASH_MAX_FRAMES];
    char text[MESSAGE_TEXT_SIZE]; // the message box's
};

// One request for another thread's stack at a time: the asking thread fills target and sets
// ASKED; the target's signal handler moves it to CAPTURING, writes the frames and sets DONE.
// An asker that gives up takes ASKED back to IDLE, so a late handler writes nothing.
enum StackRequestState : int32_t { REQUEST_IDLE, REQUEST_ASKED, REQUEST_CAPTURING, REQUEST_DONE };
struct StackRequest {
    std::atomic<bool> busy; // held by the asking thread
    std::atomic<int32_t> state;
    std::atomic<pid_t> target;
    uint64_t frames[CRASH_MAX_THREAD_FRAMES];
    int32_t count;
};

struct CrashState {
    char title[256];                               // the layer's window title, empty before the layer installs
    struct sigaction previous[CRASH_SIGNAL_COUNT]; // found by the layer's install
    bool layerInstalled;
    void (*pureCallHandler)();        // the layer's while installed
    std::atomic<uint32_t> frameCount; // presented frames: main thread writes, watchdog reads
    pid_t mainThread;
    int32_t watchdogPeriod;        // seconds, 0 off
    int32_t stackAt;               // second of the main-thread dump, 0 off
    Dwfl* symbols;                 // null until switched on
    std::atomic<bool> symbolsBusy; // libdw is not thread-safe
    StackRequest request;
    int symbolReader = -1;   // our end of the socket to the symbol reader, -1 when there is none
    pid_t symbolReaderOwner; // the process that started it: a forked child needs its own
    bool alternateStackSet;
    uint64_t reportDeadlineMs; // monotonic time the crash report under way must end by, 0 when none
    alignas(16) uint8_t alternateStack[ALTERNATE_STACK_BYTES];
};
CrashState s_crash;

pid_t ThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void SleepMilliseconds(int32_t ms)
{
    const timespec time{0, ms * 1000000};
    nanosleep(&time, nullptr);
}

uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// How long a wait may last: limit, or less when a crash report's time runs out first (a report
// stuck on a thread or a reader that never answers would keep a frozen window on screen).
int32_t WaitLimit(int32_t limit)
{
    if (s_crash.reportDeadlineMs == 0)
        return limit;
    const uint64_t now = MonotonicMs();
    return now >= s_crash.reportDeadlineMs
               ? 0
               : static_cast<int32_t>(std::min<uint64_t>(limit, s_crash.reportDeadlineMs - now));
}

// Written with write(2) so that a report in a signal handler takes no stdio lock.
void WriteText(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteText(int fd, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    size_t left = length < 0 ? 0 : std::min<size_t>(length, sizeof(text) - 1);
    const char* p = text;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            p += n;
            left -= n;
        }
    }
}

// A spin lock that gives up: a report goes on without what it guards rather than hang.
bool TakeWithin(std::atomic<bool>* flag, int32_t ms)
{
    for (int32_t waited = 0; flag->exchange(true); ++waited) {
        if (waited >= ms)
            return false;
        SleepMilliseconds(1);
    }
    return true;
}

// Loads or refreshes the module list of a process (libraries opened since are added).
void SwitchSymbolsOn(pid_t process)
{
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
    if (!TakeWithin(&s_crash.symbolsBusy, STACK_ANSWER_MS))
        return;
    if (!s_crash.symbols)
        s_crash.symbols = dwfl_begin(&callbacks);
    if (s_crash.symbols) {
        dwfl_report_begin(s_crash.symbols);
        dwfl_linux_proc_report(s_crash.symbols, process);
        dwfl_report_end(s_crash.symbols, nullptr, nullptr);
    }
    s_crash.symbolsBusy = false;
}

// Reads memory that may not be there without faulting.
bool ReadMemory(uint64_t address, void* out, size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The interrupted thread's stack: its instruction pointer, then the return addresses the
// unwinder finds past the signal frame. Where it finds none (code without unwind tables), the
// chain of saved frame pointers is followed instead, until a read fails, a return address is 0
// or the next frame is not above the current one.
int32_t CaptureStack(const ucontext_t* context, uint64_t* frames, int32_t maxFrames)
{
    const uint64_t pc = context->uc_mcontext.gregs[REG_RIP];
    frames[0] = pc;
    int32_t count = 1;
    void* raw[64];
    const int found = backtrace(raw, 64);
    int at = 0;
    while (at < found && reinterpret_cast<uint64_t>(raw[at]) != pc)
        ++at;
    if (at + 1 < found) {
        for (int i = at + 1; i < found && count < maxFrames; ++i)
            frames[count++] = reinterpret_cast<uint64_t>(raw[i]);
        return count;
    }
    uint64_t frame = context->uc_mcontext.gregs[REG_RBP];
    while (count < maxFrames) {
        uint64_t saved[2]; // the caller's frame pointer and the return address
        if (!ReadMemory(frame, saved, sizeof(saved)) || saved[1] == 0)
            break;
        frames[count++] = saved[1];
        if (saved[0] <= frame)
            break;
        frame = saved[0];
    }
    return count;
}

void PrintFrames(int fd, const uint64_t* frames, int32_t count)
{
    for (int32_t i = 0; i < count && frames[i] != 0; ++i)
        Crash_PrintFrame(fd, frames[i], i > 0);
}

void DumpSignalHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    StackRequest& request = s_crash.request;
    int32_t asked = REQUEST_ASKED;
    if (request.target == ThreadId() && request.state.compare_exchange_strong(asked, REQUEST_CAPTURING)) {
        request.count = CaptureStack(static_cast<const ucontext_t*>(context), request.frames, CRASH_MAX_THREAD_FRAMES);
        request.state = REQUEST_DONE;
    }
    errno = savedErrno;
}

// Another thread's stack into frames; 0 frames when it does not answer within the wait limit.
int32_t CaptureThreadStack(pid_t thread, uint64_t* frames)
{
    StackRequest& request = s_crash.request;
    if (!TakeWithin(&request.busy, WaitLimit(STACK_ANSWER_MS)))
        return 0;
    request.target = thread;
    request.state = REQUEST_ASKED;
    bool answered = false;
    const int32_t limit = WaitLimit(STACK_ANSWER_MS);
    if (limit > 0 && syscall(SYS_tgkill, getpid(), thread, CRASH_DUMP_SIGNAL) == 0) {
        for (int32_t waited = 0; waited < limit && request.state != REQUEST_DONE; ++waited)
            SleepMilliseconds(1);
        int32_t asked = REQUEST_ASKED;
        if (!request.state.compare_exchange_strong(asked, REQUEST_IDLE)) {
            while (request.state != REQUEST_DONE)
                SleepMilliseconds(1);
            answered = true;
        }
    }
    const int32_t count = answered ? request.count : 0;
    for (int32_t i = 0; i < count; ++i)
        frames[i] = request.frames[i];
    request.state = REQUEST_IDLE;
    request.target = 0;
    request.busy = false;
    return count;
}

// Calls fn for each thread of the process but the calling one and skip. Read with getdents64
// into a buffer of its own, as opendir allocates.
template <typename F> void ForEachOtherThread(pid_t skip, F fn)
{
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return;
    const pid_t self = ThreadId();
    alignas(8) char buffer[4096];
    for (;;) {
        const long length = syscall(SYS_getdents64, tasks, buffer, sizeof(buffer));
        if (length <= 0)
            break;
        for (long at = 0; at < length;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short size;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            if (entry->size == 0)
                break;
            pid_t thread = 0;
            for (const char* c = entry->name; *c >= '0' && *c <= '9'; ++c)
                thread = thread * 10 + (*c - '0');
            if (thread > 0 && thread != self && thread != skip)
                fn(thread);
            at += entry->size;
        }
    }
    close(tasks);
}

// The symbol reader's loop: one request at a time, an answer byte after each, until the
// process that started it is gone.
[[noreturn]] void RunSymbolReader(int socket, pid_t owner)
{
    for (int signal : CRASH_SIGNALS)
        std::signal(signal, SIG_DFL);
    for (;;) {
        SymbolRequest request;
        int fd = -1;
        char control[CMSG_SPACE(sizeof(int))];
        iovec part{&request, sizeof(request)};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        if (recvmsg(socket, &message, 0) != static_cast<ssize_t>(sizeof(request)))
            _exit(0);
        if (cmsghdr* c = CMSG_FIRSTHDR(&message); c && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(c), sizeof(fd));
        if (request.kind == SYMBOL_FRAMES && fd >= 0) {
            SwitchSymbolsOn(owner);
            PrintFrames(fd, request.frames, std::min<int32_t>(request.count, CRASH_MAX_FRAMES));
        }
        if (fd >= 0)
            close(fd);
        const char done = 1;
        if (write(socket, &done, 1) != 1)
            _exit(0);
        if (request.kind == SYMBOL_MESSAGE_BOX) {
            request.text[sizeof(request.text) - 1] = '\0';
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Unhandled exception!", request.text, nullptr);
        }
    }
}

// Forks the symbol reader for this process, once.
void StartSymbolReader()
{
    if (s_crash.symbolReader >= 0 && s_crash.symbolReaderOwner == getpid())
        return;
    if (s_crash.symbolReader >= 0)
        close(s_crash.symbolReader); // a forked child's copy of its parent's reader
    s_crash.symbolReader = -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t owner = getpid();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t reader = fork();
    if (reader == 0) {
        close(ends[0]);
        RunSymbolReader(ends[1], owner);
    }
    close(ends[1]);
    if (reader < 0) {
        close(ends[0]);
        return;
    }
    // Reading our memory (the vDSO's symbols) needs our permission where ptrace is limited.
    prctl(PR_SET_PTRACER, reader);
    s_crash.symbolReader = ends[0];
    s_crash.symbolReaderOwner = owner;
}

// Sends a request, with fd when it is not -1; with an answer wanted, waits for it. False when
// there is no reader or it did not answer in time (then it is not asked again).
bool AskSymbolReader(const SymbolRequest& request, int fd, bool waitForAnswer)
{
    if (s_crash.symbolReader < 0 || s_crash.symbolReaderOwner != getpid())
        return false;
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{const_cast<SymbolRequest*>(&request), sizeof(request)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(fd));
    }
    const int32_t limit = WaitLimit(SYMBOL_ANSWER_MS);
    if (waitForAnswer && limit == 0)
        return false;
    bool answered = sendmsg(s_crash.symbolReader, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request));
    if (answered && waitForAnswer) {
        pollfd wait{s_crash.symbolReader, POLLIN, 0};
        char done = 0;
        answered = poll(&wait, 1, limit) == 1 && read(s_crash.symbolReader, &done, 1) == 1;
    }
    if (!answered) {
        close(s_crash.symbolReader);
        s_crash.symbolReader = -1;
    }
    return answered;
}

// From a signal handler: the frames symbolised by the reader, or bare addresses without one.
void WriteFramesFromHandler(int fd, const uint64_t* frames, int32_t count)
{
    SymbolRequest request{};
    request.kind = SYMBOL_FRAMES;
    request.count = std::min<int32_t>(count, CRASH_MAX_FRAMES);
    for (int32_t i = 0; i < request.count; ++i)
        request.frames[i] = frames[i];
    if (AskSymbolReader(request, fd, true))
        return;
    for (int32_t i = 0; i < request.count && frames[i] != 0; ++i)
        WriteText(fd, "    %08" PRIx64 " ?\n", frames[i]);
}

bool WasWrite(const ucontext_t* context)
{
    return context->uc_mcontext.gregs[REG_ERR] & 2; // the page fault's error code: bit 1 is a write
}

// The report that stands in for the minidump.
void WriteReportFile(int signal, const siginfo_t* info, const ucontext_t* context, const uint64_t* frames,
                     int32_t count)
{
    if (s_crash.title[0] == '\0')
        return;
    char path[sizeof(s_crash.title) + 8];
    std::snprintf(path, sizeof(path), "%s.dmp", s_crash.title);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const uint32_t code = Crash_ExceptionCode(info);
    const greg_t* r = context->uc_mcontext.gregs;
    WriteText(fd, "[brenmoriat] crash report\nsignal %d (SIG%s), reason %d\nexception 0x%08" PRIx32 " (%s) at %p\n",
              signal, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?", info->si_code, code,
              Cradle_ExceptionName(code), reinterpret_cast<void*>(r[REG_RIP]));
    if (signal == SIGSEGV || signal == SIGBUS)
        WriteText(fd, "accessed 0x%016" PRIx64 " (%s)\n", reinterpret_cast<uint64_t>(info->si_addr),
                  WasWrite(context) ? "write" : "read");
    struct Register {
        const char* name;
        int index;
    };
    static constexpr Register REGISTERS[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX}, {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},    {"r8", REG_R8},   {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13}, {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
    };
    WriteText(fd, "registers:\n");
    for (const Register& reg : REGISTERS)
        WriteText(fd, "  %-6s %016" PRIx64 "\n", reg.name, static_cast<uint64_t>(r[reg.index]));
    WriteText(fd, "thread %d (faulting):\n", static_cast<int>(ThreadId()));
    WriteFramesFromHandler(fd, frames, count);
    ForEachOtherThread(0, [fd](pid_t thread) {
        if (thread != s_crash.mainThread && !ThreadStart_IsOwn(thread)) {
            WriteText(fd, "thread %d: not ours, not asked\n", static_cast<int>(thread));
            return;
        }
        if (WaitLimit(1) == 0) {
            WriteText(fd, "thread %d: not asked, the report's time is up\n", static_cast<int>(thread));
            return;
        }
        WriteText(fd, "thread %d:\n", static_cast<int>(thread));
        uint64_t threadFrames[CRASH_MAX_THREAD_FRAMES];
        WriteFramesFromHandler(fd, threadFrames, CaptureThreadStack(thread, threadFrames));
    });
    close(fd);
}

// Ends the process by the signal with its default action, as it would have without us.
[[noreturn]] void EndWithSignal(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The faulting thread's stack, on standard error when asked, and the report file; then the
// message box when there is one (shown by the symbol reader, which outlives us); then the end.
[[noreturn]] void ReportAndEnd(int signal, const siginfo_t* info, const ucontext_t* context, bool framesOnStandardError,
                               const char* messageBox)
{
    uint64_t frames[CRASH_MAX_FRAMES];
    const int32_t count = CaptureStack(context, frames, CRASH_MAX_FRAMES);
    // The faulting thread's own trace keeps the symbol reader's wait; the rest of the report
    // (the report file with the other threads) gets its time after it.
    if (framesOnStandardError)
        WriteFramesFromHandler(2, frames, count);
    s_crash.reportDeadlineMs = MonotonicMs() + REPORT_MS;
    WriteReportFile(signal, info, context, frames, count);
    if (messageBox) {
        SymbolRequest request{};
        request.kind = SYMBOL_MESSAGE_BOX;
        std::snprintf(request.text, sizeof(request.text), "%s", messageBox);
        AskSymbolReader(request, -1, false);
    }
    EndWithSignal(signal);
}

void SetAlternateStack()
{
    if (s_crash.alternateStackSet)
        return;
    stack_t stack{};
    stack.ss_sp = s_crash.alternateStack;
    stack.ss_size = sizeof(s_crash.alternateStack);
    s_crash.alternateStackSet = sigaltstack(&stack, nullptr) == 0;
}

// Called on the main thread.
void InstallCrashSignals(void (*handler)(int, siginfo_t*, void*), struct sigaction* previous)
{
    s_crash.mainThread = ThreadId();
    SetAlternateStack();
    StartSymbolReader();
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int32_t i = 0; i < CRASH_SIGNAL_COUNT; ++i)
        sigaction(CRASH_SIGNALS[i], &action, previous ? &previous[i] : nullptr);
}

int WatchdogThread(void*)
{
    WatchdogState state{};
    for (;;) {
        SDL_Delay(1000);
        const uint32_t frame = s_crash.frameCount;
        const int32_t report = Crash_WatchdogTick(&state, frame, s_crash.watchdogPeriod, s_crash.stackAt);
        if (report & WATCHDOG_STACK_AT) {
            WriteText(2, "\n[brenmoriat] STACKAT: main thread at %d s (frame %" PRIu32 "):\n", state.seconds, frame);
            Crash_DumpThreadStack(s_crash.mainThread);
        }
        if (report & WATCHDOG_STALL) {
            WriteText(2, "\n[brenmoriat] WATCHDOG: no frame for %d s (frame %" PRIu32 "), main thread:\n",
                      state.stallSeconds, frame);
            Crash_DumpThreadStack(s_crash.mainThread);
            ForEachOtherThread(s_crash.mainThread, [](pid_t thread) {
                WriteText(2, "  thread %d:\n", static_cast<int>(thread));
                Crash_DumpThreadStack(thread);
            });
        }
    }
}

int32_t EnvironmentSeconds(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

} // namespace

// A pure virtual call in our program comes here instead of the C++ library's report.
extern "C" void __cxa_pure_virtual()
{
    if (s_crash.pureCallHandler)
        s_crash.pureCallHandler();
    std::terminate();
}

const char* Cradle_ExceptionName(uint32_t code)
{
    for (const CrashExceptionName& row : CRADLE_EXCEPTION_NAMES) {
        if (row.code == code)
            return row.name;
    }
    return "Unknown exception";
}

uint32_t Crash_ExceptionCode(const siginfo_t* info)
{
    switch (info->si_signo) {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    default:
        return EXCEPTION_FATAL_APP_EXIT;
    }
}

void Crash_PrintFrame(int fd, uint64_t address, bool returnAddress)
{
    const uint64_t lookup = returnAddress ? address - 1 : address;
    const char* name = nullptr;
    GElf_Off offset = 0;
    const char* file = nullptr;
    int line = 0;
    char* demangled = nullptr;
    const bool locked = s_crash.symbols && TakeWithin(&s_crash.symbolsBusy, STACK_ANSWER_MS);
    if (locked) {
        if (Dwfl_Module* module = dwfl_addrmodule(s_crash.symbols, lookup)) {
            GElf_Sym symbol;
            name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
            if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup))
                file = dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr);
        }
        int status = 0;
        demangled = name ? abi::__cxa_demangle(name, nullptr, nullptr, &status) : nullptr;
        if (demangled)
            name = demangled;
        offset += address - lookup;
        if (!name)
            WriteText(fd, "    %08" PRIx64 " ?\n", address);
        else if (file && line > 0)
            WriteText(fd, "    %08" PRIx64 " %s+0x%" PRIx64 "  (%s:%d)\n", address, name, offset, file, line);
        else
            WriteText(fd, "    %08" PRIx64 " %s+0x%" PRIx64 "\n", address, name, offset);
        s_crash.symbolsBusy = false;
    } else {
        WriteText(fd, "    %08" PRIx64 " ?\n", address);
    }
    std::free(demangled);
}

void Crash_DumpThreadStack(pid_t thread)
{
    SwitchSymbolsOn(getpid());
    uint64_t frames[CRASH_MAX_THREAD_FRAMES];
    PrintFrames(2, frames, CaptureThreadStack(thread, frames));
    std::fflush(stderr);
}

void Crash_UnhandledFilter(int signal, siginfo_t* info, void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    const uint32_t code = Crash_ExceptionCode(info);
    WriteText(2, "\n[brenmoriat] CRASH: exception 0x%08" PRIx32 " at %p", code,
              reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]));
    if (code == EXCEPTION_ACCESS_VIOLATION)
        WriteText(2, " (%s 0x%08" PRIx64 ")", WasWrite(uc) ? "write to" : "read from",
                  reinterpret_cast<uint64_t>(info->si_addr));
    WriteText(2, "\n");
    ReportAndEnd(signal, info, uc, true, nullptr);
}

int32_t Crash_WatchdogTick(WatchdogState* state, uint32_t frameCount, int32_t period, int32_t stackAt)
{
    int32_t report = WATCHDOG_NONE;
    ++state->seconds;
    if (state->seconds == stackAt)
        report |= WATCHDOG_STACK_AT;
    if (period > 0) {
        if (frameCount != state->lastFrame) {
            state->lastFrame = frameCount;
            state->stallSeconds = 0;
            state->reported = false;
        } else if (++state->stallSeconds >= period && !state->reported) {
            state->reported = true;
            report |= WATCHDOG_STALL;
        }
    }
    return report;
}

void Crash_Install()
{
    InstallCrashSignals(Crash_UnhandledFilter, nullptr);
    struct sigaction dump {};
    dump.sa_sigaction = DumpSignalHandler;
    dump.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&dump.sa_mask);
    sigaction(CRASH_DUMP_SIGNAL, &dump, nullptr);
    // The first backtrace loads the unwinder, which must not happen inside a signal handler.
    void* warmUp[4];
    backtrace(warmUp, 4);
    std::atexit(Crash_AtExit);

    s_crash.watchdogPeriod = EnvironmentSeconds("BRENMORIAT_WATCHDOG");
    s_crash.stackAt = EnvironmentSeconds("BRENMORIAT_STACKAT");
    if (s_crash.watchdogPeriod <= 0 && s_crash.stackAt <= 0)
        return;
    SwitchSymbolsOn(getpid());
    if (SDL_Thread* thread = ThreadStart_Create(WatchdogThread, "brenmoriat-watchdog", nullptr))
        SDL_DetachThread(thread);
}

void Crash_AtExit()
{
    std::fputs("[brenmoriat] exit() called\n", stderr);
    std::fflush(stderr);
}

void Crash_CountFrame()
{
    ++s_crash.frameCount;
}

void Cradle_PureCallHandler()
{
    const char* text = "Pure virtual function call";
    WriteText(2, "%s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "FATAL ERROR", text, nullptr);
}

void Cradle_UnhandledExceptionFilter(int signal, siginfo_t* info, void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    const uint32_t code = Crash_ExceptionCode(info);
    void* address = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
    char text[MESSAGE_TEXT_SIZE];
    if (code == EXCEPTION_ACCESS_VIOLATION)
        std::snprintf(text, sizeof(text),
                      WasWrite(uc) ? "%s (0x%x)\nAddress: %p\n\n\nThe thread attempted to write to an inaccessible "
                                     "address %p\nMinidump '%s.dmp' will be saved."
                                   : "%s (0x%x)\nAddress: %p\n\n\nThe thread attempted to read the inaccessible data "
                                     "at %p\nMinidump '%s.dmp' will be saved.",
                      Cradle_ExceptionName(code), code, address, info->si_addr, s_crash.title);
    else
        std::snprintf(text, sizeof(text), "%s (0x%x)\nAddress: %p\n\n\nMinidump '%s.dmp' will be saved.",
                      Cradle_ExceptionName(code), code, address, s_crash.title);
    WriteText(2, "%s\n", text);
    ReportAndEnd(signal, info, uc, false, text);
}

void Cradle_InstallCrashHandler(const char* title)
{
    std::snprintf(s_crash.title, sizeof(s_crash.title), "%s", title);
    if (s_crash.layerInstalled)
        return;
    InstallCrashSignals(Cradle_UnhandledExceptionFilter, s_crash.previous);
    s_crash.pureCallHandler = Cradle_PureCallHandler;
    s_crash.layerInstalled = true;
}

void Cradle_RemoveCrashHandler()
{
    if (!s_crash.layerInstalled)
        return;
    for (int32_t i = 0; i < CRASH_SIGNAL_COUNT; ++i)
        sigaction(CRASH_SIGNALS[i], &s_crash.previous[i], nullptr);
    s_crash.pureCallHandler = nullptr;
    s_crash.layerInstalled = false;
}
