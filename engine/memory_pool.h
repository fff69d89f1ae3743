// The memory pool over console RAM 0x80100000-0x80400000.
#pragma once

#include <cstdint>

// A block of size bytes of the memory type (low 8 bits); null only for type 16.
void* Mem_Alloc(uint32_t size, int32_t type);
