// The engine's share of a play frame in the synthetic disc's area, on one core and without GL:
// under1 (its textured floor, ramp, ledge, torch and crossing strip) with the player and the
// torch placed at their intros, one Game_Process (the instances' processes, collision, animation, physics, the
// camera) and the scene's building for that unit (terrain culling and face packets, instances
// and their models into the frame's ordering table). The whole program's processor time per
// presented frame on the same area is bench_play_frame's. The objects are placed outside the
// object tracker, so the unit's intros are flagged as an area load flags those of objects it
// does not track (else the display would queue their loads every frame). A frame that reports a
// fatal error is not a frame of play: the run fails when the output holds one.
#include "engine/core/game_tracker.h"
#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "common/settings_record.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"
#include "tests/support/scene_world.h"

#include "bench/engine_frame.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

uint32_t s_now;
uint32_t FrameClock()
{
    return s_now += 16;
}

void BM_AreaEngineFrame(benchmark::State& state)
{
    const std::vector<LevelDescription> units = GameDisc_AreaUnits();
    SceneWorld world = SceneWorld_Start(units[0]);
    GameTracker* tracker = Game_GetTracker();
    Game_LoopInit(tracker);
    Game_InitDisplayBuffers();
    const GameTimeSource previous = Game_SetTimeSource(FrameClock);
    g_PortSettings.fpsLimit = 60;
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", "under1");
    // The player and the unit's objects where its intros stand.
    Instance* player =
        InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(GameDisc_PlayerObject())), 0, 0, 0);
    tracker->player = player;
    const std::vector<ObjectDescription> objects = GameDisc_AreaObjects();
    Instance* torch = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(objects[0])),
                                          GAME_DISC_TORCH_AT[0], GAME_DISC_TORCH_AT[1], GAME_DISC_TORCH_AT[2]);
    if (!player || !torch) {
        state.SkipWithError("the instances were not placed");
        return;
    }
    Stream_FlagIntrosOfUntrackedObjects(world.level);
    SceneWorld_Look({0, -1600, 500}, {-90, 0, 0});
    EngineFrame_Run(state, world, tracker);
    Game_SetTimeSource(previous);
}
// The frame's time is its processor time (the pacing's sleep is not the engine's work).
BENCHMARK(BM_AreaEngineFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
