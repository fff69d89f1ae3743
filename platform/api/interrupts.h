// The console's interrupts as the engine reaches them: root counters and the engine clock on
// counter 0, the event calls through which the engine attaches its counter handler, and the
// critical section that stands in for "interrupts off". Counter numbers and event words are the
// console SDK's.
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

// Events: only root counter 1's handler is kept; other classes just get their event word.
uint32_t Irq_AttachHandler(uint32_t eventClass, int32_t eventKind, int32_t mode, IrqHandler handler);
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

// The engine's enter- and exit-critical-section. Irq_Lock always returns 1.
int Irq_Lock();
void Irq_Unlock();
