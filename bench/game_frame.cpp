// One frame of play: Game_Process and its Game_Display, with 60 generic instances and two loaded
// units joined by a portal.
#include "game/main/game_display.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"

#include "engine/files/archive.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "common/settings_record.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

uint32_t s_now;
// Moves on by 33 at each read, so time depends on how often it is read and not on the machine's
// speed. The count carries on if the benchmark body is entered again.
uint32_t FrameClock()
{
    return s_now += 33;
}

Level* PlaceLevel(const LevelDescription& description)
{
    // The built bytes die with this function, so they are copied into a pool block, which is what
    // the returned level points into.
    const std::vector<uint8_t> drm = LevelWriter_Build(description);
    void* block = Mem_Alloc(uint32_t(drm.size()), MEM_TYPE_LEVEL);
    std::memcpy(block, drm.data(), drm.size());
    // Relocation works in place on the copy and returns the size the block is then cut to, so the
    // shrink has to follow it.
    const uint32_t header = Bigfile_Relocate(block, uint32_t(drm.size()));
    Mem_Shrink(block, header);
    return static_cast<Level*>(block);
}

void BM_GameFrameTwoUnits(benchmark::State& state)
{
    InstanceWorld_Start();
    GameTracker* tracker = Game_GetTracker();
    Game_LoopInit(tracker);
    Game_InitDisplayBuffers();
    Game_SetTimeSource(FrameClock);
    g_PortSettings.fpsLimit = 30;

    Stream_ClearUnits();
    const char* names[] = {"under1", "under2"};
    for (int32_t i = 0; i < 2; ++i) {
        LevelDescription description;
        description.name = names[i];
        description.unitId = i + 1;
        // Each portal names the other unit: for i = 0 the id 2 - i is 2, for i = 1 it is 1,
        // matching the i + 1 given as unitId.
        description.portals = {{i == 0 ? "under2,1" : "under1,1", 1, 2 - i, {100, 0, 0}}};
        StreamUnit& row = Stream_Units()[i];
        row.level = PlaceLevel(description);
        row.unitId = i + 1;
        row.state = STREAM_LOADED;
        std::strcpy(row.name, names[i]);
    }
    for (int32_t i = 0; i < 2; ++i) {
        PortalList* portals = Stream_Units()[i].level->terrain->portals;
        // Joins the rows crosswise, as 1 - i is row 1 for unit 0 and row 0 for unit 1. The level
        // must already be placed, since the portal is reached through its terrain.
        portals->portals[0].attached = &Stream_Units()[1 - i];
    }
    tracker->currentUnitId = 1;

    ObjectDescription object;
    object.name = "barrel";
    object.flags2 = OBJECT2_NO_SELF_ANIMATION;
    object.models = {{{{1, 1, 0}}}};
    Object* barrel = InstanceWorld_PlaceObject(ObjectWriter_Build(object));
    static Instance creator;
    creator.scale = {4096, 4096, 4096};
    // Births go on until one returns null, so the pool's capacity sets the number of instances,
    // not a count here.
    while (Instance_BirthChild(&creator, barrel, 0)) {
    }
    for (auto _ : state)
        Game_Process(tracker);
    // One item is one Game_Process call, so items per second reads as frames per second.
    state.SetItemsProcessed(state.iterations());
    Game_SetTimeSource(nullptr);
}
BENCHMARK(BM_GameFrameTwoUnits)->Unit(benchmark::kMicrosecond);

} // namespace
