// The per-frame process pass over a full pool: 60 live instances of objects without a family,
// driven by the generic hooks.
#include "engine/level/instances.h"

#include "engine/level/objects.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProcessAllSixtyGeneric(benchmark::State& state)
{
    InstanceList* list = InstanceWorld_Start();
    ObjectDescription description;
    description.name = "barrel";
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    description.models = {{{{1, 1, 0}}}};
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    static Instance creator;
    creator.scale = {4096, 4096, 4096};
    while (Instance_BirthChild(&creator, object, 0)) {
    }
    for (auto _ : state)
        Instance_ProcessAll(list);
    state.SetItemsProcessed(state.iterations() * list->liveCount);
}
BENCHMARK(BM_ProcessAllSixtyGeneric);

} // namespace
