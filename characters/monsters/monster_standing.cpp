#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"
#include "engine/core/not_built.h"

// Senses.
void Sense_Add(Instance*)
{
    NOT_BUILT_YET("Sense_Add");
}

void Sense_Remove(Instance*)
{
    NOT_BUILT_YET("Sense_Remove");
}

void Sense_Update(Instance*)
{
    NOT_BUILT_YET("Sense_Update");
}

void Sense_BeginPass(Instance*)
{
    NOT_BUILT_YET("Sense_BeginPass");
}

void Sense_Report(Instance*, uint32_t)
{
    NOT_BUILT_YET("Sense_Report");
}

// Messages, damage and contacts.
void Monster_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_Collide");
}

void Monster_Upkeep(Instance*)
{
    NOT_BUILT_YET("Monster_Upkeep");
}

void Monster_TerrainStep(Instance*)
{
    NOT_BUILT_YET("Monster_TerrainStep");
}

// Until the probe is built a monster stands where it was placed: a monster left falling would
// answer query 47 and keep the pause menu from offering a save.
int32_t Monster_GroundCheck(Instance*)
{
    NOT_BUILT_YET("Monster_GroundCheck");
    return 1;
}

// Path following.
int32_t Path_FreeSlot(int32_t)
{
    NOT_BUILT_YET("Path_FreeSlot");
    return -1;
}

void Path_ShiftSlot(int32_t, const MathVector*)
{
    NOT_BUILT_YET("Path_ShiftSlot");
}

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

// Alarm.
void Alarm_OnKill(Instance*)
{
    NOT_BUILT_YET("Alarm_OnKill");
}

// Drains, damage and the end (standing: the queue stays, nothing is hurt).
void Monster_DrainQueue(Instance*)
{
    NOT_BUILT_YET("Monster_DrainQueue");
}

void Monster_AlertDrain(Instance*)
{
    NOT_BUILT_YET("Monster_AlertDrain");
}

uint32_t Monster_ScriptedDrain(Instance*)
{
    NOT_BUILT_YET("Monster_ScriptedDrain");
    return 0;
}

void Monster_LurkDrain(Instance*)
{
    NOT_BUILT_YET("Monster_LurkDrain");
}

uint32_t Monster_DefaultMessage(Instance*, Message*)
{
    NOT_BUILT_YET("Monster_DefaultMessage");
    return 0;
}

int32_t Monster_TakeDamage(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_TakeDamage");
    return 0;
}

void Monster_Kill(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_Kill");
}

void Monster_Finish(Instance*)
{
    NOT_BUILT_YET("Monster_Finish");
}

int32_t Monster_GroundAt(Instance*, const MathVector*)
{
    NOT_BUILT_YET("Monster_GroundAt");
    return 1;
}

int32_t Monster_InTerritory(Instance*)
{
    NOT_BUILT_YET("Monster_InTerritory");
    return 1;
}

int32_t Monster_UnitAllowed(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_UnitAllowed");
    return 1;
}

// Motion and paths.
int32_t Monster_StepAlongPath(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_StepAlongPath");
    return 0;
}

void Monster_NewPathSlot(MonsterData*)
{
    NOT_BUILT_YET("Monster_NewPathSlot");
}

int32_t Monster_PickRandomPoint(Instance*, const MathVector*, int32_t)
{
    NOT_BUILT_YET("Monster_PickRandomPoint");
    return 0;
}

int32_t Monster_TurnToward(Instance*, const MathVector*, int32_t)
{
    NOT_BUILT_YET("Monster_TurnToward");
    return 0;
}

void Monster_MoveForward(Instance*)
{
    NOT_BUILT_YET("Monster_MoveForward");
}

void Monster_Integrate(Instance*)
{
    NOT_BUILT_YET("Monster_Integrate");
}

void Monster_MoveOntoIntro(Instance*)
{
    NOT_BUILT_YET("Monster_MoveOntoIntro");
}

Intro* Monster_NearestSpikeIntro(Level*, const MathVector*)
{
    NOT_BUILT_YET("Monster_NearestSpikeIntro");
    return nullptr;
}

int32_t Plan_ExactMarker(Level*, MathVector*, int32_t, int32_t)
{
    NOT_BUILT_YET("Plan_ExactMarker");
    return 0;
}

// Combat choices (standing: no attack, no move, no dodge).
int32_t Monster_KeepDistance(Instance*)
{
    NOT_BUILT_YET("Monster_KeepDistance");
    return 0;
}

int32_t Monster_MissileTest(Instance*, SenseRecord*)
{
    NOT_BUILT_YET("Monster_MissileTest");
    return 0;
}

MonsterAttack* Monster_PickAttack(Instance*, SenseRecord*)
{
    NOT_BUILT_YET("Monster_PickAttack");
    return nullptr;
}

int32_t Monster_MeleeTest(Instance*, SenseRecord*, MonsterAttack*)
{
    NOT_BUILT_YET("Monster_MeleeTest");
    return 0;
}

int32_t Monster_DodgeTest(Instance*)
{
    NOT_BUILT_YET("Monster_DodgeTest");
    return 0;
}

int32_t Monster_ChooseMove(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_ChooseMove");
    return 0;
}

int32_t Monster_SideStep(Instance*)
{
    NOT_BUILT_YET("Monster_SideStep");
    return 40;
}

int32_t Monster_InReach(Instance*)
{
    NOT_BUILT_YET("Monster_InReach");
    return 0;
}

// Carried objects, the linked instance and possession.
void Monster_SpawnLinked(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_SpawnLinked");
}

void Monster_ReleaseChildren(Instance*)
{
    NOT_BUILT_YET("Monster_ReleaseChildren");
}

void Monster_LaunchAtTarget(Instance*, const MonsterMissile*, Instance*)
{
    NOT_BUILT_YET("Monster_LaunchAtTarget");
}

int32_t Uncut_IsPossessed(Instance*)
{
    NOT_BUILT_YET("Uncut_IsPossessed");
    return 0;
}
