#include "engine/memory_pool.h"

// Will carve the block from the pool: fixed types from the top, movable ones from the bottom.
void* Mem_Alloc(uint32_t, int32_t)
{
    return nullptr;
}
