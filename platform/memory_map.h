// The console's memory at the console's own addresses, and the port-data bump allocator.
#pragma once

#include "platform/api/port_data.h"

#include <cstdint>

constexpr uint32_t SCRATCHPAD_ADDRESS = 0x1F800000;
constexpr uint32_t SCRATCHPAD_SIZE = 0x1000;
constexpr uint32_t MAIN_RAM_ADDRESS = 0x80000000;
constexpr uint32_t MAIN_RAM_SIZE = 0x400000;

// The engine's scratchpad base pointer: SCRATCHPAD_ADDRESS once the scratchpad is mapped.
extern uint32_t g_ScratchpadBase;

// Maps scratchpad, main RAM and the port data area, read-write, at their exact addresses.
// On failure says which region and exits with 1; nothing is mapped after the failing region.
void MemMap_MapConsoleMemory();
