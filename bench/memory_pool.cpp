// The memory pool on a mix like the game's: a few hundred small fixed blocks (hit tables,
// menu and effect records) over a handful of large movable ones (objects, levels, banks).
#include "engine/core/memory_pool.h"

#include "platform/console_ptr.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int SMALL_FIXED_BLOCKS = 400;
constexpr int OBJECTS = 12;

struct GamePool {
    std::vector<void*> small;   // fixed, 16-512 bytes
    std::vector<void*> objects; // movable, 20-120 KB, low in the pool
    std::mt19937 random{1999};
};

uint32_t Between(std::mt19937& random, uint32_t low, uint32_t high)
{
    return low + static_cast<uint32_t>(random() % (high - low + 1));
}

// Levels and banks first, then objects above them, then the small fixed blocks from the top.
GamePool MakeGamePool()
{
    Test_MapConsoleMemory();
    Mem_Init();
    GamePool pool;
    for (const uint32_t size : {480000u, 320000u, 200000u})
        Mem_Alloc(size, MEM_TYPE_LEVEL);
    Mem_Alloc(90000, MEM_TYPE_SOUND_BANK);
    Mem_Alloc(60000, MEM_TYPE_MUSIC);
    Mem_Alloc(24000, MEM_TYPE_DIRECTORY);
    for (int i = 0; i < OBJECTS; ++i)
        pool.objects.push_back(Mem_Alloc(Between(pool.random, 20000, 120000), MEM_TYPE_OBJECT));
    Mem_Alloc(300000, MEM_TYPE_GAME_LOOP);
    for (int i = 0; i < SMALL_FIXED_BLOCKS; ++i)
        pool.small.push_back(Mem_Alloc(Between(pool.random, 16, 512), MEM_TYPE_HIT_TABLE));
    return pool;
}

// A small fixed block freed and another allocated: the churn of instances coming and going.
void BM_SmallFixedAllocAndFree(benchmark::State& state)
{
    GamePool pool = MakeGamePool();
    for (auto _ : state) {
        void*& slot = pool.small[pool.random() % pool.small.size()];
        Mem_Free(slot);
        slot = Mem_Alloc(Between(pool.random, 16, 512), MEM_TYPE_HIT_TABLE);
        benchmark::DoNotOptimize(slot);
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frees"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallFixedAllocAndFree);

// What the object tracker does for real: follow each moved object.
std::vector<void*>* s_objects;
int64_t s_bytesMoved;
int64_t s_blocksMoved;

void FollowObject(MemBlockHeader* newHeader, int32_t, uint32_t oldPayload)
{
    for (void*& object : *s_objects) {
        if (ConsoleAddressOf(object) == oldPayload)
            object = newHeader + 1;
    }
    s_bytesMoved += newHeader->size;
    ++s_blocksMoved;
}

// An object unloaded and another loaded: the allocation first compacts, sliding every movable
// block above the hole down.
void BM_ObjectReloadWithCompaction(benchmark::State& state)
{
    GamePool pool = MakeGamePool();
    s_objects = &pool.objects;
    s_bytesMoved = 0;
    s_blocksMoved = 0;
    Mem_SetMoveHooks(MEM_TYPE_OBJECT, {nullptr, FollowObject});
    for (auto _ : state) {
        // The lowest object goes, so that all the others move.
        void* gone = pool.objects.front();
        pool.objects.erase(pool.objects.begin());
        const uint32_t size = Mem_BlockSize(gone);
        Mem_Free(gone);
        pool.objects.push_back(Mem_Alloc(size, MEM_TYPE_OBJECT));
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["compactions"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["moves"] =
        benchmark::Counter(static_cast<double>(s_blocksMoved), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(s_bytesMoved);
    Mem_SetMoveHooks(MEM_TYPE_OBJECT, {});
}
BENCHMARK(BM_ObjectReloadWithCompaction);

// The walk that every movable allocation pays when nothing needs to move.
void BM_CompactWhenAlreadyCompact(benchmark::State& state)
{
    GamePool pool = MakeGamePool();
    for (auto _ : state)
        Mem_Compact();
    state.counters["compactions"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompactWhenAlreadyCompact);

} // namespace
