// The model routines: the vertex pass that transforms, projects and lights a model's vertices
// into the screen-vertex and colour buffers, the polygon pass that writes its triangles into the
// primitive pool and ordering table, and the plane path's polygon pass that cuts them at a
// plane. Written as ordinary code over the coprocessor: no caller reads their registers or
// stack, only the coprocessor state each leaves and the packets. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct Model;
struct ModelVertex;
struct PrimPool;

// One projected vertex: the screen-XY word (x low, y high) and the 16-bit screen depth.
struct ScreenVertex {
    uint32_t xy;
    uint32_t z;
};
static_assert(sizeof(ScreenVertex) == 8);

// The drawing globals the routines read, which the scene drawing sets before each model.
struct HasmModelState {
    int32_t currentFade;   // 0 none, else the depth-cue factor that lighting takes instead
    int32_t keepSide;      // the plane path also draws the pieces behind its plane
    int32_t depthCue;      // the IR0 the plane path's vertex pass left
    uint32_t lastFullLine; // the frame counter when a full pool last cut a model short
    bool fullLineWritten;  // whether that line was written at all
    // Every command of the vertex and polygon passes goes through the GTE's registers, not only
    // those whose registers are read afterwards: the path the direct one is checked against.
    bool everyCommandThroughGte;
};
extern HasmModelState g_HasmModel;

// Colour-buffer offset from the start of the work area on the plane path.
constexpr uint32_t HASM_PLANE_COLOURS_OFFSET = 4224;

// The colour word that lights a vertex without a colour of its own.
constexpr uint32_t HASM_DEFAULT_LIGHT_COLOUR = 0x34FFFFFF;

// A vertex-colour word with this bit goes to the colour buffer as it stands.
constexpr uint32_t HASM_VERTEX_COLOUR_FINAL = 0x40000000;

// Every segment's vertices through camera x segment matrix, projected (three at a time where
// three remain) and lit by the light matrix brought into the segment's space. Returns the AND of
// the FLAG words after every projection (all ones when nothing was projected). Leaves the last
// segment's rotation, translation and light matrix loaded.
uint32_t Hasm_TransformModelVertices(const ModelVertex* vertices, ScreenVertex* screenVertices, const Model* model,
                                     const MathMatrix* cameraMatrix, const MathMatrix* segmentMatrices,
                                     const MathMatrix* lightMatrix, uint32_t* colourBuffer,
                                     const uint32_t* vertexColours);

// The model's polygons from the buffers of the vertex pass into the pool and table, with IR0
// holding the instance's depth-cue factor. Returns the pool's new next free address.
uint8_t* Hasm_DrawModelPolygons(const Model* model, const ScreenVertex* screenVertices, PrimPool* pool,
                                uint32_t* orderingTable, const uint32_t* colourBuffer);

// The plane path: plane-space vertices (8 bytes each, colours from byte 4224 of the same work
// area) cut at z = 0 and drawn through the matrix. Returns the pool's new next free address.
uint8_t* Hasm_DrawModelPolygonsPlane(const Model* model, const void* instance, const uint8_t* planeVertices,
                                     const MathMatrix* matrix, PrimPool* pool, uint32_t* orderingTable);
