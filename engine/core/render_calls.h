// The calls the core and the files layer make into render above them: the font's place in
// VRAM, the fatal error's band, and the load queue's picture uploads. render/ implements them.
#pragma once

#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct PrimPool;
struct TrackedObject;

// Implemented by render/vram.cpp.
constexpr int32_t VRAM_BAND_ANY = -1; // Vram_Alloc: any rows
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
// A block of w x h of the given kind, in rows band..band + 255 (VRAM_BAND_ANY: anywhere), placed
// so that a block of at most 64 units does not cross a texture-page column; its corner goes to
// outX, outY. Null (outX, outY untouched) when no free block takes it or the pool is exhausted.
VramNode* Vram_Alloc(int32_t* outX, int32_t* outY, int32_t w, int32_t h, int32_t kind, int32_t band);
// Fills the font's placement words for its block at the node's corner.
void Vram_PlaceFont(const VramNode* node, VramFontPlacement* placement);
// Load-queue chunk callback of a streamed picture (imageState is a VramUploadState): uploads the
// rows the data completes, keeps a partial row for the next chunk. On the last chunk a load entry
// (a TrackedObject row) whose state is 4 (textures streaming) becomes 2 (loaded). Null data (a
// cancelled read) only ends the stream.
void Vram_UploadLoadedImage(void* data, int32_t size, int32_t isLast, void* imageState, void* loadEntry);
// Load-queue callback when a streamed picture's read ends: frees the upload state's pool block.
void Vram_FreeLoadBuffer(void* data, void* buffer, void* entry);

// Implemented by render/effects/primitives.cpp.
// An opaque flat quad in the colour at colourWord, linked at entry. Returns the packet, or the
// pool's end less 48 when there is no room.
uint32_t* Draw_FlatQuad(const uint32_t* colourWord, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t x3, int32_t y3, PrimPool* pool, PacketTag* entry);
