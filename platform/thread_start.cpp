/*
 * Gives threads an alternate signal stack and records their kernel ids while they run.
 * ThreadStart_Create passes the function and its data in a heap block to RunWithAlternateStack,
 * whose local AlternateStack covers the whole call; a thread started elsewhere gets the same
 * object as a thread_local. Both share the slot table s_ownThreads, which ThreadStart_IsOwn reads
 * without a lock.
 */
#include "platform/thread_start.h"

#include <array>
#include <atomic>
#include <csignal>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Room for the crash handler's own work; symbols are looked up by another process.
constexpr size_t ALTERNATE_STACK_BYTES = 64 * 1024;

// The ids of our threads while they run; 0 marks a free slot.
std::array<std::atomic<pid_t>, THREAD_START_MAX_OWN> s_ownThreads;

pid_t ThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// The calling thread's alternate signal stack and its place among our threads, while it lives.
struct AlternateStack {
    void* memory = nullptr;
    std::atomic<pid_t>* ownSlot = nullptr;

    AlternateStack()
    {
        const pid_t self = ThreadId();
        // The compare-and-swap from 0 claims a slot, so two threads starting together cannot share
        // one. With all slots taken ownSlot stays null: the thread still gets its stack, but
        // ThreadStart_IsOwn does not know it.
        for (std::atomic<pid_t>& slot : s_ownThreads) {
            pid_t free = 0;
            if (slot.compare_exchange_strong(free, self)) {
                ownSlot = &slot;
                break;
            }
        }
        void* p = mmap(nullptr, ALTERNATE_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = p;
        stack.ss_size = ALTERNATE_STACK_BYTES;
        if (sigaltstack(&stack, nullptr) == 0)
            memory = p;
        else
            munmap(p, ALTERNATE_STACK_BYTES);
    }
    ~AlternateStack()
    {
        if (ownSlot)
            *ownSlot = 0;
        if (!memory)
            return;
        // The stack is switched off before it is unmapped; otherwise a signal could be delivered
        // onto memory that is gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, ALTERNATE_STACK_BYTES);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;
};

struct Start {
    SDL_ThreadFunction fn;
    void* data;
};

int RunWithAlternateStack(void* start)
{
    // Copied and freed first, as this thread owns the block from here on.
    const Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    AlternateStack stack;
    return s.fn(s.data);
}

} // namespace

SDL_Thread* ThreadStart_Create(SDL_ThreadFunction fn, const char* name, void* data)
{
    auto* start = new (std::nothrow) Start{fn, data};
    if (!start)
        return nullptr;
    SDL_Thread* thread = SDL_CreateThread(RunWithAlternateStack, name, start);
    // The new thread never ran, so the block is still ours to free.
    if (!thread)
        delete start;
    return thread;
}

void ThreadStart_EnsureAlternateStack()
{
    // Constructed the first time each thread passes here and destroyed when that thread ends;
    // later calls do nothing.
    thread_local AlternateStack s_alternateStack;
    (void)s_alternateStack;
}

bool ThreadStart_IsOwn(pid_t thread)
{
    for (const std::atomic<pid_t>& slot : s_ownThreads)
        if (thread != 0 && slot == thread)
            return true;
    return false;
}
