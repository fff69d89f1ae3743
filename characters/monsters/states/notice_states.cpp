// The generic states of a monster that notices: startled, notice close, call, and the lurk it
// leaves when its target comes within reach.
#include "characters/monsters/states/notice_states.h"
#include "characters/monsters/states/states_local.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_upper_calls.h"
#include "characters/monsters/states/movement_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/objects.h"

#include <algorithm>
#include <climits>

using namespace states;

namespace {

constexpr uint32_t INSTANCE2_LURKING = 0x20000000;
constexpr int32_t REGISTRY_ROWS = 27;

int32_t DistanceToPlayer(const MathVector& p, const Instance* player)
{
    return player ? Math_ApproxDistance3D(p.x - player->position.x, p.y - player->position.y, p.z - player->position.z)
                  : 0;
}

// Among the live instances of the registry row's object near the monster's intro, the one
// nearest the player. Each of them stirs now and then while the monster lurks: one in 16 after the
// glow's time, which then starts again.
Instance* Monster_NearestHost(Instance* instance, int32_t row)
{
    MonsterData& data = *Monster_Data(instance);
    const Object* object = Object_NamedRows()[size_t(row)].object;
    const InstanceList* list = Game_GetTracker()->instanceList;
    const Instance* player = Game_GetTracker()->player;
    const MathVector& centre = instance->intro ? instance->intro->position : instance->position;
    Instance* best = nullptr;
    int32_t bestDistance = INT_MAX;
    for (Instance* other = list && object ? list->first.get() : nullptr; other; other = other->next.get()) {
        if (other->object.get() != object || (other->flags & INSTANCE_DEAD))
            continue;
        const MathVector& p = other->position;
        if (Math_ApproxDistance3D(p.x - centre.x, p.y - centre.y, p.z - centre.z) >= data.wanderRadius)
            continue;
        if (Module_Passed(instance, data.glowEnd) && (Random_Next() & 15) == 0) {
            Instance_Post(other, MSG_PLAY_ANIMATION, State_MakeMsg8000008(other, 0, 0, 0, 1));
            data.glowEnd = Module_After(instance, 2000 + (Random_Next() & 4095));
        }
        const int32_t d = DistanceToPlayer(p, player);
        if (d < bestDistance) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

// States 24 and 25 after their animation: the ambusher waits, others choose.
void NoticeProcess(Instance* instance, bool timed)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t next = data.behaviourType == TYPE_AMBUSHES ? MONSTER_STATE_WAIT : MONSTER_STATE_CHOOSE_ATTACK;
    if (Ended(instance)) {
        if (timed)
            Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        else
            SwitchTo(instance, next);
    }
    if (timed && Module_Passed(instance, data.stateTimer))
        SwitchTo(instance, next);
    data.lookAt = const_cast<MathVector*>(TargetPoint(data));
    if (!Uncut_IsPossessed(instance))
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
    Monster_DrainQueue(instance);
}

} // namespace

// Startled.
void MonState_StartledEntry(Instance* instance)
{
    Monster_PlaySlot(instance, SLOT_STARTLED, MONSTER_PLAY_ONCE);
    FaceAtOnce(instance, TargetPoint(Monster_BornData(instance)));
}

void MonState_StartledProcess(Instance* instance)
{
    if (Ended(instance))
        SwitchTo(instance, MONSTER_STATE_CHOOSE_ATTACK);
    Monster_DrainQueue(instance);
}

// Notice close.
void MonState_NoticeCloseEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    Monster_PlaySlot(instance, SLOT_NOTICE_CLOSE, MONSTER_PLAY_ONCE);
    const MonsterCombat* combat = Monster_CombatOf(&data);
    data.stateTimer = Module_After(instance, combat ? combat->noticeTime : 0);
}

void MonState_NoticeCloseProcess(Instance* instance)
{
    NoticeProcess(instance, true);
}

// Call.
void MonState_CallEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const uint32_t* masks = data.behaviour && data.behaviour->senseMasks ? data.behaviour->senseMasks.get() : nullptr;
    Instance* target = Module_TargetOf(data);
    if ((data.flags2 & MON2_CALLS_ALLIES) && masks && masks[1] && target) {
        Monster_PlaySlot(instance, SLOT_NOTICE_CALL, MONSTER_PLAY_ONCE);
        Instance_Broadcast(instance, masks[1], MSG_NOTICE, State_MakeMsg1000011(target, &target->position, 2));
    } else {
        Monster_PlaySlot(instance, SLOT_NOTICE_ALONE, MONSTER_PLAY_ONCE);
    }
}

void MonState_CallProcess(Instance* instance)
{
    NoticeProcess(instance, false);
}

// Lurk.
void MonState_LurkEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    instance->flags |= INSTANCE_MONSTER_HIDDEN;
    instance->flags2 |= INSTANCE2_LURKING;
    data.glowEnd = Module_After(instance, 2000 + (Random_Next() & 4095));
}

void MonState_LurkProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!(instance->flags & INSTANCE_MONSTER_HIDDEN)) {
        Monster_DrainQueue(instance);
        TurnToTarget(instance, MONSTER_TURN_DEFAULT);
        if (Ended(instance))
            Monster_SwitchByBehaviour(instance, data.noticeBehaviour);
        return;
    }
    Monster_LurkDrain(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    // The host object is a row of the named-object registry; anything past its rows names none.
    const int32_t row = attributes->lurkHost < REGISTRY_ROWS ? attributes->lurkHost : -1;
    Instance* host = row >= 0 ? Monster_NearestHost(instance, row) : nullptr;
    if (host) {
        // Hidden in its host, it is as far from the player as the host is: its reach counts from
        // there, not from where its senses last placed it.
        instance->position = host->position;
        const Instance* player = Game_GetTracker()->player;
        if (data.target && player && data.target->instance.get() == player)
            data.target->distance = int16_t(std::min(DistanceToPlayer(host->position, player), int32_t(INT16_MAX)));
    }
    if (data.state != MONSTER_STATE_LURK)
        return;
    if (row >= 0 && !host) {
        data.revivalDelay = 0;
        Monster_Finish(instance);
    } else if (Monster_InReach(instance)) {
        Monster_PlaySlot(instance, SLOT_LEAVE_LURK, MONSTER_PLAY_ONCE);
        instance->flags &= ~INSTANCE_MONSTER_HIDDEN;
        instance->flags2 &= ~INSTANCE2_LURKING;
        data.flags &= ~MON_ANIMS_HELD;
        if (host)
            Instance_Post(host, MSG_DEATH, 5);
    }
}
