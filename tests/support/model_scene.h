// A model drawn as the scene drawing draws one: the instance world with a frame's primitive pool,
// an object whose one model the object writer builds, its segment matrices (identity rotations
// with the given translations), a camera that looks down +z from 1000 units, a cleared ordering
// table of 3072 entries, and the buffers of the vertex pass. The packets a pass linked are read
// back from the table, nearest entry last as the GPU draws them.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/core/math_types.h"
#include "render/translated/hasm_models.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/object_writer.h"

#include <cstdint>
#include <vector>

struct Model;
struct Object;

constexpr int32_t MODEL_SCENE_ENTRIES = 3072;
constexpr int32_t MODEL_SCENE_DISTANCE = 1000;

struct ModelScene {
    Object* object = nullptr;
    Model* model = nullptr;
    MathMatrix* segmentMatrices = nullptr;
    MathMatrix camera{};
    MathMatrix light{};
    ScreenVertex* screen = nullptr;
    uint32_t* colours = nullptr;
    uint32_t* table = nullptr;
    PrimPool* pool = nullptr;
};

// The world, the GTE at its defaults with the screen centre (cx, cy) and projection 320, the
// current fade 0, and the model placed (through the load check).
ModelScene ModelScene_Start(const ObjectModelEntry& model, int32_t cx = 256, int32_t cy = 120);
// The same model placed again in the same world, with its own matrices and buffers.
ModelScene ModelScene_Another(const ModelScene& first, const ObjectModelEntry& model);
// A model of one segment owning the vertices, with these faces.
ObjectModelEntry ModelScene_OneSegment(std::vector<std::array<int16_t, 4>> vertices, std::vector<ObjectFace> faces,
                                       std::vector<std::array<uint8_t, 16>> textures = {});
// Every pass below runs twice from the same state, each command through the GTE and then on the
// direct path, and throws where the two leave anything different (buffers, packets, table, the
// GTE's registers); on by default, off for the benchmarks.
void ModelScene_CompareDirectPath(bool compare);
// The vertex pass with the scene's matrices; the segment matrices' translations as given.
uint32_t ModelScene_Transform(ModelScene& scene, const uint32_t* vertexColours = nullptr);
// The polygon pass with IR0 = depthCue; the pool's next free address follows.
void ModelScene_DrawPolygons(ModelScene& scene, int32_t depthCue = 0);
// Every packet linked into the table, in drawing order (entry 3071 first).
std::vector<DrawnPacket> ModelScene_Packets(const ModelScene& scene);
// A 16-byte texture record.
std::array<uint8_t, 16> ModelScene_Texture(uint32_t uvPalette, uint32_t uvPage, uint32_t uvBias, uint32_t colour);
// The benchmarks' model: a 16 x 10 grid of vertices in four segments, 300 triangles (some
// textured, some gouraud) facing the camera (-z).
constexpr int MODEL_SCENE_GRID_POLYGONS = 300;
ObjectModelEntry ModelScene_GridModel();
