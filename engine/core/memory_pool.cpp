#include "engine/core/memory_pool.h"
#include "engine/core/engine_log.h"

#include "engine/core/fatal_error.h"
#include "platform/console_ptr.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 5> MEM_MOVABLE_TYPES = {MEM_TYPE_OBJECT, MEM_TYPE_LEVEL, MEM_TYPE_MUSIC,
                                                      MEM_TYPE_DIRECTORY, MEM_TYPE_SOUND_BANK};
// A split leaves a free block only when it can hold at least its header.
constexpr uint32_t MEM_MIN_SPLIT = 8;

struct MemPool {
    uint32_t usedBytes;                      // bytes of used and locked blocks, headers included
    bool compacting;                         // while set, allocations (from move hooks) neither compact nor move blocks
    std::array<MemMoveHooks, 256> moveHooks; // by type; only the movable rows are ever called
    MemEvictHook evict;
};
MemPool s_pool;

MemBlockHeader* FirstBlock()
{
    return HostPointerOf<MemBlockHeader>(MEM_POOL_START);
}

MemBlockHeader* PoolEnd()
{
    return HostPointerOf<MemBlockHeader>(MEM_POOL_END);
}

MemBlockHeader* NextBlock(MemBlockHeader* block)
{
    return reinterpret_cast<MemBlockHeader*>(reinterpret_cast<uint8_t*>(block) + block->size);
}

MemBlockHeader* HeaderOf(const void* payload)
{
    return const_cast<MemBlockHeader*>(static_cast<const MemBlockHeader*>(payload) - 1);
}

void* PayloadOf(MemBlockHeader* block)
{
    return block + 1;
}

void WriteHeader(MemBlockHeader* block, uint8_t state, uint8_t type, uint32_t size)
{
    block->magic = MEM_BLOCK_MAGIC;
    block->state = state;
    block->type = type;
    block->size = size;
}

// A header that a merge swallowed: without the magic and not free, so that a stale pointer to
// it is neither a valid block nor taken for a free one.
void Retire(MemBlockHeader* block)
{
    block->magic = 0;
    block->state = MEM_STATE_USED;
}

void AbsorbFreeNext(MemBlockHeader* block)
{
    MemBlockHeader* next = NextBlock(block);
    if (next != PoolEnd() && next->state == MEM_STATE_FREE) {
        block->size += next->size;
        Retire(next);
    }
}

// There is no back link: the block before is found by walking from the start.
MemBlockHeader* PreviousBlock(MemBlockHeader* block)
{
    MemBlockHeader* previous = nullptr;
    for (MemBlockHeader* walk = FirstBlock(); walk != block; walk = NextBlock(walk))
        previous = walk;
    return previous;
}

// Frees the block and merges it with free neighbours; returns the free block that holds it.
// Only headers are written, none inside the payload, so a block being moved keeps its bytes.
MemBlockHeader* ReleaseBlock(MemBlockHeader* block)
{
    s_pool.usedBytes -= block->size;
    block->state = MEM_STATE_FREE;
    block->type = 0;
    AbsorbFreeNext(block);
    MemBlockHeader* previous = PreviousBlock(block);
    if (!previous || previous->state != MEM_STATE_FREE)
        return block;
    previous->size += block->size;
    Retire(block);
    return previous;
}

// Takes needed bytes of a free block that holds them: movable blocks from its bottom, fixed
// ones from its top; the whole block when the rest could not hold a header.
MemBlockHeader* Carve(MemBlockHeader* freeBlock, uint32_t needed, uint8_t type, bool atBottom)
{
    const uint32_t size = freeBlock->size;
    MemBlockHeader* taken = freeBlock;
    uint32_t takenSize = size;
    if (size - needed >= MEM_MIN_SPLIT) {
        takenSize = needed;
        if (atBottom) {
            WriteHeader(reinterpret_cast<MemBlockHeader*>(reinterpret_cast<uint8_t*>(freeBlock) + needed),
                        MEM_STATE_FREE, 0, size - needed);
        } else {
            freeBlock->size = size - needed;
            taken = NextBlock(freeBlock);
        }
    }
    WriteHeader(taken, MEM_STATE_USED, type, takenSize);
    s_pool.usedBytes += takenSize;
    return taken;
}

// Where the block goes: the lowest free block below it that holds it, else a free block just
// below it (with which it merges), else nowhere.
MemBlockHeader* LowestPlaceBelow(MemBlockHeader* block)
{
    MemBlockHeader* previous = nullptr;
    for (MemBlockHeader* walk = FirstBlock(); walk != block; walk = NextBlock(walk)) {
        if (walk->state == MEM_STATE_FREE && walk->size >= block->size)
            return walk;
        previous = walk;
    }
    return previous && previous->state == MEM_STATE_FREE ? previous : nullptr;
}

// Moves the block down as far as it can go and returns its header; a block with no room below
// stays as it is, and no hook runs for it.
MemBlockHeader* MoveBlockDown(MemBlockHeader* block)
{
    MemBlockHeader* place = LowestPlaceBelow(block);
    if (!place)
        return block;
    const uint8_t type = block->type;
    const uint32_t size = block->size;
    void* oldPayload = PayloadOf(block);
    const MemMoveHooks& hooks = s_pool.moveHooks[type];
    if (hooks.beforeMove)
        hooks.beforeMove(oldPayload);
    ReleaseBlock(block);
    // Copied before the new headers are written: the free rest that follows the new place may
    // lie inside the old payload.
    std::memmove(PayloadOf(place), oldPayload, size - MEM_HEADER_SIZE);
    MemBlockHeader* moved = Carve(place, size, type, true);
    if (hooks.afterMove)
        hooks.afterMove(moved, static_cast<int32_t>(ConsoleAddressOf(moved) - ConsoleAddressOf(block)),
                        ConsoleAddressOf(oldPayload));
    return moved;
}

// Header included, rounded up to 4. A request larger than the pool would wrap the rounding;
// it is made a size that fits nowhere instead.
uint32_t NeededSize(uint32_t size)
{
    return size > MEM_POOL_SIZE ? MEM_POOL_SIZE + 4 : (size + 11) & ~3u;
}

} // namespace

void Mem_SetMoveHooks(int32_t type, MemMoveHooks hooks)
{
    s_pool.moveHooks[static_cast<uint8_t>(type)] = hooks;
}

void Mem_SetEvictHook(MemEvictHook evict)
{
    s_pool.evict = evict;
}

bool Mem_IsMovableType(int32_t type)
{
    return std::find(MEM_MOVABLE_TYPES.begin(), MEM_MOVABLE_TYPES.end(), static_cast<uint8_t>(type)) !=
           MEM_MOVABLE_TYPES.end();
}

void Mem_Init()
{
    WriteHeader(FirstBlock(), MEM_STATE_FREE, 0, MEM_POOL_SIZE);
    s_pool.usedBytes = 0;
    s_pool.compacting = false;
}

void* Mem_TryAlloc(uint32_t size, int32_t typeArgument)
{
    const auto type = static_cast<uint8_t>(typeArgument);
    const uint32_t needed = NeededSize(size);
    const bool movable = Mem_IsMovableType(type);
    for (;;) {
        if (movable && !s_pool.compacting)
            Mem_Compact();
        if (MemBlockHeader* freeBlock = movable ? Mem_AllocBottom(needed) : Mem_AllocTop(needed))
            return PayloadOf(Carve(freeBlock, needed, type, movable));
        const uint32_t usedBefore = s_pool.usedBytes;
        if (s_pool.evict)
            s_pool.evict();
        if (s_pool.usedBytes == usedBefore)
            return nullptr;
    }
}

void* Mem_Alloc(uint32_t size, int32_t typeArgument)
{
    const auto type = static_cast<uint8_t>(typeArgument);
    if (void* payload = Mem_TryAlloc(size, type))
        return payload;
    if (type == MEM_TYPE_OPTIONAL)
        return nullptr;
    const uint32_t needed = NeededSize(size);
    Debug_FatalError("Trying to fit memory size %d Type = %d\nAvailable memory : used = %d, free = %d\n",
                     static_cast<int32_t>(needed), type, static_cast<int32_t>(s_pool.usedBytes),
                     static_cast<int32_t>(Mem_FreeBytes()));
    // Every caller but those of type 16 uses its block unchecked: going on would write
    // through a null pointer.
    std::exit(EXIT_FAILURE);
}

void Mem_Free(void* payload)
{
    if (!payload)
        return;
    // A second free of a block, or a free of a header a merge retired, would count its bytes
    // twice and merge free space into itself: the walk through the pool would never end.
    const auto address = reinterpret_cast<uintptr_t>(payload);
    const MemBlockHeader* block =
        address >= MEM_POOL_START + MEM_HEADER_SIZE && address <= MEM_POOL_END ? HeaderOf(payload) : nullptr;
    if (!block || block->magic != MEM_BLOCK_MAGIC || block->state == MEM_STATE_FREE) {
        EngineLog_Print(LOG_GENERAL, "Mem_Free: 0x%08" PRIx32 " is not an allocated block: not freed",
                        ConsoleAddressOf(payload));
        return;
    }
    ReleaseBlock(HeaderOf(payload));
}

void Mem_FreeType(int32_t type)
{
    const auto wanted = static_cast<uint8_t>(type);
    for (MemBlockHeader* block = FirstBlock(); block != PoolEnd(); block = NextBlock(block)) {
        if (block->state == MEM_STATE_USED && block->type == wanted)
            block = ReleaseBlock(block);
    }
}

MemBlockHeader* Mem_AllocTop(uint32_t size)
{
    MemBlockHeader* found = nullptr;
    for (MemBlockHeader* block = FirstBlock(); block != PoolEnd(); block = NextBlock(block)) {
        if (block->state == MEM_STATE_FREE && block->size >= size)
            found = block;
    }
    return found;
}

MemBlockHeader* Mem_AllocBottom(uint32_t size)
{
    for (MemBlockHeader* block = FirstBlock(); block != PoolEnd(); block = NextBlock(block)) {
        if (block->state == MEM_STATE_FREE && block->size >= size)
            return block;
    }
    return nullptr;
}

void Mem_Compact()
{
    if (s_pool.compacting)
        return;
    s_pool.compacting = true;
    // One walk up the pool. A block that finds no room below stays and the walk goes on past
    // it, so it is never picked again; blocks above it may still move below it.
    bool passedFree = false;
    for (MemBlockHeader* block = FirstBlock(); block != PoolEnd(); block = NextBlock(block)) {
        if (block->state == MEM_STATE_FREE)
            passedFree = true;
        else if (passedFree && block->state == MEM_STATE_USED && Mem_IsMovableType(block->type))
            block = MoveBlockDown(block);
    }
    s_pool.compacting = false;
}

void Mem_Shrink(void* payload, uint32_t byteCount)
{
    MemBlockHeader* block = HeaderOf(payload);
    // The count may come from a loaded file's own header: the block keeps at least its header.
    const uint32_t giveBack = std::min(byteCount, block->size - MEM_HEADER_SIZE) & ~3u;
    if (giveBack < MEM_MIN_SPLIT)
        return;
    block->size -= giveBack;
    s_pool.usedBytes -= giveBack;
    MemBlockHeader* tail = NextBlock(block);
    WriteHeader(tail, MEM_STATE_FREE, 0, giveBack);
    AbsorbFreeNext(tail);
}

void Mem_LockBlock(void* payload)
{
    HeaderOf(payload)->state = MEM_STATE_LOCKED;
}

void Mem_UnlockBlock(void* payload)
{
    HeaderOf(payload)->state = MEM_STATE_USED;
}

std::span<const uint8_t> Mem_BlockBytes(const void* payload)
{
    return {static_cast<const uint8_t*>(payload), payload ? Mem_BlockSize(payload) : 0};
}

uint32_t Mem_FreeBytes()
{
    return MEM_POOL_SIZE - s_pool.usedBytes;
}

const MemBlockHeader* Mem_BlockHolding(uint32_t address)
{
    if (address < MEM_POOL_START || address >= MEM_POOL_END)
        return nullptr;
    for (MemBlockHeader* block = FirstBlock(); block < PoolEnd(); block = NextBlock(block))
        if (address - ConsoleAddressOf(block) < block->size)
            return block;
    return nullptr;
}
