// Vertex animation of a unit: its named vertex groups for event scripts, and the blend between the
// planes for the realm shift.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/render_calls.h"

#include <cstdint>

struct Level;

constexpr uint16_t VERTEX_GROUP_PAUSED = 0x2;

struct VertexAnimGroup {
    char name[12];
    uint16_t flags; // VERTEX_GROUP_*
    int16_t tableCount;
    int16_t selectedTable;
    int16_t tableLength;
    int32_t frame;
};

// The first group of the level with that name (ignoring case), 0 when none.
uint32_t VertexAnim_FindGroup(Level* level, const char* name);
void VertexAnim_SelectTable(Level* level, VertexAnimGroup* group, int32_t table);
void Hasm_AnimateVertexColourGroup(Level* level, VertexAnimGroup* group);
// The frame step of every group of the unit that no event script holds.
void Hasm_AnimateUnitVertexColours(Level* level);

void VertexAnim_Tick(int32_t rate);
