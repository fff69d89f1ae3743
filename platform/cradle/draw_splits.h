// The frame's vertex array and draw splits between the packet parser and the OpenGL renderer,
// the vertex builders, and the sub-pixel cache that the geometry engine fills.
// A draw split is a run of consecutive vertices drawn with one set of render state; a split
// opens only when that state changes. Main thread only.
#pragma once

#include "platform/cradle/gpu.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_VERTEX_BUFFER_SIZE = 0x10000;
constexpr int32_t MAX_DRAW_SPLITS = 4096;
constexpr uint32_t SUBPIXEL_CACHE_SIZE = 0x10000;

// One renderer vertex; also the layout of the GL vertex buffer.
struct GrVertex {
    int16_t x; // screen position after the offset and the whole-pixel correction
    int16_t y;
    int16_t page; // texture page word; 0 when untextured
    int16_t clut; // CLUT word; 0 when untextured
    uint8_t u;    // texel within the page
    uint8_t v;
    uint8_t multiplier; // 1 untextured, 2 textured (0x80 is then neutral)
    uint8_t dither;     // 1 dithers the primitive
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;         // always 255
    int8_t texOffsetX; // half texels
    int8_t texOffsetY;
    int8_t subpixelX; // 0 uncorrected; negative: corrected, fraction (-1 - value) / 128
    int8_t subpixelY; // fraction value / 128
};
static_assert(sizeof(GrVertex) == 20);
static_assert(offsetof(GrVertex, page) == 4 && offsetof(GrVertex, clut) == 6 && offsetof(GrVertex, u) == 8);
static_assert(offsetof(GrVertex, multiplier) == 10 && offsetof(GrVertex, dither) == 11);
static_assert(offsetof(GrVertex, r) == 12 && offsetof(GrVertex, a) == 15 && offsetof(GrVertex, texOffsetX) == 16);
static_assert(offsetof(GrVertex, subpixelX) == 18 && offsetof(GrVertex, subpixelY) == 19);

enum SplitBlendMode : int32_t {
    BLEND_OPAQUE = 0, // 1-4: the texture page's semi-transparency rate plus 1
};
enum SplitTextureFormat : int32_t {
    TEXTURE_FORMAT_4BIT = 0,
    TEXTURE_FORMAT_8BIT = 1,
    TEXTURE_FORMAT_16BIT = 2,
    TEXTURE_FORMAT_RGBA = 3,
};
enum SplitFilterOverride : int32_t {
    FILTER_OVERRIDE_NONE = -1,
    FILTER_OVERRIDE_NEAREST = 0,
};

// One draw batch: the vertices firstVertex .. firstVertex + vertexCount - 1.
struct DrawSplit {
    GpuRect clip;          // draw area when the split opened
    uint8_t drawOnDisplay; // its "dfe" flag
    uint8_t drawEnvExtra;  // the draw environment's extra byte, carried along
    int16_t textureWidth;  // format 3 only
    int16_t textureHeight;
    int32_t blendMode;       // SplitBlendMode
    int32_t textureFormat;   // SplitTextureFormat; 0xFFFF in the sentinel split 0
    uint32_t texture;        // GL texture name
    int32_t singlePrimitive; // 1 for primitives drawn one by one (selects the stencil rule)
    uint16_t firstVertex;
    uint16_t vertexCount;
    uint32_t label;         // console address of a zero-terminated debug label, 0 none
    int32_t filterOverride; // SplitFilterOverride
};
static_assert(sizeof(DrawSplit) == 44);
static_assert(offsetof(DrawSplit, drawOnDisplay) == 8 && offsetof(DrawSplit, textureWidth) == 10);
static_assert(offsetof(DrawSplit, blendMode) == 16 && offsetof(DrawSplit, textureFormat) == 20);
static_assert(offsetof(DrawSplit, texture) == 24 && offsetof(DrawSplit, singlePrimitive) == 28);
static_assert(offsetof(DrawSplit, firstVertex) == 32 && offsetof(DrawSplit, vertexCount) == 34);
static_assert(offsetof(DrawSplit, label) == 36 && offsetof(DrawSplit, filterOverride) == 40);

// Precise screen position of one transformed vertex, keyed by its whole-pixel position.
struct SubpixelCacheEntry {
    uint32_t key;   // y << 16 | x & 0xFFFF, as the geometry engine output it
    uint32_t frame; // presented-frame count when stored
    float x;
    float y;
};

// Opens a new split when the state of the next primitive differs from the current split's.
// Textured list-mode primitives that sample the area being drawn first draw what is pending
// and copy the picture back into VRAM.
void AddSplit(int32_t semi, int32_t textured);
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
// AddSplit (which draws what is pending when the split table is full), and returns where the primitive's vertices go;
// the vertex count already includes them.
GrVertex* GR_BeginPrimitive(int32_t semi, int32_t textured, uint32_t count);
// The debug label for splits opened from now on (0 none); reset with the splits.
void GR_SetLabel(uint32_t address);

// True, at most once per presented frame, when a 16-bit VRAM page overlaps env's draw area.
int32_t GR_CheckVramFeedback(uint16_t page, const DrawEnv* env);
// Called at every present: the feedback check may fire again.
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
void GR_MakeLineQuad(GrVertex* vertices, uint32_t xy0, uint32_t xy1, uint32_t colour0, uint32_t colour1);
void GR_SetVertexAttributes(GrVertex* vertices, int32_t count, uint16_t page, uint16_t clut, uint8_t multiplier,
                            uint8_t dither);
// u, v from the uv words, page (bit 14 removed), CLUT from the first uv word, multiplier 2.
void GR_SetPolygonTextured(GrVertex* vertices, const uint32_t* uv, int32_t count, uint16_t page, uint8_t dither);
void GR_SetPolygonUntextured(GrVertex* vertices, int32_t count, uint8_t dither);
// Colour words in packet order (r bits 0-7, g 8-15, b 16-23), or 0x808080 when raw.
void GR_SetPolygonColours(GrVertex* vertices, const uint32_t* colours, int32_t count, bool raw);
void GR_SetSpriteTexcoords(GrVertex* vertices, uint32_t uv, int32_t w, int32_t h);
void GR_TriangulateQuad(GrVertex* vertices);

inline void GR_SetTrianglePositions(GrVertex* vertices, const uint32_t* xy)
{
    GR_SetPolygonPositions(vertices, xy, 3);
}
inline void GR_SetQuadPositions(GrVertex* vertices, const uint32_t* xy)
{
    GR_SetPolygonPositions(vertices, xy, 4);
}
inline void GR_SetTriangleTextured(GrVertex* vertices, const uint32_t* uv, uint16_t page, uint8_t dither)
{
    GR_SetPolygonTextured(vertices, uv, 3, page, dither);
}
inline void GR_SetQuadTextured(GrVertex* vertices, const uint32_t* uv, uint16_t page, uint8_t dither)
{
    GR_SetPolygonTextured(vertices, uv, 4, page, dither);
}
inline void GR_SetTriangleUntextured(GrVertex* vertices, uint8_t dither)
{
    GR_SetPolygonUntextured(vertices, 3, dither);
}
inline void GR_SetQuadUntextured(GrVertex* vertices, uint8_t dither)
{
    GR_SetPolygonUntextured(vertices, 4, dither);
}
inline void GR_SetTriangleColours(GrVertex* vertices, const uint32_t* colours, bool raw)
{
    GR_SetPolygonColours(vertices, colours, 3, raw);
}
inline void GR_SetQuadColours(GrVertex* vertices, const uint32_t* colours, bool raw)
{
    GR_SetPolygonColours(vertices, colours, 4, raw);
}
