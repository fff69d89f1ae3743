#include "platform/irq.h"

// Will count the IRQ thread's handler calls; no handler runs until that thread is built.
uint32_t Irq_GetTickCount()
{
    return 0;
}
