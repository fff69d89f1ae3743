#include "render/scene.h"

#include "engine/core/not_built.h"

void Draw_SetCameraMatrix()
{
    NOT_BUILT_YET("Draw_SetCameraMatrix");
}

void Draw_InvertTransform()
{
    NOT_BUILT_YET("Draw_InvertTransform");
}

void Draw_SetPolygonHooks()
{
    NOT_BUILT_YET("Draw_SetPolygonHooks");
}

void Draw_AnimateUnitTextures(Level*, uint32_t)
{
    NOT_BUILT_YET("Draw_AnimateUnitTextures");
}

void Draw_UnitInstances(StreamUnit*, GameTracker*, uint32_t*)
{
    NOT_BUILT_YET("Draw_UnitInstances");
}

void Draw_TerrainTree(BspTree*, uint32_t*)
{
    NOT_BUILT_YET("Draw_TerrainTree");
}
