#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"
#include "engine/core/not_built.h"

// Animation, head tracking, hit spheres and effects.
void Monster_SetupAnimation(Instance*)
{
    NOT_BUILT_YET("Monster_SetupAnimation");
}

void Monster_PlayEntry(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_PlayEntry");
}

void Monster_PlaySlot(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_PlaySlot");
}

void Monster_HeadUpdate(Instance*)
{
    NOT_BUILT_YET("Monster_HeadUpdate");
}

void Monster_HeadTrackOn(Instance*)
{
    NOT_BUILT_YET("Monster_HeadTrackOn");
}

void Monster_HeadTrackOff(Instance*)
{
    NOT_BUILT_YET("Monster_HeadTrackOff");
}

void Monster_SetHeadAngles(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_SetHeadAngles");
}

void Monster_FadeUpdate(Instance*)
{
    NOT_BUILT_YET("Monster_FadeUpdate");
}

void Monster_BodySpheresOn(Instance*)
{
    NOT_BUILT_YET("Monster_BodySpheresOn");
}

void Monster_BodySpheresOff(Instance*)
{
    NOT_BUILT_YET("Monster_BodySpheresOff");
}

void Monster_AttackSpheresOn(Instance*)
{
    NOT_BUILT_YET("Monster_AttackSpheresOn");
}

void Monster_AttackSpheresOff(Instance*)
{
    NOT_BUILT_YET("Monster_AttackSpheresOff");
}

void MonKind_DefaultEffect(Instance*, const void*)
{
    NOT_BUILT_YET("MonKind_DefaultEffect");
}

void Monster_ColourFadeBack(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_ColourFadeBack");
}

void Monster_GlyphColourEffect(Instance*, uint32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_GlyphColourEffect");
}

void Monster_Throw(Instance*, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_Throw");
}

void MonKind_DefaultCleanup(Instance*)
{
    NOT_BUILT_YET("MonKind_DefaultCleanup");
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

// The generic states that are not built yet.
#define STANDING_STATE(Role)                                                                                           \
    void MonState_##Role##Entry(Instance*)                                                                             \
    {                                                                                                                  \
        NOT_BUILT_YET("MonState_" #Role "Entry");                                                                      \
    }                                                                                                                  \
    void MonState_##Role##Process(Instance*)                                                                           \
    {                                                                                                                  \
        NOT_BUILT_YET("MonState_" #Role "Process");                                                                    \
    }
MONSTER_STANDING_STATES(STANDING_STATE)
#undef STANDING_STATE

void MonState_SplashEntry(Instance*)
{
    NOT_BUILT_YET("MonState_SplashEntry");
}

void MonState_SpecialAttackEntry(Instance*)
{
    NOT_BUILT_YET("MonState_SpecialAttackEntry");
}
