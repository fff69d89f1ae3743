/*
 * Sets up one unit to be drawn on its own and reads back what the drawing left. SceneWorld_Start
 * comes first: it starts the world, places the unit and returns the table and pool that later
 * calls reuse. SceneWorld_Look then works on the global camera, not on the SceneWorld, and
 * SceneWorld_Draw fills the table that SceneWorld_Packets reads. A world can be drawn again after
 * another look, and each drawing replaces the one before.
 */
#include "tests/support/scene_world.h"

#include "game/main/game_display.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "render/effects/primitives.h"
#include "render/scene.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/translated/hasm_models.h"
#include "tests/support/anim_instance.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/instance_world.h"
#include "world/camera.h"

#include <cstring>
#include <stdexcept>

namespace {

// The allocation, both clears and the reading back must agree on this length.
constexpr int32_t ENTRIES = 3072;

} // namespace

LevelDescription SceneWorld_TexturedGrid(int16_t columns, int16_t rows, int16_t cell)
{
    LevelDescription description;
    description.name = "scene1";
    description.unitId = 1;
    // Both fog distances lie past the far distance of 12000 that SceneWorld_Start gives the
    // camera.
    description.materialFog[0] = 20000;
    description.materialFog[1] = 30000;
    LevelWriter_AddGridFloor(description, columns, rows, cell);
    // This has to follow the floor, since it reaches just the faces that exist by now.
    for (LevelFaceEntry& face : description.faces)
        face.texture = 0;
    // The shift binds tighter than the or: 640 / 64 = 10, and 10 | 256 gives 266.
    const uint32_t page = SCENE_TEXTURE_PAGE_X / 64 | 2 << 7;
    description.textures = {{PacketUV(0, 0), PacketUV(63, 0, page), PacketUV(0, 63)}};
    return description;
}

SceneWorld SceneWorld_Start(const LevelDescription& description)
{
    AnimInstance_StartWorld();
    g_HasmModel = {};
    Gte_InitGeometry();
    Hasm_SetScreenOffset(256, 120);
    Hasm_SetProjection(320);
    // With both depth-cue terms zero, the GTE's perspective transform gives a depth-cue factor of
    // 0.
    Gte_WriteControl(0, GTE_DQA);
    Gte_WriteControl(0, GTE_DQB);
    Draw_BuildShadowRing();
    SceneWorld world;
    world.row = InstanceWorld_PlaceUnit(description, 0);
    world.level = world.row->level;
    world.row->targetFogNear = world.level->fogNear; // no easing
    world.row->targetFogFar = world.level->fogFar;
    world.row->fogColour = world.level->fogColour;
    GameTracker* tracker = Game_GetTracker();
    tracker->currentUnitId = world.row->unitId;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    tracker->plane = 0;
    world.pool = tracker->primPool;
    // Taken after the unit is placed, so that rewinding to it keeps whatever the pool held before.
    world.poolStart = world.pool->next;
    world.table = static_cast<uint32_t*>(Mem_Alloc(4 * ENTRIES, MEM_TYPE_GAME_LOOP));
    if (!world.table)
        throw std::runtime_error("scene world: no room for the ordering table");
    Gpu_ClearOrderingTableReverse(world.table, ENTRIES);
    tracker->orderingTable = world.table;
    Camera_Init();
    CameraState* camera = Camera_GetState();
    camera->farDistance = 12000;
    camera->projectionDistance = 320;
    Camera_SetScreenClip(0, 0, 320, 240);
    return world;
}

void SceneWorld_Look(MathVector position, MathVector rotation)
{
    CameraState* camera = Camera_GetState();
    camera->position = position;
    camera->rotation = rotation;
    Draw_SetCameraMatrix(camera);
    camera->drawMatrices[0]->scaled = 0;
    Draw_InvertTransform(camera->drawMatrices[1], camera->drawMatrices[0]);
    Camera_UpdateViewVectors();
}

void SceneWorld_Draw(SceneWorld& world)
{
    Gpu_ClearOrderingTableReverse(world.table, ENTRIES);
    // Without the rewind, repeated drawings would use up the pool. The table is cleared along with
    // it, because its old links lead into the packet memory about to be reused.
    world.pool->next = world.poolStart;
    world.pool->count = 0;
    Draw_SetPolygonHooks();
    // The unit's fog colour and start are the display's globals: left as they were found.
    const GameDrawFog fog = *Game_DrawFog();
    Game_DrawUnit(world.row, world.table);
    Game_SetDrawFogColour(fog.colour, fog.start);
}

std::vector<DrawnPacket> SceneWorld_Packets(const SceneWorld& world)
{
    return PacketTable_Packets(world.table, ENTRIES);
}

Object* SceneWorld_PlaceModel(const ObjectModelEntry& model)
{
    ObjectDescription description;
    description.name = "scenetst";
    description.models = {model};
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

ObjectModelEntry SceneWorld_Square(int16_t half, uint32_t colour)
{
    const int16_t h = half, l = int16_t(-half);
    ObjectModelEntry model = ModelScene_OneSegment({{l, 0, l, 0}, {h, 0, l, 0}, {h, 0, h, 0}, {l, 0, h, 0}}, {});
    // The square is cut along the diagonal from corner 0 to corner 2, and both triangles run the
    // same way round, so they face the same side.
    for (const std::array<uint16_t, 3>& corners :
         {std::array<uint16_t, 3>{0, 1, 2}, std::array<uint16_t, 3>{0, 2, 3}}) {
        ObjectFace face;
        face.a = corners[0];
        face.b = corners[1];
        face.c = corners[2];
        face.flags = 0x08; // unlit
        // The or merges bits, so the colour's top byte must be zero for the code to come out as
        // 0x20.
        face.colour = colour | 0x20000000;
        model.faces.push_back(face);
    }
    // The radius must reach the corners, about 1.41 times half away: half 100 gives 150 against
    // 141. A half above 21845 no longer fits 16 bits here.
    model.boundingRadius = int16_t(half * 3 / 2);
    return model;
}
