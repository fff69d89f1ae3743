// Cradle's side of the console's graphics interface: ordering tables of linked packets, draw and
// display environments, the emulated video memory with its image transfers, draw synchronisation.
// The engine builds packets in console memory; the packet parser turns them into draw splits.
// The state these calls set and the VRAM transfers live in the modules below them.
// Main thread only.
#pragma once

#include "platform/api/gpu.h"
#include "platform/cradle/gpu_state.h"
#include "platform/cradle/vram_copy.h"
