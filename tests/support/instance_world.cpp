#include "tests/support/instance_world.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "tests/support/level_writer.h"
#include "tests/support/test_files.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

InstanceList* InstanceWorld_Start(bool keepPool)
{
    Test_MapConsoleMemory();
    if (!keepPool)
        Mem_Init();
    GameTracker* tracker = Game_GetTracker();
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
    tracker->cameraPosition = {0, 0, 0};
    Object_ClearNamed();
    Tracker_Init(tracker);
    auto* list = static_cast<InstanceList*>(Mem_Alloc(sizeof(InstanceList), MEM_TYPE_GAME_LOOP));
    auto* pool = static_cast<InstancePool*>(Mem_Alloc(sizeof(InstancePool), MEM_TYPE_GAME_LOOP));
    Instance_InitPool(list, pool);
    tracker->instanceList = list;
    return list;
}

namespace {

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
    std::snprintf(row.name, sizeof(row.name), "%s", description.name.c_str());
    return &row;
}

void InstanceWorld_PumpLoads()
{
    for (int i = 0; i < 100000; ++i) {
        if (Load_PendingCount(nullptr) == 0)
            return;
        Load_Pump();
    }
    throw std::runtime_error("the load queue did not empty");
}
