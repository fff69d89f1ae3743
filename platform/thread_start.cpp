#include "platform/thread_start.h"

#include <csignal>
#include <new>
#include <sys/mman.h>

namespace {

// Room for the crash handler's own work; symbols are looked up by another process.
constexpr size_t ALTERNATE_STACK_BYTES = 64 * 1024;

// The calling thread's alternate signal stack, while it lives.
struct AlternateStack {
    void* memory = nullptr;

    AlternateStack()
    {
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
        if (!memory)
            return;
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
    if (!thread)
        delete start;
    return thread;
}

void ThreadStart_EnsureAlternateStack()
{
    thread_local AlternateStack stack;
    (void)stack;
}
