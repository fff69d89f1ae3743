// The console's graphics interface as the engine calls it: ordering tables of linked packets,
// draw and display environments in the console's layouts, image transfers on video memory and
// draw synchronisation. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t VRAM_WIDTH = 1024;
constexpr int32_t VRAM_HEIGHT = 512;

// A rectangle in VRAM pixels, as the console's records hold it.
struct GpuRect {
    int16_t x;
    int16_t y;
    int16_t w;
    int16_t h;
};
static_assert(sizeof(GpuRect) == 8);

// First word of every packet and ordering-table entry: bits 0-23 the link to the next tag,
// bits 24-31 the number of words after the tag.
using PacketTag = uint32_t;
constexpr uint32_t PACKET_END_LINK = 0xFFFFFF;
// Links at or above this are addresses of the program's own static data, taken as they are.
constexpr uint32_t PACKET_STATIC_LINK = 0x400000;

inline uint32_t PacketTag_Link(PacketTag tag)
{
    return tag & 0xFFFFFF;
}
inline uint32_t PacketTag_Length(PacketTag tag)
{
    return tag >> 24;
}
// The console address that a (non-end) link leads to.
inline uint32_t PacketTag_LinkAddress(uint32_t link)
{
    return link < PACKET_STATIC_LINK ? 0x80000000u + link : link;
}

// Packet codes (top byte of the first command word) that the layer builds itself.
constexpr uint32_t GPU_CODE_POLY_FT4 = 0x2C;
constexpr uint32_t GPU_CODE_DRAW_AREA_TOP_LEFT = 0xE3;
constexpr uint32_t GPU_CODE_DRAW_AREA_BOTTOM_RIGHT = 0xE4;

// The draw environment, in the console's layout (the engine keeps these records itself).
struct DrawEnv {
    GpuRect clip;            // draw area; the bottom-right corner is exclusive
    int16_t offset[2];       // added to every vertex, less the presented display's origin
    GpuRect textureWindow;   // raw 5-bit offset x, offset y, mask x, mask y; not used in drawing
    uint16_t texturePage;    // texture page word, with the port's bits 14 (nearest) and 15 (RGBA)
    uint8_t dither;          // dither textured primitives
    uint8_t drawOnDisplay;   // "dfe": 1 draws on the screen, 0 off screen into VRAM
    uint8_t unused;          // neither set nor read by the layer
    uint8_t clearBackground; // clear the picture with r0, g0, b0 when a frame opens
    uint8_t r0;
    uint8_t g0;
    uint8_t b0;
    uint8_t reserved[64]; // the engine's own; the layer ignores it
    uint8_t extra;        // copied into every draw split, never read
};
static_assert(sizeof(DrawEnv) == 94);
static_assert(offsetof(DrawEnv, offset) == 8 && offsetof(DrawEnv, textureWindow) == 12);
static_assert(offsetof(DrawEnv, texturePage) == 20 && offsetof(DrawEnv, dither) == 22);
static_assert(offsetof(DrawEnv, drawOnDisplay) == 23 && offsetof(DrawEnv, clearBackground) == 25);
static_assert(offsetof(DrawEnv, r0) == 26 && offsetof(DrawEnv, reserved) == 29 && offsetof(DrawEnv, extra) == 93);

// The display environment: which VRAM rectangle is shown.
struct DisplayEnv {
    GpuRect display; // in VRAM
    GpuRect screen;  // zero by default, not used by the layer
    uint32_t flags;  // low byte: interlace; DISPLAY_ENV_RGB24
};
static_assert(sizeof(DisplayEnv) == 20 && offsetof(DisplayEnv, flags) == 16);
constexpr uint32_t DISPLAY_ENV_RGB24 = 0xFF00; // flags byte 1: the display shows 24-bit pixels

inline uint8_t DisplayEnv_Interlace(const DisplayEnv* env)
{
    return static_cast<uint8_t>(env->flags & 0xFF);
}

// Ordering tables. Entry 0 ends the chain and entry i links to entry i - 1, so a table handed
// over from its last entry is drawn from the highest entry down to entry 0. n <= 0 does nothing.
void Gpu_ClearOrderingTableReverse(PacketTag* table, int32_t n);
// Inserts packet after entry: the packet takes over the entry's link and the entry links to the
// packet, so packets added later to one entry are drawn first. Lengths are kept.
void Gpu_AddPrimitive(PacketTag* entry, uint32_t* packet);

// Draws a chain from the given tag (usually a table's last entry), then flushes the splits.
void Gpu_DrawOrderingTable(const PacketTag* table);
// Parses one packet; its vertices are drawn with the next flush.
void Gpu_DrawPrimitive(const uint32_t* packet);
// Uploads the VRAM copy when dirty, applies a pending framebuffer read-back and flushes pending
// splits. The mode is the console's and is ignored: drawing is always complete. Returns 0.
int32_t Gpu_DrawSync(int32_t mode);

// ((depth & 3) << 7) | ((rate & 3) << 5) | ((x >> 6) & 15) | ((y >> 8) & 1) << 4 | ((y >> 9) & 1) << 11
uint16_t Gpu_GetTexturePage(int32_t depth, int32_t rate, int32_t x, int32_t y);

// Image transfers on the VRAM copy; each returns 0 and never touches pixels outside it.
// Load: the corner wraps (x mod 1024, y mod 512), the size is cut at the right and bottom edges;
// source rows are rect->w pixels apart.
int32_t Gpu_LoadImage(const GpuRect* rect, const uint16_t* pixels);
// Move: both corners wrap, the size is cut so that both rectangles fit; rows top to bottom.
int32_t Gpu_MoveImage(const GpuRect* source, int32_t x, int32_t y);
// Store: h rows of w pixels into memory, rows w pixels apart. Only the part of the rectangle
// inside VRAM is copied; the rest of the destination is left as it was.
int32_t Gpu_StoreImage(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h);
// Fills the rectangle (cut to VRAM) with the 8-bit colour and clears the current render target.
int32_t Gpu_ClearImage(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);

void Gpu_PutDrawEnv(const DrawEnv* env);
// Flip rule: a new environment with the same interlace byte and another display y (the engine
// alternating its two buffers) makes the current one the presented one; any other becomes both.
void Gpu_PutDisplayEnv(const DisplayEnv* env);
// Mode 0: unmask, black out the current draw area and the render target, drop the splits and
// end an open frame. Mode 1: drop the splits and end an open frame. Others: nothing. Returns 0.
int32_t Gpu_ResetGraph(int32_t mode);
DrawEnv* Gpu_SetDefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h);
DisplayEnv* Gpu_SetDefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t w, int32_t h);
// Masked while on == 0; while masked, draw calls only drop the pending splits. Returns the flag.
int32_t Gpu_SetDisplayMask(int32_t on);

// Packet builders: a draw-area pair (length 2) and a flat textured quad header (length 9).
void Gpu_SetDrawAreaPacket(uint32_t* packet, const GpuRect* rect);
void Gpu_InitPolyFT4(uint32_t* packet);
