// What happens to a monster from outside: the default message handler and the queue drains the
// states use, damage and the kill, the end of a dead monster, the contacts of its collide hook,
// and the upkeep of each frame (regeneration, the stun timers, the chance roll). Main thread only.
#pragma once

#include "characters/monsters/monster_data.h"
#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct Message;
struct Terrain;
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

// The default handler of a drained message; its value, 0 for most.
uint32_t Monster_DefaultMessage(Instance* instance, const Message* message);
// The queue drains of the states: every queued message in order.
void Monster_DrainQueue(Instance* instance);
void Monster_AlertDrain(Instance* instance);
// As the alert drain; MSG_DROP_AHEAD when that was among the messages, else 0.
uint32_t Monster_ScriptedDrain(Instance* instance);
void Monster_LurkDrain(Instance* instance);

// 1 when the health ran out (a monster without a combat record or with health byte 0 takes none).
int32_t Monster_TakeDamage(Instance* instance, int32_t amount, int32_t kind);
void Monster_Kill(Instance* instance, int32_t state);
void Monster_Finish(Instance* instance);
void Monster_Upkeep(Instance* instance);
// Queues MSG_CONTACT {other, kind} once per other instance in the queue.
void Monster_QueueContact(Instance* instance, Instance* other, int32_t kind);

// The terrain step after movement: the ground check, the probe ahead of a moving monster (no
// ground ahead posts MSG_DROP_AHEAD), the lost ground and the hazards of the face stood on.
void Monster_TerrainStep(Instance* instance);
// The ground check's result bits, 0 when no ground was found.
int32_t Monster_GroundCheck(Instance* instance);
// 1 when the point is ground the monster may go to (its z then on the floor).
int32_t Monster_GroundAt(Instance* instance, MathVector* point);
// The face the monster stands on (and its terrain in *terrain), or null.
const TerrainFace* Monster_FloorFace(const Instance* instance, const Terrain** terrain = nullptr);
// The face's hazards posted to the monster as MSG_HAZARD, burning, spikes, then water.
void Monster_FaceHazards(Instance* instance, const TerrainFace* face);
