// The console SDK's root-counter calls (Rcnt_*) over the layer's three counters, kept for the
// calls only: nothing advances a count. The engine clock and counter 1's tempo tick are the IRQ
// thread's (irq.h).
#pragma once

#include "platform/api/interrupts.h"
