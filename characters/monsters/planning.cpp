/*
 * Gives the planner's callers bodies to link against: each passes its own name to NOT_BUILT_YET,
 * ignores its arguments and keeps no planning state.
 */
#include "characters/monsters/planning.h"

#include "engine/core/not_built.h"

void Plan_SnapMarkers(Level*)
{
    NOT_BUILT_YET("Plan_SnapMarkers");
}

void Plan_ShiftNodes(const MathVector*)
{
    NOT_BUILT_YET("Plan_ShiftNodes");
}

void Plan_RemoveUnitNodes(int32_t)
{
    NOT_BUILT_YET("Plan_RemoveUnitNodes");
}

void Plan_Init(void*)
{
    NOT_BUILT_YET("Plan_Init");
}

void Path_ClearSlots()
{
    NOT_BUILT_YET("Path_ClearSlots");
}

void Plan_Process(GameTracker*, Instance*)
{
    NOT_BUILT_YET("Plan_Process");
}
