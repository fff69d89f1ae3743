// Monsters of one unit idling through their state machine: the monster world's frame (sight
// pass, process pass, revival, segment build, planner, collisions, post-collide) over them at
// 30 Hz, for 1, 10, 40 and 60 monsters (60 fills the instance pool). Targets on one core (run it
// pinned: taskset -c 2 bench/...): 40 under 100 us a frame, 60 under 200 us, and 40 within 16
// times 10 (the sight pass compares every pair), with ns_per_pair falling from 10 to 40.
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"

#include "engine/level/instances.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int32_t MONSTERS = 40;

// The intros in rows of ten across the unit.
std::vector<MonsterIntro> Intros(int32_t count)
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i < count; ++i)
        intros.push_back({"brute", {}, int16_t(-1800 + 400 * (i % 10)), int16_t(-1800 + 900 * (i / 10)), 0});
    return intros;
}

std::vector<MonsterIntro> FortyIntros()
{
    return Intros(MONSTERS);
}

// Each monster born and made ready; false when one was not born.
bool BornAll(MonsterWorld& world, void (*ready)(Instance*), int32_t count = MONSTERS)
{
    for (int32_t i = 0; i < count; ++i) {
        Instance* monster = world.Birth(i);
        if (!Monster_Data(monster))
            return false;
        ready(monster);
    }
    std::fflush(stdout);
    return true;
}

void Run(benchmark::State& state, MonsterWorld& world, int32_t count = MONSTERS)
{
    for (auto _ : state)
        world.Step(33);
    state.SetItemsProcessed(state.iterations() * count);
}

// ns_per_pair: the frame's processor time over the ordered pairs the sight pass compares.
void BM_IdleMonsters(benchmark::State& state)
{
    const auto count = int32_t(state.range(0));
    MonsterWorld world({MonsterObject_Description()}, Intros(count));
    if (!BornAll(
            world, [](Instance*) {}, count)) {
        state.SkipWithError("not every monster was born");
        return;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    Run(state, world, count);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double ns = double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
    const double pairs = count > 1 ? double(count) * (count - 1) : 1;
    state.counters["ns_per_pair"] = ns / (pairs * double(state.iterations()));
}
BENCHMARK(BM_IdleMonsters)->Arg(1)->Arg(10)->Arg(40)->Arg(60)->Unit(benchmark::kMicrosecond);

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
