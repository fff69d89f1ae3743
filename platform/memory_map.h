// The console's memory at the console's own addresses, and the port-data bump allocator.
#pragma once

#include <cstdint>

constexpr uint32_t SCRATCHPAD_ADDRESS = 0x1F800000;
constexpr uint32_t SCRATCHPAD_SIZE = 0x1000;
constexpr uint32_t MAIN_RAM_ADDRESS = 0x80000000;
constexpr uint32_t MAIN_RAM_SIZE = 0x400000;
constexpr uint32_t PORT_DATA_ADDRESS = 0x80400000;
constexpr uint32_t PORT_DATA_SIZE = 0x200000;

// The engine's scratchpad base pointer: SCRATCHPAD_ADDRESS once the scratchpad is mapped.
extern uint32_t g_ScratchpadBase;

// Maps scratchpad, main RAM and the port data area, read-write, at their exact addresses.
// On failure says which region and exits with 1; nothing is mapped after the failing region.
void MemMap_MapConsoleMemory();

// A block of the port data area (rounded up to 16 bytes) that lives until the process ends;
// 0 when the request does not fit.
uint32_t MemMap_AllocPortData(uint32_t byteCount);
