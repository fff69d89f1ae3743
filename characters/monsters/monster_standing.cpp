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

void MonKind_DefaultCleanup(Instance*)
{
    NOT_BUILT_YET("MonKind_DefaultCleanup");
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

void Sense_MarkObstacles(Instance*)
{
    NOT_BUILT_YET("Sense_MarkObstacles");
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

void Monster_MoveOntoIntro(Instance*)
{
    NOT_BUILT_YET("Monster_MoveOntoIntro");
}

void Monster_PlayFromList(Instance*, const int8_t*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_PlayFromList");
}

void Monster_PlayFromListIfNew(Instance*, const int8_t*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_PlayFromListIfNew");
}

void Monster_PlaySlotIfNew(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_PlaySlotIfNew");
}

void Monster_PlayStand(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_PlayStand");
}

void Monster_PlayIdle(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_PlayIdle");
}

int32_t Monster_SlotIsCurrent(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_SlotIsCurrent");
    return 0;
}

int32_t Monster_ListEntryIsCurrent(Instance*, const int8_t*, int32_t)
{
    NOT_BUILT_YET("Monster_ListEntryIsCurrent");
    return 0;
}

MonsterAnimEntry* Monster_EntryOfList(Instance*, const int8_t*, int32_t)
{
    NOT_BUILT_YET("Monster_EntryOfList");
    return nullptr;
}

int32_t Monster_RootMoves(Instance*)
{
    NOT_BUILT_YET("Monster_RootMoves");
    return 0;
}

void Monster_LookToward(Instance*, const MathVector*)
{
    NOT_BUILT_YET("Monster_LookToward");
}

void Monster_StartFade(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_StartFade");
}

void Monster_AttackSphereAt(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_AttackSphereAt");
}

void Monster_FirstAttackSphereOn(Instance*)
{
    NOT_BUILT_YET("Monster_FirstAttackSphereOn");
}

void Monster_AllSpheresOff(Instance*)
{
    NOT_BUILT_YET("Monster_AllSpheresOff");
}

void Monster_KnockBack(Instance*, const void*)
{
    NOT_BUILT_YET("Monster_KnockBack");
}

void Monster_SwitchByBehaviour(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_SwitchByBehaviour");
}

void Monster_Throw(Instance*, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Monster_Throw");
}

void Monster_DropFromHolder(Instance*)
{
    NOT_BUILT_YET("Monster_DropFromHolder");
}

const HitPrim* Monster_GrabPrimitive(Instance*)
{
    NOT_BUILT_YET("Monster_GrabPrimitive");
    return nullptr;
}

Intro* Monster_ImpalingPoint(Instance*, Level*)
{
    NOT_BUILT_YET("Monster_ImpalingPoint");
    return nullptr;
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
