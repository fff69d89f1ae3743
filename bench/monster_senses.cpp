// The monsters' share of the sight pass in one frame: 40 monsters and the player in one unit,
// each monster's sense update (the turn, one octant probe for the monster whose turn it is), then
// the engine's pass that reports every instance in range to every sensing monster.
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t MONSTERS = 40;

ObjectDescription Object(const char* name, uint32_t type)
{
    MonsterObjectOptions options;
    options.name = name;
    options.attributes.typeWord = type;
    options.attributes.behaviours[0].senseMasks->ally = 0x2;
    return MonsterObject_Description(options);
}

void BM_SightPassFortyMonstersAndThePlayer(benchmark::State& state)
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i < MONSTERS; ++i)
        intros.push_back({"brute", {}, int16_t(-1800 + 450 * (i % 8)), int16_t(-1800 + 700 * (i / 8)), 0});
    intros.push_back({"stand", {}, 0, 0, 0});
    MonsterWorld world({Object("brute", 0x2), Object("stand", 0x1)}, intros);
    std::vector<Instance*> monsters;
    for (int32_t i = 0; i <= MONSTERS; ++i)
        monsters.push_back(world.Birth(i));
    GameTracker* tracker = Game_GetTracker();
    // The player's place in the pass: an instance of type 0x1 that is sensed and senses nothing.
    tracker->player = monsters.back();
    tracker->player->flags2 &= ~INSTANCE2_PROXIMITY_SENSOR;
    monsters.pop_back();
    world.Step(33); // segment matrices for the pass
    for (auto _ : state) {
        for (Instance* monster : monsters)
            Sense_Update(monster);
        Instance_ProximityAll(tracker->instanceList);
        ++tracker->frameCounter;
    }
    tracker->player = nullptr;
    state.SetItemsProcessed(state.iterations() * MONSTERS);
}
BENCHMARK(BM_SightPassFortyMonstersAndThePlayer)->Unit(benchmark::kMicrosecond);

} // namespace
