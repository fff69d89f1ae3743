/*
 * Sets up a small engine world in which effects can be stepped and drawn without a running game,
 * then puts the engine's shared state back. The start call saves the tracker's and camera's
 * pointers in a file-level slot, installs blocks of its own and starts the effects. The placing
 * functions then build objects and instances for records to hang on. A test steps the effects,
 * draws them into the scene's table and reads the packets or list lengths back, clearing the frame
 * between draws it wants to see apart. Each start needs its end before the next start.
 */
#include "tests/support/fx_scene.h"

#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "render/effects.h"
#include "render/effects/fx_tracker.h"
#include "render/effects/rings.h"
#include "render/effects/ribbons.h"
#include "render/effects/spiral_gauge.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/support/instance_world.h"
#include "common/settings_record.h"
#include "world/camera.h"

#include <cstring>

namespace {

// What FxScene_End puts back. There is one slot, so a second FxScene_Start before the end would
// save the first scene's pointers over the real ones.
struct Saved {
    PrimPool* pool;
    uint32_t* table;
    void* work;
    ConsolePtr<MathMatrix> camera;
    ConsolePtr<MathMatrix> cameraMatrices[2];
    int32_t fpsLimit;
};
Saved s_saved;

// The head is a link of its own and not a prim, so counting starts at the node after it and an
// empty list gives 0.
int32_t CountList(const FxLink* head)
{
    int32_t n = 0;
    for (const FxLink* node = head->next; node; node = node->next)
        ++n;
    return n;
}

// The face uses texture record 0, so a model with a textured face needs a count of at least 1.
// Without the face the model has records alone, no vertices or segments.
ObjectModelEntry TexturedModel(int32_t count, bool texturedFace)
{
    ObjectModelEntry model;
    for (int32_t n = 0; n < count; ++n)
        model.textureRecords.push_back(FxScene_TextureRecord(n));
    if (texturedFace) {
        model.vertices = {{-8, -8, 0, 0}, {8, -8, 0, 0}, {-8, 8, 0, 0}, {8, 8, 0, 0}};
        model.segments = {ObjectHitSegment{}};
        model.segments[0].firstVertex = 0;
        model.segments[0].lastVertex = 3;
        ObjectFace face;
        face.a = 0;
        face.b = 1;
        face.c = 2;
        face.flags = 0x02;
        face.texture = 0;
        model.faces = {face};
    }
    return model;
}

} // namespace

std::array<uint8_t, 16> FxScene_TextureRecord(int32_t n)
{
    // The mask wraps u after sixteen records: record 3 starts at u 48 and ends at 63, record 15 at
    // 240 and 255, record 16 at 0 again. The start never passes 240, so adding 15 can't carry into
    // the v byte.
    const uint32_t u = uint32_t(16 * n) & 0xFF;
    const uint32_t words[4] = {u | 0u << 8 | (0x7700u + uint32_t(n)) << 16, (u + 15) | 0u << 8 | 0x0108u << 16,
                               u | 15u << 8, 0x00808080};
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), words, 16);
    return bytes;
}

FxScene FxScene_Start()
{
    InstanceWorld_Start();
    FxScene scene;
    scene.tracker = Game_GetTracker();
    // Taken after InstanceWorld_Start and before the first assignment below, so the end restores
    // that world's values.
    s_saved = {scene.tracker->primPool,
               scene.tracker->orderingTable,
               scene.tracker->terrainWorkArea,
               Camera_GetState()->matrix,
               {Camera_GetState()->drawMatrices[0], Camera_GetState()->drawMatrices[1]},
               g_PortSettings.fpsLimit};
    g_PortSettings.fpsLimit = 60;
    scene.view = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
    *scene.view = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 0}};
    Camera_GetState()->matrix = scene.view;
    // Each draw matrix gets its own block with a copy of the view's values, so a test that later
    // edits scene.view must change these too if drawing is to follow.
    for (ConsolePtr<MathMatrix>& matrix : Camera_GetState()->drawMatrices) {
        matrix = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
        *matrix = *scene.view;
    }
    Camera_GetState()->rotation = {0, 0, 0};
    Camera_GetState()->positionChange = {0, 0, 0};
    // The packet bytes lie directly behind the pool's header in one block; FxScene_ClearFrame
    // relies on this layout.
    scene.pool = static_cast<PrimPool*>(Mem_Alloc(sizeof(PrimPool) + FX_SCENE_POOL_BYTES, MEM_TYPE_GAME_LOOP));
    scene.table = static_cast<PacketTag*>(Mem_Alloc(FX_SCENE_ENTRIES * 4, MEM_TYPE_GAME_LOOP));
    scene.tracker->primPool = scene.pool;
    scene.tracker->orderingTable = scene.table;
    scene.tracker->terrainWorkArea = Mem_Alloc(8192, MEM_TYPE_GAME_LOOP);
    scene.tracker->frameMilliseconds = 33;
    scene.tracker->drawBuffer = 0;
    scene.tracker->displayBuffer = 0;
    // Needs the pool and table allocated above.
    FxScene_ClearFrame(scene);
    // Comes before the offset and projection so that the scene's values are the last ones written.
    Gte_InitGeometry();
    Hasm_SetScreenOffset(256, 120);
    Hasm_SetProjection(320);
    Fx_ForgetGauge();
    Fx_Init(scene.tracker);
    scene.fx = Fx_GetTracker();
    g_Fx.windStrength = g_Fx.windAngle = g_Fx.windX = g_Fx.windY = 0;
    return scene;
}

void FxScene_End(FxScene& scene)
{
    // Asks for the first record afresh each time, since a freed record's next pointer must not be
    // followed. The loop ends because freeing takes the record off the list.
    while (FxRecord* r = Fx_FirstRecord())
        Fx_FreeRecord(r);
    Fx_EndSoleRibbon(0, nullptr);
    Fx_SetBladeInstance(nullptr);
    Fx_Init(scene.tracker);
    Fx_ForgetGauge();
    Gte_InitGeometry();
    Object_ClearNamed();
    // The pointers go back only after the effects are torn down and restarted, which is done with
    // the scene's own tracker setup.
    scene.tracker->primPool = s_saved.pool;
    scene.tracker->orderingTable = s_saved.table;
    scene.tracker->terrainWorkArea = s_saved.work;
    Camera_GetState()->matrix = s_saved.camera;
    Camera_GetState()->drawMatrices[0] = s_saved.cameraMatrices[0];
    Camera_GetState()->drawMatrices[1] = s_saved.cameraMatrices[1];
    g_PortSettings.fpsLimit = s_saved.fpsLimit;
}

void FxScene_ClearFrame(FxScene& scene)
{
    // The limit stands 48 bytes short of the block's end: 131072 - 48 leaves 131024 bytes below
    // it, and the last 48 are still inside the allocation.
    auto* data = reinterpret_cast<uint8_t*>(scene.pool + 1);
    *scene.pool = {0, data, data + FX_SCENE_POOL_BYTES - 48};
    Gpu_ClearOrderingTableReverse(scene.table, FX_SCENE_ENTRIES);
}

Object* FxScene_PlaceParticleObject(int32_t count, const ParticleTablesDescription& tables)
{
    ObjectDescription description;
    description.name = "particle";
    description.models = {TexturedModel(count, false)};
    // The tables must join the description before ObjectWriter_Build turns it into the object's
    // bytes.
    ParticleTables_AddTo(description, tables);
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

Object* FxScene_PlaceWaterObject(int32_t count)
{
    ObjectDescription description;
    description.name = "waterfx_";
    description.models = {TexturedModel(count, true), TexturedModel(count, true), TexturedModel(count, false)};
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

Object* FxScene_PlaceModelObject(const std::vector<FxModelSegment>& segments, const std::vector<ObjectFace>& faces,
                                 uint32_t flags, const std::vector<uint32_t>& data, int16_t boundingRadius)
{
    ObjectDescription description;
    description.name = "fxthing";
    description.flags = flags;
    description.data = data;
    ObjectModelEntry model;
    uint16_t first = 0;
    // Vertices of all segments are joined into one list, and faces index that list, not a
    // segment's own. With segments of 4 and 3 vertices, the first owns 0 to 3 and the second 4 to
    // 6.
    for (const FxModelSegment& s : segments) {
        ObjectHitSegment segment;
        segment.rest = s.rest;
        // The first segment is the root; the others all hang directly from it.
        segment.parent = model.segments.empty() ? -1 : 0;
        segment.firstVertex = first;
        // A segment without vertices gets -1 as its last, which is below its first and so makes an
        // empty range.
        segment.lastVertex = s.vertices.empty() ? -1 : int16_t(first + s.vertices.size() - 1);
        for (const auto& v : s.vertices)
            model.vertices.push_back(v);
        first = uint16_t(first + s.vertices.size());
        model.segments.push_back(segment);
    }
    model.faces = faces;
    model.boundingRadius = boundingRadius;
    model.textureRecords = {FxScene_TextureRecord(0)};
    description.models = {model};
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

Instance* FxScene_Place(Object* object, int16_t x, int16_t y, int16_t z)
{
    Instance* instance = InstanceWorld_Place(object, x, y, z);
    instance->flags |= 0x200;
    // An object without models gives null here, and the loop below then leaves the matrices alone.
    const Model* model = object->modelCount > 0 ? object->models.get()[0] : nullptr;
    // Both sets get the same positions, so the instance shows no movement since the previous
    // frame.
    for (ConsolePtr<void>* set : {&instance->matrices, &instance->oldMatrices}) {
        auto* matrices = static_cast<MathMatrix*>(set->get());
        for (int32_t i = 0; model && i < model->segmentCount; ++i) {
            const int16_t* rest = model->segments[i].restTranslation;
            // Offsets are added to the position directly, not chained through parents: at x = 100,
            // a rest of 20 puts the segment at 120 whatever segment 0's rest is.
            matrices[i].t = {x + rest[0], y + rest[1], z + rest[2]};
        }
    }
    return instance;
}

// The ribbon and beam span segments 0 and 1, so their instance needs a model with at least two. An
// unlisted type adds nothing and returns null.
FxRecord* FxScene_AddRecord(Instance* instance, uint8_t type)
{
    const MathVector centre = instance->position;
    switch (type) {
    case FX_RECORD_RIBBON:
        return &Fx_AddRibbon(instance, 0, 1, FX_RIBBON_RANGE, -1, 8, 0, 0x808080, 0)->header;
    case FX_RECORD_EMITTER: {
        FxEmitter* e = Fx_AddSegmentEmitter(instance, 0);
        e->header.time = -1;
        e->rate = 1;
        e->life = 8;
        e->size = 16;
        e->startColour = 0x404040;
        // The emitter is linked here by hand, once its fields are filled in.
        Fx_LinkRecord(&e->header);
        return &e->header;
    }
    case FX_RECORD_PLANE_FADE:
        return &Fx_AddPlaneFade(instance, 8400, nullptr, 0, 1)->header;
    case FX_RECORD_COLOUR_CYCLE:
        return &Fx_AddColourCycle(instance, 0, nullptr, 1, 10, 20, 20)->header;
    case FX_RECORD_FLASH_RING:
        return &Fx_AddFlashRing(instance, &centre, nullptr, -1, 10, 200, 100, 10, 20, 4096, 0, 0, 0, 0, 0xFFFFFF, 0, 0,
                                -1, 0)
                    ->header;
    case FX_RECORD_BEAM:
        return &Fx_AddSegmentBeam(instance, 0, 1, 0xFFFFFF)->header;
    case FX_RECORD_HALO:
        return &Fx_AddPulsingHalo(instance, 60, nullptr, 20, 0, 64, 0xFFFFFF)->header;
    case FX_RECORD_ARC:
        return &Fx_AddLightningArc(instance, -1, 0, 64, 10, 4, 8, 16, 0, 0xFFFFFF, 0x808080)->header;
    case FX_RECORD_SCREEN_TINT: {
        FxScreenTint* tint = Fx_AddScreenTint(0x404040, 256, 512, 1024);
        // The tint is created without an instance, so its owner is set afterwards.
        tint->header.instance = instance;
        return &tint->header;
    }
    default:
        return nullptr;
    }
}

void FxScene_Steps(FxScene& scene, int32_t frames, int32_t timeFactor)
{
    for (int32_t i = 0; i < frames; ++i) {
        // Set again before each step, so every step starts from the caller's factor: 2048 is half
        // a normal frame. Afterwards it returns to 4096, even when no frames were asked for.
        scene.tracker->frameTimeMultiplier = timeFactor;
        Fx_ProcessAll(scene.tracker);
    }
    scene.tracker->frameTimeMultiplier = 4096;
}

// Clears nothing first, so drawing twice without FxScene_ClearFrame adds to the same pool and
// table.
void FxScene_Draw(FxScene& scene)
{
    Fx_DrawPrims(scene.tracker, scene.table);
}

std::vector<DrawnPacket> FxScene_Packets(const FxScene& scene)
{
    return PacketTable_Packets(scene.table, FX_SCENE_ENTRIES);
}

int32_t FxScene_Count3D(const FxScene& scene)
{
    return CountList(&scene.fx->list3D);
}

int32_t FxScene_CountParticles(const FxScene& scene)
{
    return CountList(&scene.fx->listParticles);
}

int32_t FxScene_CountFree(const FxScene& scene)
{
    return CountList(&scene.fx->freePrims);
}

int32_t FxScene_CountRecords()
{
    int32_t n = 0;
    // Unlike the prim lists this one has no separate head: the first node is already a record and
    // counts.
    for (const FxRecord* r = Fx_FirstRecord(); r; r = r->next)
        ++n;
    return n;
}
