// The hunter ("hunter"): a human enemy that carries its weapon at attribute segment 35. With
// behaviour index 0 a crossbow, shot with the generic missile state; with any other index a flame
// thrower, whose stream of fire it draws and aims itself in its own missile state, from a ring of
// puffs emitted once a 30 Hz tick. Everything else it shares with the people kinds. Main thread
// only.
#pragma once

#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;

// The named-object registry's flame thrower; the crossbow is REGISTRY_XBOW (monster_carry.h).
constexpr int32_t REGISTRY_FLAME_THROWER = 14;
constexpr int32_t HUNTER_WEAPON_SEGMENT = 35 - 27; // attribute byte 35, of the effect segments
constexpr int32_t FLAME_RING_SIZE = 16; // a power of two: head equal to tail is an empty ring
constexpr int16_t FLAME_NO_PUFF = -1;   // a tick without flame
constexpr int32_t FLAME_PUFF_SPACING = 75; // the distance a puff travels each tick
constexpr int32_t FLAME_REACH = 1200;      // horizontally, from the nozzle
constexpr int32_t FLAME_HEIGHT_BAND = 200; // the nozzle against the target's segment 1
constexpr int32_t FLAME_CONE = 80;         // a puff's heading against the target's
constexpr uint32_t FLAME_HAZARD = 32;      // what a burnt monster gets
constexpr uint32_t FLAME_COLOUR = 0x93E4;
// Module bits of flags2.
constexpr uint32_t HUNTER_FLAMING = 0x1;
constexpr uint32_t HUNTER_FLAME_STOPPING = 0x2;
constexpr uint32_t HUNTER_FLAME_CLEARED = 0x4; // cleared when a flame starts

// The flame hunter's private record (kindData).
struct FlameRing {
    int16_t tail;         // 0..15, the oldest live puff
    int16_t head;         // 0..15, where the next puff goes
    int32_t accumulator;  // frame multiplier sum, 4096 a tick
    uint32_t flameEnd;    // the monster's clock
    int16_t puffs[FLAME_RING_SIZE]; // each tick's heading, FLAME_NO_PUFF without flame
};
static_assert(sizeof(FlameRing) == 44);

// One frame of the flame: the ring's ticks (emitting or not), the burn of the target and the
// drawn puffs. 1 when the stream is empty or has died out (or there is no ring or weapon), 0
// while it burns.
int32_t MonKind_HunterFlameStream(Instance* instance, int32_t strength, int32_t emitting, int32_t nozzleSegment);

void MonKind_HunterEntry28(Instance* instance);
void MonKind_HunterProcess28(Instance* instance);
