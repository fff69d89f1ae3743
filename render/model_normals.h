// The one table of unit normals that every model's vertices and faces index: 244 directions
// spread over a tetrahedron's corners, edges and faces, in 4.12.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t MODEL_NORMAL_COUNT = 244;

struct ModelNormal {
    int16_t x, y, z, zero;
};
static_assert(sizeof(ModelNormal) == 8);

extern const std::array<ModelNormal, MODEL_NORMAL_COUNT> g_ModelNormalTable;
