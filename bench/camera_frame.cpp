// One camera frame in follow mode with collision, the target walking round a box room. The
// room's four walls are answered by a ray test of the bench's own until the terrain probes
// stand behind the camera's ray test.
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_frame.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "world/camera.h"
#include "world/camera_local.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int32_t ROOM_HALF = 1500;

// The ray cut where it first leaves the square room.
int32_t BoxRoom(void*, const MathVector* start, MathVector* end, int32_t, CameraRayHit* out)
{
    int32_t t = 4096;
    const int32_t s[2] = {start->x, start->y}, e[2] = {end->x, end->y};
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t d = e[axis] - s[axis];
        if (d > 0 && e[axis] > ROOM_HALF)
            t = std::min(t, (ROOM_HALF - s[axis]) * 4096 / d);
        else if (d < 0 && e[axis] < -ROOM_HALF)
            t = std::min(t, (-ROOM_HALF - s[axis]) * 4096 / d);
    }
    if (t >= 4096)
        return 0;
    *end = {int16_t(start->x + (end->x - start->x) * t / 4096), int16_t(start->y + (end->y - start->y) * t / 4096),
            int16_t(start->z + (end->z - start->z) * t / 4096)};
    static int32_t wall;
    out->face = &wall;
    out->fromBehind = 0;
    return 1;
}

void FollowFrame(benchmark::State& state)
{
    InstanceList* list = InstanceWorld_Start();
    Stream_ClearUnits();
    Gte_InitGeometry();
    LevelDescription room;
    room.name = "under1";
    room.unitId = 1;
    InstanceWorld_PlaceUnit(room, 0);
    GameTracker* tracker = Game_GetTracker();
    tracker->frameTimeMultiplier = 4096;
    Instance* target = Instance_TakeFree(list);
    target->flags = 0;
    target->object = nullptr;
    target->queryHook = 0;
    target->currentUnit = 1;
    target->position = target->oldPosition = {0, 0, 0};
    tracker->player = target;
    Camera_GetState()->target = nullptr;
    Camera_Init();
    Camera_SetTarget(target);
    Camera_SetRayTest(&BoxRoom);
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
    Camera_SetRayTest(nullptr);
}
BENCHMARK(FollowFrame);

} // namespace
