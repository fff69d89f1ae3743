// Forty monsters of one unit idling through their state machine: the monster world's frame (sight
// pass, process pass, revival, segment build, planner, collisions, post-collide) over them at
// 30 Hz. Target: under 100 us a frame on one core (run it pinned: taskset -c 2 bench/...).
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"

#include "engine/level/instances.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int32_t MONSTERS = 40;

// The forty intros in rows of ten across the unit.
std::vector<MonsterIntro> FortyIntros()
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i < MONSTERS; ++i)
        intros.push_back({"brute", {}, int16_t(-1800 + 400 * (i % 10)), int16_t(-1800 + 900 * (i / 10)), 0});
    return intros;
}

// Each monster born and made ready; false when one was not born.
bool BornAll(MonsterWorld& world, void (*ready)(Instance*))
{
    for (int32_t i = 0; i < MONSTERS; ++i) {
        Instance* monster = world.Birth(i);
        if (!Monster_Data(monster))
            return false;
        ready(monster);
    }
    std::fflush(stdout);
    return true;
}

void Run(benchmark::State& state, MonsterWorld& world)
{
    for (auto _ : state)
        world.Step(33);
    state.SetItemsProcessed(state.iterations() * MONSTERS);
}

void BM_FortyIdleMonsters(benchmark::State& state)
{
    MonsterWorld world({MonsterObject_Description()}, FortyIntros());
    if (!BornAll(world, [](Instance*) {})) {
        state.SkipWithError("not every monster was born");
        return;
    }
    Run(state, world);
}
BENCHMARK(BM_FortyIdleMonsters)->Unit(benchmark::kMicrosecond);

// The same forty on models of 20 segments, walking a scripted wander toward a far goal with the
// walk looping on every section. Target: under 1 ms a frame.
void BM_FortyWalkingMonsters(benchmark::State& state)
{
    MonsterObjectOptions options;
    options.segments = 20;
    MonsterWorld world({MonsterObject_Description(options)}, FortyIntros());
    const bool born = BornAll(world, [](Instance* monster) {
        MonsterData* data = Monster_Data(monster);
        data->flags |= MON_SCRIPTED;
        data->goal = {30000, 30000, 0};
        Monster_SwitchStateNow(monster, MONSTER_STATE_WANDER);
    });
    if (!born) {
        state.SkipWithError("not every monster was born");
        return;
    }
    Run(state, world);
}
BENCHMARK(BM_FortyWalkingMonsters)->Unit(benchmark::kMicrosecond);

} // namespace
