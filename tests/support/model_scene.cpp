/*
 * Sets up one model in a small game world and runs the two model passes on it, the vertex pass and
 * then the polygon pass. ModelScene_Start has to come first, because it starts the world and
 * resets the GTE and g_HasmModel, which the passes share. ModelScene_Transform then fills the
 * screen vertices and colours that ModelScene_DrawPolygons turns into packets, and
 * ModelScene_Packets reads those back from the ordering table. Both passes go through BothPaths,
 * which rewinds the shared state between two runs and throws if their outcomes differ.
 */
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
#include "platform/cradle/gte.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The block comes zeroed from the game's own pool, so T must be a type for which zero bytes are a
// valid value. The scene keeps plain pointers to such blocks and does not free them.
template <typename T> T* Allocate(uint32_t count)
{
    auto* block = static_cast<T*>(Mem_Alloc(uint32_t(sizeof(T) * count), MEM_TYPE_GAME_LOOP));
    if (!block)
        throw std::runtime_error("model scene: no room in the memory pool");
    std::memset(static_cast<void*>(block), 0, sizeof(T) * count);
    return block;
}

// Fills in what belongs to one model and leaves camera, light, table and pool alone, so that
// ModelScene_Another can keep those of the first scene.
void Place(ModelScene& scene, const ObjectModelEntry& model)
{
    ObjectDescription description;
    description.name = "modeltst";
    description.models = {model};
    scene.object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    scene.model = scene.object->models.get()[0];
    // A model with no segments still gets one matrix, so the passes have a valid pointer.
    const int32_t segments = std::max<int32_t>(scene.model->segmentCount, 1);
    scene.segmentMatrices = Allocate<MathMatrix>(uint32_t(segments));
    // 4096 is 1.0 in the GTE's fixed point. The translations stay at the zero that Allocate left.
    for (int32_t s = 0; s < segments; ++s)
        scene.segmentMatrices[s].m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
    scene.screen = Allocate<ScreenVertex>(MODEL_MAX_VERTICES);
    scene.colours = Allocate<uint32_t>(MODEL_MAX_VERTICES);
}

bool s_CompareDirectPath = true;

// The registers as anything reads them afterwards, and the interpreter's wide sums.
struct GteView {
    std::array<uint32_t, 32> data, control;
    int32_t sf;
    int64_t mac0Wide, mac3Wide;
    bool operator==(const GteView&) const = default;
};
GteView ReadGte()
{
    GteView view{};
    for (int reg = 0; reg < 32; ++reg) {
        view.data[reg] = Gte_ReadData(reg);
        view.control[reg] = Gte_ReadControl(reg);
    }
    // These three are not among the 64 registers read above, so they are taken from the emulated
    // state directly.
    view.sf = g_GteRegisters.sf;
    view.mac0Wide = g_GteRegisters.mac0Wide;
    view.mac3Wide = g_GteRegisters.mac3Wide;
    return view;
}

// What a pass leaves besides the pool's packets.
struct PassOutcome {
    GteView gte;
    HasmModelState model;
    std::vector<ScreenVertex> screen;
    std::vector<uint32_t> colours, table, packets;
    uint32_t result;
};

// Runs the pass twice from the same state: every command through the GTE, then the direct path,
// which must leave the same.
template <typename Run> uint32_t BothPaths(ModelScene& scene, Run run)
{
    // With the comparison off the pass runs once, on whichever path g_HasmModel already selects.
    if (!s_CompareDirectPath)
        return run();
    const int32_t vertices = scene.model->vertexCount;
    const GteRegisters registers = g_GteRegisters;
    const HasmModelState state = g_HasmModel;
    const std::vector<ScreenVertex> screen(scene.screen, scene.screen + vertices);
    const std::vector<uint32_t> colours(scene.colours, scene.colours + vertices);
    const std::vector<uint32_t> table(scene.table, scene.table + MODEL_SCENE_ENTRIES);
    uint8_t* const next = scene.pool->next;
    // Copies everything out, since the second run overwrites the same buffers. The pass is the
    // argument of the call, so it has finished before the body reads anything. The packets are the
    // words between the old and the new free address: 40 bytes written give 10 words.
    const auto outcome = [&](uint32_t result) {
        const auto* packets = reinterpret_cast<const uint32_t*>(next);
        return PassOutcome{ReadGte(),
                           g_HasmModel,
                           {scene.screen, scene.screen + vertices},
                           {scene.colours, scene.colours + vertices},
                           {scene.table, scene.table + MODEL_SCENE_ENTRIES},
                           {packets, packets + (scene.pool->next.get() - next) / 4},
                           result};
    };
    g_HasmModel.everyCommandThroughGte = true;
    const PassOutcome emulated = outcome(run());
    g_GteRegisters = registers;
    // This also puts everyCommandThroughGte back to its value before the call; left set, the
    // second run would repeat the first path and the comparison would prove nothing.
    g_HasmModel = state;
    std::copy(screen.begin(), screen.end(), scene.screen);
    std::copy(colours.begin(), colours.end(), scene.colours);
    // Packets are linked into the entries already there, so without this the second run would
    // chain onto the first run's packets.
    std::copy(table.begin(), table.end(), scene.table);
    // Both runs must write at the same addresses, because the links in the table and in the
    // packets depend on them and are compared word for word.
    scene.pool->next = next;
    const PassOutcome direct = outcome(run());
    const auto same = [](const ScreenVertex& a, const ScreenVertex& b) { return a.xy == b.xy && a.z == b.z; };
    // The loop below names only the first difference, in this order. Of g_HasmModel just the
    // full-pool line is compared, as the path flag differs by design.
    const std::pair<bool, const char*> checks[] = {
        {direct.gte == emulated.gte, "the GTE's registers"},
        {direct.result == emulated.result, "the result"},
        {std::equal(direct.screen.begin(), direct.screen.end(), emulated.screen.begin(), same), "the screen vertices"},
        {direct.colours == emulated.colours, "the colours"},
        {direct.table == emulated.table, "the ordering table"},
        {direct.packets == emulated.packets, "the packets"},
        {direct.model.lastFullLine == emulated.model.lastFullLine &&
             direct.model.fullLineWritten == emulated.model.fullLineWritten,
         "the full-pool line"},
    };
    for (const auto& [equal, what] : checks)
        if (!equal)
            throw std::runtime_error(std::string("model scene: the direct path and the GTE path differ in ") + what);
    // The scene, the pool and the registers are left as the direct run made them.
    return direct.result;
}

} // namespace

void ModelScene_CompareDirectPath(bool compare)
{
    s_CompareDirectPath = compare;
}

ModelScene ModelScene_Start(const ObjectModelEntry& model, int32_t cx, int32_t cy)
{
    // Must precede Place and the table's allocation, which take their memory from the world's
    // pool.
    AnimInstance_StartWorld();
    g_HasmModel = {};
    Gte_InitGeometry();
    Hasm_SetScreenOffset(cx, cy);
    Hasm_SetProjection(320);
    // No depth cue unless a test loads one.
    Gte_WriteControl(0, GTE_DQA);
    // The GTE derives its depth cue factor as DQB plus DQA times a term that falls with distance,
    // so two zeros give 0 at any depth.
    Gte_WriteControl(0, GTE_DQB);
    ModelScene scene;
    Place(scene, model);
    scene.camera.m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
    // With projection 320 and this distance of 1000, a vertex at x = 100, z = 0 lands about 32
    // pixels right of the centre.
    scene.camera.t = {0, 0, MODEL_SCENE_DISTANCE};
    scene.table = Allocate<uint32_t>(MODEL_SCENE_ENTRIES);
    // In a reverse-cleared table each entry links to the one below it, so drawing starts at the
    // last entry and ends at entry 0.
    Gpu_ClearOrderingTableReverse(scene.table, MODEL_SCENE_ENTRIES);
    scene.pool = Game_GetTracker()->primPool;
    return scene;
}

ModelScene ModelScene_Another(const ModelScene& first, const ObjectModelEntry& model)
{
    // Camera and light are copied by value, but the table and pool are the same ones, so
    // ModelScene_Packets on either scene returns the packets of both.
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
    // The last vertex is inclusive: four vertices give 3, an empty list gives -1. It is taken
    // before the move below hands the contents away.
    model.segments[0].lastVertex = int16_t(vertices.size()) - 1;
    model.vertices = std::move(vertices);
    model.faces = std::move(faces);
    model.textureRecords = std::move(textures);
    return model;
}

uint32_t ModelScene_Transform(ModelScene& scene, const uint32_t* vertexColours)
{
    return BothPaths(scene, [&] {
        return Hasm_TransformModelVertices(HostPointerOf<ModelVertex>(scene.model->vertices.address), scene.screen,
                                           scene.model, &scene.camera, scene.segmentMatrices, &scene.light,
                                           scene.colours, vertexColours);
    });
}

void ModelScene_DrawPolygons(ModelScene& scene, int32_t depthCue)
{
    // Written before BothPaths saves the registers, so that both runs start with this IR0.
    Gte_WriteData(uint32_t(depthCue), GTE_IR0);
    BothPaths(scene, [&] {
        // The new free address is stored inside the run, because BothPaths measures the packets by
        // it.
        scene.pool->next = Hasm_DrawModelPolygons(scene.model, scene.screen, scene.pool, scene.table, scene.colours);
        return 0u;
    });
}

std::vector<DrawnPacket> ModelScene_Packets(const ModelScene& scene)
{
    return PacketTable_Packets(scene.table, MODEL_SCENE_ENTRIES);
}

std::array<uint8_t, 16> ModelScene_Texture(uint32_t uvPalette, uint32_t uvPage, uint32_t uvBias, uint32_t colour)
{
    std::array<uint8_t, 16> bytes{};
    const uint32_t words[4] = {uvPalette, uvPage, uvBias, colour};
    // The words keep the host's byte order: on a little-endian machine colour 0x34808080 ends the
    // record as 80 80 80 34.
    std::memcpy(bytes.data(), words, 16);
    return bytes;
}

ObjectModelEntry ModelScene_GridModel()
{
    ObjectModelEntry model;
    constexpr int W = 16, H = 10;
    // Vertices go row by row, so column x of row y has index y * 16 + x, which the faces below
    // count on.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            model.vertices.push_back(
                {int16_t(x * 20 - 150), int16_t(y * 20 - 90), int16_t((x * y) % 7), int16_t((x + y) % 244)});
    model.segments.resize(4);
    for (int s = 0; s < 4; ++s) {
        // Four times 40 covers the 160 vertices exactly, so a change of W or H has to be matched
        // here. A segment holds two and a half rows, so some triangles span two segments.
        model.segments[s].firstVertex = uint16_t(s * 40);
        model.segments[s].lastVertex = int16_t(s * 40 + 39);
    }
    model.textureRecords = {ModelScene_Texture(0, 10 << 16, 0, 0x34808080)};
    for (int y = 0; y + 1 < H && int(model.faces.size()) < MODEL_SCENE_GRID_POLYGONS; ++y)
        for (int x = 0; x + 1 < W && int(model.faces.size()) < MODEL_SCENE_GRID_POLYGONS; ++x) {
            const uint16_t v = uint16_t(y * W + x);
            // The first cell gives the triangles (0, 16, 1) and (1, 16, 17), which share the edge
            // from 1 to 16.
            for (int half = 0; half < 2; ++half) {
                ObjectFace face;
                face.a = v;
                // Both halves wound the way that faces the camera.
                face.a = half ? uint16_t(v + 1) : v;
                face.b = uint16_t(v + W);
                face.c = half ? uint16_t(v + W + 1) : uint16_t(v + 1);
                face.flags = uint8_t((x % 3 == 0 ? FACE_TEXTURED : 0) | (y % 2 ? FACE_GOURAUD : 0));
                face.texture = (face.flags & FACE_TEXTURED) ? 0 : -1;
                // The top byte is the GPU's code for a triangle, 0x30 gouraud and 0x20 flat.
                face.colour = (face.flags & FACE_GOURAUD) ? 0x30808080 : 0x20808080;
                face.normal = uint8_t((x * 7 + y) % 244);
                model.faces.push_back(face);
            }
        }
    // The grid has 15 x 9 cells and so 270 triangles; the last one is repeated 30 times to reach
    // 300.
    while (int(model.faces.size()) < MODEL_SCENE_GRID_POLYGONS)
        model.faces.push_back(model.faces.back());
    return model;
}
