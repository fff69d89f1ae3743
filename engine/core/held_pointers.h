// Pointers that the engine's records hold into the memory pool, walked for a debug check: each
// module that keeps such pointers outside the blocks they point into reports them here, with what
// holds them (a short name and an index: the row, the instance id, the slot) and the memory type
// of the block it must lie in, so that a check can find one left in a block that was freed or
// moved (and one whose old place another block has taken since).
#pragma once

#include <cstdint>

constexpr int32_t HELD_ANY_BLOCK = -1; // any used block of the pool

struct HeldPointerVisitor {
    void (*visit)(void* context, const char* holder, int32_t index, uint32_t address, int32_t type);
    void* context;
    // Null pointers are not reported.
    void operator()(const char* holder, int32_t index, uint32_t address, int32_t type = HELD_ANY_BLOCK) const
    {
        if (address)
            visit(context, holder, index, address, type);
    }
};
