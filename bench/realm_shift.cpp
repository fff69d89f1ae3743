// One realm-shift step over three loaded units that morph.
#include "engine/level/realm_shift.h"

#include "engine/core/game_tracker.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <benchmark/benchmark.h>

namespace {

// Progress lives in the shared game tracker, which is how the loop steers a step that takes no
// arguments.
void BM_ShiftStepThreeUnits(benchmark::State& state)
{
    InstanceWorld_Start();
    Stream_ClearUnits();
    for (int32_t unit = 0; unit < 3; ++unit) {
        LevelDescription description;
        description.name = "under" + std::to_string(unit + 1);
        description.unitId = unit + 1;
        description.faces.resize(200);
        // Even indices 0 to 598 give 300 morph entries per unit, against 600 entries in each
        // colour list.
        for (uint16_t v = 0; v < 600; v += 2)
            description.morphs.push_back({v, {10, -20, 30}});
        // The paired lists differ in every entry (0x1234 against 0x4321, normal 1 against 2), so
        // the two forms are never equal.
        description.materialColours.assign(600, 0x1234);
        description.spectralColours.assign(600, 0x4321);
        description.normalIndices.assign(200, 1);
        description.alternateNormals.assign(200, 2);
        description.bspNodes = 50;
        description.bspLeaves = 50;
        InstanceWorld_PlaceUnit(description, unit);
    }
    GameTracker* tracker = Game_GetTracker();
    for (auto _ : state) {
        // Steps short of the end keep the plane and the forms as they are.
        if (tracker->shiftProgress >= 980 || tracker->shiftProgress == SHIFT_PROGRESS_IDLE)
            tracker->shiftProgress = 0;
        // Progress is below 980 or freshly 0 here, however many iterations the library chooses to
        // run.
        Morph_StepShift();
    }
    // The tracker outlives this function, so a shift left half done would carry over into whatever
    // runs next in the process.
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    Stream_ClearUnits();
}
BENCHMARK(BM_ShiftStepThreeUnits);

} // namespace
