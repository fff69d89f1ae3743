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

uint32_t Monster_DefaultMessage(Instance*, const Message*)
{
    NOT_BUILT_YET("Monster_DefaultMessage");
    return 0;
}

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

void Monster_QueueContact(Instance*, Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_QueueContact");
}

int32_t Monster_GroundAt(Instance*, const MathVector*)
{
    NOT_BUILT_YET("Monster_GroundAt");
    return 0;
}

void Sense_ChooseTargets(Instance*)
{
    NOT_BUILT_YET("Sense_ChooseTargets");
}

SenseRecord* Sense_Force(Instance*, Instance*)
{
    NOT_BUILT_YET("Sense_Force");
    return nullptr;
}

SenseRecord* Sense_FindRecord(MonsterData*, const Instance*)
{
    NOT_BUILT_YET("Sense_FindRecord");
    return nullptr;
}

SenseRecord* Sense_NewRecord(Instance*, Instance*)
{
    NOT_BUILT_YET("Sense_NewRecord");
    return nullptr;
}

void Sense_UpdateRecord(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Sense_UpdateRecord");
}

void Sense_ProbeOctant(Instance*)
{
    NOT_BUILT_YET("Sense_ProbeOctant");
}

int32_t Sense_FreeDirection(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Sense_FreeDirection");
    return 0;
}

int16_t Sense_FreeDistance(Instance*, int32_t)
{
    NOT_BUILT_YET("Sense_FreeDistance");
    return 0;
}

void Sense_MarkObstacles(Instance*)
{
    NOT_BUILT_YET("Sense_MarkObstacles");
}

// Until territories are built a monster is at home wherever it stands, so that a watching
// monster does not set off for home.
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

void Alarm_OnKill(Instance*)
{
    NOT_BUILT_YET("Alarm_OnKill");
}

int32_t Alarm_AllHostile()
{
    NOT_BUILT_YET("Alarm_AllHostile");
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

int32_t Path_TakeSlot()
{
    NOT_BUILT_YET("Path_TakeSlot");
    return -1;
}

int32_t Path_Step(Instance*, MathVector*, int32_t, const MathVector*, int32_t)
{
    NOT_BUILT_YET("Path_Step");
    return 3;
}

int32_t Path_LineClear(const MathVector*, const MathVector*)
{
    NOT_BUILT_YET("Path_LineClear");
    return 0;
}

int32_t Path_Waypoint(int32_t, MathVector*)
{
    NOT_BUILT_YET("Path_Waypoint");
    return 0;
}

int32_t Path_WaypointFlag(int32_t)
{
    NOT_BUILT_YET("Path_WaypointFlag");
    return 64;
}

void Monster_NewPathSlot(MonsterData*)
{
    NOT_BUILT_YET("Monster_NewPathSlot");
}

int32_t Monster_StepAlongPath(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_StepAlongPath");
    return 2;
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

void Monster_TurnAndMove(Instance*, const MathVector*, int32_t)
{
    NOT_BUILT_YET("Monster_TurnAndMove");
}

void Monster_MoveOntoIntro(Instance*)
{
    NOT_BUILT_YET("Monster_MoveOntoIntro");
}

void Monster_Integrate(Instance*)
{
    NOT_BUILT_YET("Monster_Integrate");
}

Intro* Monster_NearestSpikeIntro(int32_t, const MathVector*)
{
    NOT_BUILT_YET("Monster_NearestSpikeIntro");
    return nullptr;
}

MonsterAttack* Monster_PickAttack(Instance*, SenseRecord*)
{
    NOT_BUILT_YET("Monster_PickAttack");
    return nullptr;
}

int32_t Monster_ChanceTest(Instance*, const SenseRecord*, const int8_t*)
{
    NOT_BUILT_YET("Monster_ChanceTest");
    return 0;
}

int32_t Monster_MeleeTest(Instance*, SenseRecord*, const MonsterAttack*)
{
    NOT_BUILT_YET("Monster_MeleeTest");
    return 0;
}

int32_t Monster_CanAttack(Instance*, Instance*)
{
    NOT_BUILT_YET("Monster_CanAttack");
    return 0;
}

int32_t Monster_DodgeTest(Instance*)
{
    NOT_BUILT_YET("Monster_DodgeTest");
    return 0;
}

int32_t Monster_MissileTest(Instance*, SenseRecord*)
{
    NOT_BUILT_YET("Monster_MissileTest");
    return 0;
}

int32_t Monster_KeepDistance(Instance*)
{
    NOT_BUILT_YET("Monster_KeepDistance");
    return 0;
}

int32_t Monster_InReach(Instance*)
{
    NOT_BUILT_YET("Monster_InReach");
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

int32_t Monster_SideChoice(Instance*, const SenseRecord*)
{
    NOT_BUILT_YET("Monster_SideChoice");
    return 0;
}

int32_t Monster_JumpTest(Instance*, const MathVector*, const MathVector*, const MathVector*, int32_t)
{
    NOT_BUILT_YET("Monster_JumpTest");
    return 0;
}

int32_t Plan_ExactMarker(Level*, MathVector*, int32_t, int32_t)
{
    NOT_BUILT_YET("Plan_ExactMarker");
    return 0;
}

int32_t Uncut_IsPossessed(Instance*)
{
    NOT_BUILT_YET("Uncut_IsPossessed");
    return 0;
}
