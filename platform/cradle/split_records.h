// The records that the draw splits hand to the renderer: the vertex layout of the GL vertex
// buffer, one draw split, and their limits.
#pragma once

#include "platform/api/gpu.h"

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
