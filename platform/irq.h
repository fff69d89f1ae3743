// The IRQ thread "brenmoriat-irq" and the root counters. Only what the sound processor needs here.
#pragma once

#include <cstdint>

// Calls of the root-counter-1 handler so far (the sound engine's tempo ticks).
uint32_t Irq_GetTickCount();
