#include "engine/event_scripts.h"

#include "engine/not_built.h"

void Event_LinkInstance(Instance*)
{
    NOT_BUILT_YET("Event_LinkInstance");
}

void Event_UnlinkInstance(Instance*)
{
    NOT_BUILT_YET("Event_UnlinkInstance");
}
