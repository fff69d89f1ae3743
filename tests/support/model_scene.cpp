#include "tests/support/model_scene.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/support/anim_instance.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/instance_world.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

template <typename T> T* Allocate(uint32_t count)
{
    auto* block = static_cast<T*>(Mem_Alloc(uint32_t(sizeof(T) * count), MEM_TYPE_GAME_LOOP));
    if (!block)
        throw std::runtime_error("model scene: no room in the memory pool");
    std::memset(static_cast<void*>(block), 0, sizeof(T) * count);
    return block;
}

void Place(ModelScene& scene, const ObjectModelEntry& model)
{
    ObjectDescription description;
    description.name = "modeltst";
    description.models = {model};
    scene.object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    scene.model = scene.object->models.get()[0];
    const int32_t segments = std::max<int32_t>(scene.model->segmentCount, 1);
    scene.segmentMatrices = Allocate<MathMatrix>(uint32_t(segments));
    for (int32_t s = 0; s < segments; ++s)
        scene.segmentMatrices[s].m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
    scene.screen = Allocate<ScreenVertex>(MODEL_MAX_VERTICES);
    scene.colours = Allocate<uint32_t>(MODEL_MAX_VERTICES);
}

} // namespace

ModelScene ModelScene_Start(const ObjectModelEntry& model, int32_t cx, int32_t cy)
{
    AnimInstance_StartWorld();
    g_HasmModel = {};
    Gte_InitGeometry();
    Hasm_SetScreenOffset(cx, cy);
    Hasm_SetProjection(320);
    // No depth cue unless a test loads one.
    Gte_WriteControl(0, GTE_DQA);
    Gte_WriteControl(0, GTE_DQB);
    ModelScene scene;
    Place(scene, model);
    scene.camera.m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
    scene.camera.t = {0, 0, MODEL_SCENE_DISTANCE};
    scene.table = Allocate<uint32_t>(MODEL_SCENE_ENTRIES);
    Gpu_ClearOrderingTableReverse(scene.table, MODEL_SCENE_ENTRIES);
    scene.pool = Game_GetTracker()->primPool;
    return scene;
}

ModelScene ModelScene_Another(const ModelScene& first, const ObjectModelEntry& model)
{
    ModelScene scene = first;
    Place(scene, model);
    return scene;
}

ObjectModelEntry ModelScene_OneSegment(std::vector<std::array<int16_t, 4>> vertices, std::vector<ObjectFace> faces,
                                       std::vector<std::array<uint8_t, 16>> textures)
{
    ObjectModelEntry model;
    model.segments.resize(1);
    model.segments[0].firstVertex = 0;
    model.segments[0].lastVertex = int16_t(vertices.size()) - 1;
    model.vertices = std::move(vertices);
    model.faces = std::move(faces);
    model.textureRecords = std::move(textures);
    return model;
}

uint32_t ModelScene_Transform(ModelScene& scene, const uint32_t* vertexColours)
{
    return Hasm_TransformModelVertices(HostPointerOf<ModelVertex>(scene.model->vertices.address), scene.screen,
                                       scene.model, &scene.camera, scene.segmentMatrices, &scene.light, scene.colours,
                                       vertexColours);
}

void ModelScene_DrawPolygons(ModelScene& scene, int32_t depthCue)
{
    Gte_WriteData(uint32_t(depthCue), GTE_IR0);
    scene.pool->next = Hasm_DrawModelPolygons(scene.model, scene.screen, scene.pool, scene.table, scene.colours);
}

std::vector<DrawnPacket> ModelScene_Packets(const ModelScene& scene)
{
    return PacketTable_Packets(scene.table, MODEL_SCENE_ENTRIES);
}

std::array<uint8_t, 16> ModelScene_Texture(uint32_t uvPalette, uint32_t uvPage, uint32_t uvBias, uint32_t colour)
{
    std::array<uint8_t, 16> bytes{};
    const uint32_t words[4] = {uvPalette, uvPage, uvBias, colour};
    std::memcpy(bytes.data(), words, 16);
    return bytes;
}
