/*
 * Turns contacts and blows into consequences for a monster, from the touch to its removal.
 * Monster_Collide sorts a contact by the shapes that met: the monster's attack sphere posts a blow
 * to the victim, while its body queues a touch, posts hazards and is moved out of the obstacle.
 * Health falls only in Monster_TakeDamage, which a message handler calls later, so a contact by
 * itself never lowers it. Monster_Kill marks the death and sets the state; Monster_Finish settles
 * the save record and flags the instance dead. Monster_Upkeep heals, ends the stuns and rerolls
 * the chance.
 */
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"

#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_revival.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/core/random.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/render_calls.h"
#include "engine/level/save_data.h"
#include "engine/level/world_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/collision_terrain.h"

#include <algorithm>

namespace {

constexpr uint8_t SHATTER_DEATH_MODE = 6;
constexpr int32_t SHATTER_SOUND = 48, SHATTER_VOLUME = 95, SHATTER_DISTANCE = 16000;
constexpr uint8_t FACE_NO_PUSH = 0x2; // with 0x100 of the attribute: no push-out
constexpr uint8_t FACE_HAZARDS = 0x20 | 0x40 | 0x80; // spikes, sunlight, fire
// A clinging monster's type is not pushed off a face whose attribute lets it cling.
constexpr uint16_t ATTRIBUTE_CLING = 0x1000;
constexpr int32_t WALL_NORMAL_PUSH_DIVISOR = 1024; // a wall's normal adds this share of itself
constexpr int32_t BOX_CRUSH_DEPTH = -50;
// An index into the message handler's hazard table, not a damage kind: entry 6 there is 256,
// DAMAGE_IMPACT.
constexpr uint32_t CRUSH_HAZARD_INDEX = 6;
// The kill's glow over the body, as a death by sunlight or water gives it (until the glow ends).
constexpr uint32_t KILL_GLYPH_COLOUR = 0x4960;
constexpr int32_t KILL_GLYPH_TIMES[3] = {-1, 0, 0};

// The unsigned difference is read as signed, so the test holds across the clock's wraparound:
// timer 5 against clock 0xFFFFFFF0 gives 21, still to come. A timer equal to the clock has passed.
bool Passed(uint32_t timer, uint32_t clock)
{
    return int32_t(timer - clock) <= 0;
}

// Step 1 of the collide hook: the monster's own attack sphere met a body sphere.
void AttackContact(Instance* instance, MonsterData* data, const CollisionInfo* info, const HitSphere* other)
{
    const MonsterAttack* attack = data->attack.get();
    Instance* victim = static_cast<Instance*>(info->hitter.get());
    if (!attack || !other || other->id != MONSTER_SPHERE_BODY || !victim)
        return;
    const int32_t damage = attack->damage;
    // The spheres go off with the first body struck, so that one swing does not post its blow
    // again on the following frames.
    Monster_AttackSpheresOff(instance);
    // Damage 10 gives a strength of 2560, or 5120 with MON_DOUBLE_DAMAGE; the hit record below
    // carries 20 either way, as the flag does not touch it.
    const int32_t strength = damage * ((data->flags & MON_DOUBLE_DAMAGE) ? 512 : 256);
    Instance_Post(victim, MSG_HIT, State_MakeHitRecord(instance, info->segment, damage * 2, DAMAGE_IMPACT));
    Instance_Post(victim, MSG_IMPACT, State_MakeImpact(instance, victim, strength, attack->impact, attack->impactByte));
    SenseRecord* target = data->target.get();
    if (target && target->instance.get() == victim) {
        target->otherState |= OTHER_HIT_BY_US;
        if (data->flags & MON_FEEDS)
            target->flags |= SENSE_STRUCK_FEEDING;
    }
}

// Step 2's terrain contact: hazards, the wall flag and the push-out, if any. Only a face of its
// own hazard kinds hurts: a plain wall posts nothing, however often it is touched. A monster
// falling onto a spike is impaled on it instead of being pushed aside; off a wall it is pushed a
// little further along the wall's normal and told of the wall.
bool TerrainContact(Instance* instance, MonsterData* data, const CollisionInfo* info, MathVector* push)
{
    const auto* face = static_cast<const TerrainFace*>(info->hitterShape.get());
    if (!face)
        return true;
    if (face->flags & FACE_HAZARDS)
        Monster_FaceHazards(instance, face);
    data->flags |= MON_WALL_CONTACT;
    Level* level = info->level.get();
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    const uint16_t attribute = terrain ? Collide_FaceAttributeFlags(terrain, face) : 0;
    // Two things cancel the push: the face's own flag, or a clinging type on a face that allows
    // it. The hazards and the wall flag above apply even then.
    bool pushed = !(face->flags & FACE_NO_PUSH) &&
                  !((Instance_Query(instance, QUERY_TYPE) & TYPE_CLINGS) && (attribute & ATTRIBUTE_CLING));
    MathVector normal{};
    if (!pushed) {
    } else if (const Intro* spike = Monster_ImpalingPoint(instance, level)) {
        Instance_Post(instance, MSG_IMPALE, uint32_t(spike->id));
        // Only the vertical part of the push remains, so the monster is not shoved sideways off
        // the spike.
        push->x = push->y = 0;
    } else if (Collide_GetHitNormal(info, &normal)) {
        // A normal component of 4096 adds 4 units; one smaller than 1024 adds none, because the
        // division drops the fraction.
        push->x = int16_t(push->x + normal.x / WALL_NORMAL_PUSH_DIVISOR);
        push->y = int16_t(push->y + normal.y / WALL_NORMAL_PUSH_DIVISOR);
        auto* wall = static_cast<MonsterWallContact*>(State_ScratchAlloc(sizeof(MonsterWallContact)));
        // Without scratch room the wall message is skipped, but the push still happens.
        if (wall) {
            *wall = {normal, 0, face, 0, attribute};
            Instance_Post(instance, MSG_HIT_WALL, ConsoleAddressOf(wall));
        }
    }
    if (Instance* holder = data->held.get())
        Instance_Post(holder, MSG_PARENT_COLLISION, State_CopyCollision(info));
    return pushed;
}

} // namespace

// A repeated call on a monster already at 0 returns 1 again, so the caller has to keep a dead one
// from being hit anew.
int32_t Monster_TakeDamage(Instance* instance, int32_t amount, int32_t kind)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterCombat* combat = Monster_CombatOf(data);
    if (!combat || combat->health == 0)
        return 0;
    if (kind == DAMAGE_FALL && !(Instance_Query(instance, QUERY_TYPE) & TYPE_HEAVY))
        return 0;
    // The sum is made in 32 bits and held within the health limits before it is narrowed to 16.
    // Health 100 less 130 gives -30, which is then stored as 0 and returns 1.
    const int32_t health = std::max<int32_t>(data->health - amount, -MONSTER_HEALTH_MAX);
    data->health = int16_t(std::min<int32_t>(health, MONSTER_HEALTH_MAX));
    data->damageKind = int16_t(kind);
    if (data->health > 0)
        return 0;
    data->health = 0;
    return 1;
}

// The glow and the hit effect start only on the first call, guarded by MON_KILLED; a later call
// still replaces the state. The state is written directly here, not through Monster_SwitchState.
void Monster_Kill(Instance* instance, int32_t state)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (!(data->flags & MON_KILLED)) {
        data->flags |= MON_KILLED;
        data->glowEnd = Monster_Clock(instance) + MONSTER_GLOW_MS;
        Monster_GlyphColourEffect(instance, KILL_GLYPH_COLOUR, KILL_GLYPH_TIMES[0], KILL_GLYPH_TIMES[1],
                                  KILL_GLYPH_TIMES[2]);
        Instance_Post(instance, MSG_HIT, State_MakeHitRecord(instance, 0, 0, DAMAGE_SUN));
    }
    data->state = state;
    data->flags &= ~MON_ENTERING;
    instance->proximityMask &= ~SENSE_MASK_HAZARDS;
}

void Monster_Finish(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data)
        return;
    Monster_ReleaseChildren(instance);
    // A shatter needs its settings: without them the monster just ends.
    if (data->deathMode == SHATTER_DEATH_MODE && attributes && attributes->shatter) {
        Fx_ShatterInstance(instance, 0, nullptr, 0, int32_t(attributes->shatter.address), nullptr, nullptr, nullptr, 0);
        if (!(instance->flags2 & INSTANCE2_QUIET_DEATH))
            Sound_PlayAt(instance, SHATTER_SOUND, SHATTER_VOLUME, 0, SHATTER_DISTANCE);
    }
    const Intro* intro = instance->intro.get();
    // Only a monster that may revive escapes the killed mark, and an intro flagged
    // INTRO_NOT_REVIVED overrides MON_REVIVES. A revival delay of 0 leaves it off the revival
    // list.
    if (!(data->flags & MON_REVIVES) || (intro && (intro->flags & INTRO_NOT_REVIVED))) {
        Save_MarkInstanceKilled(instance);
    } else {
        if (data->revivalDelay != 0)
            Monster_RevivalAdd(instance);
        Save_DeleteInstance(instance);
    }
    if (instance->object && (instance->object->flags2 & OBJECT2_SOUND_BLOCK) &&
        (instance->flags2 & INSTANCE2_QUIET_DEATH)) {
        Sound_RunObjectBlock(instance, 0);
        Sound_RunObjectBlock(instance, 0);
    }
    instance->flags |= INSTANCE_DEAD;
}

void Monster_QueueContact(Instance* instance, Instance* other, int32_t kind)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !other)
        return;
    MessageQueue& queue = data->queue;
    // One touch per instance is enough: a second from the same one is dropped even when its kind
    // differs, which keeps a lasting contact from filling the ring. The walk wraps by the mask.
    for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK) {
        const Message& m = queue.entries[size_t(i)];
        if (m.id != MSG_CONTACT)
            continue;
        const auto* pair = HostPointerOf<const uint32_t>(m.data);
        if (pair && pair[0] == ConsoleAddressOf(other))
            return;
    }
    Monster_QueuePut(instance, MSG_CONTACT, State_MakeInstancePair(other, kind, 0));
}

void Monster_Collide(Instance* instance, GameTracker*)
{
    MonsterData* data = Monster_Data(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    // The low byte of the code is the monster's own shape and the rest the other's; only its
    // spheres are handled.
    if (!data || !Monster_Attributes(instance) || !info || (info->code & 0xFF) != COLLIDE_SPHERE)
        return;
    const auto* own = static_cast<const HitSphere*>(info->receiverShape.get());
    const int32_t otherKind = info->code >> 8;
    auto* other = static_cast<Instance*>(info->hitter.get());
    if (own && own->id == MONSTER_SPHERE_ATTACK) {
        if (otherKind == COLLIDE_SPHERE)
            AttackContact(instance, data, info, static_cast<const HitSphere*>(info->hitterShape.get()));
        // An attack sphere never moves the monster, whatever it met.
        return;
    }
    bool push = true;
    MathVector out = info->push;
    switch (otherKind) {
    case COLLIDE_SPHERE: {
        const auto* sphere = static_cast<const HitSphere*>(info->hitterShape.get());
        Monster_QueueContact(instance, other, COLLIDE_SPHERE);
        const bool moved = instance->position.x != instance->oldPosition.x ||
                           instance->position.y != instance->oldPosition.y ||
                           instance->position.z != instance->oldPosition.z;
        // A monster that stood still this frame holds its place and leaves the giving way to the
        // other; an attack sphere never pushes it, as the blow comes by message.
        push = moved && !(sphere && sphere->id == MONSTER_SPHERE_ATTACK);
        break;
    }
    case COLLIDE_MODEL_FACE:
        Monster_QueueContact(instance, other, COLLIDE_MODEL_FACE);
        break;
    case COLLIDE_TERRAIN_FACE:
        push = TerrainContact(instance, data, info, &out);
        break;
    case COLLIDE_BOX: {
        const MonsterAttributes* a = Monster_Attributes(instance);
        // A box pressing the monster down by more than 50 units crushes it: a push of -51 does,
        // -50 does not.
        if (info->push.z < BOX_CRUSH_DEPTH && !(a->type & TYPE_CRUSH_IMMUNE))
            Instance_Post(instance, MSG_HAZARD_KIND, CRUSH_HAZARD_INDEX);
        Monster_QueueContact(instance, other, COLLIDE_BOX);
        break;
    }
    default:
        push = false;
    }
    if (!push)
        return;
    instance->position.x = int16_t(instance->position.x + out.x);
    instance->position.y = int16_t(instance->position.y + out.y);
    instance->position.z = int16_t(instance->position.z + out.z);
    // The matrices get the same offset as the position, so that the body is not left a step
    // behind.
    Collide_OffsetMatrices(instance, &out);
}

void Monster_Upkeep(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    const uint32_t clock = Monster_Clock(instance);
    const MonsterCombat* combat = Monster_CombatOf(data);
    if (data->flags & MON_STUN_EFFECT) {
        if (Passed(data->timerA, clock))
            data->flags &= ~(MON_STUN_EFFECT | MON_GLYPH_STUNNED);
    } else if (!(data->flags & MON_FRAGILE) && data->health < data->maxHealth && data->maxHealth > 0) {
        // Scaled by the frame's length: a regeneration of 10 gains 10 at a multiplier of 4096 and
        // 5 at 2048. Fractions are lost, and nothing heals while the stun effect runs.
        const int32_t gain = (combat ? combat->regeneration : 0) * Game_GetTracker()->frameTimeMultiplier / 4096;
        data->health = int16_t(std::min<int32_t>(data->health + gain, data->maxHealth));
        // The share of health missing, out of 256: 75 of 100 gives 64, full health 0.
        Monster_ColourFadeBack(instance, data->fadeVertex, (data->maxHealth - data->health) * 256 / data->maxHealth);
    }
    if ((data->flags & MON_STUNNED) && Passed(data->timerB, clock))
        data->flags &= ~MON_STUNNED;
    const int32_t frame = std::max(Game_GetTracker()->frameMilliseconds, 0);
    // The roll comes when the clock enters a new second: at 3010 with a 33 ms frame, 10 < 977
    // rolls; at 3043, 43 < 10 does not. The chance lies in 0 to 99.
    if (clock % 1000 < (clock - uint32_t(frame)) % 1000)
        data->chance = uint8_t(Random_Next() % 100);
}
