/*
 * Finds the terrain leaves that may be seen and turns their faces into drawing packets. The cull
 * walks the tree on its own stack and lists leaf addresses, the camera's side of each split first.
 * The draw loads the camera matrix into the GTE and passes each listed face to DrawFace, which
 * drops it, links it whole, adds a fog polygon, or has SplitFace cut it into pieces for EmitPiece.
 * Faces of one leaf share a TerrainPass, so their order matters: the size-split mark carries from
 * one face to the next.
 */
#include "render/translated/hasm_terrain.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "platform/api/gte.h"
#include "render/terrain.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/translated/hasm_model_packets.h"
#include "world/camera.h"
#include "world/collision_terrain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace hasm_model;

namespace {

// A node with this bit clear is a leaf and ends the walk.
constexpr uint8_t NODE_SPLIT = 0x1;
constexpr uint8_t LEAF_HAS_FACES = 0x2;
// Added to each sphere's radius while a realm shift runs, so nodes up to this far outside a view
// plane are still walked.
constexpr int32_t SHIFT_WIDENING = 2048;

constexpr uint8_t FACE_DRAW_NO_FOG_LAYER = 0x01;
constexpr uint8_t FACE_DRAW_PAIRED = 0x02;
constexpr uint8_t FACE_DRAW_HIDDEN = 0x04;
constexpr uint8_t FACE_DRAW_NEAR_DARK = 0x08;

constexpr uint32_t FLAG_OVERFLOW = 0x26000; // screen saturation or divide overflow
// Replaces the gathered flags of a face whose winding can't be relied on. Its bits lie inside
// FLAG_SPLIT, so such a face is sure to be split.
constexpr uint32_t FLAG_FORCED = 0x6000;
// FLAG_OVERFLOW plus bit 18, the saturation of the depth itself.
constexpr uint32_t FLAG_SPLIT = 0x66000;
constexpr uint32_t SCREEN_FAR_CORNER = 0x00F00200; // x 512, y 240
constexpr uint32_t SIGN_BITS = 0x80008000;
// Compared with the NCLIP result, which is twice the screen area, so a face above 2500 pixels is
// split.
constexpr int32_t SIZE_SPLIT = 5000;
constexpr int32_t NEAR_LIMIT = 160;
constexpr int32_t SPLIT_DEPTH = 640;
constexpr uint32_t DRAW_MODE_SUBTRACTIVE = 0xE1000640;
constexpr uint32_t CODE_FOG_LAYER_GT3 = 0x34000000;
constexpr uint32_t FOG_LAYER_SEMI = 0x02000000;
constexpr uint32_t TEXTURE_CUT_OUT_MARK = 0x00FF0000; // in the third texture word

// Normals are fixed point with 4096 as one; the shift brings the result back to world units.
int32_t Dot(const MathVector& a, int32_t x, int32_t y, int32_t z)
{
    return (a.x * x + a.y * y + a.z * z) >> 12;
}

// Reads the sphere from the very start of the node. The walk uses it on split nodes and the draw
// on leaves, so both must begin with a BspNodeSphere.
BspNodeSphere SphereOf(uint32_t node)
{
    BspNodeSphere sphere;
    std::memcpy(&sphere, HostPointerOf<void>(node), sizeof sphere);
    return sphere;
}

// The five view vectors of the camera, forward first.
struct ViewVolume {
    MathVector v[5];
    // Each plane's offset at the camera position, worked out once so that a sphere test is one dot
    // product and a subtraction.
    int32_t q[5];
};

ViewVolume VolumeOf(const CameraState* camera)
{
    ViewVolume volume;
    for (int k = 0; k < 5; ++k) {
        volume.v[k] = k < 3 ? camera->viewNormals[k] : camera->moreViewNormals[k - 3];
        volume.q[k] = Dot(volume.v[k], camera->position.x, camera->position.y, camera->position.z);
    }
    return volume;
}

} // namespace

void Hasm_CullTerrainTree(const BspTree* tree, const CameraState* camera, TerrainLeafList* list)
{
    // Cleared before the root test, so an empty tree gives an empty list and not the last call's
    // leaves.
    list->count = 0;
    if (!tree->root)
        return;
    const GameTracker* tracker = Game_GetTracker();
    const int32_t cull = std::min<int32_t>(Game_DrawFog()->farZ, camera->farDistance);
    const ViewVolume volume = VolumeOf(camera);

    // The far corners of the view pyramid, relative to the camera.
    const int32_t k = camera->projectionDistance > 0 ? (cull << 15) / camera->projectionDistance : 0;
    const MathMatrix* toWorld = camera->drawMatrices[1];
    const int32_t xs[4] = {camera->screenLeft, camera->screenRight, camera->screenRight, camera->screenLeft};
    const int32_t ys[4] = {camera->screenTop, camera->screenTop, camera->screenBottom, camera->screenBottom};
    MathVector corner[4]{};
    for (int c = 0; c < 4 && toWorld; ++c) {
        const MathVector v = {int16_t((xs[c] - 160) * k >> 15), int16_t((ys[c] - 120) * k >> 15), int16_t(cull)};
        Hasm_MatrixApplyShort(toWorld, &v, &corner[c]);
    }

    // A running shift comes before the plane, whichever realm is being left. The split tests below
    // then use the spectral margins, and the spheres are widened.
    const int32_t mode = tracker->shiftProgress != SHIFT_PROGRESS_IDLE ? PLANE_MODE_SHIFTING
                         : tracker->plane == 1                         ? PLANE_MODE_SPECTRAL
                                                                       : PLANE_MODE_MATERIAL;
    const MathVector c = camera->position;
    std::array<uint32_t, TERRAIN_STACK_LIMIT> stack;
    int32_t top = 0;
    stack[top++] = tree->root.address;
    while (top > 0) {
        const uint32_t address = stack[--top];
        const BspNodeSphere sphere = SphereOf(address);
        const int32_t r = sphere.radius + (mode == PLANE_MODE_SHIFTING ? SHIFT_WIDENING : 0);
        bool kept = true;
        // A sphere is dropped once it lies wholly behind one plane: with r 500, a signed distance
        // of -499 is kept and -500 is dropped.
        for (int v = 0; v < 5 && kept; ++v)
            kept = Dot(volume.v[v], sphere.centre.x, sphere.centre.y, sphere.centre.z) - volume.q[v] > -r;
        if (!kept)
            continue;
        const auto* node = HostPointerOf<BspNode>(address);
        if (!(node->flags & NODE_SPLIT)) {
            // Leaves beyond the limit are left out. As the camera's side of each split is walked
            // first, those lost come late in that order.
            if (list->count < TERRAIN_LEAF_LIMIT)
                list->leaves[size_t(list->count++)] = address;
            continue;
        }
        const MathVector& n = node->normal;
        const int32_t s = Dot(n, c.x, c.y, c.z) - node->distance;
        const int32_t lo = mode == PLANE_MODE_MATERIAL ? node->materialBack : node->spectralBack;
        const int32_t hi = mode == PLANE_MODE_MATERIAL ? node->materialFront : node->spectralFront;
        // The view pyramid is the camera point and its four far corners. If all five lie on one
        // side of a margin, so does everything between them, and the child beyond it need not be
        // walked. With hi 100, s -50 and a corner reaching 149 further, t is 99 and the front
        // child is skipped; at 150 it is walked.
        bool allBelowHi = s < hi, allAboveLo = lo < s;
        for (const MathVector& g : corner) {
            const int32_t t = s + Dot(n, g.x, g.y, g.z);
            allBelowHi = allBelowHi && t < hi;
            allAboveLo = allAboveLo && lo < t;
        }
        // A null child is ignored, and a child that finds the stack full is dropped with
        // everything under it.
        auto push = [&](uint32_t child) {
            if (child && top < TERRAIN_STACK_LIMIT)
                stack[size_t(top++)] = child;
        };
        // The camera's own side is pushed last, so it is popped and listed first. That side is
        // pushed without a margin test, since the camera stands in it.
        if (s < 0) {
            if (!allBelowHi)
                push(node->front.address);
            push(node->back.address);
        } else {
            if (!allAboveLo)
                push(node->back.address);
            push(node->front.address);
        }
    }
}

namespace {

// What the terrain mode keeps for the leaf being drawn.
struct TerrainPass {
    const Terrain* terrain;
    uint32_t* table;
    const GameDrawFog* fog;
    uint16_t fontPalette;
    bool lit;
    int32_t light[3]; // the moving light's colour words
    int32_t lightRadius;
    int32_t lightAt[3]; // tree-local
    // A face marked FACE_DRAW_PAIRED copies this, so two faces drawn one after the other split
    // alike.
    bool sizeSplit;     // the previous face was split for its size
};

struct Corner {
    int32_t x, y, z;
    uint32_t uv;
    uint32_t colour;
};

// Tests x and y together, packed in one word. A sign bit that survives the AND means all three
// corners are beyond the same edge: x values 513, 520 and 600 give -1, -8 and -88, so the triangle
// is out. Corners beyond different edges don't count, as the triangle may still cross the screen.
bool OffScreen(const uint32_t* xy)
{
    return (xy[0] & xy[1] & xy[2] & SIGN_BITS) ||
           ((SCREEN_FAR_CORNER - xy[0]) & (SCREEN_FAR_CORNER - xy[1]) & (SCREEN_FAR_CORNER - xy[2]) & SIGN_BITS);
}

void LoadCorners(const Corner* c0, const Corner* c1, const Corner* c2)
{
    SetVector(0, c0->x, c0->y, c0->z);
    SetVector(1, c1->x, c1->y, c1->z);
    SetVector(2, c2->x, c2->y, c2->z);
    Gte_WriteData(c0->colour, GTE_RGB0);
    Gte_WriteData(c1->colour, GTE_RGB1);
    Gte_WriteData(c2->colour, GTE_RGB2);
    // The colour commands copy their command byte from RGBC, so the first corner's byte ends up in
    // all the results.
    Gte_WriteData(c0->colour, GTE_RGBC);
}

// One piece: 0 go on, 1 stop the face's remaining pieces.
int32_t EmitPiece(TerrainPass& pass, const Corner* a, const Corner* b, const Corner* c, int32_t level)
{
    if (!Terrain_Room(40))
        return 1;
    auto* packet = HostPointerOf<uint32_t>(ConsoleAddressOf(g_TerrainDraw.pool->next));
    LoadCorners(a, b, c);
    // Only the texture words are put in the packet before Draw_SubdivideFromGte gets it; the
    // corners and colours stay in the GTE registers that LoadCorners filled.
    packet[3] = a->uv;
    packet[6] = b->uv;
    packet[9] = c->uv;
    Gte_Execute(GTE_RTPT);
    const uint32_t xy[3] = {Gte_ReadData(GTE_SXY0), Gte_ReadData(GTE_SXY1), Gte_ReadData(GTE_SXY2)};
    if (OffScreen(xy))
        return 0;
    // FLAG must be read before NCLIP, because each GTE command resets it. A saturated projection
    // skips the winding and depth tests, whose inputs would be clamped values.
    const bool subdivide = (Gte_ReadControl(GTE_FLAG) & FLAG_SPLIT) != 0;
    if (!subdivide) {
        Gte_Execute(GTE_NCLIP);
        // The pieces of a face keep its winding, so one that is turned away or has no area ends
        // the face's remaining pieces.
        if (int32_t(Gte_ReadData(GTE_MAC0)) >= 0)
            return 1;
        // The deepest corner decides the table entry, and each level moves the piece 4 entries
        // deeper. A depth of 1003 at level 2 gives 1000 + 32 = 1032, entry 258.
        const int32_t z =
            int32_t(std::max({Gte_ReadData(GTE_SZ1), Gte_ReadData(GTE_SZ2), Gte_ReadData(GTE_SZ3)}) & 0xFFFC) +
            16 * level;
        if (z < NEAR_LIMIT || z > 0x2FFF)
            return 0;
        Gte_Execute(0xF8002A); // DPCT
        auto span = [&](int shift, int32_t limit) {
            auto at = [&](int k) { return int32_t(int16_t(xy[k] >> shift)); };
            return std::abs(at(0) - at(1)) < limit && std::abs(at(0) - at(2)) < limit &&
                   std::abs(at(2) - at(1)) < limit;
        };
        // The GPU skips polygons with an edge 512 or more lines high or 1024 or more pixels wide.
        // A larger piece falls through to be subdivided.
        if (span(16, 512) && span(0, 1024)) {
            const uint32_t words[9] = {Gte_ReadData(GTE_RGB0), xy[0], a->uv, Gte_ReadData(GTE_RGB1), xy[1], b->uv,
                                       Gte_ReadData(GTE_RGB2), xy[2], c->uv};
            Terrain_Link(pass.table, z / 4, words, 9);
            return 0;
        }
    }
    uint32_t* next = Draw_SubdivideFromGte(packet, pass.table, 0);
    if (!next)
        return 1;
    return 0;
}

// Averages one byte of each word, rounding down, so a carry can't spill into the neighbouring
// byte: 16 and 33 give 24.
uint32_t Midpoint8(uint32_t a, uint32_t b, int byteIndex)
{
    return (((a >> (8 * byteIndex)) & 0xFF) + ((b >> (8 * byteIndex)) & 0xFF)) >> 1;
}

// The upper half of the texture word comes from uvHigh, whose low 16 bits must be clear. The
// command byte comes from code, because averaging it would give a different drawing command.
Corner Middle(const Corner& a, const Corner& b, uint32_t code, uint32_t uvHigh)
{
    Corner m;
    m.x = (a.x + b.x) >> 1;
    m.y = (a.y + b.y) >> 1;
    m.z = (a.z + b.z) >> 1;
    m.uv = Midpoint8(a.uv, b.uv, 0) | Midpoint8(a.uv, b.uv, 1) << 8 | uvHigh;
    m.colour = Midpoint8(a.colour, b.colour, 0) | Midpoint8(a.colour, b.colour, 1) << 8 |
               Midpoint8(a.colour, b.colour, 2) << 16 | (code & 0xFF000000);
    return m;
}

// A piece's first corner carries the palette, its second the page.
Corner WithHigh(Corner corner, uint32_t high)
{
    corner.uv = (corner.uv & 0xFFFF) | high;
    return corner;
}

// Cuts the face at its edge midpoints into four pieces, each wound like the face, since EmitPiece
// drops pieces that turn away. The corners' texture words are rebuilt per piece, as a midpoint may
// be the first or second corner and must then carry the palette or page.
void SplitFace(TerrainPass& pass, Corner (&v)[3], const uint32_t* texture, int32_t bias)
{
    const uint32_t palette = texture[0] & 0xFFFF0000, page = texture[1] & 0xFFFF0000;
    const uint32_t code = v[2].colour;
    const Corner& A = v[0];
    const Corner& B = v[1];
    const Corner& C = v[2];
    const Corner mAB = Middle(A, B, code, 0), mBC = Middle(B, C, code, 0), mAC = Middle(A, C, code, 0);
    int32_t level = bias;
    auto piece = [&](const Corner& p, const Corner& q, const Corner& r) {
        const Corner a = WithHigh(p, palette), b = WithHigh(q, page), c = WithHigh(r, 0);
        return EmitPiece(pass, &a, &b, &c, level);
    };
    if (piece(A, mAB, mAC) || piece(mAC, mBC, C) || piece(mAB, mBC, mAC) || piece(mAB, B, mBC))
        return;
    // Three slivers, each an edge with its own midpoint, cover the cracks that rounding opens
    // against an unsplit neighbour. They go one level deeper, behind the pieces, and their results
    // are ignored because each is judged alone.
    ++level;
    piece(A, B, mAB);
    piece(mBC, B, C);
    piece(A, mAC, C);
}

// With near darkening: each corner toward black by its depth, the far colour black meanwhile.
void DarkenNear(Corner (&v)[3], const int32_t (&sz)[3])
{
    const FarColour saved = SaveFarColour();
    RestoreFarColour({0, 0, 0});
    for (int k = 0; k < 3; ++k) {
        // The nearer the corner, the darker: a depth of 1024 gives 3072 of 4096, three quarters of
        // the way to black, and from 4096 on the colour is unchanged.
        Gte_WriteData(uint32_t(std::max(0, 4096 - sz[k])), GTE_IR0);
        v[k].colour = DepthCue(v[k].colour);
    }
    RestoreFarColour(saved);
}

void DrawFace(TerrainPass& pass, const TerrainFace& face)
{
    const Terrain* terrain = pass.terrain;
    const uint8_t flags = face.flags;
    if (flags & FACE_DRAW_HIDDEN) {
        pass.sizeSplit = false;
        return;
    }
    const TerrainVertex* vertices = terrain->vertices;
    Corner v[3];
    int32_t ir0[3], sz[3];
    uint32_t flagOr = 0;
    uint32_t xy[3];
    // Corners are projected one at a time because a triple projection would leave IR0 for the last
    // corner only, and fog and lighting below need each corner's own value.
    for (int k = 0; k < 3; ++k) {
        if (face.vertices[k] >= uint32_t(terrain->vertexCount))
            return;
        const TerrainVertex& vertex = vertices[face.vertices[k]];
        v[k] = {vertex.position.x, vertex.position.y, vertex.position.z, 0, 0};
        std::memcpy(&v[k].colour, &vertex.red, 3);
        // The byte after the three colours becomes the packet's command byte.
        v[k].colour |= uint32_t(vertex.unused11) << 24;
        SetVector(0, v[k].x, v[k].y, v[k].z);
        Gte_Execute(HASM_RTPS);
        ir0[k] = int32_t(Gte_ReadData(GTE_IR0));
        flagOr |= Gte_ReadControl(GTE_FLAG);
        xy[k] = Gte_ReadData(GTE_SXY2);
        sz[k] = int32_t(Gte_ReadData(GTE_SZ3));
    }
    for (int k = 0; k < 3; ++k) {
        Gte_WriteData(xy[k], GTE_SXY0 + k);
        Gte_WriteData(uint32_t(sz[k]), GTE_SZ1 + k);
    }
    // Faces without a texture are not drawn.
    if (face.attribute == FACE_NO_ATTRIBUTE || !terrain->attributes)
        return;
    // The attribute is a byte offset to three texture words, one for each corner.
    const uint32_t* texture = HostPointerOf<uint32_t>(terrain->attributes.address + face.attribute);
    for (int k = 0; k < 3; ++k)
        v[k].uv = texture[k];
    Gte_Execute(GTE_NCLIP);
    const int32_t m = int32_t(Gte_ReadData(GTE_MAC0));
    if (m >= 0) {
        // A face that seems turned away is kept if its projection overflowed, its first corner is
        // near and its deepest corner is not too near: clamped screen positions can reverse the
        // winding.
        if (!((flagOr & FLAG_OVERFLOW) && sz[0] < 0x801 && std::max({sz[0], sz[1], sz[2]}) >= NEAR_LIMIT))
            return;
        flagOr = FLAG_FORCED;
    }
    if (OffScreen(xy))
        return;

    if (pass.lit) {
        for (int k = 0; k < 3; ++k) {
            // Distance is the largest of the three axis differences, so the light's reach is a
            // cube.
            const int32_t d = std::max({std::abs(v[k].x - pass.lightAt[0]), std::abs(v[k].y - pass.lightAt[1]),
                                        std::abs(v[k].z - pass.lightAt[2])});
            if (d >= pass.lightRadius)
                continue;
            Gte_WriteData(uint32_t(pass.light[0]), GTE_IR1);
            Gte_WriteData(uint32_t(pass.light[1]), GTE_IR2);
            Gte_WriteData(uint32_t(pass.light[2]), GTE_IR3);
            // Strength grows toward the light, with 4096 as full: radius 256 and distance 128 give
            // 2048. The colours are raised by 4 bits because the GTE divides by 16 when it stores
            // the result as a colour.
            Gte_WriteData(uint32_t((pass.lightRadius - d) << 4), GTE_IR0);
            Gte_WriteData((v[k].colour & 0xFF) << 4, GTE_MAC1);
            Gte_WriteData(((v[k].colour >> 8) & 0xFF) << 4, GTE_MAC2);
            Gte_WriteData(((v[k].colour >> 16) & 0xFF) << 4, GTE_MAC3);
            Gte_WriteData(v[k].colour, GTE_RGBC);
            Gte_Execute(HASM_GPL);
            v[k].colour = Gte_ReadData(GTE_RGB2);
        }
        // The light used IR0 for its strength; this puts back the last corner's value, as an unlit
        // face has it.
        Gte_WriteData(uint32_t(ir0[2]), GTE_IR0);
    }

    bool split = false;
    if (!(flags & FACE_DRAW_NEAR_DARK)) {
        // The winding result is negative for a face turned to the camera, so a large face lies
        // below -5000. A paired face also splits when the one before it did, and passes the mark
        // on.
        if (m + SIZE_SPLIT < 0 || ((flags & FACE_DRAW_PAIRED) && pass.sizeSplit)) {
            split = true;
            pass.sizeSplit = true;
        } else {
            pass.sizeSplit = false;
        }
    } else {
        pass.sizeSplit = false;
    }
    const int32_t bias = face.depthBias;
    if (!split) {
        split = (flagOr & FLAG_SPLIT) != 0;
        const int32_t zmin = std::min({sz[0], sz[1], sz[2]});
        const int32_t z = std::max({sz[0], sz[1], sz[2]}) & 0xFFFC;
        // One step of bias moves an unsplit face by one table entry. The limits that follow apply
        // to faces not already marked for splitting; pieces get their depth test in EmitPiece.
        const int32_t zb = z + 4 * bias;
        if (!split) {
            if (zb < 1 || zb >= DEPTH_LIMIT || z < NEAR_LIMIT || zmin >= pass.fog->farZ)
                return;
            split = zmin < SPLIT_DEPTH;
        }
        if (!split) {
            if (z < pass.fog->nearZ) {
                if (flags & FACE_DRAW_NEAR_DARK)
                    DarkenNear(v, sz);
                const uint32_t words[9] = {v[0].colour, xy[0],       v[0].uv, v[1].colour, xy[1],
                                           v[1].uv,     v[2].colour, xy[2],   v[2].uv};
                Terrain_Link(pass.table, zb / 4, words, 9);
                return;
            }
            uint32_t cued[3];
            for (int k = 0; k < 3; ++k) {
                Gte_WriteData(uint32_t(ir0[k]), GTE_IR0);
                cued[k] = DepthCue(v[k].colour);
            }
            // The fog layer is left out for faces that already blend, since it relies on turning
            // the face itself additive.
            const bool layer =
                z > pass.fog->start && !(flags & FACE_DRAW_NO_FOG_LAYER) && !(v[0].colour & FOG_LAYER_SEMI);
            uint32_t uv1 = v[1].uv;
            if (layer) {
                cued[0] |= FOG_LAYER_SEMI;
                uv1 = (uv1 & ~PAGE_MODE_BITS) | PAGE_ADDITIVE;
            }
            const uint32_t words[9] = {cued[0], xy[0], v[0].uv, cued[1], xy[1], uv1, cued[2], xy[2], v[2].uv};
            Terrain_Link(pass.table, zb / 4, words, 9);
            if (!layer)
                return;
            const uint32_t fogColour = pass.fog->colour;
            uint32_t c[3];
            for (int k = 0; k < 3; ++k) {
                Gte_WriteData(uint32_t(ir0[k]), GTE_IR0);
                // What depth cueing takes out of the fog colour at this corner.
                c[k] = fogColour - DepthCue(fogColour);
            }
            // A plain shaded triangle carries no texture page, so a draw mode word sets its
            // blending. A cut-out texture needs the textured form with the font palette, or the
            // fog would also fill its holes. Both forms share the face's table entry, so the order
            // of the Terrain_Link calls matters.
            if (!(texture[2] & TEXTURE_CUT_OUT_MARK)) {
                const uint32_t fogWords[7] = {DRAW_MODE_SUBTRACTIVE, c[0] | CODE_G3, xy[0], c[1], xy[1], c[2], xy[2]};
                Terrain_Link(pass.table, zb / 4, fogWords, 7);
            } else {
                const uint32_t uv0 = (v[0].uv & 0xFFFF) | uint32_t(pass.fontPalette) << 16;
                const uint32_t fogWords[9] = {c[0] | CODE_FOG_LAYER_GT3, xy[0], uv0,   c[1],   xy[1],
                                              v[1].uv & ~PAGE_MODE_BITS, c[2],  xy[2], v[2].uv};
                Terrain_Link(pass.table, zb / 4, fogWords, 9);
            }
            return;
        }
    }
    // Darkened before the split, so the midpoints average the darkened colours.
    if (flags & FACE_DRAW_NEAR_DARK)
        DarkenNear(v, sz);
    SplitFace(pass, v, texture, bias);
}

} // namespace

uint8_t* Hasm_DrawTerrainPolygons(const TerrainLeafList* list, const Terrain* terrain, const CameraState* camera,
                                  PrimPool* pool, uint32_t* table, const MathVector* treeOrigin)
{
    const MathMatrix* drawMatrix = camera->matrix;
    Hasm_SetRotationMatrix(drawMatrix);
    Hasm_SetTranslation(drawMatrix);
    // EmitPiece takes its packet address from here, so the pool must be set before the first face.
    g_TerrainDraw.pool = pool;
    g_TerrainDraw.full = false;
    TerrainPass pass{terrain, table, Game_DrawFog(), Font_PaletteId(), false, {}, 0, {}, false};

    const GameTracker* tracker = Game_GetTracker();
    const Instance* light = tracker->physicsInstance;
    const auto& record = tracker->physicsRecord;
    const uint32_t segment = (record[3] >> 16) & 0xFF;
    // The light's segment picks a matrix below, so the model index and segment number are checked
    // against their counts first.
    const bool lightOn = light && light->matrices && light->object && light->object->models && light->modelIndex >= 0 &&
                         light->modelIndex < light->object->modelCount &&
                         int32_t(segment) < light->object->models.get()[light->modelIndex]->segmentCount;
    for (int32_t i = 0; i < list->count && !g_TerrainDraw.full; ++i) {
        const uint32_t address = list->leaves[size_t(i)];
        const auto* leaf = HostPointerOf<BspLeaf>(address);
        // A leaf is started only with more than 3072 bytes left in the pool.
        if (!(leaf->flags & LEAF_HAS_FACES) || !(ConsoleAddressOf(pool->next) + 3072u < pool->end.address))
            continue;
        pass.lit = false;
        // Cleared for each leaf, so a paired first face can't follow a face of another leaf.
        pass.sizeSplit = false;
        if (lightOn) {
            const MathMatrix& m = HostPointerOf<MathMatrix>(light->matrices.address)[segment];
            const BspNodeSphere sphere = SphereOf(address);
            // Vertices are relative to the tree, so the light is moved into the same space.
            pass.lightAt[0] = m.t[0] - treeOrigin->x;
            pass.lightAt[1] = m.t[1] - treeOrigin->y;
            pass.lightAt[2] = m.t[2] - treeOrigin->z;
            pass.lightRadius = int16_t(record[3] & 0xFFFF);
            const int32_t d =
                std::max({std::abs(pass.lightAt[0] - sphere.centre.x), std::abs(pass.lightAt[1] - sphere.centre.y),
                          std::abs(pass.lightAt[2] - sphere.centre.z)});
            // The largest axis difference never exceeds the true distance, so this may pass a leaf
            // the light doesn't reach; DrawFace then tests each corner.
            pass.lit = d < pass.lightRadius + sphere.radius;
            for (int k = 0; k < 3; ++k)
                pass.light[k] = int32_t(record[size_t(k)]);
        }
        const TerrainFace* faces = leaf->faces;
        for (int32_t f = 0; faces && f < leaf->faceCount && !g_TerrainDraw.full; ++f)
            DrawFace(pass, faces[f]);
    }
    return pool->next;
}
