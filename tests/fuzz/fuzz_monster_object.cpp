// A monster's object file from outside: the input relocated as the load queue relocates a .drm
// and placed as the pool holds a loaded object (in the pool's range under a block header as the
// pool writes it, so that the pool's own block checks pass for it), then installed as the object
// tracker installs a monster's object: its models and keylists checked, its module head bound,
// its kind chosen and its attribute data (behaviours, attack groups and rows, missiles, animation
// entries, idle sets) checked, measured and completed. Data the install accepts is then read as
// the monsters read it. A read outside the block faults on the guard pages: this target runs
// without AddressSanitizer, whose shadow memory lies where the pool's range is.
#include "characters/monsters/core/monster_data.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/overlay.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t LARGEST_INPUT = 1 << 20;
static_assert(LARGEST_INPUT < MEM_POOL_SIZE / 2, "the largest object's block fits the pool's range");
constexpr int32_t IDLE_TYPES = 17;

volatile uint32_t g_sink;

// The object's block at the pool's top, a used block of a loaded object's type; nothing is
// mapped above the pool here, so the block ends at the closing guard page.
PlacedDrm PlaceInPool(const uint8_t* data, size_t size)
{
    PlacedDrm placed;
    const size_t payload = Fuzz_DrmPayloadSize(data, size);
    if (!payload)
        return placed;
    placed.region = std::make_unique<GuardedRegion>(payload + 4 + MEM_HEADER_SIZE, MEM_POOL_END);
    if (!placed.region->base) {
        // Every input would be passed over unread: a failure, not a pass.
        std::fprintf(stderr, "fuzz_monster_object: the pool's range below 0x%08x cannot be mapped\n", MEM_POOL_END);
        std::abort();
    }
    uint8_t* place = placed.region->PlaceFor(payload);
    auto* header = reinterpret_cast<MemBlockHeader*>(place) - 1;
    *header = {MEM_BLOCK_MAGIC, MEM_STATE_USED, MEM_TYPE_OBJECT,
               uint32_t(MEM_POOL_END - reinterpret_cast<uintptr_t>(header))};
    if (!Fuzz_RelocateDrmTo(data, size, place))
        return placed;
    placed.payload = place;
    placed.size = Mem_BlockSize(place);
    return placed;
}

// The module head bound as the tracker binds it, by the object's name (its 8 characters, cut at
// the padding).
void BindModule(Object* object)
{
    if (!(object->flags & OBJECT_HAS_MODULE) || !object->moduleSize || !object->moduleHead ||
        !Object_Contains(object, object->moduleHead.get(), object->moduleSize))
        return;
    char name[OBJECT_NAME_SIZE + 1] = {};
    if (const char* stored = object->name && Object_Contains(object, object->name.get(), OBJECT_NAME_SIZE)
                                 ? object->name.get()
                                 : nullptr)
        for (uint32_t c = 0; c < OBJECT_NAME_SIZE && stored[c] && stored[c] != '_'; ++c)
            name[c] = stored[c];
    Overlay_SetName(name);
    Overlay_Bind(object->moduleHead.get(), object->moduleSize);
}

void ReadCombat(const MonsterAttributes* a, const MonsterCombat* combat)
{
    for (int32_t i = 0; i < combat->attackCount; ++i)
        g_sink = g_sink + uint32_t(a->attacks.get()[combat->attackIndexes[i]].range);
    if (combat->missile >= 0)
        g_sink = g_sink + a->missiles.get()[combat->missile].stepCount;
}

// Every record an accepted monster reads: its behaviours' slots, senses, idle sets and choices,
// the combat records and their rows, and the animation entries' keylists.
void ReadAccepted(const Object* object, const MonsterAttributes* a)
{
    for (int32_t i = 0; i < a->behaviourCount; ++i) {
        const MonsterBehaviour* b = a->behaviours.get()[i].get();
        for (int32_t s = 0; s < MONSTER_SLOT_COUNT; ++s)
            g_sink = g_sink + uint8_t(b->slots.get()[s]);
        g_sink = g_sink + b->senseTuning.get()[MONSTER_SENSE_TUNING_SIZE - 1] +
                 b->senseMasks.get()[MONSTER_SENSE_MASKS_SIZE / 4 - 1];
        for (int32_t t = 0; t < IDLE_TYPES && a->idleSets; ++t) {
            const int32_t set = b->idleSetList.get()[t];
            const uint8_t* row = a->idleSets.get() + MONSTER_IDLE_SET_SIZE * uint32_t(set < 0 ? 0 : set);
            for (int32_t c = 0; c < row[2]; ++c) {
                const auto choice = int8_t(row[3 + c]);
                if (choice < 0)
                    break;
                g_sink = g_sink + a->idleChoices.get()[MONSTER_IDLE_CHOICE_SIZE * uint32_t(choice)];
            }
        }
        ReadCombat(a, b->combat.get());
    }
    for (int32_t g = 0; g < a->groupCount; ++g)
        ReadCombat(a, a->groups.get()[g].get());
    for (int32_t e = 0; e < a->animEntryCount; ++e) {
        const int32_t animation = a->animEntries.get()[e].animations[0];
        if (animation >= 0 && animation < object->animationCount && object->animations.get()[animation])
            g_sink = g_sink + *object->animations.get()[animation].get();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LARGEST_INPUT)
        return 0;
    const PlacedDrm placed = PlaceInPool(data, size);
    if (!placed.payload || placed.size < sizeof(Object))
        return 0;
    auto* object = reinterpret_cast<Object*>(placed.payload);
    object->flags2 = (object->flags2 | OBJECT2_MONSTER) & ~OBJECT2_UNRESOLVED;
    BindModule(object);
    Model_CheckObjectModels(object);
    Anim_CheckObjectKeylists(object);
    Monster_InstallKind(object);
    if (const MonsterAttributes* a = Monster_AttributesAt(object, object->data.address))
        ReadAccepted(object, a);
    return 0;
}
