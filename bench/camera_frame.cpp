// One camera frame in follow mode with collision, the target walking round a box room whose
// walls the camera's rays meet through the terrain probes.
#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "world/camera.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int16_t ROOM_HALF = 1500;

void FollowFrame(benchmark::State& state)
{
    InstanceList* list = InstanceWorld_Start();
    Stream_ClearUnits();
    Gte_InitGeometry();
    LevelDescription room;
    room.name = "under1";
    room.unitId = 1;
    LevelWriter_AddBoxRoom(room, ROOM_HALF);
    InstanceWorld_PlaceUnit(room, 0);
    GameTracker* tracker = Game_GetTracker();
    tracker->frameTimeMultiplier = 4096;
    Instance* target = Instance_TakeFree(list);
    target->flags = 0;
    target->object = nullptr;
    target->queryHook = 0;
    target->currentUnit = 1;
    target->floorFace = -1;
    target->position = target->oldPosition = {0, 0, 0};
    tracker->player = target;
    Camera_GetState()->target = nullptr;
    Camera_Init();
    Camera_SetTarget(target);
    int32_t step = 0;
    for (auto _ : state) {
        // Round the room's middle, so the walls come and go behind the target.
        const int32_t angle = (step++ * 16) & 0xFFF;
        target->oldPosition = target->position;
        target->position = {int16_t(Hasm_Sin(angle) * 1000 / 4096), int16_t(Hasm_Cos(angle) * 1000 / 4096), 0};
        target->rotation.z = int16_t((angle + 1024) & 0xFFF);
        Camera_Process();
        benchmark::DoNotOptimize(Camera_GetState()->position);
    }
}
BENCHMARK(FollowFrame);

} // namespace
