/*
 * Builds a small world in which an instance can play a given animation. Starting the world comes
 * first, because placing an object and taking an instance draw on what it sets up;
 * AnimInstance_Playing runs the three steps in that order. The primitive pool is one block of game
 * memory, remembered here so that a new frame can rewind it without allocating again.
 */
#include "tests/support/anim_instance.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "tests/support/instance_world.h"
#include "world/animation.h"

#include <stdexcept>

namespace {

PrimPool* s_primPool;
uint8_t* s_primStart;

} // namespace

void AnimInstance_StartWorld()
{
    InstanceWorld_Start();
    Anim_InitPools();
    auto* block = static_cast<uint8_t*>(Mem_Alloc(ANIM_INSTANCE_PRIM_BYTES, MEM_TYPE_GAME_LOOP));
    if (!block)
        throw std::runtime_error("anim instance: no room for the primitive pool");
    // The pool's header lies at the front of the block it manages; primitives start 64 bytes in,
    // and the end mark stays 48 bytes short of the block's end.
    s_primPool = reinterpret_cast<PrimPool*>(block);
    s_primStart = block + 64;
    s_primPool->end = block + ANIM_INSTANCE_PRIM_BYTES - 48;
    AnimInstance_NextFrame();
    Game_GetTracker()->primPool = s_primPool;
}

void AnimInstance_NextFrame()
{
    // Moves just the write position, so old primitives stay in memory until overwritten. Needs
    // AnimInstance_StartWorld to have run.
    s_primPool->next = s_primStart;
}

std::vector<ObjectHitSegment> AnimInstance_ThreeSegments()
{
    std::vector<ObjectHitSegment> segments(3);
    segments[1].rest = {0, 0, 100};
    segments[2].rest = {0, 0, 50};
    return segments;
}

Object* AnimInstance_PlaceObject(const std::vector<KeylistDescription>& keylists,
                                 const std::vector<ObjectHitSegment>& segments)
{
    ObjectDescription description;
    description.name = "animtest";
    ObjectModelEntry model;
    model.segments = segments;
    description.models = {model};
    for (const KeylistDescription& keylist : keylists) {
        ObjectAnimationEntry entry;
        entry.keylist = keylist;
        description.animations.push_back(entry);
    }
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

Instance* AnimInstance_Birth(Object* object)
{
    Instance* instance = Instance_TakeFree(Game_GetTracker()->instanceList);
    if (!instance)
        throw std::runtime_error("anim instance: the instance pool is full");
    Instance_InitFromObject(instance, object, 0);
    instance->scale = {4096, 4096, 4096};
    return instance;
}

Instance* AnimInstance_Playing(const KeylistDescription& keylist)
{
    AnimInstance_StartWorld();
    return AnimInstance_Birth(AnimInstance_PlaceObject({keylist}));
}
