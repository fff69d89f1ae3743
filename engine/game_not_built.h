// Entry points the frame calls into subsystems that are not built yet (or are being built by
// others and have no entry point yet): each says so once and does nothing more; those whose
// caller needs an answer give the one that lets a frame run.
#pragma once

#include <cstdint>

struct BspTree;
struct GameTracker;
struct Instance;
struct InstanceList;
struct Level;
struct Portal;
struct StreamUnit;

// The cutscene-skip wrapper; normally one Game_Process.
void Skip_Update(GameTracker* tracker);
// The port's frame step; normally one Game_Display.
void Skip_FrameStep(GameTracker* tracker);
// The cut-content possession step.
void Uncut_Update(GameTracker* tracker);
void ScreenWarp_Run();
void Anim_InitPools();
void Monster_RevivalProcess();
// The segment matrices of every instance.
void Segment_BuildAll();
// The player model's segments, printed for the segment dump.
void Segment_DumpPlayer();
void Fx_ProcessAll(GameTracker* tracker);
void Fx_DrawShiftRing();
void Fx_DrawPrims(GameTracker* tracker, uint32_t* table);
void Fx_DrawBladeEffect(uint32_t* table);
void VertexAnim_Tick(int32_t rate);
void Hasm_AnimateUnitVertexColours(Level* level);
void Plan_Process(GameTracker* tracker, Instance* player);
void Collide_AllInstances(InstanceList* list);
void Collide_InstancesWithTerrain(InstanceList* list);
void Collide_InstancesWithSignals(InstanceList* list);
// A better row for the camera's unit.
StreamUnit* Collide_FindCameraUnit(StreamUnit* focusRow);
void Light_UpdateInstances(InstanceList* list);
void Camera_Process();
void Draw_SetCameraMatrix();
// The inverse of the camera's world matrix into its second matrix.
void Draw_InvertTransform();
void Camera_UpdateViewVectors();
constexpr int32_t CAMERA_MODE_CINEMATIC = 5;
int32_t Camera_GetMode();
// The camera's focus instance; until the camera is built, the player.
Instance* Camera_Focus();
// The unit record a cinematic camera stands in.
uint32_t Camera_UnitAddress();
// The height keys' camera flag word becomes 1.
void Camera_SetHeightFlag();
// Then Camera_UpdateFrustum.
void Camera_SetScreenClip(int32_t x, int32_t y, int32_t xEnd, int32_t yEnd);
// The camera matrix into the geometry engine.
void Camera_LoadMatrix();
// The camera's three colour scales become 4096.
void Camera_ResetColourScales();
// Returns the previous far plane.
int32_t Camera_SetFarPlane(int32_t farPlane);
// Camera flag 0x2000000 with the portal's far side the player's unit.
int32_t Camera_PortalOverride(const Portal* portal);
// The model and terrain polygon hooks.
void Draw_SetPolygonHooks();
void Draw_AnimateUnitTextures(Level* level, uint32_t frame);
void Draw_UnitInstances(StreamUnit* row, GameTracker* tracker, uint32_t* table);
// Culls the tree into the work area and draws it.
void Draw_TerrainTree(BspTree* tree, uint32_t* table);
void Glyph_Draw();
void Qol_UpdateChargers();
