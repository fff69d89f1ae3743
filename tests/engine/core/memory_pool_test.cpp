/*
 * Drives the memory pool through small hand-made layouts, eviction, refused requests and a long
 * random run, and checks the chain of blocks afterwards. The fixture gives each test an empty pool
 * and move hooks that record their calls. SoundLayout turns the pool into a list of shapes from
 * the lowest address up, which is what the expected layouts are compared with. The random run
 * swaps in hooks that feed a model, so a move that is reported wrongly or not at all leaves the
 * model pointing at the wrong place. Hooks are plain functions without a context argument, so
 * records and model are file-level state that a test must reset before use.
 */
#include "engine/core/memory_pool.h"

#include "platform/console_ptr.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// One block as the chain shows it. The size counts the 8-byte header, so a 92-byte request appears
// as 100.
struct Shape {
    uint8_t state;
    uint8_t type;
    uint32_t size; // REST: what is left of the pool by the other blocks
    bool operator==(const Shape&) const = default;
};
// No real block has size 0, since a header alone takes 8 bytes, so the marker cannot clash with a
// true size.
constexpr uint32_t REST = 0;
constexpr uint8_t FREE = MEM_STATE_FREE;
constexpr uint8_t USED = MEM_STATE_USED;
constexpr uint8_t LOCKED = MEM_STATE_LOCKED;

// GoogleTest calls this when a comparison fails. The casts to int matter: a uint8_t would be
// streamed as a character.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << "{state " << int(shape.state) << ", type " << int(shape.type) << ", size " << shape.size << "}";
}

// One call of a move hook as the pool made it. before: the payload's checksum while still in
// place; after: where it went.
struct HookCall {
    bool before;
    uint8_t type;
    uint32_t oldPayload;
    // Stays 0 in a before-move record, because that hook is not told the destination.
    uint32_t newPayload;
    // Size of the whole block. A before-move record holds the size at the old place, which can be
    // 4 bytes less than at the new one.
    uint32_t newSize;
    // Taken in before-move records and 0 in the after-move ones.
    uint32_t checksum;
};
std::vector<HookCall> s_hookCalls;

uint32_t AddressOf(const void* pointer)
{
    return ConsoleAddressOf(pointer);
}

// Folds each byte in before multiplying, so the result depends on the order of the bytes as well
// as their values. An empty payload gives the starting value.
uint32_t Checksum(const void* payload, uint32_t byteCount)
{
    uint32_t sum = 2166136261u;
    for (uint32_t i = 0; i < byteCount; ++i)
        sum = (sum ^ static_cast<const uint8_t*>(payload)[i]) * 16777619u;
    return sum;
}

void RecordBefore(void* payload)
{
    // The header sits directly in front of the payload, so one header back from the payload
    // pointer finds it.
    const auto* header = static_cast<const MemBlockHeader*>(payload) - 1;
    s_hookCalls.push_back(
        {true, header->type, AddressOf(payload), 0, header->size, Checksum(payload, header->size - MEM_HEADER_SIZE)});
}

void RecordAfter(MemBlockHeader* newHeader, int32_t distance, uint32_t oldPayload)
{
    const uint32_t newPayload = AddressOf(newHeader + 1);
    // The distance is negative and wraps when added to the unsigned address, which still gives the
    // right sum: 108 with a distance of -100 gives 8.
    EXPECT_EQ(newPayload, oldPayload + distance);
    EXPECT_LT(distance, 0);
    s_hookCalls.push_back({false, newHeader->type, oldPayload, newPayload, newHeader->size, 0});
}

// Walks the chain and checks what must hold after every operation: the blocks tile the pool,
// every header is sound, no two free blocks touch, and the used bytes add up.
std::vector<Shape> SoundLayout()
{
    std::vector<Shape> layout;
    // The walk has no list to follow: the next header is found by adding the current block's size
    // to its address.
    uint32_t address = MEM_POOL_START;
    uint32_t usedBytes = 0;
    bool previousFree = false;
    while (address < MEM_POOL_END) {
        const auto* header = HostPointerOf<MemBlockHeader>(address);
        EXPECT_EQ(header->magic, MEM_BLOCK_MAGIC) << "at " << std::hex << address;
        EXPECT_LE(header->state, MEM_STATE_LOCKED);
        EXPECT_TRUE(header->size >= MEM_HEADER_SIZE && header->size % 4 == 0) << header->size;
        // A broken header ends the walk early. Going on with a size of 0 would loop forever, and a
        // wrong size would read payload bytes as a header.
        if (header->magic != MEM_BLOCK_MAGIC || header->size < MEM_HEADER_SIZE || header->size % 4)
            return layout;
        const bool free = header->state == MEM_STATE_FREE;
        EXPECT_FALSE(free && previousFree) << "two free blocks touch at " << std::hex << address;
        EXPECT_TRUE(!free || header->type == 0);
        // Headers of used and locked blocks count as used bytes, and so must Mem_FreeBytes treat
        // them for the sum below to agree.
        usedBytes += free ? 0 : header->size;
        previousFree = free;
        layout.push_back({header->state, header->type, header->size});
        address += header->size;
    }
    // A last block that ran past the end would also stop the loop, so the end must be hit exactly.
    EXPECT_EQ(address, MEM_POOL_END);
    EXPECT_EQ(usedBytes, MEM_POOL_SIZE - Mem_FreeBytes());
    return layout;
}

// Replaces the REST marker by a true size. With {FREE, 0, REST} and a used block of 12, the marker
// adds 0 to the sum and becomes 3145728 - 12 = 3145716. A layout may hold at most one marker, as a
// second would be given the same full remainder.
std::vector<Shape> WithRest(std::vector<Shape> layout)
{
    uint32_t others = 0;
    for (const Shape& shape : layout)
        others += shape.size;
    for (Shape& shape : layout) {
        if (shape.size == REST)
            shape.size = MEM_POOL_SIZE - others;
    }
    return layout;
}

// Takes an offset from the pool's start. The payload of the lowest block is at 8, behind its
// header.
void* PoolAt(uint32_t offset)
{
    return HostPointerOf<void>(MEM_POOL_START + offset);
}

class MemoryPool : public testing::Test {
protected:
    void SetUp() override
    {
        // The console's memory must be mapped before Mem_Init, because the pool lives at fixed
        // addresses inside it.
        Test_MapConsoleMemory();
        Mem_Init();
        // A uint8_t can never reach 256, so the loop stops at 254 and type 255 gets no recorder.
        for (uint8_t type = 0; type < 255; ++type)
            Mem_SetMoveHooks(type, {RecordBefore, RecordAfter});
        s_hookCalls.clear();
    }
    void TearDown() override
    {
        // Hooks outlive the test in the pool's own state, so they are taken out before another
        // test can trigger them.
        for (uint8_t type = 0; type < 255; ++type)
            Mem_SetMoveHooks(type, {});
        Mem_SetEvictHook(nullptr);
    }
};

// Offsets of the payloads from the pool's start.
struct Move {
    uint32_t oldPayload;
    uint32_t newPayload;
    uint32_t newSize;
};

// A fixed block at the top that leaves exactly freeBytes free below it.
void LeaveFree(uint32_t freeBytes)
{
    // Meant for an empty pool. For 1000 free bytes the fixed block takes 3144728, header included.
    // freeBytes should be a multiple of 4, since a request is rounded up and would otherwise leave
    // less.
    Mem_Alloc(MEM_POOL_SIZE - freeBytes - MEM_HEADER_SIZE, MEM_TYPE_GAME_LOOP);
}

// A short scenario run on an empty pool, with the layout it must leave from the lowest block up.
struct EdgeCase {
    const char* name;
    void (*steps)();
    std::vector<Shape> layout;
    // Left empty, it demands that no block moved at all.
    std::vector<Move> moves = {}; // the after-move calls, in order
};

const EdgeCase EDGE_CASES[] = {
    {"one byte takes a 12-byte fixed block at the top",
     [] { Mem_Alloc(1, MEM_TYPE_HIT_TABLE); },
     {{FREE, 0, REST}, {USED, 14, 12}}},
    {"a block freed twice is freed once, and so is one a merge retired",
     [] {
         // Both blocks come from the top, kept above twice.
         void* kept = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         void* twice = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_Free(twice);
         Mem_Free(twice);
         Mem_Free(nullptr);
         Mem_Free(kept);
         // By now the block has merged into the free space below it, so the pointer no longer
         // leads to a live header and the call must change nothing.
         Mem_Free(kept);
         Mem_Alloc(92, MEM_TYPE_MENU);
     },
     {{FREE, 0, REST}, {USED, 45, 100}}},
    {"zero bytes take a bare header", [] { Mem_Alloc(0, MEM_TYPE_HIT_TABLE); }, {{FREE, 0, REST}, {USED, 14, 8}}},
    {"a movable block comes from the bottom", [] { Mem_Alloc(1, MEM_TYPE_OBJECT); }, {{USED, 1, 12}, {FREE, 0, REST}}},
    {"only the low 8 bits of the type count", [] { Mem_Alloc(92, 0x101); }, {{USED, 1, 100}, {FREE, 0, REST}}},
    {"fixed from a free 1000: the free block keeps 900 below the new one",
     [] {
         // The request needs 92 + 8 = 100 bytes. A fixed block is cut from the top end of the free
         // block, which keeps its place and shrinks to 900.
         LeaveFree(1000);
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
     },
     {{FREE, 0, 900}, {USED, 14, 100}, {USED, 6, REST}}},
    {"movable from a free 1000: the new block at its bottom",
     [] {
         LeaveFree(1000);
         Mem_Alloc(92, MEM_TYPE_LEVEL);
     },
     {{USED, 2, 100}, {FREE, 0, 900}, {USED, 6, REST}}},
    {"a free block 4 bytes larger is taken whole",
     [] {
         // Taking 100 from 104 would leave 4 bytes, too few for a header, so the block keeps them.
         LeaveFree(104);
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
     },
     {{USED, 14, 104}, {USED, 6, REST}}},
    {"a free block 8 bytes larger is split",
     [] {
         // Here 8 bytes are left, just enough for a header, so a free block with no payload
         // remains.
         LeaveFree(108);
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
     },
     {{FREE, 0, 8}, {USED, 14, 100}, {USED, 6, REST}}},
    {"three neighbours freed middle, left, right make one free block",
     [] {
         // Fixed blocks stack downwards, so the first one allocated is the highest. The two menu
         // blocks fence the three in, so their merge cannot reach the large free block.
         Mem_Alloc(92, MEM_TYPE_MENU);
         void* right = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         void* middle = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         void* left = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_Alloc(92, MEM_TYPE_MENU);
         Mem_Free(middle);
         Mem_Free(left);
         Mem_Free(right);
     },
     {{FREE, 0, REST}, {USED, 45, 100}, {FREE, 0, 300}, {USED, 45, 100}}},
    {"freeing every block leaves the whole pool free",
     [] {
         // One block sits at the bottom and the other at the top. Each merges with the free space
         // between them, first upwards, then downwards.
         void* a = Mem_Alloc(92, MEM_TYPE_OBJECT);
         void* b = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_Free(a);
         Mem_Free(b);
     },
     {{FREE, 0, MEM_POOL_SIZE}}},
    {"a movable allocation first slides the block above a freed one down",
     [] {
         // The freed hole is 0 to 100 and the level block lies at 100 to 300. It slides down, its
         // payload going from 108 to 8, and the new block follows at 200 with 42 rounded to 44
         // plus 8, that is 52.
         void* below = Mem_Alloc(92, MEM_TYPE_OBJECT);
         Mem_Alloc(192, MEM_TYPE_LEVEL);
         Mem_Free(below);
         Mem_Alloc(42, MEM_TYPE_MUSIC);
     },
     {{USED, 2, 200}, {USED, 4, 52}, {FREE, 0, REST}},
     {{108, 8, 200}}},
    {"a fixed allocation does not compact",
     [] {
         // The hole of 100 could hold the 52 bytes, but a fixed block comes from the highest free
         // block that fits, and nothing slides down to close the hole.
         void* below = Mem_Alloc(92, MEM_TYPE_OBJECT);
         Mem_Alloc(192, MEM_TYPE_LEVEL);
         Mem_Free(below);
         Mem_Alloc(42, MEM_TYPE_HIT_TABLE);
     },
     {{FREE, 0, 100}, {USED, 2, 200}, {FREE, 0, REST}, {USED, 14, 52}}},
    {"a locked block stays and a smaller one above moves below it",
     [] {
         // The hole is 0 to 100, the locked block 100 to 200, and the third block starts at 200.
         // Its 52 bytes jump over the locked block into the hole and leave 48 free.
         void* below = Mem_Alloc(92, MEM_TYPE_OBJECT);
         Mem_LockBlock(Mem_Alloc(92, MEM_TYPE_OBJECT));
         Mem_Alloc(42, MEM_TYPE_SOUND_BANK);
         Mem_Free(below);
         Mem_Compact();
     },
     {{USED, 47, 52}, {FREE, 0, 48}, {LOCKED, 1, 100}, {FREE, 0, REST}},
     {{208, 8, 52}}},
    {"a block with no room below stays; the one above it still moves, and whole",
     [] {
         // The hole is 16 bytes, too small for the level block of 1000. The block above that needs
         // 12, and since only 4 would be left over it takes all 16, which is why its reported size
         // grows.
         void* below = Mem_Alloc(8, MEM_TYPE_OBJECT);
         Mem_LockBlock(Mem_Alloc(92, MEM_TYPE_OBJECT));
         Mem_Alloc(992, MEM_TYPE_LEVEL);
         Mem_Alloc(4, MEM_TYPE_DIRECTORY);
         Mem_Free(below);
         Mem_Compact();
     },
     {{USED, 44, 16}, {LOCKED, 1, 100}, {USED, 2, 1000}, {FREE, 0, REST}},
     {{1124, 8, 16}}},
    {"a block moved above a free block too small for it is not picked again",
     [] {
         // The free holes are 0 to 16 and 116 to 616. The level block slides from 616 to 116 and
         // then has only the 16-byte hole below it. Compaction must end there, with a single move.
         void* small = Mem_Alloc(8, MEM_TYPE_OBJECT);
         Mem_LockBlock(Mem_Alloc(92, MEM_TYPE_OBJECT));
         void* gap = Mem_Alloc(492, MEM_TYPE_OBJECT);
         Mem_Alloc(992, MEM_TYPE_LEVEL);
         Mem_Free(small);
         Mem_Free(gap);
         Mem_Compact();
     },
     {{FREE, 0, 16}, {LOCKED, 1, 100}, {USED, 2, 1000}, {FREE, 0, REST}},
     {{624, 124, 1000}}},
    {"shrinking by 6 bytes does nothing",
     [] { Mem_Shrink(Mem_Alloc(92, MEM_TYPE_HIT_TABLE), 6); },
     {{FREE, 0, REST}, {USED, 14, 100}}},
    {"shrinking by 14 bytes frees a 12-byte tail",
     [] { Mem_Shrink(Mem_Alloc(92, MEM_TYPE_HIT_TABLE), 14); },
     {{FREE, 0, REST}, {USED, 14, 88}, {FREE, 0, 12}}},
    {"a shrunk tail merges with a free block after it",
     [] { Mem_Shrink(Mem_Alloc(92, MEM_TYPE_OBJECT), 12); },
     {{USED, 1, 88}, {FREE, 0, REST}}},
    {"shrinking by more than the payload keeps the header",
     [] { Mem_Shrink(Mem_Alloc(92, MEM_TYPE_HIT_TABLE), 0xFFFFFFFF); },
     {{FREE, 0, REST}, {USED, 14, 8}, {FREE, 0, 92}}},
    {"freeing a type frees its used blocks but not the locked one",
     [] {
         // From the top down: freed, kept for its type, freed, locked, freed. The lowest one
         // merges with the rest of the pool. The 0x100 in the argument must be ignored, as only
         // the low 8 bits name the type.
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_Alloc(92, MEM_TYPE_MENU);
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_LockBlock(Mem_Alloc(92, MEM_TYPE_HIT_TABLE));
         Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
         Mem_FreeType(0x100 | MEM_TYPE_HIT_TABLE);
     },
     {{FREE, 0, REST}, {LOCKED, 14, 100}, {FREE, 0, 100}, {USED, 45, 100}, {FREE, 0, 100}}},
};

TEST_F(MemoryPool, EdgeCases)
{
    for (const EdgeCase& edge : EDGE_CASES) {
        SCOPED_TRACE(edge.name);
        // SetUp runs once for the whole table, so the pool and the record are emptied again for
        // each case.
        Mem_Init();
        s_hookCalls.clear();
        edge.steps();
        EXPECT_EQ(SoundLayout(), WithRest(edge.layout));
        std::vector<Move> moves;
        for (size_t i = 0; i < s_hookCalls.size(); ++i) {
            const HookCall& call = s_hookCalls[i];
            if (call.before)
                continue;
            // An after-move call must directly follow the before-move call for the same payload,
            // so owners never see two moves interleaved.
            ASSERT_TRUE(i > 0 && s_hookCalls[i - 1].before && s_hookCalls[i - 1].oldPayload == call.oldPayload);
            moves.push_back({call.oldPayload - MEM_POOL_START, call.newPayload - MEM_POOL_START, call.newSize});
        }
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(moves.size(), edge.moves.size());
        for (size_t i = 0; i < moves.size(); ++i) {
            EXPECT_EQ(moves[i].oldPayload, edge.moves[i].oldPayload);
            EXPECT_EQ(moves[i].newPayload, edge.moves[i].newPayload);
            EXPECT_EQ(moves[i].newSize, edge.moves[i].newSize);
        }
    }
}

TEST_F(MemoryPool, MovedPayloadSurvivesAnOverlappingSlide)
{
    // The block moves down by 16 bytes: its new free rest lies inside its old payload.
    void* below = Mem_Alloc(8, MEM_TYPE_OBJECT);
    // This block starts at 16 and its payload at 24. Compaction brings the payload to 8, so source
    // and destination share all but 16 of their bytes.
    auto* level = static_cast<uint8_t*>(Mem_Alloc(992, MEM_TYPE_LEVEL));
    // Neighbouring bytes differ, so a copy that overwrites its source before reading it changes
    // the checksum.
    for (uint32_t i = 0; i < 992; ++i)
        level[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint32_t sum = Checksum(level, 992);
    Mem_Free(below);
    Mem_Compact();
    ASSERT_EQ(s_hookCalls.size(), 2u);
    // The before-move hook must still find the payload whole at its old place.
    EXPECT_EQ(s_hookCalls[0].checksum, sum);
    EXPECT_EQ(Checksum(PoolAt(8), 992), sum);
}

int32_t s_evictCalls;
std::vector<void*> s_evictable;

// Frees one block per call, from inside the Mem_Alloc that asked. A result of 0 still means that a
// block went; only a negative one tells the pool to give up.
int32_t EvictOne()
{
    ++s_evictCalls;
    if (s_evictable.empty())
        return -1;
    Mem_Free(s_evictable.back());
    s_evictable.pop_back();
    return static_cast<int32_t>(s_evictable.size());
}

TEST_F(MemoryPool, EvictionMakesRoomUntilTheRequestFits)
{
    s_evictCalls = 0;
    // Less the header, each block takes exactly 0x100000 bytes. With the fixed one below, three of
    // them fill the pool of 0x300000.
    s_evictable = {Mem_Alloc(0x100000 - 8, MEM_TYPE_OBJECT), Mem_Alloc(0x100000 - 8, MEM_TYPE_OBJECT)};
    Mem_Alloc(0x100000 - 8, MEM_TYPE_GAME_LOOP);
    Mem_SetEvictHook(EvictOne);
    // The first eviction frees 0x100000 bytes, not enough for 0x180000 plus a header. The second
    // frees the neighbour, and the two merge into 0x200000.
    void* picture = Mem_Alloc(0x180000, MEM_TYPE_PICTURE);
    EXPECT_EQ(s_evictCalls, 2);
    EXPECT_TRUE(s_evictable.empty());
    // Mem_BlockSize reports the payload without the header.
    EXPECT_EQ(Mem_BlockSize(picture), 0x180000u);
    SoundLayout();
}

TEST_F(MemoryPool, AnOptionalRequestThatCannotBeMetGetsNull)
{
    LeaveFree(1000);
    const std::vector<Shape> before = SoundLayout();
    // 993 rounds up to 996 and needs 1004 bytes with its header, just over the 1000 free. The last
    // two sizes would wrap round to a tiny number if the header or the rounding were added in 32
    // bits.
    for (const uint32_t size : {993u, MEM_POOL_SIZE, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        s_evictCalls = 0;
        s_evictable.clear();
        Mem_SetEvictHook(EvictOne);
        EXPECT_EQ(Mem_Alloc(size, MEM_TYPE_OPTIONAL), nullptr);
        // With nothing to evict the hook answers -1 at once, and the pool must not ask again.
        EXPECT_EQ(s_evictCalls, 1);
        EXPECT_EQ(SoundLayout(), before);
    }
    // 992 plus the header is exactly the 1000 bytes left.
    EXPECT_NE(Mem_Alloc(992, MEM_TYPE_OPTIONAL), nullptr);
}

TEST_F(MemoryPool, AnyOtherFailedRequestStopsTheProgramWithTheReport)
{
    // Gives the report a known figure: 92 + 8 = 100 bytes used and 3145628 free.
    Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    for (const int32_t type : {MEM_TYPE_OBJECT, MEM_TYPE_HIT_TABLE}) {
        // The statement runs in a child process, so this pool is unchanged for the second type.
        // The match looks at standard error only, hence the dup2 that sends standard output there
        // too. The reported size is the request plus its 8-byte header.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                Mem_Alloc(MEM_POOL_SIZE, type);
            },
            testing::ExitedWithCode(1),
            "^\\[brenmoriat\\] fatal error: Trying to fit memory size 3145736 Type = " + std::to_string(type) +
                "\nAvailable memory : used = 100, free = 3145628\n\n$");
    }
}

TEST_F(MemoryPool, IsValidBlockRefusesWhatIsNotALiveUnlockedBlock)
{
    // Fixed blocks come from the top, each below the one before.
    void* used = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    void* locked = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    // Lies between the locked and the unlocked block, so freeing it merges nothing and its header
    // stays in the chain, marked free.
    void* freed = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    void* unlocked = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    void* mergedAway = Mem_Alloc(92, MEM_TYPE_HIT_TABLE);
    Mem_LockBlock(locked);
    Mem_LockBlock(unlocked);
    Mem_UnlockBlock(unlocked);
    Mem_Free(freed);
    // Absorbed into the free space below it: its header is no longer a block's.
    Mem_Free(mergedAway);
    // The last two pointers lie outside what a payload can be: at start + 4 the header would begin
    // before the pool, and end + 8 is past it.
    const struct {
        const void* pointer;
        int32_t valid;
    } cases[] = {
        {used, 1},
        {unlocked, 1},
        {nullptr, 0},
        {HostPointerOf<void>(MEM_UNSET_POINTER), 0},
        {locked, 0},
        {freed, 0},
        {mergedAway, 0},
        {HostPointerOf<void>(MEM_POOL_START + 4), 0},
        {HostPointerOf<void>(MEM_POOL_END + 8), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mem_IsValidBlock(c.pointer), c.valid) << std::hex << AddressOf(c.pointer);
}

// The seeded run: a model of every live block whose place changes only by what the move hooks
// are told, checked against the pool after every step.
struct LiveBlock {
    // Serves as the block's key, and changes only in ModelAfter.
    uint32_t payload;
    uint32_t size; // of the whole block
    uint8_t type;
    uint8_t state;
    uint32_t checksum; // of the payload
};
struct Model {
    std::vector<LiveBlock> live;
    // 0 while no move is between its two hook calls.
    uint32_t pendingBefore;              // payload announced by the last before-move call
    std::vector<uint32_t> movedPayloads; // new places of this step's moves
    int32_t moves;
    int32_t evictions;
};
Model s_model;

// Searches by payload address. An unknown address is a test failure but does not stop the run, so
// callers must handle null. The pointer holds only until the list of live blocks changes.
LiveBlock* FindLive(uint32_t payload)
{
    for (LiveBlock& block : s_model.live) {
        if (block.payload == payload)
            return &block;
    }
    ADD_FAILURE() << "not a live block: " << std::hex << payload;
    return nullptr;
}

uint32_t ChecksumOf(const LiveBlock& block)
{
    return Checksum(HostPointerOf<void>(block.payload), block.size - MEM_HEADER_SIZE);
}

void ModelBefore(void* payload)
{
    // A move must be finished before the next is announced.
    EXPECT_EQ(s_model.pendingBefore, 0u);
    s_model.pendingBefore = AddressOf(payload);
    if (const LiveBlock* block = FindLive(AddressOf(payload))) {
        EXPECT_EQ(ChecksumOf(*block), block->checksum) << "the payload changed before it was moved";
    }
}

void ModelAfter(MemBlockHeader* newHeader, int32_t distance, uint32_t oldPayload)
{
    EXPECT_EQ(s_model.pendingBefore, oldPayload);
    s_model.pendingBefore = 0;
    LiveBlock* block = FindLive(oldPayload);
    if (!block)
        return;
    // Fixed types and locked blocks must keep their address.
    EXPECT_TRUE(Mem_IsMovableType(block->type));
    EXPECT_EQ(block->state, MEM_STATE_USED);
    EXPECT_EQ(newHeader->type, block->type);
    EXPECT_LT(distance, 0);
    // Taken whole, the new place may be up to 4 bytes larger.
    EXPECT_TRUE(newHeader->size == block->size || newHeader->size == block->size + 4) << newHeader->size;
    // The new place is worked out from the distance the hook was told, then checked against the
    // header it was given, so the two arguments must agree.
    block->payload = oldPayload + distance;
    EXPECT_EQ(block->payload, AddressOf(newHeader + 1));
    block->size = newHeader->size;
    s_model.movedPayloads.push_back(block->payload);
    ++s_model.moves;
}

// The object tracker's part: the first unlocked object goes.
int32_t EvictAnObject()
{
    // Runs inside Mem_Alloc. The model drops the block here and not after the allocation, because
    // the pool may go on to move or evict others, and the model must match it by then.
    auto& live = s_model.live;
    for (size_t i = 0; i < live.size(); ++i) {
        if (live[i].type == MEM_TYPE_OBJECT && live[i].state == MEM_STATE_USED) {
            Mem_Free(HostPointerOf<void>(live[i].payload));
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            ++s_model.evictions;
            // The index can be 0, which still counts as success. Only -1 says that no unlocked
            // object is left.
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void CheckAgainstModel(bool everyPayload)
{
    const std::vector<Shape> layout = SoundLayout();
    // Counts used and locked blocks. Equal counts, with each model block found at its address
    // below, leave no room for a block the model does not know.
    const auto blocksInUse = std::count_if(layout.begin(), layout.end(), [](const Shape& s) { return s.state; });
    ASSERT_EQ(static_cast<size_t>(blocksInUse), s_model.live.size());
    uint32_t modelUsed = 0;
    for (const LiveBlock& block : s_model.live) {
        const auto* header = HostPointerOf<MemBlockHeader>(block.payload - MEM_HEADER_SIZE);
        ASSERT_EQ(header->magic, MEM_BLOCK_MAGIC) << "block lost its place at " << std::hex << block.payload;
        ASSERT_EQ(header->state, block.state);
        ASSERT_EQ(header->type, block.type);
        ASSERT_EQ(header->size, block.size);
        // A locked block is refused by Mem_IsValidBlock, though it is live.
        EXPECT_EQ(Mem_IsValidBlock(HostPointerOf<void>(block.payload)), block.state == MEM_STATE_USED);
        modelUsed += block.size;
        const auto& moved = s_model.movedPayloads;
        // Reading the whole pool at every step would be slow, so normally only payloads moved in
        // this step are summed.
        if (everyPayload || std::find(moved.begin(), moved.end(), block.payload) != moved.end()) {
            ASSERT_EQ(ChecksumOf(block), block.checksum) << "contents of the block at " << std::hex << block.payload;
        }
    }
    EXPECT_EQ(modelUsed, MEM_POOL_SIZE - Mem_FreeBytes());
    EXPECT_EQ(s_model.pendingBefore, 0u);
}

TEST_F(MemoryPool, SeededRunKeepsThePoolAndItsOwnersInStep)
{
    constexpr uint8_t FIXED_TYPES[] = {MEM_TYPE_GAME_LOOP, MEM_TYPE_PICTURE, MEM_TYPE_HIT_TABLE, MEM_TYPE_MENU, 23};
    constexpr uint8_t MOVABLE_TYPES[] = {MEM_TYPE_OBJECT, MEM_TYPE_LEVEL, MEM_TYPE_MUSIC, MEM_TYPE_DIRECTORY,
                                         MEM_TYPE_SOUND_BANK};
    // Replaces the fixture's recorders for the types that may move. From here on the model follows
    // the blocks through these hooks alone.
    for (const uint8_t type : MOVABLE_TYPES)
        Mem_SetMoveHooks(type, {ModelBefore, ModelAfter});
    Mem_SetEvictHook(EvictAnObject);
    s_model = {};
    auto& live = s_model.live;
    // The fixed seed makes a failing step number repeatable.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1; n must not be 0.
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    auto anyLive = [&]() -> LiveBlock& { return live[below(static_cast<uint32_t>(live.size()))]; };
    int32_t optionalRefusals = 0;

    for (int step = 0; step < 6000; ++step) {
        SCOPED_TRACE(step);
        s_model.movedPayloads.clear();
        // Above 70% full only blocks go; the pool must never fail a request that stops the program.
        uint32_t roll = below(100);
        // Optional requests stay allowed in a full pool, since they get null when they fail.
        if (roll < 55 && Mem_FreeBytes() < MEM_POOL_SIZE * 3 / 10)
            roll = 60;
        // Picking from an empty list would divide by zero in below, so the step allocates instead.
        if (roll >= 60 && roll < 99 && live.empty())
            roll = 0;
        LiveBlock added{};
        void* payload = nullptr;
        if (roll < 55) {
            added.type = roll < 35 ? FIXED_TYPES[below(5)] : MOVABLE_TYPES[below(5)];
            payload = Mem_Alloc(roll < 35 ? below(2048) : below(48 * 1024), added.type);
        } else if (roll < 60) {
            added.type = MEM_TYPE_OPTIONAL;
            // Up to half the pool, large enough to force evictions and sometimes a refusal.
            payload = Mem_Alloc(below(MEM_POOL_SIZE / 2), MEM_TYPE_OPTIONAL);
            optionalRefusals += payload == nullptr;
        } else if (roll < 85) {
            const size_t i = below(static_cast<uint32_t>(live.size()));
            // A locked pick makes this an idle step.
            if (live[i].state == MEM_STATE_USED) {
                Mem_Free(HostPointerOf<void>(live[i].payload));
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
        } else if (roll < 92) {
            LiveBlock& block = anyLive();
            // From nothing up to the whole payload: a block of 100 can give back 0 to 92.
            const uint32_t giveBack = below(block.size - MEM_HEADER_SIZE + 1);
            Mem_Shrink(HostPointerOf<void>(block.payload), giveBack);
            // Follows the pool's rounding: the amount drops to a multiple of 4 and counts only if
            // a header fits in it. Giving back 14 frees 12, while 6 becomes 4 and changes nothing.
            if ((giveBack & ~3u) >= 8) {
                block.size -= giveBack & ~3u;
                // The payload is shorter now, so the old checksum covers bytes that are gone.
                block.checksum = ChecksumOf(block);
            }
        } else if (roll < 96) {
            LiveBlock& block = anyLive();
            if (block.state == MEM_STATE_USED && Mem_IsMovableType(block.type)) {
                Mem_LockBlock(HostPointerOf<void>(block.payload));
                block.state = MEM_STATE_LOCKED;
            } else if (block.state == MEM_STATE_LOCKED) {
                Mem_UnlockBlock(HostPointerOf<void>(block.payload));
                block.state = MEM_STATE_USED;
            }
        } else if (roll < 99) {
            Mem_Compact();
        } else {
            const uint8_t type = step % 2 ? FIXED_TYPES[below(5)] : MOVABLE_TYPES[below(5)];
            Mem_FreeType(type);
            // Locked blocks of the type survive in the pool, so they stay in the model too.
            std::erase_if(live, [&](const LiveBlock& b) { return b.type == type && b.state == MEM_STATE_USED; });
        }
        if (payload) {
            added.payload = AddressOf(payload);
            added.state = MEM_STATE_USED;
            // The size is asked of the pool, not worked out from the request, because a free block
            // taken whole adds 4 bytes.
            added.size = Mem_BlockSize(payload) + MEM_HEADER_SIZE;
            auto* bytes = static_cast<uint8_t*>(payload);
            for (uint32_t i = 0; i < added.size - MEM_HEADER_SIZE; ++i)
                bytes[i] = static_cast<uint8_t>(random());
            added.checksum = ChecksumOf(added);
            // Added only after Mem_Alloc has returned, so evictions and moves during the call
            // concern older blocks alone.
            live.push_back(added);
        }
        CheckAgainstModel(step % 250 == 0);
        // A failed check inside CheckAgainstModel leaves only that function, so the run has to be
        // ended here.
        if (HasFailure())
            return;
    }
    // The run reached the paths it is meant to exercise.
    EXPECT_GT(s_model.moves, 100);
    EXPECT_GT(s_model.evictions, 0);
    EXPECT_GT(optionalRefusals, 0);
}

} // namespace
