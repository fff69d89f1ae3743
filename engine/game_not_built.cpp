/*
 * Lets the frame call subsystems that do no work here. The void functions log their own name and
 * return, apart from Skip_Update and Skip_FrameStep, which log and then forward to Game_Process
 * and Game_Display, so that a frame still advances and draws. The functions with a result give a
 * neutral one: zero, the row that was passed in, or the tracker's player. No state is kept, so the
 * order of the calls does not matter.
 */
#include "engine/game_not_built.h"
#include "engine/game_display.h"
#include "engine/game_tracker.h"

#include "platform/api/log.h"

void Skip_Update(GameTracker* tracker)
{
    Log_NotBuiltYet("Skip_Update");
    // This forwarded call keeps the game advancing: without it, a frame that goes through
    // Skip_Update would log and process nothing.
    Game_Process(tracker);
}

void Skip_FrameStep(GameTracker* tracker)
{
    Log_NotBuiltYet("Skip_FrameStep");
    // Likewise the display step of the frame: the log line alone would leave the picture undrawn.
    Game_Display(tracker);
}

void Uncut_Update(GameTracker*)
{
    Log_NotBuiltYet("Uncut_Update");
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
    // The caller keeps the row it already had, null included.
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
    // 0 differs from CAMERA_MODE_CINEMATIC, which is 5, so a test for the cinematic mode fails.
    return 0;
}

Instance* Camera_Focus()
{
    Log_NotBuiltYet("Camera_Focus");
    // Read from the tracker at each call, so a change of player shows at once; null while no
    // player is set.
    return Game_GetTracker()->player;
}

uint32_t Camera_UnitAddress()
{
    Log_NotBuiltYet("Camera_UnitAddress");
    return 0;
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
    // No far plane is stored, so 0 comes back whatever was set before. A caller that saves the
    // result and later puts it back passes 0, which is ignored here too.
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

void Segment_DumpPlayer()
{
    Log_NotBuiltYet("Segment_DumpPlayer");
}

void Draw_SetCameraMatrix()
{
    Log_NotBuiltYet("Draw_SetCameraMatrix");
}

void Draw_InvertTransform()
{
    Log_NotBuiltYet("Draw_InvertTransform");
}

void Camera_UpdateViewVectors()
{
    Log_NotBuiltYet("Camera_UpdateViewVectors");
}
