#include "render/vertex_anim.h"

#include "engine/core/not_built.h"

uint32_t VertexAnim_FindGroup(Level*, const char*)
{
    NOT_BUILT_YET("VertexAnim_FindGroup");
    return 0;
}

void VertexAnim_SelectTable(Level*, VertexAnimGroup*, int32_t)
{
    NOT_BUILT_YET("VertexAnim_SelectTable");
}

void Hasm_AnimateVertexColourGroup(Level*, VertexAnimGroup*)
{
    NOT_BUILT_YET("Hasm_AnimateVertexColourGroup");
}

void VertexAnim_BlendUnit(Level*, int32_t)
{
    NOT_BUILT_YET("VertexAnim_BlendUnit");
}

void Hasm_AnimateUnitVertexColours(Level*)
{
    NOT_BUILT_YET("Hasm_AnimateUnitVertexColours");
}

void VertexAnim_Tick(int32_t)
{
    NOT_BUILT_YET("VertexAnim_Tick");
}
