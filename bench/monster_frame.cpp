// Forty monsters of one unit idling through their state machine: the monster world's frame (sight
// pass, process pass, revival, segment build, planner, collisions, post-collide) over them at
// 30 Hz. Target: under 100 us a frame on one core (run it pinned: taskset -c 2 bench/...).
#include "characters/monsters/monster.h"

#include "engine/level/instances.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int32_t MONSTERS = 40;

void BM_FortyIdleMonsters(benchmark::State& state)
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i < MONSTERS; ++i)
        intros.push_back({"brute", {}, int16_t(-1800 + 400 * (i % 10)), int16_t(-1800 + 900 * (i / 10)), 0});
    MonsterWorld world({MonsterObject_Description()}, intros);
    int32_t born = 0;
    for (int32_t i = 0; i < MONSTERS; ++i)
        born += Monster_Data(world.Birth(i)) != nullptr;
    if (born != MONSTERS) {
        state.SkipWithError("not every monster was born");
        return;
    }
    std::fflush(stdout);
    for (auto _ : state)
        world.Step(33);
    state.SetItemsProcessed(state.iterations() * MONSTERS);
}
BENCHMARK(BM_FortyIdleMonsters)->Unit(benchmark::kMicrosecond);

} // namespace
