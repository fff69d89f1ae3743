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
constexpr int32_t VRAM_BAND_ANY = -1;           // Vram_Alloc: any rows
constexpr int32_t VRAM_OBJECT_FILE_X = 512;     // object files are authored for a block at (512, 0)
constexpr int32_t VRAM_OBJECT_FILE_Y = 0;       //
constexpr uint32_t VRAM_IMAGE_HEADER_SIZE = 36; // skipped at the start of a streamed picture

enum VramKind : uint8_t {
    VRAM_KIND_OBJECT = 2,  // owner: the object's TrackedObject row
    VRAM_KIND_FONT = 3,    // owner: the font's VramFontPlacement, or null
    VRAM_KIND_PICTURE = 4, // owner: the ImageRecord of the picture (render/effects/primitives.h)
};

// One block, free or used. x, y, w, h in VRAM 16-bit units.
struct VramNode {
    ConsolePtr<VramNode> next; // next node of its list
    uint8_t kind;              // VramKind of a used block
    uint8_t slotUsed;          // 1 while on either list; 0: free for Vram_TakeNode
    int16_t x, y, w, h;
    int32_t area;           // w * h when the node was made: the free list's sort key, never updated
    ConsolePtr<void> owner; // see VramKind
};
static_assert(sizeof(VramNode) == 24);
static_assert(offsetof(VramNode, x) == 6 && offsetof(VramNode, area) == 16 && offsetof(VramNode, owner) == 20);

// Where the font's 16 x 128 block lies, as the words of its sprites give it. The font keeps one
// as the owner of its block; Vram_PlaceFont fills it when the font is placed and again when a
// compaction moves the block (its two palettes, rows y + 126 and y + 127, move with it).
struct VramFontPlacement {
    uint16_t texturePage; // 4-bit page of the block: x / 64, y bits 8 and 9
    uint16_t palette;     // palette id of row y + 126 (the picture's own palette)
    uint16_t madePalette; // palette id of row y + 127 (the grey palette the font makes)
    uint8_t u;            // texture origin: (x mod 64) * 4
    uint8_t v;            // y mod 256
};

// The streaming state of a picture read in chunks (the read buffer of one row follows it in the
// same pool block). Written by the caller before the read starts: x, y, width, height, rowBuffer.
struct VramUploadState {
    int32_t flags;                 // VRAM_UPLOAD_HEADER_SKIPPED once the file's header has passed
    int16_t x, y;                  // where the picture goes
    int16_t width;                 // in 16-bit units
    int16_t height;                //
    int16_t rowsDone;              // rows uploaded so far
    int16_t pending;               // bytes of the next row held in rowBuffer
    ConsolePtr<uint8_t> rowBuffer; // width * 2 bytes
};
static_assert(sizeof(VramUploadState) == 20 && offsetof(VramUploadState, rowBuffer) == 16);
constexpr int32_t VRAM_UPLOAD_HEADER_SKIPPED = 0x2;

// Start-up: every node free, both lists empty, then the object area {512, 256, 512, 256} free.
void Vram_Init();
// At the main menu: the front-end area {512, 0, 512, 256} becomes free.
void Vram_SplitPages();
// At a new game: every node (free or used) inside x 512..1023, y 0..255 leaves its list and
// its slot is freed, so the front-end area leaves the allocator. Owners are not told.
void Vram_FreeTemporary();

// A block of w x h of the given kind, in rows band..band + 255 (VRAM_BAND_ANY: anywhere), placed
// so that a block of at most 64 units does not cross a texture-page column; its corner goes to
// outX, outY. Null (outX, outY untouched) when no free block takes it or the pool is exhausted.
VramNode* Vram_Alloc(int32_t* outX, int32_t* outY, int32_t w, int32_t h, int32_t kind, int32_t band);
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

// Moves the texture words of every model of the object (Dreamcast models excepted) from a block
// at (oldX, oldY) to one at (newX, newY): coordinates, texture pages and palettes.
void Vram_FixObjectTextureCoords(int32_t oldX, int32_t oldY, int32_t newX, int32_t newY, Object* object);
// Fills the font's placement words for its block at the node's corner.
void Vram_PlaceFont(const VramNode* node, VramFontPlacement* placement);

// Load-queue chunk callback of a streamed picture (imageState is a VramUploadState): uploads the
// rows the data completes, keeps a partial row for the next chunk. On the last chunk a load entry
// (a TrackedObject row) whose state is 4 (textures streaming) becomes 2 (loaded). Null data (a
// cancelled read) only ends the stream.
void Vram_UploadLoadedImage(void* data, int32_t size, int32_t isLast, void* imageState, void* loadEntry);
// Load-queue callback when a streamed picture's read ends: frees the upload state's pool block.
void Vram_FreeLoadBuffer(void* data, void* buffer, void* entry);

// The lists, for the VRAM log's map and for tests: heads, walked through next.
VramNode* Vram_UsedList();
VramNode* Vram_FreeList();
