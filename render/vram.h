// The VRAM manager: the rectangle allocator of the texture half of video memory (x 512..1023).
// Object textures take rows 256..511, front-end pictures rows 0..255 while the menus run, and
// the font takes a block wherever it fits. Blocks come from a fixed pool of nodes kept on a free
// list (ordered by the area each node had when it was inserted) and a used list; allocation keeps
// small blocks inside one 64-pixel texture-page column, free neighbours merge, and a compaction
// pass packs the used blocks of one half together and patches their owners' texture words.
// Main thread only.
//
// The engine's loaders call the logging wrappers of render/vram_log.h (VramLog_Get,
// VramLog_Free, VramLog_Rearrange) rather than Vram_AllocForObject, Vram_Free and
// Vram_Rearrange, so that every request of the object area leaves a line in the VRAM log.
#pragma once

#include "engine/level/render_calls.h"
#include "engine/core/render_calls.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Object;
struct TrackedObject;

constexpr int32_t VRAM_NODE_COUNT = 90;         // the node pool; both lists draw from it
constexpr int32_t VRAM_REARRANGE_MAX = 48;      // used blocks one compaction moves at most
constexpr int32_t VRAM_PAGE_WIDTH = 64;         // a texture page column, in 16-bit units
constexpr int32_t VRAM_BAND_HEIGHT = 256;       // rows of one texture page
constexpr int32_t VRAM_TEXTURE_X = 512;         // left edge of the managed half
constexpr int32_t VRAM_OBJECT_AREA_Y = 256;     // object textures: rows 256..511
constexpr int32_t VRAM_FRONT_END_AREA_Y = 0;    // front-end pictures: rows 0..255
constexpr uint32_t VRAM_IMAGE_HEADER_SIZE = 36; // skipped at the start of a streamed picture

constexpr int32_t VRAM_UPLOAD_HEADER_SKIPPED = 0x2;

// Start-up: every node free, both lists empty, then the object area {512, 256, 512, 256} free.
void Vram_Init();
// At the main menu: the front-end area {512, 0, 512, 256} becomes free.
void Vram_SplitPages();
// At a new game: every node (free or used) inside x 512..1023, y 0..255 leaves its list and
// its slot is freed, so the front-end area leaves the allocator. Owners are not told.
void Vram_FreeTemporary();

// Moves a used block to the free list and merges. Null does nothing.
void Vram_Free(VramNode* node);
// Object textures: a block of the rectangle's w x h in the object area, kind 2. When none fits,
// the object area is compacted (through VramLog_Rearrange) and the allocation tried once more.
// On success the node goes to owner->vramBlock and the owner to the node: 1. Otherwise 0, and
// the owner's block is left as it was.
int32_t Vram_AllocForObject(const GpuRect* textureRect, TrackedObject* owner);

// Adds a free block, cut in two at the first page column it crosses, and merges. A block the
// pool has no node for is dropped with a log line.
void Vram_AddFree(int32_t x, int32_t y, int32_t w, int32_t h);
// Puts a node on the free list before the first node whose area is not smaller.
void Vram_InsertFree(VramNode* node);
// Merges free neighbours until no pair merges: the same column and band vertically, the same
// rows horizontally when the left one starts a page column or both fit one page column.
void Vram_MergeFree();
// The first node whose slot is free, marked used; null when all 90 are taken.
VramNode* Vram_TakeNode();

// Packs the used blocks of the object area (objectArea 1: rows 256..511) or of the front-end
// area (0: rows 0..255) together, largest first, copying their pixels through the display buffer
// that is not shown and patching their owners (object texture words, the font's placement).
void Vram_Rearrange(int32_t objectArea);

// The lists, for the VRAM log's map and for tests: heads, walked through next.
VramNode* Vram_UsedList();
VramNode* Vram_FreeList();
