// What happens to a monster from outside: damage and the kill, the end of a dead monster, the
// contacts of its collide hook, and the upkeep of each frame (regeneration, the stun timers, the
// chance roll). The message handler and drains are monster_messages.h's, the ground
// monster_ground.h's. Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"
#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct TerrainFace;

// Instance second-word bit: a finishing death, no shatter sound but the object's sound block.
constexpr uint32_t INSTANCE2_QUIET_DEATH = 0x1000;
// Sense-mask bit of hazard objects, on while the monster is hit or thrown.
constexpr uint32_t SENSE_MASK_HAZARDS = 0x20;

// Damage kinds (damageKind and the hazard data).
constexpr int16_t DAMAGE_BURN = 16;     // burning: fire faces and flames
constexpr int16_t DAMAGE_SUN = 32;      // the sunlight glyph, spikes, fire blade
constexpr int16_t DAMAGE_WATER = 64;    // water faces and the water glyph
constexpr int16_t DAMAGE_IMPACT = 256;  // blows
constexpr int16_t DAMAGE_STUN = 512;    // the stun glyph
constexpr int16_t DAMAGE_SHATTER = 1024;
constexpr int16_t DAMAGE_FEED = 2048; // the restored content's blade and eighth glyph: the player feeds
constexpr int16_t DAMAGE_KNOCKDOWN = 8192;
constexpr int32_t DAMAGE_FALL = 0x40000;

constexpr int32_t BLADE_STRENGTH_MATERIAL = 0x3000, BLADE_STRENGTH_SPECTRAL = 0x2000, BLADE_STRENGTH_STUN = 0x6000;
constexpr int32_t MONSTER_HEAL_CAP = 0x6000;
constexpr int32_t MONSTER_GLOW_MS = 10000;

// The data of a wall contact (MSG_HIT_WALL) that the collide hook posts: the face's normal, the
// face, and its attribute flags.
struct MonsterWallContact {
    MathVector normal;
    int16_t unused6;
    ConsolePtr<const TerrainFace> face;
    int16_t unused12;
    uint16_t attributeFlags;
};
static_assert(sizeof(MonsterWallContact) == 16 && offsetof(MonsterWallContact, face) == 8 &&
              offsetof(MonsterWallContact, attributeFlags) == 14);

// 1 when the health ran out (a monster without a combat record or with health byte 0 takes none).
int32_t Monster_TakeDamage(Instance* instance, int32_t amount, int32_t kind);
void Monster_Kill(Instance* instance, int32_t state);
void Monster_Finish(Instance* instance);
void Monster_Upkeep(Instance* instance);
// Queues MSG_CONTACT {other, kind} once per other instance in the queue.
void Monster_QueueContact(Instance* instance, Instance* other, int32_t kind);
