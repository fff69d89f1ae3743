/*
 * Gives the event script calls a body that takes unnamed parameters and hands only its own name to
 * NOT_BUILT_YET, so no instance, level, list or address passed in is read or changed here.
 */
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

void Event_RestoreUnit(Level*)
{
    NOT_BUILT_YET("Event_RestoreUnit");
}

void Event_StoreUnit(Level*)
{
    NOT_BUILT_YET("Event_StoreUnit");
}

void Event_ResolveReferences(Level*)
{
    NOT_BUILT_YET("Event_ResolveReferences");
}

void Event_RemoveReferencesTo(Level*)
{
    NOT_BUILT_YET("Event_RemoveReferencesTo");
}

void Event_MarkSignalFired(const uint8_t*)
{
    NOT_BUILT_YET("Event_MarkSignalFired");
}

void Event_RelocateLevel(uint32_t, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Event_RelocateLevel");
}
