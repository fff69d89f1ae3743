// Draw splits: runs of vertices drawn with one render state, and the frame's vertex array.
#pragma once

#include <cstdint>
#include <cstddef>

constexpr int MAX_DRAW_SPLITS = 4096;
constexpr int MAX_VERTEX_BUFFER_SIZE = 0x10000;

// One renderer vertex; also the layout of the vertex buffer.
struct GrVertex {
    int16_t x, y;       // screen position after the offset and the whole-pixel sub-pixel part
    int16_t page;       // texture page word, 0 untextured
    int16_t clut;       // CLUT word, 0 untextured
    uint8_t u, v;       // texel within the page
    uint8_t multiplier; // 1 untextured, 2 textured
    uint8_t dither;     // 1 = dither
    uint8_t r, g, b, a;
    int8_t texcoordOffsetX, texcoordOffsetY; // half texels
    int8_t subpixelX;                        // 0 none; negative: corrected, fraction (-1 - value) / 128
    int8_t subpixelY;                        // fraction value / 128
};
static_assert(sizeof(GrVertex) == 20);
static_assert(offsetof(GrVertex, page) == 4 && offsetof(GrVertex, u) == 8 && offsetof(GrVertex, r) == 12 &&
              offsetof(GrVertex, texcoordOffsetX) == 16 && offsetof(GrVertex, subpixelX) == 18);

struct DrawSplit {
    int16_t clipX, clipY, clipW, clipH;  // the draw area when the split opened
    uint8_t drawOnDisplay;               // 0: drawn off screen into VRAM
    int16_t textureWidth, textureHeight; // format 3 only
    int32_t blendMode;                   // 0 opaque, 1-4 semi-transparency rate + 1
    int32_t textureFormat;               // 0 4-bit, 1 8-bit, 2 16-bit, 3 RGBA
    uint32_t texture;                    // GL texture name
    int32_t singlePrimitive;             // drawn by Gpu_DrawPrimitive
    uint16_t firstVertex, vertexCount;
    const char* label;      // or null
    int32_t filterOverride; // -1 none, 0 nearest
};
