#include "characters/monsters/monster_standing.h"

#include "characters/monsters/monster.h"
#include "engine/core/not_built.h"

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


