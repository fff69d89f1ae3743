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

// The default kind's init meanwhile, so that the kinds that end with the people init (the
// hunter) still get their first state.
void MonKind_VlgrInit(Instance* instance)
{
    NOT_BUILT_YET("MonKind_VlgrInit");
    MonKind_DefaultInit(instance);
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

void Monster_MoveOntoIntro(Instance*)
{
    NOT_BUILT_YET("Monster_MoveOntoIntro");
}


int32_t Uncut_IsPossessed(Instance*)
{
    NOT_BUILT_YET("Uncut_IsPossessed");
    return 0;
}


