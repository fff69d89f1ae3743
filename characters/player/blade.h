// The blade: the hooks of the "grvmrk__" family. The player's spirit blade is an instance of its
// own, attached to the player's hand and driven by the player's messages: switched on and off,
// given a variant (colour and hit strength), charged, thrown as a projectile. While on it glows
// and flickers and its hit spheres strike other instances; the effects draw its glow from its
// record. Main thread only.
#pragma once

#include "engine/core/memory_pool.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct GameTracker;

constexpr int32_t BLADE_VARIANTS = 8;    // types 1..8 have variant words
constexpr int32_t BLADE_FULL = 4096;
constexpr int32_t BLADE_CHARGE_PERIOD = 61440; // 15 steps, in 4096ths
constexpr int32_t BLADE_CHARGE_MAX = 0x3BFFF;
constexpr int32_t BLADE_HOLD_SEGMENT = 41; // the holder's hand
constexpr int32_t BLADE_TYPE_FIRE = 6;

// The blade's family record (MEM_TYPE_BLADE). The glow drawing reads it in this layout.
struct BladeState {
    uint8_t held;        // 1 once attached to a holder
    uint8_t on;          // 1 while switched on
    int16_t glow;        // 0..4096: the drawing's length factor
    int16_t type;        // the variant, 1-based (2 at init)
    int16_t flicker;     // 12-bit phase
    int32_t chargeTimer; // 4096ths of a step, counting down while charging
    int32_t chargeTotal; // grows with the charge up to BLADE_CHARGE_MAX
    uint32_t colour;     // the variant's sprite colour
    uint32_t value1;     // its two arc colours
    uint32_t value2;
    int16_t glowLevel;  // the drawing's length extension, follows glowTarget by 128 a step
    int16_t glowTarget; // 0..4096
};
static_assert(sizeof(BladeState) == 32 && offsetof(BladeState, chargeTimer) == 8 &&
              offsetof(BladeState, colour) == 16 && offsetof(BladeState, glowLevel) == 28);

// Family hooks.
void Blade_Init(Instance* instance, GameTracker* tracker);
void Blade_Process(Instance* instance, GameTracker* tracker);
void Blade_Collide(Instance* instance, GameTracker* tracker);
uint32_t Blade_Query(Instance* instance, uint32_t code);
uint32_t Blade_Message(Instance* instance, uint32_t id, uint32_t data);
// The collide hook of a thrown blade's projectile.
void Blade_ProjectileCollide(Instance* instance, GameTracker* tracker);

// One frame of the blade: glow, flicker, variant colours and the charge.
void Blade_Step(Instance* instance, BladeState* record);
// Charge off, the large motor stopped, the instance's effects removed.
void Blade_Reset(BladeState* record, Instance* instance);
// The current variant's colour entry: the sprite colour, then the two arc colours (none
// without a record).
const uint32_t* Blade_Data(Instance* instance);

// The blade-type request word, changed in place by the debug menu and the cheats.
uint32_t& Blade_ImbueWord();
