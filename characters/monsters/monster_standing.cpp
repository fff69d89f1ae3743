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

void Monster_Upkeep(Instance*) STANDING("Monster_Upkeep")
void Monster_TerrainStep(Instance*) STANDING("Monster_TerrainStep")
int32_t Monster_GroundCheck(Instance*) STANDING("Monster_GroundCheck", 0)

void MonKind_DefaultEffect(Instance*, const void*) STANDING("MonKind_DefaultEffect")
void MonKind_DefaultCleanup(Instance*) STANDING("MonKind_DefaultCleanup")

int32_t Path_FreeSlot(int32_t) STANDING("Path_FreeSlot", -1)

void MonKind_Key4Init(Instance*) STANDING("MonKind_Key4Init")
void MonKind_Key802Init(Instance*) STANDING("MonKind_Key802Init")
void MonKind_FlyerInit(Instance*) STANDING("MonKind_FlyerInit")
void MonKind_Key2008Init(Instance*) STANDING("MonKind_Key2008Init")
void MonKind_VlgrInit(Instance*) STANDING("MonKind_VlgrInit")
void MonKind_Key802Effect(Instance*, const void*) STANDING("MonKind_Key802Effect")
uint32_t MonKind_Key802Query(Instance*, uint32_t) STANDING("MonKind_Key802Query", 0)

#define STANDING_STATE(Role)                                                                                           \
    void MonState_##Role##Entry(Instance*) STANDING("MonState_" #Role "Entry")                                        \
    void MonState_##Role##Process(Instance*) STANDING("MonState_" #Role "Process")
MONSTER_STANDING_STATES(STANDING_STATE)
void MonState_SplashEntry(Instance*) STANDING("MonState_SplashEntry")

void Monster_Collide(Instance*, GameTracker*) STANDING("Monster_Collide")
void Path_ShiftSlot(int32_t, const MathVector*) STANDING("Path_ShiftSlot")
