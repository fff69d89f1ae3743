#include "extras/dc_models.h"

#include "engine/core/not_built.h"

int32_t DcModel_IsDcModel(const Model*)
{
    NOT_BUILT_YET("DcModel_IsDcModel");
    return {};
}

void DcModel_OnObjectLoad(Object*)
{
    NOT_BUILT_YET("DcModel_OnObjectLoad");
}
