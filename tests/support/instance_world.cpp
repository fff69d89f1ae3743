/*
 * Sets the game tracker to a plain frame with an empty instance list, and turns built file bytes
 * into relocated blocks of the memory pool that tests hand to the engine. InstanceWorld_Start
 * comes first, since the object, level, unit and instance functions all allocate from the pool it
 * readies. A scene is described as faces, written out by LevelWriter_Build, placed as a block and
 * tied to a loaded stream-unit row. Instances are then born into unit 1 and given their own
 * matrices, which InstanceWorld_FollowMatrices moves along after each step.
 */
#include "tests/support/instance_world.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/save_data.h"
#include "render/models.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "tests/support/level_writer.h"
#include "tests/support/test_files.h"
#include "engine/level/model.h"
#include "engine/level/world_calls.h"
#include "world/animation.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

InstanceList* InstanceWorld_Start(bool keepPool)
{
    Test_MapConsoleMemory();
    // Emptying the pool ends every block handed out before, so objects, levels and instances of an
    // earlier start must not be used afterwards. The list and its pool below are allocated after
    // this for the same reason.
    if (!keepPool) {
        Mem_Init();
        Save_Forget(); // its buffer was in the pool
    }
    GameTracker* tracker = Game_GetTracker();
    // 4096 is one in 12-bit fixed point, here and in the time scales and blend weights below.
    tracker->frameTimeMultiplier = 4096;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    tracker->plane = 0;
    tracker->physicsInstance = nullptr;
    tracker->player = nullptr;
    tracker->debugFlags = 0;
    tracker->debugFlags2 = 0;
    tracker->gameFlags = 0;
    tracker->gameFlags2 = 0;
    tracker->flags4 = 0;
    tracker->gameMode = GAME_MODE_PLAY;
    tracker->activationRadius = 0;
    tracker->materialTimeScale = 4096;
    tracker->spectralTimeScale = 4096;
    tracker->blendWeights = {4096, 0};
    Camera_GetView()->position = {0, 0, 0};
    Object_ClearNamed();
    Tracker_Init(tracker);
    auto* list = static_cast<InstanceList*>(Mem_Alloc(sizeof(InstanceList), MEM_TYPE_GAME_LOOP));
    auto* pool = static_cast<InstancePool*>(Mem_Alloc(sizeof(InstancePool), MEM_TYPE_GAME_LOOP));
    Instance_InitPool(list, pool);
    tracker->instanceList = list;
    return list;
}

namespace {

// The file is copied whole because relocation works on the block in place. The size that
// relocation returns is then what Mem_Shrink takes off, and callers read the block from the
// address first allocated.
void* PlaceBlock(const std::vector<uint8_t>& drm, int32_t type)
{
    void* block = Mem_Alloc(uint32_t(drm.size()), type);
    std::memcpy(block, drm.data(), drm.size());
    const uint32_t header = Bigfile_Relocate(block, uint32_t(drm.size()));
    Mem_Shrink(block, header);
    return block;
}

} // namespace

Object* InstanceWorld_PlaceObject(const std::vector<uint8_t>& drm)
{
    auto* object = static_cast<Object*>(PlaceBlock(drm, MEM_TYPE_OBJECT));
    Model_CheckObjectModels(object);
    Anim_CheckObjectKeylists(object);
    Object_BindFamily(object);
    return object;
}

Level* InstanceWorld_PlaceLevel(const std::vector<uint8_t>& drm)
{
    return static_cast<Level*>(PlaceBlock(drm, MEM_TYPE_LEVEL));
}

StreamUnit* InstanceWorld_PlaceUnit(const LevelDescription& description, int32_t rowIndex, int16_t flags)
{
    StreamUnit& row = Stream_Units()[rowIndex];
    row.unitId = description.unitId;
    row.state = STREAM_LOADED;
    row.flags = flags;
    row.level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    // A name longer than the row's field is cut, and the field still ends with a zero.
    std::snprintf(row.name, sizeof(row.name), "%s", description.name.c_str());
    return &row;
}

void InstanceWorld_PumpLoads()
{
    // The bound turns a load that does not finish into a failed test instead of a hang. An empty
    // queue returns without a pump.
    for (int i = 0; i < 100000; ++i) {
        if (Load_PendingCount(nullptr) == 0)
            return;
        Load_Pump();
    }
    throw std::runtime_error("the load queue did not empty");
}

namespace {

Instance s_sceneCreator; // console words point at it: static data

// The two triangles share the diagonal from (x0, y0) to (x1, y1). They face up only while x0 < x1
// and y0 < y1; swapping one pair turns the quad over.
void AddQuad(LevelDescription& d, int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t z0, int16_t z1,
             uint8_t flags = 0)
{
    // Height z0 at y0 rising to z1 at y1, facing up.
    LevelWriter_AddFace(d, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}}}, flags);
    LevelWriter_AddFace(d, {{{x0, y0, z0}, {x1, y1, z1}, {x0, y1, z1}}}, flags);
}

// A wall at y = Scene::WALLS_Y from height 0 to height over x0..x1, facing +y.
void AddWallFacingY(LevelDescription& d, int16_t x0, int16_t x1, int16_t height, int32_t attribute)
{
    const int16_t y = Scene::WALLS_Y;
    for (const auto& corners :
         {std::array<std::array<int16_t, 3>, 3>{{{x1, y, 0}, {x0, y, 0}, {x0, y, height}}},
          std::array<std::array<int16_t, 3>, 3>{{{x1, y, 0}, {x0, y, height}, {x1, y, height}}}}) {
        // LevelWriter_AddFace takes no attribute, so the index is set on the face it has just
        // added. A negative index stands for no attribute in LevelWriter_Build.
        const int32_t face = LevelWriter_AddFace(d, corners);
        d.faces[size_t(face)].attribute = attribute;
    }
}

} // namespace

Level* InstanceWorld_PlaceScene()
{
    LevelDescription scene;
    scene.name = "scene1";
    scene.unitId = 1;
    AddQuad(scene, -2000, 2000, -2000, 2000, 0, 0);
    // The slopes come from the y extents: 1000 up over 2000 is 1 in 2 here, and 1000 up over 500
    // is 2 in 1 on the next quad.
    AddQuad(scene, 2000, 3000, -500, 1500, 0, 1000);
    AddQuad(scene, 3000, 4000, -500, 0, 0, 1000);
    AddQuad(scene, -3000, -2000, -2000, 2000, Scene::LEDGE_HEIGHT, Scene::LEDGE_HEIGHT);
    // The ledge's wall facing +x.
    LevelWriter_AddFace(scene, {{{-2000, -2000, 0}, {-2000, 2000, 0}, {-2000, 2000, Scene::LEDGE_HEIGHT}}});
    LevelWriter_AddFace(scene,
                        {{{-2000, -2000, 0}, {-2000, 2000, Scene::LEDGE_HEIGHT}, {-2000, -2000, Scene::LEDGE_HEIGHT}}});
    // The pool is two level quads, its floor and a surface above it. The surface's flag 0x08 is
    // the bit LevelWriter_Build also sets for water faces.
    AddQuad(scene, -1000, 1000, 2000, 4000, -Scene::POOL_DEPTH, -Scene::POOL_DEPTH);
    AddQuad(scene, -1000, 1000, 2000, 4000, 0, 0, 0x08);
    // Beyond the floor's -y edge: a high ledge and a wall to climb, both facing +y, with their tops.
    AddWallFacingY(scene, Scene::HIGH_LEDGE_X0, Scene::HIGH_LEDGE_X1, Scene::HIGH_LEDGE_HEIGHT, -1);
    AddQuad(scene, Scene::HIGH_LEDGE_X0, Scene::HIGH_LEDGE_X1, -3000, Scene::WALLS_Y, Scene::HIGH_LEDGE_HEIGHT,
            Scene::HIGH_LEDGE_HEIGHT);
    // The attribute is added before its wall, so that the wall's faces can take its index, size -
    // 1.
    scene.attributes.push_back(Scene::CLIMB_ATTRIBUTE);
    AddWallFacingY(scene, Scene::CLIMB_WALL_X0, Scene::CLIMB_WALL_X1, Scene::CLIMB_WALL_HEIGHT,
                   int32_t(scene.attributes.size()) - 1);
    AddQuad(scene, Scene::CLIMB_WALL_X0, Scene::CLIMB_WALL_X1, -3000, Scene::WALLS_Y, Scene::CLIMB_WALL_HEIGHT,
            Scene::CLIMB_WALL_HEIGHT);
    // The leaf takes the faces from 0 to the last one added, so a face added after this call would
    // belong to no tree.
    LevelWriter_AddLeafTree(scene, 0);
    return InstanceWorld_PlaceUnit(scene, 0)->level;
}

Instance* InstanceWorld_Place(Object* object, int16_t x, int16_t y, int16_t z)
{
    // All placed instances share this one creator, and each call resets it to full scale in unit 1
    // before the birth.
    s_sceneCreator = Instance{};
    s_sceneCreator.scale = {4096, 4096, 4096};
    s_sceneCreator.currentUnit = 1;
    Instance* instance = Instance_BirthChild(&s_sceneCreator, object, 0);
    instance->position = instance->oldPosition = {x, y, z};
    // An object without models still gets one matrix in each set. InstanceWorld_FollowMatrices
    // counts the same way, so the two must change together.
    const int32_t segments = object->modelCount > 0 ? object->models.get()[0]->segmentCount : 1;
    for (ConsolePtr<void>* set : {&instance->matrices, &instance->oldMatrices}) {
        auto* matrices =
            static_cast<MathMatrix*>(Mem_Alloc(uint32_t(segments) * sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
        for (int32_t i = 0; i < segments; ++i)
            matrices[i] = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {x, y, z}};
        *set = matrices;
    }
    return instance;
}

void InstanceWorld_FollowMatrices(Instance* instance)
{
    const int32_t segments = instance->object->modelCount > 0 ? instance->object->models.get()[0]->segmentCount : 1;
    auto* current = static_cast<MathMatrix*>(instance->matrices.get());
    auto* previous = static_cast<MathMatrix*>(instance->oldMatrices.get());
    for (int32_t i = 0; i < segments; ++i) {
        // The copy comes before the move, or the previous matrix would lose where the segment
        // stood. Only the translation is replaced; the rotation stays as it was.
        previous[i] = current[i];
        current[i].t = {instance->position.x, instance->position.y, instance->position.z};
    }
}
