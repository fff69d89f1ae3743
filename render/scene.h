// Scene drawing: the camera's matrices for the frame, and each unit's animated textures,
// instances and terrain.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct BspTree;
struct GameTracker;
struct Level;
struct StreamUnit;

void Draw_SetCameraMatrix();
// The inverse of the camera's world matrix into its second matrix.
void Draw_InvertTransform();
// The model and terrain polygon hooks.
void Draw_SetPolygonHooks();
void Draw_AnimateUnitTextures(Level* level, uint32_t frame);
void Draw_UnitInstances(StreamUnit* row, GameTracker* tracker, uint32_t* table);
// Culls the tree into the work area and draws it.
void Draw_TerrainTree(BspTree* tree, uint32_t* table);
