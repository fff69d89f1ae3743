// The frame's vertex array and draw splits between the packet parser and the OpenGL renderer,
// the vertex builders, and the sub-pixel cache that the geometry engine fills.
// A draw split is a run of consecutive vertices drawn with one set of render state; a split
// opens only when that state changes. Main thread only.
#pragma once

#include "platform/cradle/gpu_state.h"
#include "platform/cradle/split_records.h"
#include "platform/cradle/vram_copy.h"

#include <array>
#include <cstddef>
#include <cstdint>

// A texture bound by packet 0xB1 for the textured primitives that follow; it stays across
// frames until another 0xB1 packet changes it.
struct BoundTexture {
    uint32_t name; // GL texture name (24 bits), 0 none
    int16_t width;
    int16_t height;
};

// Precise screen position of one transformed vertex, keyed by its whole-pixel position.
struct SubpixelCacheEntry {
    uint32_t key;   // y << 16 | x & 0xFFFF, as the geometry engine output it
    uint32_t frame; // presented-frame count when stored
    float x;
    float y;
};

// Opens a new split when the state of the next primitive differs from the current split's.
// bound is the texture bound by packet 0xB1 (name 0 none); single is 1 for a primitive drawn on
// its own. Textured list-mode primitives that sample the area being drawn first draw what is
// pending and copy the picture back into VRAM.
void AddSplit(int32_t semi, int32_t textured, const BoundTexture* bound, int32_t single);
// Label none, no vertices, no splits; the sentinel's format is 0xFFFF so the next primitive
// always opens split 1.
void GR_ResetSplits();
// Uploads the vertices, draws the seam outlines when sub-pixel placement is on, draws splits 1
// to the split count and resets.
void GR_FlushSplits();
// Draws what is pending in the middle of a walk (when a table is full, before a fill or a copy
// of drawn pixels); the debug label stays.
void GR_DrawPending();
// The once-a-run warnings of a full split table or vertex array may be given again.
void GR_ForgetDrawWarnings();
// Sets the current split's vertex count to the vertices written since it opened.
void GR_CloseSplit();
// Makes room for count vertices (drawing what is pending when the array would overflow), runs
// AddSplit (which draws what is pending when the split table is full), and returns where the
// primitive's vertices go; the vertex count already includes them.
GrVertex* GR_BeginPrimitive(int32_t semi, int32_t textured, uint32_t count, const BoundTexture* bound, int32_t single);
// VRAM transfers in order with the drawing around them. A fill first draws what is pending and
// covers its own area (as VramCopy_FillArea rounds it) in VRAM and on the render target; a move
// or a store first draws what is pending and brings its source back from the picture drawn this
// frame; what a load or a move writes is newer in VRAM than in the picture.
void GR_FillInOrder(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
void GR_LoadInOrder(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount);
void GR_MoveInOrder(const GpuRect* source, int32_t x, int32_t y);
void GR_StoreInOrder(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h);

// The debug label for splits opened from now on (0 none); reset with the splits.
void GR_SetLabel(uint32_t address);

// True, at most once per presented frame, when a 16-bit VRAM page overlaps env's draw area.
int32_t GR_CheckVramFeedback(uint16_t page, const DrawEnv* env);
// The feedback check may fire again in this frame (it does at every present by itself).
void GR_ClearVramFeedback();

// Sub-pixel placement (the PGXP setting).
int32_t GR_IsSubpixelEnabled();
// Keeps (x, y) for the key unless it lies outside [screen - 0.5, screen + 2) on either axis.
void GR_StoreSubpixel(uint32_t key, float x, float y);

// The frame in hand, for the renderer and for tests.
const GrVertex* GR_GetVertices();
uint32_t GR_GetVertexCount();
const DrawSplit* GR_GetSplits(); // index 0 is the sentinel
int32_t GR_GetSplitCount();

// Vertex builders. Polygon builders take their words in packet order; packet vertex i of a quad
// goes to slot QUAD_SLOTS[i], so that the four slots run round the quad's edge, and
// GR_TriangulateQuad then turns slots 0-3 into the six vertices 0, 1, 3, 1, 3, 2.
constexpr std::array<int32_t, 4> QUAD_SLOTS = {0, 1, 3, 2};

// Positions plus the position offset, then the sub-pixel correction.
void GR_SetPolygonPositions(GrVertex* vertices, const uint32_t* xy, int32_t count);
// Corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) plus the offset; no correction.
void GR_SetRectPositions(GrVertex* vertices, int32_t x, int32_t y, int32_t w, int32_t h);
void GR_ApplySubpixel(GrVertex* vertices, const uint32_t* xy, int32_t count);
// One line segment as a one-pixel-thick quad: all six vertices, untextured.
void GR_MakeLineQuad(GrVertex* vertices, uint32_t xy0, uint32_t xy1, uint32_t colour0, uint32_t colour1,
                     uint8_t dither);
void GR_SetVertexAttributes(GrVertex* vertices, int32_t count, uint16_t page, uint16_t clut, uint8_t multiplier,
                            uint8_t dither);
// u, v from the uv words, page (bit 14 removed), CLUT from the first uv word, multiplier 2.
void GR_SetPolygonTextured(GrVertex* vertices, const uint32_t* uv, int32_t count, uint16_t page, uint8_t dither);
void GR_SetPolygonUntextured(GrVertex* vertices, int32_t count, uint8_t dither);
// Colour words in packet order (r bits 0-7, g 8-15, b 16-23), or 0x808080 when raw.
void GR_SetPolygonColours(GrVertex* vertices, const uint32_t* colours, int32_t count, bool raw);
// Texels (u, v) to (u + w, v + h) on the four rect corners; u + w and v + h reach 256 at most.
void GR_SetSpriteTexcoords(GrVertex* vertices, int32_t u, int32_t v, int32_t w, int32_t h);
void GR_TriangulateQuad(GrVertex* vertices);
