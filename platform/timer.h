// The performance-counter timer and the one precise wait that every timed thread of the layer
// uses (the interrupt thread "cradle_intr", the vertical-blank thread, the IRQ thread and frame
// pacing). Callable from any thread.
#pragma once

#include <cstdint>

struct SDL_semaphore;

// A 64-bit timer on the performance counter.
void Timer_Start(uint64_t* timer);
double Timer_ElapsedSeconds(uint64_t* timer, int restart);
// Sleeps until shortly before the performance-counter value due, then finishes with at most a
// few short sleeps, never a busy loop, so that a waiting thread keeps no core busy.
void Timer_WaitUntil(uint64_t due);
// As Timer_WaitUntil, but a post of wake ends the wait at once: the long part of the wait is
// spent on the semaphore, so that a thread asked to stop ends without sleeping out its period.
void Timer_WaitUntilOrWoken(uint64_t due, SDL_semaphore* wake);
