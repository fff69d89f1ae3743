// The critical section that stands in for the console's "interrupts off": one mutex that the
// engine's main thread, the IRQ thread's pass and the CD callbacks share. A thread that owns it
// may enter again without effect; nested holds (an interrupt pass, a callback) count a depth
// of their own and leave the plain enter and leave alone while they last.
// Lock order: the critical section before the SPU mutex.
#pragma once

#include "platform/api/interrupts.h"

#include <SDL.h>

#include <atomic>

// One, global. The mutex is null until the critical section is created at start-up. Owner and
// owned flag are read by threads that do not hold the mutex.
struct CritSection {
    SDL_mutex* mutex;
    std::atomic<SDL_threadID> owner;
    std::atomic<bool> owned;
};
extern CritSection g_CritSection;

// Creates the mutex (once). Before that, every enter and leave does nothing.
void CritSection_Create();

// The nested form used by the IRQ thread's pass and the CD callbacks.
void Irq_LockNested();
void Irq_UnlockNested();

// True when the calling thread holds the section (plainly or nested).
bool CritSection_IsHeldByCaller();
