// What the collision modules share among themselves.
#pragma once

#include "engine/level/instances.h"

#include <cstdint>

struct CollisionInfo;
struct GameTracker;
struct StreamUnit;

inline uint8_t PrimState(const HitPrim& prim)
{
    return uint8_t(prim.tag & 0xFF);
}

inline uint8_t PrimMask(const HitPrim& prim)
{
    return uint8_t(prim.tag >> 8);
}

// A sphere primitive that is on and has the mask bit: its world centres now and a frame ago
// (false without matrices).
bool Collide_WorldSphere(const Instance* instance, const HitPrim& prim, uint8_t mask, MathVector* now,
                         MathVector* before);
// A loaded unit other than own to try after own; rows flagged as warp gates are left out when own's row is one.
bool Collide_IsOtherUnit(const StreamUnit& row, const Level* own);

// Points the receiver's collision pointer at info and calls the hook (a function word; 0: none).
void Collide_CallHook(Instance* receiver, uint32_t hook, CollisionInfo* info, GameTracker* tracker);

// The level of the instance's unit when that unit is loaded, else null.
Level* Collide_UnitLevel(const Instance* instance);
