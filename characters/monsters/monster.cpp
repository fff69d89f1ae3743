/*
 * Gives the monster family's hooks bodies that can be linked: each one hands its own name to
 * NOT_BUILT_YET, reads none of its parameters and changes no instance. Hooks with a result return
 * zero, so a query or a message is answered with 0 and the angle between two instances reads as 0
 * wherever they stand. The hooks share no state and depend on no order of calls.
 */
#include "characters/monsters/monster.h"

#include "characters/player/upper_calls.h"
#include "engine/core/not_built.h"

void Monster_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_Init");
}

void Monster_Process(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_Process");
}

void Monster_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_Collide");
}

uint32_t Monster_Query(Instance*, uint32_t)
{
    NOT_BUILT_YET("Monster_Query");
    // Value-initialised, so the answer is 0 for any query code.
    return {};
}

uint32_t Monster_Message(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Monster_Message");
    return {};
}

void Monster_AdditionalCollide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Monster_AdditionalCollide");
}

void Monster_RelocateData(Object*, int32_t)
{
    NOT_BUILT_YET("Monster_RelocateData");
}

void Monster_RelocateInstance(Instance*, int32_t)
{
    NOT_BUILT_YET("Monster_RelocateInstance");
}

void Monster_InstallKind(Object*)
{
    NOT_BUILT_YET("Monster_InstallKind");
}

int32_t Monster_ClassifyInstance(Instance*)
{
    NOT_BUILT_YET("Monster_ClassifyInstance");
    return {};
}

void Monster_RevivalProcess()
{
    NOT_BUILT_YET("Monster_RevivalProcess");
}

int32_t Monster_ApiTestState(Instance*)
{
    NOT_BUILT_YET("Monster_ApiTestState");
    return 0;
}

void Monster_ApiLookOff(Instance*)
{
    NOT_BUILT_YET("Monster_ApiLookOff");
}

void Monster_ApiLookOn(Instance*)
{
    NOT_BUILT_YET("Monster_ApiLookOn");
}

void Monster_ApiTurnHead(Instance*, int16_t*, int16_t*, GameTracker*)
{
    NOT_BUILT_YET("Monster_ApiTurnHead");
}

int32_t Monster_AngleToPoint(Instance*, Instance*)
{
    NOT_BUILT_YET("Monster_AngleToPoint");
    return 0;
}
