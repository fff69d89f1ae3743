/*
 * Gives the wall boss's pieces their common ground: a timed fade cycle, bounds-checked access to
 * tuning and attack tables, searches of the instance list, and shared answers to messages, hits
 * and attack frames. The functions keep no state of their own; it lives in the instance's
 * MonsterData or in variables the caller passes in, as WallBoss_Presence does with its timer and
 * phase. Lookups that fail give 0 or null, so callers must allow for both. WallBoss_AttackSpheres
 * watches for animation frames being passed and therefore has to be called on every frame of an
 * attack.
 */
#include "characters/monsters/modules/wall_boss/wall_boss_shared.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/player/character_anim.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"

#include <algorithm>

namespace {

constexpr int32_t PRESENCE_WAIT_MS = 1980, PRESENCE_FADE_MS = 990, PRESENCE_REST_MS = 9900;
constexpr int32_t FADE_FULL = 4096;
constexpr int32_t FLINCH_SLOT_FRONT = 0, FLINCH_SLOT_BACK = 1;

// The phases run in this order and then start over. The caller stores the number, and a value
// outside the list is reset to PRESENCE_WATCH.
enum PresencePhase : int32_t {
    PRESENCE_WATCH = 0,
    PRESENCE_WAIT = 1,
    PRESENCE_FADE_IN = 2,
    PRESENCE_STAY = 3,
    PRESENCE_FADE_OUT = 4,
    PRESENCE_REST = 5,
};

bool SettledIn(int32_t plane)
{
    return WallBoss_ShiftSettled() && Game_GetTracker()->plane == plane;
}

int32_t StepSlot(const MonsterAttack* attack, int32_t step)
{
    // A step outside the array gives -1 in place of a read past its end.
    return step >= 0 && step < MONSTER_MAX_STEPS ? attack->stepSlots[step] : -1;
}

} // namespace

bool WallBoss_ShiftSettled()
{
    return Game_GetTracker()->shiftProgress == SHIFT_PROGRESS_IDLE;
}

// Returns 0 only while watching with the shift settled in plane 0, and 1 in every other case. Once
// started, the cycle runs through its fades even if the plane changes.
int32_t WallBoss_Presence(Instance* instance, uint32_t* timer, int32_t* phase)
{
    MonsterData* data = Monster_Data(instance);
    const uint32_t clock = Module_Now(instance);
    switch (*phase) {
    case PRESENCE_WATCH:
        if (!WallBoss_ShiftSettled())
            return 1;
        if (Game_GetTracker()->plane == 0)
            return 0;
        *phase = PRESENCE_WAIT;
        *timer = clock + PRESENCE_WAIT_MS;
        return 1;
    case PRESENCE_WAIT:
        // The timer is left alone here, because its moment also serves as the start of the
        // fade-in.
        if (Module_Passed(instance, *timer))
            *phase = PRESENCE_FADE_IN;
        return 1;
    case PRESENCE_FADE_IN: {
        // Tested before the new weight is worked out, so full weight is reached in one call and
        // the phase changes in the next.
        if (data->fadeTarget >= FADE_FULL) {
            *phase = PRESENCE_STAY;
            *timer = clock + PRESENCE_WAIT_MS;
            return 1;
        }
        // Time since the fade began; never negative, so a clock behind the timer starts at 0.
        const int64_t since = std::max<int64_t>(0, int32_t(clock - *timer));
        // Halfway, at 495 ms, this gives 495 * 4096 / 990 = 2048. The 64-bit product cannot
        // overflow after a long gap, and the minimum keeps the result within int16_t.
        data->fadeTarget = int16_t(std::min<int64_t>(FADE_FULL, since * FADE_FULL / PRESENCE_FADE_MS));
        return 1;
    }
    case PRESENCE_STAY:
        if (Module_Passed(instance, *timer)) {
            *timer = clock;
            *phase = PRESENCE_FADE_OUT;
        }
        return 1;
    case PRESENCE_FADE_OUT: {
        // Signed: once the clock has run past the timer the weight falls to 0 and the fade ends.
        const int64_t left = int64_t(int32_t(*timer - clock)) + PRESENCE_FADE_MS;
        // The timer holds the start of the fade-out. After 330 ms, 660 ms are left and the weight
        // is 2730; at 990 ms it is 0.
        data->fadeTarget = int16_t(std::clamp<int64_t>(left * FADE_FULL / PRESENCE_FADE_MS, 0, FADE_FULL));
        if (data->fadeTarget == 0) {
            *phase = PRESENCE_REST;
            *timer = clock + PRESENCE_REST_MS;
        }
        return 1;
    }
    case PRESENCE_REST:
        // Being settled in plane 0 cuts the rest short, so the next call can return 0 without
        // waiting out the 9900 ms.
        if (Module_Passed(instance, *timer) || SettledIn(0))
            *phase = PRESENCE_WATCH;
        return 1;
    default:
        *phase = PRESENCE_WATCH;
        return 1;
    }
}

WallTuning::WallTuning(const Instance* instance)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->kindTuning)
        return;
    // These pointers are borrowed from the instance's object, so a WallTuning must not outlive it.
    object_ = instance->object.get();
    base_ = attributes->kindTuning.get();
}

// U8 and S16 both ask here first. A value that does not lie wholly inside the object's data reads
// as 0.
bool WallTuning::Has(uint32_t offset, uint32_t bytes) const
{
    return base_ && Object_Contains(object_, base_ + offset, bytes);
}

int32_t WallTuning::U8(uint32_t offset) const
{
    return Has(offset, 1) ? base_[offset] : 0;
}

int32_t WallTuning::S16(uint32_t offset) const
{
    return Has(offset, 2) ? Module_TuningS16(base_, offset) : 0;
}

int32_t WallBoss_AttackCount(const Instance* instance)
{
    const MonsterCombat* combat = Monster_CombatOf(Monster_Data(instance));
    return combat ? combat->attackCount : 0;
}

// Two steps lead to the attack: index picks an entry in the instance's own list, and that entry is
// a row in the attributes' attack table. Each is checked against its own count.
MonsterAttack* WallBoss_AttackOfIndex(const Instance* instance, int32_t index)
{
    const MonsterCombat* combat = Monster_CombatOf(Monster_Data(instance));
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!combat || !attributes || !attributes->attacks || index < 0 || index >= combat->attackCount)
        return nullptr;
    const int32_t row = combat->attackIndexes[index];
    if (row < 0 || row >= attributes->attackCount)
        return nullptr;
    return attributes->attacks.get() + row;
}

bool WallBoss_WithinWindow(const WallTuning& tuning, uint32_t row, const MonsterAttack* attack, int32_t distance)
{
    const int32_t miss = distance - attack->range;
    // The row holds the upper limit, with the lower one two bytes on. For a range of 1000 and
    // limits of 200 and -100, distances from 900 to 1200 pass.
    return miss <= tuning.S16(row) && miss >= tuning.S16(row + 2);
}

int32_t WallBoss_RangeError(const Instance* instance, const MonsterAttack* attack, int32_t distance)
{
    const MonsterData* data = Monster_Data(instance);
    const int32_t scale = data && data->behaviour ? data->behaviour->scale : 4096;
    // A scale of 4096 is full size. Range 1000 at scale 6144 becomes 1500, so distance 1200 gives
    // 300: positive means closer than the range, the opposite sign to WallBoss_WithinWindow.
    return int32_t(int64_t(attack->range) * scale / 4096) - distance;
}

void WallBoss_PostToType(uint32_t type, uint32_t id, uint32_t data, bool firstOnly)
{
    for (Instance* instance = Game_GetTracker()->instanceList->first; instance;) {
        // Taken before the post, since handling the message could remove the instance from the
        // list.
        Instance* next = instance->next;
        if (Instance_Query(instance, QUERY_TYPE) == type) {
            Instance_Post(instance, id, data);
            if (firstOnly)
                return;
        }
        instance = next;
    }
}

bool WallBoss_ObjectNamed(const Instance* instance, const char* objectName)
{
    return instance->object && Object_NameIs(instance->object.get(), objectName);
}

bool WallBoss_PhysicalOfObjectExists(const char* objectName)
{
    for (Instance* instance = Game_GetTracker()->instanceList->first; instance; instance = instance->next)
        if ((Instance_Query(instance, QUERY_TYPE) & TYPE_PHYSICAL) && WallBoss_ObjectNamed(instance, objectName))
            return true;
    return false;
}

bool WallBoss_HeadAlive(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return Instance_Query(instance, QUERY_TYPE) == WALL_BOSS_HEAD_TYPE && data &&
           data->state != MONSTER_STATE_DEAD && data->state != MONSTER_STATE_FATAL_HIT;
}

bool WallBoss_PlayerHeldByOther(Instance* instance)
{
    Instance* player = Game_GetTracker()->player;
    if (!player)
        return false;
    const uint32_t holder = Instance_Query(player, QUERY_LOCK_ON_TARGET);
    // The query answers with an address word, so the instance is converted to the same form. A
    // target counts only while the player's mode also has the lock-on bit.
    return holder && holder != ConsoleAddressOf(instance) && (Instance_Query(player, QUERY_MODE) & MODE_LOCK_ON);
}

void WallBoss_GiveUpChoice(Instance* instance)
{
    Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    Monster_AlertDrain(instance);
}

bool WallBoss_GivesUpOutOfRange(Instance* instance, const MonsterData& data)
{
    // The target must not be null. A distance equal to the attack range already counts as out of
    // range.
    if (data.target->distance < Boss_AttackRange(data))
        return false;
    WallBoss_GiveUpChoice(instance);
    return true;
}

// True means the message is dealt with and answer holds the reply; false leaves it to the caller.
// Ignored messages and orders reply 0.
bool WallBoss_SharedMessage(Instance* instance, uint32_t id, uint32_t data, void (*order)(Instance*, uint32_t),
                            uint32_t* answer)
{
    *answer = 0;
    if (WallBoss_IgnoresMessage(id))
        return true;
    switch (id) {
    case MSG_BOSS_ORDER:
        order(instance, data);
        return true;
    case MSG_BLADE_IMPACT:
    case MSG_THROWN_IMPACT:
        // Must come before Monster_Message, which is handed the same record.
        WallBoss_FullStrength(data);
        *answer = Monster_Message(instance, id, data);
        return true;
    default:
        return false;
    }
}

bool WallBoss_IgnoresMessage(uint32_t id)
{
    // The range test covers casts 1 to 6 and relies on their ids being consecutive.
    return id == MSG_CONSTRICTED || (id >= MsgGlyphCast(1) && id <= MsgGlyphCast(6));
}

void WallBoss_FullStrength(uint32_t impact)
{
    if (auto* record = HostPointerOf<ImpactRecord>(impact))
        record->strength = BOSS_IMPACT_FULL;
}

void WallBoss_AttackSpheres(Instance* instance, const MonsterAttack* attack, bool firstSphere)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAnimEntry* current = data ? data->anim.get() : nullptr;
    if (!current || !attack)
        return;
    // Both the step's animation and the frame must match, so the same frame number in another step
    // does nothing.
    if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->onStep)) &&
        State_AnimPassedFrame(instance, 0, attack->onFrame)) {
        if (firstSphere) {
            Monster_FirstAttackSphereOn(instance);
        } else {
            Instance* child = instance->firstChild ? Instance_FindChild(instance, attack->segment) : nullptr;
            // The sphere may sit on a child instance at that segment; without one the instance
            // itself is used.
            Monster_AttackSphereAt(child ? child : instance, attack->segment);
        }
    } else if (current == Monster_EntryOfSlot(instance, StepSlot(attack, attack->offStep)) &&
               State_AnimPassedFrame(instance, 0, attack->offFrame) && (data->flags & MON_ATTACK_SPHERES)) {
        Monster_AttackSpheresOff(instance);
        if (data->target)
            data->target->otherState |= OTHER_OUR_ATTACK_ENDED;
    }
}

void WallBoss_Flinch(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (data->target)
        data->target->otherState |= OTHER_HIT_US;
    const Instance* target = Module_TargetOf(*data);
    // Without a target the heading is the instance's own, which makes the difference 0 and picks
    // the front slot.
    const int32_t heading = target ? Math_HeadingTo(&instance->position, &target->position) : instance->rotation.z;
    // A full turn is 4096. A difference of 0 gives -1024, where bit 0x800 is set: front. A
    // difference of 2048 gives 1024, where it is clear: back. The front covers a quarter turn to
    // either side.
    const bool oneSide = (instance->rotation.z - heading - 1024) & 0x800;
    Monster_PlaySlot(instance, oneSide ? FLINCH_SLOT_FRONT : FLINCH_SLOT_BACK, MONSTER_PLAY_ONCE);
}

Instance* WallBoss_AttackSphereContact(const Instance* instance)
{
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    // Both bytes of the code must say sphere, because the receiver's shape is read as a HitSphere
    // next.
    if (!info || (info->code & 0xff) != COLLIDE_SPHERE || (info->code >> 8) != COLLIDE_SPHERE)
        return nullptr;
    const auto* own = static_cast<const HitSphere*>(info->receiverShape.get());
    return own && own->id == WALL_BOSS_ATTACK_SPHERE ? static_cast<Instance*>(info->hitter.get()) : nullptr;
}
