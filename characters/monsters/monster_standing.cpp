/*
 * Gives the carried-object code, the built-in kinds and the possession query bodies to link
 * against. Each one hands its own name to NOT_BUILT_YET, ignores its arguments and touches no
 * instance, so the order of calls does not matter. Those with a result answer zero or null, which
 * callers must take as "nothing there".
 */
#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"
#include "engine/core/not_built.h"

// The built-in kinds' own functions.
void MonKind_Key4Init(Instance*)
{
    NOT_BUILT_YET("MonKind_Key4Init");
}

void MonKind_Key802Init(Instance*)
{
    NOT_BUILT_YET("MonKind_Key802Init");
}

void MonKind_FlyerInit(Instance*)
{
    NOT_BUILT_YET("MonKind_FlyerInit");
}

void MonKind_Key2008Init(Instance*)
{
    NOT_BUILT_YET("MonKind_Key2008Init");
}

void MonKind_VlgrInit(Instance*)
{
    NOT_BUILT_YET("MonKind_VlgrInit");
}

void MonKind_Key802Effect(Instance*, const void*)
{
    NOT_BUILT_YET("MonKind_Key802Effect");
}

uint32_t MonKind_Key802Query(Instance*, uint32_t)
{
    NOT_BUILT_YET("MonKind_Key802Query");
    return 0;
}

Instance* Monster_CarryObject(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_CarryObject");
    return nullptr;
}

void Monster_WaitObjectProcess(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_WaitObjectProcess");
}

Instance* Monster_LaunchObject(Instance*, const MonsterMissile*, Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_LaunchObject");
    return nullptr;
}

Instance* Monster_LaunchAtTarget(Instance*, const MonsterMissile*, Instance*)
{
    NOT_BUILT_YET("Monster_LaunchAtTarget");
    return nullptr;
}

void Missile_Process(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Missile_Process");
}

void Missile_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Missile_Collide");
}

void Monster_SpawnLinked(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_SpawnLinked");
}

void Monster_ReleaseChildren(Instance*)
{
    NOT_BUILT_YET("Monster_ReleaseChildren");
}



// Zero reads as not possessed: the attack and missile states then turn to their target themselves,
// and the missile state launches through Monster_LaunchAtTarget, not Uncut_AimAhead.
int32_t Uncut_IsPossessed(Instance*)
{
    NOT_BUILT_YET("Uncut_IsPossessed");
    return 0;
}


