// Packet writing shared by the effect modules: the pool's room, taking a packet's words, the
// screen-point word and the GTE transforms the effects use. Main thread only, while a frame is
// built.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/core/math_types.h"
#include "platform/api/gpu.h"

#include <cstdint>

constexpr uint32_t FX_DRAW_MODE_ADDITIVE = 0xE1000620;
constexpr uint32_t FX_DRAW_MODE_SUBTRACTIVE = 0xE1000640;
constexpr uint32_t FX_CODE_FLAT_TRIANGLE = 0x20;
constexpr uint32_t FX_CODE_TEXTURED_TRIANGLE = 0x24;
constexpr uint32_t FX_CODE_FLAT_QUAD_SEMI = 0x2A;
constexpr uint32_t FX_CODE_TEXTURED_QUAD = 0x2C;
constexpr uint32_t FX_CODE_TEXTURED_QUAD_SEMI = 0x2E;
constexpr uint32_t FX_CODE_GOURAUD_QUAD = 0x38;
constexpr uint32_t FX_CODE_GOURAUD_QUAD_SEMI = 0x3A;
constexpr uint32_t FX_CODE_GOURAUD_LINE_SEMI = 0x52;

struct FxScreenPoint {
    int32_t x, y;
    int32_t depth; // SZ
};

inline uint32_t Fx_XY(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

inline uint32_t Fx_PointXY(const FxScreenPoint& p)
{
    return Fx_XY(p.x, p.y);
}

inline uint32_t Fx_WithCode(uint32_t colour, uint32_t code)
{
    return (colour & 0xFFFFFF) | code << 24;
}

// 1 when bytes more fit before the pool's end mark.
bool Fx_PoolHasRoom(const PrimPool* pool, uint32_t bytes);
// The next words words of the pool as a packet whose tag (word 0) holds words - 1, and the pool
// moved past them. The caller checked the room.
uint32_t* Fx_TakePacket(PrimPool* pool, uint32_t words);
// Links the packet at entry index of the table.
void Fx_Link(uint32_t* table, int32_t index, uint32_t* packet);

// Loads the rotation and translation into the GTE.
void Fx_LoadMatrix(const MathMatrix* matrix);
// One point through the loaded transform (RTPS).
FxScreenPoint Fx_Project(int32_t x, int32_t y, int32_t z);
// Three points at once (RTPT).
void Fx_ProjectThree(const MathVector* v, FxScreenPoint* out);
