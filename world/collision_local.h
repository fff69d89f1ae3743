// What the collision modules share among themselves.
#pragma once

#include "engine/instances.h"

#include <cstdint>

struct CollisionInfo;
struct GameTracker;

inline uint8_t PrimState(const HitPrim& prim)
{
    return uint8_t(prim.tag & 0xFF);
}

inline uint8_t PrimMask(const HitPrim& prim)
{
    return uint8_t(prim.tag >> 8);
}

// Points the receiver's collision pointer at info and calls the hook (a function word; 0: none).
void Collide_CallHook(Instance* receiver, uint32_t hook, CollisionInfo* info, GameTracker* tracker);

// The level of the instance's unit when that unit is loaded, else null.
Level* Collide_UnitLevel(const Instance* instance);
