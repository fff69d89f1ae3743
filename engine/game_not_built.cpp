#include "engine/game_not_built.h"
#include "engine/game_display.h"
#include "engine/game_tracker.h"
#include "engine/stream_units.h"

#include "platform/api/log.h"

int32_t MainLoop_EndOfGameRequested()
{
    Log_NotBuiltYet("MainLoop_EndOfGameRequested");
    return 0;
}

int32_t MainLoop_GameState()
{
    Log_NotBuiltYet("MainLoop_GameState");
    return 1;
}

void Skip_Update(GameTracker* tracker)
{
    Log_NotBuiltYet("Skip_Update");
    Game_Process(tracker);
}

void Skip_FrameStep(GameTracker* tracker)
{
    Log_NotBuiltYet("Skip_FrameStep");
    Game_Display(tracker);
}

void Uncut_Update(GameTracker*)
{
    Log_NotBuiltYet("Uncut_Update");
}

void Morph_UpdateTimeScales(GameTracker*)
{
    Log_NotBuiltYet("Morph_UpdateTimeScales");
}

void Morph_StepShift(GameTracker*)
{
    Log_NotBuiltYet("Morph_StepShift");
}

void Warp_FinishPending(GameTracker*)
{
    Log_NotBuiltYet("Warp_FinishPending");
}

int32_t Warp_IsLoopSoundOn()
{
    Log_NotBuiltYet("Warp_IsLoopSoundOn");
    return 0;
}

void Warp_DrawUnitThroughPortal(uint32_t*, Portal*, StreamUnit*, const ScreenRect*)
{
    Log_NotBuiltYet("Warp_DrawUnitThroughPortal");
}

void Warp_CheckUnit(StreamUnit*)
{
    Log_NotBuiltYet("Warp_CheckUnit");
}

void Warp_DrawGateUnit(uint32_t*, Portal*, StreamUnit*, StreamUnit*, const ScreenRect*)
{
    Log_NotBuiltYet("Warp_DrawGateUnit");
}

int32_t Portal_ClipRect(const Portal*, ScreenRect*)
{
    Log_NotBuiltYet("Portal_ClipRect");
    return 0;
}

void ScreenWarp_Run()
{
    Log_NotBuiltYet("ScreenWarp_Run");
}

void Anim_InitPools()
{
    Log_NotBuiltYet("Anim_InitPools");
}

void Monster_RevivalProcess()
{
    Log_NotBuiltYet("Monster_RevivalProcess");
}

void Segment_BuildAll()
{
    Log_NotBuiltYet("Segment_BuildAll");
}

void Fx_ProcessAll(GameTracker*)
{
    Log_NotBuiltYet("Fx_ProcessAll");
}

void Fx_DrawShiftRing()
{
    Log_NotBuiltYet("Fx_DrawShiftRing");
}

void Fx_DrawPrims(GameTracker*, uint32_t*)
{
    Log_NotBuiltYet("Fx_DrawPrims");
}

void Fx_DrawBladeEffect(uint32_t*)
{
    Log_NotBuiltYet("Fx_DrawBladeEffect");
}

void VertexAnim_Tick(int32_t)
{
    Log_NotBuiltYet("VertexAnim_Tick");
}

void Hasm_AnimateUnitVertexColours(Level*)
{
    Log_NotBuiltYet("Hasm_AnimateUnitVertexColours");
}

void Plan_Process(GameTracker*, Instance*)
{
    Log_NotBuiltYet("Plan_Process");
}

void Collide_AllInstances(InstanceList*)
{
    Log_NotBuiltYet("Collide_AllInstances");
}

void Collide_InstancesWithTerrain(InstanceList*)
{
    Log_NotBuiltYet("Collide_InstancesWithTerrain");
}

void Collide_InstancesWithSignals(InstanceList*)
{
    Log_NotBuiltYet("Collide_InstancesWithSignals");
}

StreamUnit* Collide_FindCameraUnit(StreamUnit* focusRow)
{
    Log_NotBuiltYet("Collide_FindCameraUnit");
    return focusRow;
}

void Light_UpdateInstances(InstanceList*)
{
    Log_NotBuiltYet("Light_UpdateInstances");
}

void Camera_Process()
{
    Log_NotBuiltYet("Camera_Process");
}

int32_t Camera_GetMode()
{
    Log_NotBuiltYet("Camera_GetMode");
    return 0;
}

StreamUnit* Camera_FocusRow(GameTracker* tracker)
{
    Log_NotBuiltYet("Camera_FocusRow");
    return Stream_FindUnitRow(tracker->currentUnitId);
}

void Camera_SetHeightFlag()
{
    Log_NotBuiltYet("Camera_SetHeightFlag");
}

void Camera_SetScreenClip(int32_t, int32_t, int32_t, int32_t)
{
    Log_NotBuiltYet("Camera_SetScreenClip");
}

void Camera_LoadMatrix()
{
    Log_NotBuiltYet("Camera_LoadMatrix");
}

void Camera_ResetColourScales()
{
    Log_NotBuiltYet("Camera_ResetColourScales");
}

int32_t Camera_SetFarPlane(int32_t)
{
    Log_NotBuiltYet("Camera_SetFarPlane");
    return 0;
}

int32_t Camera_PortalOverride(const Portal*)
{
    Log_NotBuiltYet("Camera_PortalOverride");
    return 0;
}

void Draw_SetPolygonHooks()
{
    Log_NotBuiltYet("Draw_SetPolygonHooks");
}

void Draw_AnimateUnitTextures(Level*, uint32_t)
{
    Log_NotBuiltYet("Draw_AnimateUnitTextures");
}

void Draw_UnitInstances(StreamUnit*, GameTracker*, uint32_t*)
{
    Log_NotBuiltYet("Draw_UnitInstances");
}

void Draw_TerrainTree(BspTree*, uint32_t*)
{
    Log_NotBuiltYet("Draw_TerrainTree");
}

void Glyph_Draw()
{
    Log_NotBuiltYet("Glyph_Draw");
}

void Qol_UpdateChargers()
{
    Log_NotBuiltYet("Qol_UpdateChargers");
}

void Debug_Process(GameTracker*)
{
    Log_NotBuiltYet("Debug_Process");
}

void Debug_DrawStatsIfShown(GameTracker*)
{
    Log_NotBuiltYet("Debug_DrawStatsIfShown");
}

void Debug_SetRootMenu()
{
    Log_NotBuiltYet("Debug_SetRootMenu");
}

void Debug_MenuLeave()
{
    Log_NotBuiltYet("Debug_MenuLeave");
}

void Debug_VramViewAreas()
{
    Log_NotBuiltYet("Debug_VramViewAreas");
}

void Segment_DumpPlayer()
{
    Log_NotBuiltYet("Segment_DumpPlayer");
}
