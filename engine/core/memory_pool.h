// The engine's memory pool over console main RAM 0x80100000-0x80400000.
//
// One chain of blocks tiles the pool, each led by an 8-byte header. Fixed blocks are carved
// from the top, movable ones from the bottom; before every movable allocation the pool slides
// movable blocks down into free space, and the owner of each movable type fixes the pointers
// into a moved block through the hooks it registered. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t MEM_POOL_START = 0x80100000;
constexpr uint32_t MEM_POOL_END = 0x80400000;
constexpr uint32_t MEM_POOL_SIZE = MEM_POOL_END - MEM_POOL_START;

constexpr uint16_t MEM_BLOCK_MAGIC = 0xBADE;
constexpr uint32_t MEM_HEADER_SIZE = 8;
// What callers keep in a pointer that was never set; Mem_IsValidBlock refuses it.
constexpr uint32_t MEM_UNSET_POINTER = 0xFAFBFCFD;

enum MemBlockState : uint8_t {
    MEM_STATE_FREE = 0,
    MEM_STATE_USED = 1,
    MEM_STATE_LOCKED = 2, // a file is being read into it: it must not move
};

// Type tags with a meaning to the pool or to several owners. Allocating modules choose further
// tags of their own; every tag not listed as movable is fixed.
enum MemType : uint8_t {
    MEM_TYPE_OBJECT = 1,            // movable: a loaded object file
    MEM_TYPE_LEVEL = 2,             // movable: a loaded area file
    MEM_TYPE_MUSIC = 4,             // movable: music sequence data
    MEM_TYPE_GAME_LOOP = 6,         // instance pool, ordering tables, primitive pools, trackers, the localised strings
    MEM_TYPE_TOP_TABLE = 8,         // the archive's top table
    MEM_TYPE_MOVIE_BUFFERS = 9,     // a playing movie's decoder buffers
    MEM_TYPE_ARGUMENTS = 10,        // the argument file
    MEM_TYPE_PICTURE = 11,          // full-screen pictures
    MEM_TYPE_FX_RECORD = 13,        // an effect record
    MEM_TYPE_HIT_TABLE = 14,        // an instance's hit-primitive table
    MEM_TYPE_OPTIONAL = 16,         // a request that cannot be met gets null instead of stopping the game
    MEM_TYPE_SAVE = 18,             // the save data's buffer
    MEM_TYPE_MONSTER = 23,          // a monster's MonsterData
    MEM_TYPE_WARP_GRID = 24,        // the spectral screen warp's grid
    MEM_TYPE_SMALL_TABLES = 25,     // tables built once for a level: index pools, blend curves
    MEM_TYPE_PHYSOBJ = 26,          // a physical object's state
    MEM_TYPE_SWIMMER = 27,          // the swimming monster's state
    MEM_TYPE_WALL_CRAWLER = 28,     // the wall-crawling monster's state
    MEM_TYPE_GLYPH_RING = 29,       // the glyph ring's record
    MEM_TYPE_BLADE = 30,            // the blade's record
    MEM_TYPE_PLANE_BOSS = 31,       // the plane-walking boss's state
    MEM_TYPE_CIRCLING_BOSS = 32,    // the circling boss's state
    MEM_TYPE_MONSTER_COLOURS = 33,  // a monster's vertex colour buffer
    MEM_TYPE_SPINNING_BOSS = 34,    // the spinning boss's state
    MEM_TYPE_WORK_BUFFER = 35,      // a short-lived buffer: an archive read's sector, a texture upload record
    MEM_TYPE_HUNTER_RING = 36,      // the hunter's flame ring
    MEM_TYPE_VERTEX_TABLE = 40,     // a terrain animation group's blended work table
    MEM_TYPE_WALL_BOSS = 41,        // the wall boss's state
    MEM_TYPE_WALL_BOSS_HEAD = 42,   // a wall boss head's state
    MEM_TYPE_CARD_MENU = 43,        // the memory-card menus' work block
    MEM_TYPE_DIRECTORY = 44,        // movable: an area's archive directory
    MEM_TYPE_MENU = 45,             // the front-end menu record
    MEM_TYPE_TELEPORTING_BOSS = 46, // the teleporting boss's state
    MEM_TYPE_SOUND_BANK = 47,       // movable: a sound bank
    MEM_TYPE_SOUND_BOUNCE = 48,     // the sound engine's bounce buffer
};

struct MemBlockHeader {
    uint16_t magic; // MEM_BLOCK_MAGIC; 0 in a header that a merge retired
    uint8_t state;  // MemBlockState
    uint8_t type;   // MemType; 0 in free blocks
    uint32_t size;  // bytes of the whole block, header included; a multiple of 4
};
static_assert(sizeof(MemBlockHeader) == MEM_HEADER_SIZE);
static_assert(offsetof(MemBlockHeader, state) == 2 && offsetof(MemBlockHeader, type) == 3 &&
              offsetof(MemBlockHeader, size) == 4);

// What the owner of a movable type does around a move of one of its blocks. beforeMove gets
// the payload while it is still in place, just before it is copied; afterMove gets the block's
// new header, the distance moved (new minus old, never positive) and the old payload address.
// Either may be null. Owners register theirs when they start: objects (after: object
// relocation), levels (before: unlink the unit's lists; after: level relocation), music (before:
// hold the sequencer; after: move the track pointers), directories and sound banks (after).
struct MemMoveHooks {
    void (*beforeMove)(void* payload);
    void (*afterMove)(MemBlockHeader* newHeader, int32_t distance, uint32_t oldPayload);
};

// The object tracker's eviction of one unused object, tried when nothing fits; it returns the
// row it freed or -1. The pool only looks at whether its used bytes changed.
using MemEvictHook = int32_t (*)();

// Registration; Mem_Init keeps what is registered. Hooks of a fixed type are never called.
void Mem_SetMoveHooks(int32_t type, MemMoveHooks hooks);
void Mem_SetEvictHook(MemEvictHook evict);

bool Mem_IsMovableType(int32_t type);

// One free block over the whole pool; nothing used; not compacting.
void Mem_Init();

// A payload of at least size bytes of the type (only its low 8 bits count). When nothing fits
// even after evicting, a request of type 16 gets null; any other type reports the fatal error
// and the program ends with exit code 1, so that no caller ever goes on with a null block.
void* Mem_Alloc(uint32_t size, int32_t type);
// The same, except that a request of any type that cannot be met gets null, without the fatal
// error: for a caller that can go on without the block.
void* Mem_TryAlloc(uint32_t size, int32_t type);

// Payload of a block from Mem_Alloc that is still allocated (not checked).
void Mem_Free(void* payload);
// Frees every used block of the type; locked blocks stay.
void Mem_FreeType(int32_t type);

// The free block with the highest (lowest) address of at least size bytes, header included;
// null when there is none. Nothing is carved.
MemBlockHeader* Mem_AllocTop(uint32_t size);
MemBlockHeader* Mem_AllocBottom(uint32_t size);

// Slides every movable used block down into the lowest free block below it that holds it.
void Mem_Compact();

// Gives back the block's tail: the count is rounded down to a multiple of 4 and at most the
// whole payload; less than 8 bytes does nothing.
void Mem_Shrink(void* payload, uint32_t byteCount);

void Mem_LockBlock(void* payload);
void Mem_UnlockBlock(void* payload);

// 1 when the pointer is a pool payload whose block is used and not locked; 0 for null, the
// unset marker, a pointer outside the pool, and a freed block until its memory is handed out
// again. Inline with the size below: every check of an object's records asks both.
inline int32_t Mem_IsValidBlock(const void* pointer)
{
    // Null and the unset marker lie outside the pool too.
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    if (address < MEM_POOL_START + MEM_HEADER_SIZE || address > MEM_POOL_END)
        return 0;
    const MemBlockHeader* block = static_cast<const MemBlockHeader*>(pointer) - 1;
    return block->magic == MEM_BLOCK_MAGIC && block->state == MEM_STATE_USED;
}

inline uint32_t Mem_BlockSize(const void* payload)
{
    return (static_cast<const MemBlockHeader*>(payload) - 1)->size - MEM_HEADER_SIZE;
}
// The payload as bytes of its block's size (empty for null), for readers that check a file.
std::span<const uint8_t> Mem_BlockBytes(const void* payload);
// Pool size minus the bytes of used and locked blocks (headers included).
uint32_t Mem_FreeBytes();
// The header of the block (header included) that holds the address, walking the chain; null for
// an address outside the pool. A debug check of pointers held into the pool reads its state.
const MemBlockHeader* Mem_BlockHolding(uint32_t address);
