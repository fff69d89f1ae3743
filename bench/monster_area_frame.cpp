// The engine's share of a play frame in the monster area (tests/support/monster_area.h), on one
// core and without GL: the room with its wall, the player at its intro and the area's monster
// hunting them on their side of the wall, one Game_Process (the instances' processes with the
// monster's senses, states and path, collision, animation, physics, effects, the camera) and the
// scene's building for the unit. Target: under 2 ms a frame (run it pinned: taskset -c 2 bench/...). As in
// bench_area_frame, the objects are placed outside the object tracker and the unit's intros are
// flagged so that the display does not queue their loads; a frame that reports a fatal error
// fails the run.
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "common/settings_record.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "render/scene.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_area.h"
#include "tests/support/scene_world.h"

#include "bench/engine_frame.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

namespace {

constexpr std::array<int16_t, 3> HUNTER_AT = {-1000, -800, 0};

uint32_t s_now;
uint32_t FrameClock()
{
    return s_now += 16;
}

// The object placed as its load finishes it (a monster's kind installed, its moves measured)
// and an instance of it born at the spot.
Instance* PlaceAt(const ObjectDescription& description, const std::array<int16_t, 3>& at)
{
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    if (object->flags2 & OBJECT2_MONSTER)
        Monster_InstallKind(object);
    Instance* instance = InstanceWorld_Place(object, at[0], at[1], at[2]);
    instance->currentUnit = MONSTER_AREA_UNIT_ID; // standing on the area's floor
    return instance;
}

void BM_MonsterAreaEngineFrame(benchmark::State& state)
{
    const MonsterAreaOptions area;
    SceneWorld world = SceneWorld_Start(MonsterArea_Unit(area));
    GameTracker* tracker = Game_GetTracker();
    Game_LoopInit(tracker);
    Game_InitDisplayBuffers();
    const GameTimeSource previous = Game_SetTimeSource(FrameClock);
    g_PortSettings.fpsLimit = 60;
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", MONSTER_AREA_UNIT);
    GameDiscOptions disc;
    disc.monsterArea = area;
    Instance* player = PlaceAt(GameDisc_PlayerObject(disc), MONSTER_AREA_PLAYER_AT);
    tracker->player = player;
    // The monster on the player's side of the wall, in sight: it hunts the player through the frames.
    Instance* monster = PlaceAt(MonsterArea_Objects(area)[0], HUNTER_AT);
    if (!player || !monster) {
        state.SkipWithError("the instances were not placed");
        return;
    }
    Stream_FlagIntrosOfUntrackedObjects(world.level);
    SceneWorld_Look({0, -3500, 700}, {-90, 0, 0});
    EngineFrame_Run(state, world, tracker);
    const MonsterData* data = Monster_Data(monster);
    if (!data)
        state.SkipWithError("the monster has no monster data");
    state.counters["monster_state"] = data ? data->state : -1;
    Game_SetTimeSource(previous);
}
// The frame's time is its processor time (the pacing's sleep is not the engine's work).
BENCHMARK(BM_MonsterAreaEngineFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
