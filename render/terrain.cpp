/*
 * Draws terrain trees from a camera moved to each tree's origin, and cuts near or oversized
 * triangles into pieces the GPU can take. Draw_TerrainTree shifts the shared camera, has the tree
 * culled into g_TerrainDraw.list and drawn, then restores the camera. Draw_SubdivideFromGte splits
 * a triangle in four and feeds Draw_SubdivideTriangle, which clips, rejects and links it, or at
 * level 0 sends an oversized one back for a split. Packets pass through Terrain_Room and
 * Terrain_Link into g_TerrainDraw.pool, which must be set beforehand; while the full flag is up,
 * each request is refused.
 */
#include "render/terrain.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/translated/hasm_terrain.h"
#include "world/camera.h"

#include <algorithm>
#include <cstdlib>

TerrainDrawState g_TerrainDraw;

namespace {

constexpr int32_t NEAR_Z = 160;
constexpr int32_t SCREEN_X = 256;
constexpr int32_t SCREEN_Y = 120;
// Crossings are held within the signed 11-bit range of a GPU screen coordinate.
constexpr int32_t CLAMP = 1023;
constexpr uint32_t GTE_RTPS = 0x180001;
constexpr uint32_t GTE_NCLIP = 0x1400006;
constexpr uint32_t CODE_QUAD = 0x08000000;
// Depths are divided by 4 to give an entry, so 12288 is the first depth out of reach.
constexpr int32_t ENTRIES = 3072;

// The low half is masked so that a negative value cannot spill into the high one: Pair(-1, 2) is
// 0x0002FFFF.
uint32_t Pair(int32_t low, int32_t high)
{
    return (uint32_t(low) & 0xFFFF) | uint32_t(high) << 16;
}

int32_t Low(uint32_t word)
{
    return int16_t(word & 0xFFFF);
}

int32_t High(uint32_t word)
{
    return int16_t(word >> 16);
}

// The two weights sum to 4096, so for t in 0..4096 no byte overflows into its neighbour; bytes
// above the count come out zero. Halfway (t 2048) between 0x40 and 0x80 is 0x60.
uint32_t MixBytes(uint32_t a, uint32_t b, int32_t t, int bytes)
{
    uint32_t out = 0;
    for (int k = 0; k < bytes; ++k) {
        const int32_t x = int32_t((a >> (8 * k)) & 0xFF), y = int32_t((b >> (8 * k)) & 0xFF);
        out |= uint32_t((x * (4096 - t) + y * t) >> 12) << (8 * k);
    }
    return out;
}

struct OutCorner {
    uint32_t colour, xy, uv;
    int32_t x, y;
};

// One bit for each side of the 512 x 240 screen that the point lies beyond; a bit shared by all
// corners proves that nothing can show.
uint32_t OutCode(int32_t x, int32_t y)
{
    return (x < 0 ? 1 : 0) | (y < 0 ? 2 : 0) | (x > 512 ? 4 : 0) | (y > 240 ? 8 : 0);
}

} // namespace

// The full flag is sticky: after one refusal even a smaller packet that would fit is refused. The
// sum is made in 64 bits so that it cannot wrap.
bool Terrain_Room(uint32_t bytes)
{
    PrimPool* pool = g_TerrainDraw.pool;
    if (!g_TerrainDraw.full && uint64_t(ConsoleAddressOf(pool->next)) + bytes <= pool->end.address)
        return true;
    if (!g_TerrainDraw.full) {
        const uint32_t frame = Game_GetTracker()->displayFrameCounter;
        // fullLineWritten covers the very first refusal, when lastFullFrame holds no real frame
        // yet and could equal the counter by chance.
        if (!g_TerrainDraw.fullLineWritten || g_TerrainDraw.lastFullFrame != frame) {
            g_TerrainDraw.fullLineWritten = true;
            g_TerrainDraw.lastFullFrame = frame;
            EngineLog_Print(LOG_TERRAIN_DRAWING, "the primitive pool is full, the terrain is cut short");
        }
    }
    g_TerrainDraw.full = true;
    return false;
}

uint32_t* Terrain_Link(uint32_t* table, int32_t entry, const uint32_t* words, uint32_t count)
{
    const uint32_t bytes = 4 * (count + 1);
    // The entry is tested before the room, so one outside the table gives null without raising the
    // full flag.
    if (entry < 0 || entry >= ENTRIES || !Terrain_Room(bytes))
        return nullptr;
    PrimPool* pool = g_TerrainDraw.pool;
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    // The tag's top byte is the number of words after it, hence count + 1 words in the pool.
    packet[0] = count << 24;
    for (uint32_t k = 0; k < count; ++k)
        packet[1 + k] = words[k];
    Gpu_AddPrimitive(&table[entry], packet);
    pool->next = pool->next.get() + bytes;
    pool->count++;
    g_TerrainDraw.packets++;
    return packet;
}

void Draw_TerrainTree(Terrain* terrain, BspTree* tree, uint32_t* table)
{
    if (!terrain)
        return;
    GameTracker* tracker = Game_GetTracker();
    CameraState* camera = Camera_GetState();
    MathMatrix* drawMatrix = camera->matrix;
    if (!drawMatrix)
        return;
    // The tree's own coordinates for the walk and the drawing.
    const MathVector position = camera->position;
    // Position and translation are shared state, put back at the end; a return added in between
    // would leave the camera in the tree's coordinates.
    const std::array<int32_t, 3> translation = drawMatrix->t;
    camera->position = {int16_t(position.x - tree->offset.x), int16_t(position.y - tree->offset.y),
                        int16_t(position.z - tree->offset.z)};
    // The translation that matches the shifted camera is the rotation applied to its negated
    // position. It must be in place before the culling and drawing below.
    const MathVector negated = {int16_t(-camera->position.x), int16_t(-camera->position.y),
                                int16_t(-camera->position.z)};
    MathLongVector t{};
    Hasm_MatrixApply(drawMatrix, &negated, &t);
    drawMatrix->t = {t.x, t.y, t.z};
    Hasm_CullTerrainTree(tree, camera, &g_TerrainDraw.list);
    PrimPool* pool = tracker->primPool;
    pool->next = Hasm_DrawTerrainPolygons(&g_TerrainDraw.list, terrain, camera, pool, table, &tree->offset);

    camera->position = position;
    drawMatrix->t = translation;
}

uint32_t* Draw_SubdivideFromGte(uint32_t* packet, uint32_t* table, int32_t level)
{
    PrimPool* pool = g_TerrainDraw.pool;
    // The packet doubles as free pool space: its uv words are read out below before the first
    // piece can be written over them.
    pool->next = reinterpret_cast<uint8_t*>(packet);
    uint32_t p[3][2], c[3], uv[3];
    for (int k = 0; k < 3; ++k) {
        p[k][0] = Gte_ReadData(GTE_VXY0 + 2 * k);
        p[k][1] = uint32_t(int32_t(int16_t(Gte_ReadData(GTE_VZ0 + 2 * k))));
        c[k] = Gte_ReadData(GTE_RGB0 + k);
        uv[k] = packet[3 * (k + 1)];
    }
    // The GPU takes the palette from the upper half of the first uv word and the texture page from
    // that of the second, so each piece gets both again.
    const uint32_t palette = uv[0] & 0xFFFF0000, page = uv[1] & 0xFFFF0000;
    auto mid = [&](int a, int b, uint32_t(&out)[2]) {
        out[0] = Pair((Low(p[a][0]) + Low(p[b][0])) / 2, (High(p[a][0]) + High(p[b][0])) / 2);
        out[1] = uint32_t((int32_t(p[a][1]) + int32_t(p[b][1])) / 2);
    };
    uint32_t m01[2], m12[2], m02[2];
    mid(0, 1, m01);
    mid(1, 2, m12);
    mid(0, 2, m02);
    auto uvMid = [&](int a, int b) { return MixBytes(uv[a], uv[b], 2048, 2); };
    auto colourMid = [&](int a, int b, uint32_t code) { return MixBytes(c[a], c[b], 2048, 3) | (code & 0xFF000000); };
    const uint32_t uv01 = uvMid(0, 1), uv12 = uvMid(1, 2), uv02 = uvMid(0, 2);
    const uint32_t c01 = colourMid(0, 1, c[0]), c12 = colourMid(1, 2, c[1]), c02 = colourMid(0, 2, c[0]);
    struct Piece {
        const uint32_t *a, *b, *c;
        uint32_t ua, ub, uc, ca, cb, cc;
    };
    // Three corner pieces and the centre one, each wound like the whole triangle so that the
    // facing test still holds. Their first colours are c[0], c01 or c02, which carry c[0]'s code
    // byte, the one the packet uses.
    const Piece pieces[4] = {
        {p[0], m01, m02, uv[0] & 0xFFFF, uv01, uv02, c[0], c01, c02},
        {m02, m12, p[2], uv02, uv12, uv[2] & 0xFFFF, c02, c12, c[2]},
        {m01, m12, m02, uv01, uv12, uv02, c01, c12, c02},
        {m01, p[1], m12, uv01, uv[1] & 0xFFFF, uv12, c01, c[1], c12},
    };
    int32_t results = 0;
    for (const Piece& piece : pieces) {
        const uint32_t ua = piece.ua | palette, ub = (piece.ub & 0xFFFF) | page, uc = piece.uc & 0xFFFF;
        results |= Draw_SubdivideTriangle(piece.a, piece.b, piece.c, &ua, &ub, &uc, piece.ca, piece.cb, piece.cc, pool,
                                          table, level);
    }
    // Null needs a piece facing away and none drawn: results 4 and 2 make 6, and 6 & 5 is 4. If
    // every piece was merely invisible the mask gives 0 and the address is returned.
    if ((results & 5) == 4)
        return nullptr;
    return reinterpret_cast<uint32_t*>(pool->next.get());
}

int32_t Draw_SubdivideTriangle(const uint32_t* p0, const uint32_t* p1, const uint32_t* p2, const uint32_t* uv0,
                               const uint32_t* uv1, const uint32_t* uv2, uint32_t c0, uint32_t c1, uint32_t c2,
                               PrimPool* pool, uint32_t* table, int32_t level)
{
    const uint32_t* p[3] = {p0, p1, p2};
    const uint32_t uv[3] = {*uv0, *uv1, *uv2};
    const uint32_t colour[3] = {c0, c1, c2};
    int32_t view[3][3];
    for (int k = 0; k < 3; ++k) {
        Gte_WriteData(p[k][0], GTE_VXY0);
        Gte_WriteData(p[k][1], GTE_VZ0);
        Gte_Execute(0x480012);
        for (int a = 0; a < 3; ++a)
            view[k][a] = int32_t(Gte_ReadData(GTE_MAC1 + a));
    }
    if (view[0][2] < NEAR_Z && view[1][2] < NEAR_Z && view[2][2] < NEAR_Z)
        return 2;

    OutCorner out[4];
    int32_t count = 0;
    int32_t depth = NEAR_Z;
    // Walks the edges in order, keeping corners in front and adding a crossing where an edge
    // changes side. One plane leaves a triangle with three or four corners, which is the size of
    // out.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const bool inI = view[i][2] >= NEAR_Z, inJ = view[j][2] >= NEAR_Z;
        if (inI) {
            Gte_WriteData(p[i][0], GTE_VXY0);
            Gte_WriteData(p[i][1], GTE_VZ0);
            Gte_Execute(GTE_RTPS);
            const uint32_t xy = Gte_ReadData(GTE_SXY2);
            depth = std::max(depth, int32_t(Gte_ReadData(GTE_SZ3)));
            out[count++] = {colour[i], xy, uv[i], Low(xy), High(xy)};
        }
        if (inI != inJ) {
            const int32_t dz = view[i][2] - view[j][2];
            // The fraction along the edge in 1/4096; dz is not zero because the ends lie on
            // different sides. From z 200 to z 100 it is 40 * 4096 / 100 = 1638.
            const int32_t t = std::abs((view[i][2] - NEAR_Z) * 4096 / dz);
            // On the near plane z is fixed, so the perspective divide becomes a factor of 2 about
            // the screen centre.
            const int32_t x =
                std::clamp(2 * (view[i][0] + (view[j][0] - view[i][0]) * t / 4096) + SCREEN_X, -CLAMP, CLAMP);
            const int32_t y =
                std::clamp(2 * (view[i][1] + (view[j][1] - view[i][1]) * t / 4096) + SCREEN_Y, -CLAMP, CLAMP);
            out[count++] = {MixBytes(colour[i], colour[j], t, 3), Pair(x, y), MixBytes(uv[i], uv[j], t, 2), x, y};
        }
    }
    uint32_t all = 0xF;
    for (int k = 0; k < count; ++k)
        all &= OutCode(out[k].x, out[k].y);
    if (all || depth / 4 >= ENTRIES)
        return 2;

    if (level == 0) {
        auto far = [&](const OutCorner& a, const OutCorner& b) {
            return std::abs(a.x - b.x) > 1023 || std::abs(a.y - b.y) > 511;
        };
        // The GPU skips polygons with an edge over 1023 wide or 511 high. A quad is drawn as two
        // triangles sharing the diagonal from out[1] to out[3], so that is measured too.
        bool large = count == 4 && far(out[1], out[3]);
        for (int k = 0; k < count && !large; ++k)
            large = far(out[k], out[(k + 1) % count]);
        if (large) {
            if (!Terrain_Room(40))
                return 2;
            auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
            // The unclipped corners are handed on, since each piece is clipped by itself; level 1
            // stops the pieces from being split again.
            for (int k = 0; k < 3; ++k) {
                Gte_WriteData(p[k][0], GTE_VXY0 + 2 * k);
                Gte_WriteData(p[k][1], GTE_VZ0 + 2 * k);
                packet[3 * (k + 1)] = uv[k];
            }
            Gte_WriteData(c0, GTE_RGB0);
            Gte_WriteData(c1, GTE_RGB1);
            Gte_WriteData((c2 & 0xFFFFFF) | (c0 & 0xFF000000), GTE_RGB2);
            Draw_SubdivideFromGte(packet, table, 1);
            return 1;
        }
    }
    for (int k = 0; k < 3; ++k)
        Gte_WriteData(out[k].xy, GTE_SXY0 + k);
    Gte_Execute(GTE_NCLIP);
    // A crossing's uv holds just its two low bytes, and clipping may have changed which corners
    // come first, so the palette and page halves are set again.
    out[0].uv = (out[0].uv & 0xFFFF) | (*uv0 & 0xFFFF0000);
    out[1].uv = (out[1].uv & 0xFFFF) | (*uv1 & 0xFFFF0000);
    if (int32_t(Gte_ReadData(GTE_MAC0)) > 0)
        return 4;
    const uint32_t code = c0 & 0xFF000000;
    if (count == 3) {
        const uint32_t words[9] = {(out[0].colour & 0xFFFFFF) | code, out[0].xy, out[0].uv,
                                   out[1].colour & 0xFFFFFF,          out[1].xy, out[1].uv,
                                   out[2].colour & 0xFFFFFF,          out[2].xy, out[2].uv};
        Terrain_Link(table, depth / 4, words, 9);
        return 1;
    }
    // Clipping yields the corners around the outline, but a GPU quad wants them in zigzag order:
    // 0, 1, 3, 2.
    std::swap(out[2], out[3]);
    const uint32_t words[12] = {(out[0].colour & 0xFFFFFF) | code | CODE_QUAD,
                                out[0].xy,
                                out[0].uv,
                                out[1].colour & 0xFFFFFF,
                                out[1].xy,
                                out[1].uv,
                                out[2].colour & 0xFFFFFF,
                                out[2].xy,
                                out[2].uv,
                                out[3].colour & 0xFFFFFF,
                                out[3].xy,
                                out[3].uv};
    Terrain_Link(table, depth / 4, words, 12);
    return 1;
}
