#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"

#include "engine/core/not_built.h"

#define STANDING(name, ...)                                                                                            \
    {                                                                                                                  \
        NOT_BUILT_YET(name);                                                                                           \
        return __VA_ARGS__;                                                                                            \
    }

void Sense_Add(Instance*) STANDING("Sense_Add")
void Sense_Remove(Instance*) STANDING("Sense_Remove")
void Sense_Update(Instance*) STANDING("Sense_Update")
void Sense_BeginPass(Instance*) STANDING("Sense_BeginPass")
void Sense_Report(Instance*, uint32_t) STANDING("Sense_Report")

void Alarm_OnKill(Instance*) STANDING("Alarm_OnKill")

void Monster_Upkeep(Instance*) STANDING("Monster_Upkeep")
void Monster_DrainQueue(Instance*) STANDING("Monster_DrainQueue")
void Monster_AlertDrain(Instance*) STANDING("Monster_AlertDrain")
uint32_t Monster_ScriptedDrain(Instance*) STANDING("Monster_ScriptedDrain", 0)
void Monster_LurkDrain(Instance*) STANDING("Monster_LurkDrain")
uint32_t Monster_DefaultMessage(Instance*, Message*) STANDING("Monster_DefaultMessage", 0)
int32_t Monster_TakeDamage(Instance*, int32_t, int32_t) STANDING("Monster_TakeDamage", 0)
void Monster_Kill(Instance*, int32_t) STANDING("Monster_Kill")
void Monster_Finish(Instance*) STANDING("Monster_Finish")
int32_t Monster_GroundAt(Instance*, const MathVector*) STANDING("Monster_GroundAt", 1)
int32_t Monster_InTerritory(Instance*) STANDING("Monster_InTerritory", 1)
int32_t Monster_UnitAllowed(Instance*, int32_t) STANDING("Monster_UnitAllowed", 1)

int32_t Monster_StepAlongPath(Instance*, int32_t, int32_t) STANDING("Monster_StepAlongPath", 0)
void Monster_NewPathSlot(MonsterData*) STANDING("Monster_NewPathSlot")
int32_t Monster_PickRandomPoint(Instance*, const MathVector*, int32_t) STANDING("Monster_PickRandomPoint", 0)
int32_t Monster_TurnToward(Instance*, const MathVector*, int32_t) STANDING("Monster_TurnToward", 0)
void Monster_MoveForward(Instance*) STANDING("Monster_MoveForward")
void Monster_Integrate(Instance*) STANDING("Monster_Integrate")
void Monster_MoveOntoIntro(Instance*) STANDING("Monster_MoveOntoIntro")
Intro* Monster_NearestSpikeIntro(Level*, const MathVector*) STANDING("Monster_NearestSpikeIntro", nullptr)
int32_t Plan_ExactMarker(Level*, MathVector*, int32_t, int32_t) STANDING("Plan_ExactMarker", 0)

int32_t Monster_KeepDistance(Instance*) STANDING("Monster_KeepDistance", 0)
int32_t Monster_MissileTest(Instance*, SenseRecord*) STANDING("Monster_MissileTest", 0)
MonsterAttack* Monster_PickAttack(Instance*, SenseRecord*) STANDING("Monster_PickAttack", nullptr)
int32_t Monster_MeleeTest(Instance*, SenseRecord*, MonsterAttack*) STANDING("Monster_MeleeTest", 0)
int32_t Monster_DodgeTest(Instance*) STANDING("Monster_DodgeTest", 0)
int32_t Monster_ChooseMove(Instance*, int32_t) STANDING("Monster_ChooseMove", 0)
int32_t Monster_SideStep(Instance*) STANDING("Monster_SideStep", 40)
int32_t Monster_InReach(Instance*) STANDING("Monster_InReach", 0)

void Monster_SpawnLinked(Instance*, int32_t) STANDING("Monster_SpawnLinked")
void Monster_ReleaseChildren(Instance*) STANDING("Monster_ReleaseChildren")
void Monster_LaunchAtTarget(Instance*, const MonsterMissile*, Instance*) STANDING("Monster_LaunchAtTarget")

int32_t Uncut_IsPossessed(Instance*) STANDING("Uncut_IsPossessed", 0)
void Monster_TerrainStep(Instance*) STANDING("Monster_TerrainStep")
int32_t Monster_GroundCheck(Instance*) STANDING("Monster_GroundCheck", 0)


int32_t Path_FreeSlot(int32_t) STANDING("Path_FreeSlot", -1)

void MonKind_Key4Init(Instance*) STANDING("MonKind_Key4Init")
void MonKind_Key802Init(Instance*) STANDING("MonKind_Key802Init")
void MonKind_FlyerInit(Instance*) STANDING("MonKind_FlyerInit")
void MonKind_Key2008Init(Instance*) STANDING("MonKind_Key2008Init")
void MonKind_VlgrInit(Instance*) STANDING("MonKind_VlgrInit")
void MonKind_Key802Effect(Instance*, const void*) STANDING("MonKind_Key802Effect")
uint32_t MonKind_Key802Query(Instance*, uint32_t) STANDING("MonKind_Key802Query", 0)


void Monster_Collide(Instance*, GameTracker*) STANDING("Monster_Collide")
void Path_ShiftSlot(int32_t, const MathVector*) STANDING("Path_ShiftSlot")
