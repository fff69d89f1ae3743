// Animation decoding and segment matrices for a full pool: 60 instances of a 20-segment model,
// each playing a looping keylist (raw, constant, delta and linear channels and root motion), one
// frame of steps and matrices per iteration.
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "tests/support/anim_instance.h"
#include "world/animation.h"
#include "world/animation_playback.h"
#include "world/segments.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t SEGMENTS = 20;
constexpr int16_t KEYS = 30;

KeylistDescription Dance()
{
    KeylistDescription k;
    k.segmentCount = SEGMENTS;
    k.keyCount = KEYS;
    std::vector<int16_t> swing, sweep, step;
    for (int16_t i = 0; i < KEYS; ++i) {
        swing.push_back(int16_t((i * 97) % 600 - 300));
        sweep.push_back(int16_t(i * 20));
        step.push_back(int16_t(i < KEYS / 2 ? i * 8 : (KEYS - i) * 8));
    }
    k.channels.push_back({0, KEYLIST_BIT_TRANSLATION_Y, {0x20, std::vector<int16_t>(KEYS, 25)}});
    for (int32_t s = 0; s < SEGMENTS; ++s) {
        k.channels.push_back({s, KEYLIST_BIT_ROTATION_X, {0x00, swing}});
        // Half the segments have a channel with a decode state: 120 of the pool's 180 blocks.
        const uint8_t code = s % 4 == 0 ? 0x40 : s % 4 == 2 ? 0x60 : 0x00;
        k.channels.push_back({s, KEYLIST_BIT_ROTATION_Y, {code, step, 8}});
        k.channels.push_back({s, KEYLIST_BIT_ROTATION_Z, {0x00, sweep}});
    }
    return k;
}

void BM_AnimateSixtyInstancesOfTwentySegments(benchmark::State& state)
{
    AnimInstance_StartWorld();
    std::vector<ObjectHitSegment> segments(SEGMENTS);
    for (ObjectHitSegment& segment : segments)
        segment.rest = {0, 0, 50};
    Object* object = AnimInstance_PlaceObject({Dance()}, segments);
    std::vector<Instance*> instances;
    for (int32_t i = 0; i < INSTANCE_POOL_SIZE; ++i) {
        Instance* instance = AnimInstance_Birth(object);
        Anim_LoopAll(&instance->anim);
        instance->anim.sections[0].time = int16_t(i * 37);
        instances.push_back(instance);
    }
    Instance* first = Game_GetTracker()->instanceList->first;
    for (auto _ : state) {
        for (Instance* instance : instances)
            Anim_StepSection(&instance->anim.sections[0]);
        AnimInstance_NextFrame();
        Segment_BuildAll(first);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCE_POOL_SIZE);
}
BENCHMARK(BM_AnimateSixtyInstancesOfTwentySegments)->Unit(benchmark::kMicrosecond);

} // namespace
