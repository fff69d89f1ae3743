// The console's interrupts and root counters on the PC: the IRQ thread "brenmoriat-irq" that
// plays the interrupt handler (SPU transfer completion, the root-counter-1 handler of the sound
// engine), the event calls through which the engine registers that handler, and the engine
// clock on root counter 0. Counter numbers and event words are the console SDK's.
#pragma once

#include <cstdint>

constexpr uint32_t IRQ_CLASS_COUNTER1 = 0xF2000001; // event class of root counter 1
constexpr uint32_t IRQ_EVENT_COUNTER1 = 0xF1000001; // the event word its attach returns
constexpr uint32_t ENGINE_CLOCK_RATE = 33868800;    // counter-0 ticks per second
constexpr double HBLANK_RATE = 15734.26;            // horizontal blanks per second: counter 1's unit
constexpr uint16_t COUNTER1_INITIAL_TARGET = 262;   // one NTSC field
constexpr int IRQ_MAX_PERIODS_BEHIND = 4;           // further behind, missed handler calls are dropped

using IrqHandler = int32_t (*)();

// The engine's overflow count of counter 0: the clock read adds one per 65536 ticks. Read
// together with the counter inside the critical section.
extern uint32_t g_Counter0Overflows;

// Creates the critical section and, once, the IRQ thread. It runs until Irq_Stop.
void Irq_Start();
// Ends and joins the IRQ thread, before SDL is shut down (the thread reads SDL's state).
void Irq_Stop();

// Events: only root counter 1's handler is kept; other classes just get their event word.
uint32_t Irq_AttachHandler(uint32_t eventClass, int32_t eventSpec, int32_t mode, IrqHandler handler);
int32_t Irq_EnableHandler(uint32_t event);
int32_t Irq_DisableHandler(uint32_t event);
int32_t Irq_DetachHandler(uint32_t event);

// Root counters; the index is the low 16 bits of the argument.
int32_t Irq_GetCounter(uint32_t index);
int32_t Irq_SetCounter(uint32_t index, uint16_t target, int32_t mode);
int32_t Irq_StartCounter(uint32_t index);
int32_t Irq_StopCounter(uint32_t index);

// The engine clock of counter 0. The "At" forms take the performance-counter value to use.
void Irq_StartClock();
void Irq_StartClockAt(uint64_t now);
void Irq_StopClock();
// The low 16 bits of the ticks since the clock started, 0 while it is off; advances the
// overflow count.
int32_t Irq_ReadClockAt(uint64_t now);

// The layer's three console counters, kept for the SDK calls only (nothing advances a count).
int32_t Rcnt_Get(uint32_t index);
int32_t Rcnt_Set(uint32_t index, uint16_t target, int32_t mode);
int32_t Rcnt_Start(uint32_t index);

// The handler the engine attaches to counter 0: one more overflow.
int32_t Irq_TickHandler();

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
