// The console's interrupts and root counters on the PC: the IRQ thread "brenmoriat-irq" that
// plays the interrupt handler (SPU transfer completion, the root-counter-1 handler of the sound
// engine), the event calls through which the engine registers that handler, and the engine
// clock on root counter 0. Counter numbers and event words are the console SDK's.
#pragma once

#include "platform/api/interrupts.h"

#include <cstdint>

// Creates the critical section and, once, the IRQ thread. It runs until the process ends.
void Irq_Start();

// Counter-1 handler calls so far.
uint32_t Irq_GetTickCount();

// The IRQ thread's schedule of counter 1.
struct IrqSchedule {
    uint64_t next;       // performance-counter value of the next handler call
    uint64_t generation; // of counter 1's settings when the schedule was last set
};
// Counter 1's period in performance-counter units.
uint64_t Irq_Period(uint64_t frequency);
// One pass of the IRQ thread at time now, inside the critical section: a finished SPU transfer
// is delivered and the counter-1 handler called when it is due (at most once). Returns 1 when
// the handler ran.
int Irq_RunPass(IrqSchedule* schedule, uint64_t now, uint64_t frequency);
