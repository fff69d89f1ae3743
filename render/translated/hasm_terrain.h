// The terrain routines: the walk of one terrain tree against the view into the visible-leaf list,
// and the drawing of those leaves' faces through the polygon routine's terrain mode. Written as
// ordinary code over the coprocessor: no caller reads their registers or stack. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct BspTree;
struct CameraState;
struct PrimPool;
struct Terrain;
struct TerrainLeafList;

// The camera position and drawing matrix are the tree's own for the call. list->count = leaves.
void Hasm_CullTerrainTree(const BspTree* tree, const CameraState* camera, TerrainLeafList* list);
// The listed leaves' faces into the pool and table; gives the pool's new next free address.
uint8_t* Hasm_DrawTerrainPolygons(const TerrainLeafList* list, const Terrain* terrain, const CameraState* camera,
                                  PrimPool* pool, uint32_t* table, const MathVector* treeOrigin);
