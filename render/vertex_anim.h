// Vertex animation of a unit's terrain: its named groups for the event scripts, the choice of each
// group's offset table and the blend of the tables between the planes during a realm shift
// (VertexAnim_BlendUnit, declared in engine/level/render_calls.h). The per-step colour and motion
// pass is a translated routine (render/translated/hasm_vertex_colours). Main thread only.
#pragma once

#include "engine/level/render_calls.h"

#include <cstdint>

struct Level;
struct VertexAnimGroup;

// The first group of the level with that name (ignoring case), 0 when none.
uint32_t VertexAnim_FindGroup(Level* level, const char* name);
// The stored table index becomes the current table; a work table is freed.
void VertexAnim_SelectTable(Level* level, VertexAnimGroup* group, int32_t index);
// Entries of the group's current table, 0 without one.
int32_t VertexAnim_TableLength(const VertexAnimGroup* group);
// Adds the step to the vertex-animation clock (256 a frame).
void VertexAnim_Tick(int32_t step);
