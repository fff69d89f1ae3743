// The generic states of a monster in the air or in someone's hands: lifted, grabbed, held,
// thrown, slammed into a wall, falling, landing and the splash, with the throw, the drop from a
// holder and the spike a falling monster is impaled on.
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/player/player_modes.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/game_sound.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "world/collision.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"
#include "world/physics.h"

using namespace states;

namespace {

// The damage kind a fragile monster with no health left dies of.
constexpr int16_t DAMAGE_FRAGILE_END = 0x4000;

constexpr int32_t LIFTED_SOUND = 39, LIFTED_SOUND_VOLUME = 100, LIFTED_SOUND_PITCH = -100;

void DrainExcept(Instance* instance, uint32_t dropped)
{
    EachMessage(instance, [&](Message& message) {
        if (message.id != dropped)
            Monster_DefaultMessage(instance, &message);
    });
}

void StandOrWatch(Instance* instance)
{
    SwitchTo(instance, Monster_BornData(instance).target ? MONSTER_STATE_CHOOSE_ATTACK : MONSTER_STATE_WATCH);
}

void FatalHitKills(Instance* instance, int32_t state)
{
    // A hazard that killed during the flight: the monster stays with the killed flag and dies on
    // landing.
    if (Monster_BornData(instance).state == MONSTER_STATE_FATAL_HIT && Monster_BornData(instance).prevState == state &&
        (Monster_BornData(instance).damageKind == DAMAGE_SUN || Monster_BornData(instance).damageKind == DAMAGE_WATER))
        Monster_Kill(instance, state);
}

constexpr int32_t GRAB_SEGMENT = 49;
constexpr uint32_t WALL_DROPS = 0x2000; // a wall face's attribute flag that ends a hold

void PassesThroughWhenCarried(Instance* instance)
{
    if (instance->object && (instance->object->flags & OBJECT_PASSES_THROUGH))
        instance->flags2 |= INSTANCE2_MONSTER_CARRIED;
}

void FaceAwayFromHolder(Instance* instance)
{
    if (const Instance* holder = Module_TargetOf(Monster_BornData(instance)))
        instance->rotation.z = int16_t((holder->rotation.z + 2048) & 0xFFF);
}

// States 10 and 14 after their own first step.
void HeldProcess(Instance* instance, int32_t state)
{
    MonsterData& data = Monster_BornData(instance);
    FaceAwayFromHolder(instance);
    EachMessage(instance, [&](Message& message) {
        switch (message.id) {
        case MSG_GRAB:
        case MSG_LOST_GROUND:
            return;
        case MSG_THROWN: {
            const auto* words = HostPointerOf<const int32_t>(message.data);
            Instance_FollowParent(instance);
            if (words)
                Monster_Throw(instance, words[2], words[3], 50);
            return;
        }
        case MSG_HIT_WALL: {
            const auto* wall = HostPointerOf<const MonsterWallContact>(message.data);
            if (wall && (wall->attributeFlags & WALL_DROPS))
                Monster_DropFromHolder(instance);
            return;
        }
        default:
            Monster_DefaultMessage(instance, &message);
        }
    });
    if (instance->parent) {
        data.speed = 1;
        if (data.state != state)
            Monster_DropFromHolder(instance);
    } else if (data.state == state && data.speed) {
        Monster_BodySpheresOn(instance);
        SwitchTo(instance, MONSTER_STATE_FALL);
        if (const Instance* player = Game_GetTracker()->player)
            instance->rotation.z = int16_t((player->rotation.z + 2048) & 0xFFF);
    }
    instance->rotation.x = instance->rotation.y = 0;
}

} // namespace

// Lifted.
void MonState_LiftedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    StopHorizontal(instance);
    Monster_PlaySlot(instance, SLOT_LIFTED, MONSTER_PLAY_ONCE);
    Sound_PlayAt(instance, LIFTED_SOUND, LIFTED_SOUND_VOLUME, LIFTED_SOUND_PITCH, DEATH_SOUND_DISTANCE);
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING;
    Monster_AllSpheresOff(instance);
    data.deathMode = DEATH_LIES_ON;
    Monster_ReleaseChildren(instance);
    BeginDrained(instance, data.held ? uint32_t(data.held->id) : 0);
}

void MonState_LiftedProcess(Instance* instance)
{
    DrainEffects(instance);
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_DEAD);
    EachMessage(instance, [](Message&) {});
}

// Fall.
void MonState_FallEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t before = data.prevState;
    if (before == MONSTER_STATE_PURSUE || before == MONSTER_STATE_WANDER || before == MONSTER_STATE_CHOOSE_ATTACK ||
        before == MONSTER_STATE_KEEP_AWAY) {
        Physics_SetForwardMotion(instance, 40, 0);
        instance->physics.velocity.z = 40;
    }
    if (before == MONSTER_STATE_HELD)
        Monster_PlaySlot(instance, SLOT_FALL_DROPPED, MONSTER_PLAY_ONCE);
    else
        Monster_PlaySlot(instance, SLOT_FALL, MONSTER_PLAY_LOOP);
    instance->physics.acceleration.z = MONSTER_GRAVITY;
    data.apiMode = MONSTER_MODE_AIRBORNE;
    data.stateTimer = Module_After(instance, 2000);
}

void MonState_FallProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_ON_GROUND) {
        SwitchTo(instance, MONSTER_STATE_LAND);
    } else if (data.flags & MON_IN_WATER) {
        SwitchTo(instance, MONSTER_STATE_SPLASH);
    } else {
        Monster_Integrate(instance);
        const bool still = instance->position.x == instance->oldPosition.x &&
                           instance->position.y == instance->oldPosition.y &&
                           instance->position.z == instance->oldPosition.z;
        // Caught on something: a random nudge frees it.
        if (Module_Passed(instance, data.stateTimer) && still) {
            instance->position.x = int16_t(instance->position.x + Random_Next() % 128 - 63);
            instance->position.y = int16_t(instance->position.y + Random_Next() % 128 - 63);
        }
    }
    DrainExcept(instance, MSG_HIT_WALL);
    FatalHitKills(instance, MONSTER_STATE_FALL);
}

// Grabbed.
void MonState_GrabbedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const bool same = Monster_EntryOfSlot(instance, SLOT_GRABBED) == Monster_EntryOfSlot(instance, SLOT_HELD);
    Monster_PlaySlot(instance, SLOT_GRABBED, same ? MONSTER_PLAY_LOOP : MONSTER_PLAY_ONCE);
    instance->flags2 &= ~INSTANCE2_MONSTER_CARRIED;
    const MonsterCombat* combat = Monster_CombatOf(&data);
    data.stateTimer = Module_After(instance, combat ? combat->grabTime : 0);
    if (Instance* player = Game_GetTracker()->player)
        Instance_AttachToParent(instance, player, GRAB_SEGMENT);
    FaceAwayFromHolder(instance);
    data.speed = 0;
    SenseOn(instance);
}

void MonState_GrabbedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Ended(instance))
        Monster_PlaySlot(instance, SLOT_HELD, MONSTER_PLAY_LOOP);
    Instance* holder = Module_TargetOf(data);
    if (Module_Passed(instance, data.stateTimer) && holder && Instance_Query(holder, QUERY_MODE) != MODE_THROWING)
        SwitchTo(instance, MONSTER_STATE_HELD);
    HeldProcess(instance, MONSTER_STATE_GRABBED);
}

// Held.
void MonState_HeldEntry(Instance* instance)
{
    Monster_PlaySlot(instance, SLOT_HELD_END, MONSTER_PLAY_ONCE);
    Monster_BornData(instance).apiMode = MONSTER_MODE_AIRBORNE;
    PassesThroughWhenCarried(instance);
}

void MonState_HeldProcess(Instance* instance)
{
    if (Ended(instance)) {
        Monster_DropFromHolder(instance);
        return;
    }
    HeldProcess(instance, MONSTER_STATE_HELD);
}

// Thrown.
void MonState_ThrownEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    instance->physics.acceleration.z = -8;
    Monster_PlaySlot(instance, SLOT_THROWN, MONSTER_PLAY_LOOP);
    data.apiMode = MONSTER_MODE_AIRBORNE;
    PassesThroughWhenCarried(instance);
    SenseOn(instance);
    data.flags &= ~MON_ON_GROUND;
}

void MonState_ThrownProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_ON_GROUND) {
        if (Intro* spike = Monster_ImpalingPoint(instance, Stream_GetLevelOfUnit(instance->currentUnit))) {
            Instance_Post(instance, MSG_IMPALE, uint32_t(spike->id));
            Monster_DrainQueue(instance);
            return;
        }
        instance->physics.acceleration = {};
        SwitchTo(instance, MONSTER_STATE_LAND);
        return;
    }
    Monster_Integrate(instance);
    EachMessage(instance, [&](Message& message) {
        if (message.id == MSG_HIT_WALL) {
            const auto* wall = HostPointerOf<const MonsterWallContact>(message.data);
            if (wall) {
                const MathVector origin{};
                instance->rotation.z = int16_t((Math_HeadingTo(&origin, &wall->normal) + 1024) & 0xFFF);
            }
            SwitchTo(instance, MONSTER_STATE_SLAMMED);
        } else if (message.id != MSG_CONTACT) {
            Monster_DefaultMessage(instance, &message);
        }
    });
    FatalHitKills(instance, MONSTER_STATE_THROWN);
}

// Slammed.
void MonState_SlammedEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_SLAMMED, MONSTER_PLAY_ONCE);
    instance->physics.velocity = {};
    data.apiMode = MONSTER_MODE_AIRBORNE;
    if (Monster_TakeDamage(instance, 0x3000, 256)) {
        data.flags |= MON_GLYPH_STUNNED | MON_STUN_EFFECT;
        const MonsterCombat* combat = Monster_CombatOf(&data);
        data.timerA = Module_After(instance, combat ? combat->stunEffectTime : 0);
    }
    MonsterHitRecord record{};
    Monster_MakeTargetPoint(instance, &record, 0, 0);
    MonKind_EffectFn(instance)(instance, &record);
    instance->proximityMask &= ~TYPE_PHYSICAL;
}

void MonState_SlammedProcess(Instance* instance)
{
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_FALL);
    Monster_DrainQueue(instance);
    FatalHitKills(instance, MONSTER_STATE_SLAMMED);
}

// Land.
void MonState_LandEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t vertical = instance->physics.velocity.z;
    if (data.prevState == MONSTER_STATE_THROWN) {
        Monster_PlaySlot(instance, SLOT_LAND_THROWN, MONSTER_PLAY_ONCE);
        instance->physics.acceleration.z = MONSTER_GRAVITY;
    } else {
        Monster_PlaySlot(instance, SLOT_LAND, MONSTER_PLAY_ONCE);
        instance->physics.acceleration.z = 0;
    }
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    if (vertical < -101)
        Monster_TakeDamage(instance, vertical >= -246 ? 4096 : vertical < -349 ? 0x3000 : 8192, 0x40000);
    instance->proximityMask &= ~TYPE_PHYSICAL;
    instance->physics.velocity = {};
}

void MonState_LandProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_DrainQueue(instance);
    FatalHitKills(instance, MONSTER_STATE_LAND);
    if (Ended(instance)) {
        if (data.behaviour && data.behaviour->spectral)
            StandOrWatch(instance);
        else if ((data.flags & MON_FRAGILE) && data.health <= 0) {
            data.damageKind = DAMAGE_FRAGILE_END;
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        } else if (data.flags & MON_KILLED)
            SwitchTo(instance, MONSTER_STATE_FATAL_HIT);
        else if (data.health > 0 || data.damageKind == 0)
            StandOrWatch(instance);
        else {
            data.flags &= ~MON_STUNNED;
            SwitchTo(instance, MONSTER_STATE_STUNNED);
        }
    }
    if (data.flags & MON_IN_WATER)
        SwitchTo(instance, MONSTER_STATE_SPLASH);
    else if (!(data.flags & MON_ON_GROUND))
        Monster_Integrate(instance);
    if (data.state != MONSTER_STATE_LAND)
        StopMotion(instance);
}

// Splash.
void MonState_SplashEntry(Instance* instance)
{
    instance->proximityMask &= ~TYPE_PHYSICAL;
}

namespace {

constexpr uint32_t HAZARD_OBJECT_PROPERTIES = 0x58; // the property bits that hurt a monster (see the senses)

// A throw from the grab point set up as a jump onto the first spike of the monster's unit that a
// jump reaches, else onto the first hazard object one reaches; false when none does.
bool AimThrow(Instance* instance, const MonsterAttributes* attributes)
{
    // A heavy one is held two-handed, with no grab point to throw from.
    const HitPrim* grab = (attributes->type & TYPE_HEAVY) ? nullptr : Monster_GrabPrimitive(instance);
    if (!grab || !instance->matrices)
        return false;
    MathVector point{};
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    Monster_PrimitiveCentre(&matrices[grab->segment], grab, &point);
    if (Level* level = Stream_GetLevelOfUnit(instance->currentUnit))
        for (int32_t i = 0; i < level->introCount; ++i) {
            const Intro& intro = level->intros.get()[i];
            if ((intro.flags & INTRO_SPIKE) && Monster_JumpTest(instance, &point, &intro.position, &intro.rotation, 1))
                return true;
        }
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next.get())
        if (other != instance && (Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL) &&
            PhysObj_IsType(other, PHYSOBJ_ATTACHABLE) && PhysObj_HasProperty(other, HAZARD_OBJECT_PROPERTIES) &&
            Monster_JumpTest(instance, &point, &other->position, nullptr, 1))
            return true;
    return false;
}

} // namespace

void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes)
        return;
    instance->rotation.z = int16_t((heading + 2048) & 0xFFF);
    instance->rotation.x = 0;
    instance->physics.acceleration = {0, 0, -8};
    // A monster with a grab point is thrown onto a spike or a hazard in reach; else it flies the
    // heading.
    if (!AimThrow(instance, attributes)) {
        Physics_SetHeadingSpeed(instance, heading, speed);
        instance->physics.velocity.z = upward;
    }
    Monster_AllSpheresOff(instance);
    SwitchTo(instance, MONSTER_STATE_THROWN);
}

void Monster_DropFromHolder(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // Grabs make the holder the target; without one the monster only leaves its parent.
    Instance* holder = Module_TargetOf(*data);
    Instance_FollowParent(instance);
    if (!holder)
        Instance_DetachFromParent(instance);
    Monster_AttackSpheresOff(instance);
    SwitchTo(instance, MONSTER_STATE_FALL);
    if (!holder)
        return;
    if (const auto* rotation = HostPointerOf<const MathVector>(Instance_Query(holder, QUERY_ROTATION))) {
        instance->rotation = *rotation;
        instance->rotation.z = int16_t((rotation->z + 2048) & 0xFFF);
    }
    Instance_Post(holder, MSG_GRAB_ESCAPED, ConsoleAddressOf(instance));
}

Intro* Monster_ImpalingPoint(Instance* instance, Level* level)
{
    const MonsterData* data = Monster_Data(instance);
    const HitPrim* grab = Monster_GrabPrimitive(instance);
    if (!data || data->apiMode != MONSTER_MODE_AIRBORNE || !level || !grab || !instance->matrices)
        return nullptr;
    MathVector point{};
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    Monster_PrimitiveCentre(&matrices[grab->segment], grab, &point);
    const int32_t reach = 3 * reinterpret_cast<const HitSphere*>(grab->shape.get())->radius;
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        if (!(intro.flags & INTRO_SPIKE))
            continue;
        const MathVector& p = intro.position;
        if (Math_ApproxDistance3D(p.x - point.x, p.y - point.y, p.z - point.z) < reach)
            return &intro;
    }
    return nullptr;
}
