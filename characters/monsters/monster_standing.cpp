#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"

#include "engine/core/not_built.h"

#define STANDING(name, ...)                                                                                            \
    {                                                                                                                  \
        NOT_BUILT_YET(name);                                                                                           \
        return __VA_ARGS__;                                                                                            \
    }



void Monster_SetupAnimation(Instance*) STANDING("Monster_SetupAnimation")
void Monster_PlayEntry(Instance*, int32_t, int32_t) STANDING("Monster_PlayEntry")
void Monster_PlaySlot(Instance*, int32_t, int32_t) STANDING("Monster_PlaySlot")
void Monster_HeadUpdate(Instance*) STANDING("Monster_HeadUpdate")
void Monster_HeadTrackOn(Instance*) STANDING("Monster_HeadTrackOn")
void Monster_HeadTrackOff(Instance*) STANDING("Monster_HeadTrackOff")
void Monster_SetHeadAngles(Instance*, int32_t, int32_t) STANDING("Monster_SetHeadAngles")
void Monster_FadeUpdate(Instance*) STANDING("Monster_FadeUpdate")
void Monster_BodySpheresOn(Instance*) STANDING("Monster_BodySpheresOn")
void Monster_BodySpheresOff(Instance*) STANDING("Monster_BodySpheresOff")
void Monster_AttackSpheresOn(Instance*) STANDING("Monster_AttackSpheresOn")
void Monster_AttackSpheresOff(Instance*) STANDING("Monster_AttackSpheresOff")
void MonKind_DefaultEffect(Instance*, const void*) STANDING("MonKind_DefaultEffect")
void Monster_ColourFadeBack(Instance*, int32_t, int32_t) STANDING("Monster_ColourFadeBack")
void Monster_GlyphColourEffect(const void*) STANDING("Monster_GlyphColourEffect")
void Monster_Throw(Instance*, int32_t, int32_t, int32_t) STANDING("Monster_Throw")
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

void Path_ShiftSlot(int32_t, const MathVector*) STANDING("Path_ShiftSlot")
