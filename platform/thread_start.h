// Starting the program's threads. Each gets an alternate signal stack of its own, so that a
// fault on it, a stack overflow among them, still reaches the crash report: a signal stack set
// on one thread serves that thread only.
#pragma once

#include <SDL.h>

// SDL_CreateThread, with the new thread's alternate signal stack set before fn runs and
// removed after it returns. Null when the thread cannot be started.
SDL_Thread* ThreadStart_Create(SDL_ThreadFunction fn, const char* name, void* data);

// For a thread that SDL starts itself (the audio callback's): gives the calling thread its
// alternate signal stack on the first call, kept until the thread ends.
void ThreadStart_EnsureAlternateStack();
