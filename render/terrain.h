// Terrain drawing: each terrain tree of a drawn unit culled against the view into the list of
// visible leaves (nearest side first), whose faces are then projected, lit by the moving light,
// fogged and written as textured triangles; faces near the camera or large on screen are split
// and subdivided, and clipped at the near plane. Main thread only (display pass).
#pragma once

#include <array>
#include <cstdint>

struct BspTree;
struct CameraState;
struct PrimPool;
struct Terrain;

// Room for leaves: the buffer of 6336 bytes made at start-up.
constexpr int32_t TERRAIN_LEAF_LIMIT = 1583;
constexpr int32_t TERRAIN_STACK_LIMIT = 970;

struct TerrainLeafList {
    int32_t count;
    std::array<uint32_t, TERRAIN_LEAF_LIMIT> leaves; // leaf node addresses
};
static_assert(sizeof(TerrainLeafList) == 6336);

struct TerrainDrawState {
    TerrainLeafList list;
    PrimPool* pool;         // the pool of the pass being drawn
    uint32_t lastFullFrame; // when a full pool last cut terrain short
    bool fullLineWritten;   // whether that line was written at all
    bool full;              // the pass ran out of room
    int32_t packets;        // triangles and quads linked since the count was cleared
};
extern TerrainDrawState g_TerrainDraw;

// One tree of the terrain: the camera moved into the tree's coordinates, culled and drawn.
void Draw_TerrainTree(Terrain* terrain, BspTree* tree, uint32_t* table);

// A triangle left in the coprocessor (V0-V2, RGB0-RGB2, its uv words at words 3, 6 and 9 of the
// packet) cut into four pieces, each near-clipped and drawn. Gives the pool's next free address,
// or null when the triangle faces away and nothing was drawn.
uint32_t* Draw_SubdivideFromGte(uint32_t* packet, uint32_t* table, int32_t level);
// One piece: p are positions (x | y << 16, z), uv the uv words, c the colours. Gives 1 drawn or
// handed on, 2 nothing visible, 4 facing away.
int32_t Draw_SubdivideTriangle(const uint32_t* p0, const uint32_t* p1, const uint32_t* p2, const uint32_t* uv0,
                               const uint32_t* uv1, const uint32_t* uv2, uint32_t c0, uint32_t c1, uint32_t c2,
                               PrimPool* pool, uint32_t* table, int32_t level);

// Room for a packet of that many bytes in the pass's pool; the first refusal of a frame is told.
bool Terrain_Room(uint32_t bytes);
// Links a packet of words at the pool's next free address.
uint32_t* Terrain_Link(uint32_t* table, int32_t entry, const uint32_t* words, uint32_t count);
