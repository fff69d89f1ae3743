// Cradle's side of the console's graphics interface: ordering tables, draw and display
// environments, the emulated video memory and its image transfers. Main thread only.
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

// The draw environment, in the console's layout.
struct DrawEnv {
    GpuRect clip;            // draw area; the bottom-right corner is exclusive
    int16_t offset[2];       // added to every vertex, less the presented display's origin
    GpuRect textureWindow;   // not used in drawing
    uint16_t texturePage;    // texture page word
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

// The display environment: which VRAM rectangle is shown.
struct DisplayEnv {
    GpuRect display; // in VRAM
    GpuRect screen;  // zero by default, not used by the layer
    uint32_t flags;  // low byte: interlace
};
static_assert(sizeof(DisplayEnv) == 20 && offsetof(DisplayEnv, flags) == 16);

// Will draw a chain from the given tag (usually a table's last entry) and flush the splits.
void Gpu_DrawOrderingTable(const PacketTag* table);
// Will parse one packet; its vertices are drawn with the next flush.
void Gpu_DrawPrimitive(const uint32_t* packet);
uint16_t Gpu_GetTexturePage(int32_t depth, int32_t rate, int32_t x, int32_t y);
// Will transfer images within the VRAM copy; each returns 0.
int32_t Gpu_LoadImage(const GpuRect* rect, const uint16_t* pixels);
int32_t Gpu_MoveImage(const GpuRect* source, int32_t x, int32_t y);
int32_t Gpu_StoreImage(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t Gpu_ClearImage(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
// Will replace the current draw environment and keep the display environments.
void Gpu_PutDrawEnv(const DrawEnv* env);
void Gpu_PutDisplayEnv(const DisplayEnv* env);
DrawEnv* Gpu_GetDrawEnv();
// The display rectangle that the frame in hand is drawn into and copied back from.
const DisplayEnv* Gpu_GetPresentedDisplayEnv();
