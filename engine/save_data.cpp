/*
 * Answers every query as if nothing were saved, after a notice on the first call of each function.
 * The intro checks return 0 and the two record finders return null, so a caller must accept null.
 * Requests to store, delete, restore or mark something change no state.
 */
#include "engine/save_data.h"

#include "engine/not_built.h"

int32_t Save_IsIntroSaved(const Intro*)
{
    NOT_BUILT_YET("Save_IsIntroSaved");
    return {};
}

int32_t Save_IsIntroKilled(const Intro*)
{
    NOT_BUILT_YET("Save_IsIntroKilled");
    return {};
}

void Save_MarkInstanceKilled(Instance*)
{
    NOT_BUILT_YET("Save_MarkInstanceKilled");
}

void Save_SetKilled(Instance*)
{
    NOT_BUILT_YET("Save_SetKilled");
}

const uint8_t* Save_FindInstanceState(Instance*)
{
    NOT_BUILT_YET("Save_FindInstanceState");
    return {};
}

const uint8_t* Save_FindInstanceRecord(Instance*)
{
    NOT_BUILT_YET("Save_FindInstanceRecord");
    return {};
}

void Save_DeleteInstance(Instance*)
{
    NOT_BUILT_YET("Save_DeleteInstance");
}

void Save_AddPending(const uint8_t*)
{
    NOT_BUILT_YET("Save_AddPending");
}

void Save_RestoreUnit(Level*)
{
    NOT_BUILT_YET("Save_RestoreUnit");
}

void Save_StoreUnitSections(Level*)
{
    NOT_BUILT_YET("Save_StoreUnitSections");
}

void Save_StoreInstance(Instance*)
{
    NOT_BUILT_YET("Save_StoreInstance");
}

void Save_WriteGlobal()
{
    NOT_BUILT_YET("Save_WriteGlobal");
}

int32_t Save_FreeBytes()
{
    NOT_BUILT_YET("Save_FreeBytes");
    // A caller that compares this with the space it needs sees a full buffer.
    return 0;
}

void Save_Init(GameTracker*)
{
    NOT_BUILT_YET("Save_Init");
}
