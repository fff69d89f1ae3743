// Models as object files store them: the records that the engine walks when it builds an
// instance's hit primitives and when it moves an object's block, and those that drawing reads.
#pragma once

#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

// The three hit lists of one segment: model faces (12 bytes each), spheres (20) and boxes (28).
struct SegmentHitList {
    int32_t faceCount;
    ConsolePtr<uint8_t> faces;
    int32_t sphereCount;
    ConsolePtr<uint8_t> spheres;
    int32_t boxCount;
    ConsolePtr<uint8_t> boxes;
};
static_assert(sizeof(SegmentHitList) == 24);

constexpr uint32_t HIT_FACE_SIZE = 12;
constexpr uint32_t HIT_SPHERE_SIZE = 20;
constexpr uint32_t HIT_BOX_SIZE = 28;

struct ModelSegment {
    uint8_t drawing[8];
    uint16_t firstVertex;
    int16_t lastVertex; // MODEL_SEGMENT_NO_VERTICES: the segment owns none
    int16_t restTranslation[3];
    int16_t parent; // -1 none
    ConsolePtr<SegmentHitList> hitList;
};
static_assert(sizeof(ModelSegment) == 24);
static_assert(offsetof(ModelSegment, hitList) == 20 && offsetof(ModelSegment, firstVertex) == 8);
constexpr int16_t MODEL_SEGMENT_NO_VERTICES = -1;

// A vertex in its segment's space, and the entry of the normal table that lights it.
struct ModelVertex {
    int16_t x, y, z;
    uint16_t normal;
};
static_assert(sizeof(ModelVertex) == 8);

// Flag byte of a drawn face.
enum ModelFaceFlag : uint8_t {
    FACE_GOURAUD = 0x01,
    FACE_TEXTURED = 0x02,
    FACE_DEPTH_AVERAGE = 0x04, // ordered by the average depth of its corners, else the largest
    FACE_UNLIT = 0x08,         // the plane path draws its colour as it stands
    FACE_HIDDEN = 0x10,
};

// A drawn face (a polygon): three vertex indices, the face normal's entry of the normal table,
// its flags, and a colour word (red low, the GPU code on top) or the address of its texture
// record. Loaded data lies at 0x80000000 and above, so a word that is not positive as a signed
// number is a texture address.
struct ModelFace {
    uint16_t vertex[3];
    uint8_t normal;
    uint8_t flags;
    ConsolePtr<void> texture;
};
static_assert(sizeof(ModelFace) == 12 && offsetof(ModelFace, flags) == 7);

// The texture record of a polygon: uv and palette, uv and page, uv with the cut-out bit and the
// depth bias, and the colour the polygon is lit with.
struct PolygonTexture {
    uint32_t uvPalette;
    uint32_t uvPage;
    uint32_t uvBias;
    uint32_t colour;
};
static_assert(sizeof(PolygonTexture) == 16);
constexpr uint32_t TEXTURE_CUT_OUT = 0x100000;            // in uvBias: the overlays keep its holes
constexpr uint32_t TEXTURE_SEMI_TRANSPARENT = 0x02000000; // in colour: no fog or fade layers

// A row of a model's UV animations: the first word points at a 16-byte texture record of the
// model, whose frames follow it as further 16-byte records.
struct ModelEntry {
    ConsolePtr<uint8_t> target;
    int32_t frameCount;
    int32_t period;
};
static_assert(sizeof(ModelEntry) == 12);

// A model's UV animations: a count, then that many rows.
struct ModelUvAnimList {
    int32_t count;
};
inline ModelEntry* Model_UvAnimRows(ModelUvAnimList* list)
{
    return reinterpret_cast<ModelEntry*>(list + 1);
}

struct Model {
    int32_t vertexCount;
    ConsolePtr<void> vertices;
    int32_t normalCount;
    ConsolePtr<void> normals;
    int32_t faceCount;
    ConsolePtr<ModelFace> faces;
    int32_t segmentCount;
    ConsolePtr<ModelSegment> segments;
    ConsolePtr<ModelUvAnimList> uvAnims; // null none
    int16_t boundingRadius;
    int16_t checked;                  // MODEL_CHECKED once the load check took it; drawing refuses it otherwise
    ConsolePtr<uint8_t> textureFirst; // the model's 16-byte texture records, up to textureEnd
    ConsolePtr<uint8_t> textureEnd;
    ConsolePtr<void> extra;
    uint8_t unused52[8];
    ConsolePtr<void> colourTable;
};
static_assert(sizeof(Model) == 64);
static_assert(offsetof(Model, segments) == 28 && offsetof(Model, uvAnims) == 32 && offsetof(Model, textureFirst) == 40);

constexpr int16_t MODEL_CHECKED = 0x4D43;
// The screen-vertex buffers of the work area hold this many vertices before its colour region;
// a larger model is refused as its object loads.
constexpr int32_t MODEL_MAX_VERTICES = 528;
