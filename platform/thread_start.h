// Starting the program's threads. Each gets an alternate signal stack of its own, so that a
// fault on it, a stack overflow among them, still reaches the crash report: a signal stack set
// on one thread serves that thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <sys/types.h>

constexpr int32_t THREAD_START_MAX_OWN = 32; // threads of ours alive at once that are known

// SDL_CreateThread, with the new thread's alternate signal stack set before fn runs and
// removed after it returns. Null when the thread cannot be started.
SDL_Thread* ThreadStart_Create(SDL_ThreadFunction fn, const char* name, void* data);

// For a thread that SDL starts itself (the audio callback's): gives the calling thread its
// alternate signal stack on the first call, kept until the thread ends.
void ThreadStart_EnsureAlternateStack();

// Whether the thread (an id of this process) runs the program's own code: started here, or
// given its alternate stack here. Async-signal-safe. A crash report asks only these and the
// main thread for their stacks: other threads (the GL driver's) may block the asking signal.
bool ThreadStart_IsOwn(pid_t thread);
