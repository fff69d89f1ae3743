/*
 * Steps, recycles and draws a fixed pool of small visual effects: camera-facing particles, and
 * triangles, quads and lines placed by a matrix. A prim goes from the free list through
 * Fx_TakePrim to its caller, who fills it and links it into a live list; its process callback then
 * moves and ages it until Fx_KillPrim returns it. Fx_ProcessAll turns frame time into steps, and
 * Fx_DrawPrims later projects the survivors into GPU packets sorted by depth. Matrices are shared
 * between prims and reclaimed by a mark and sweep in each step. Fx_Init has to run before the
 * others, because it builds the free lists.
 */
#include "render/effects/fx_tracker.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "platform/api/display.h"
#include "platform/api/gte.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "render/effects/ribbons.h"
#include "render/effects/spiral_gauge.h"
#include "render/effects/weather.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera.h"

#include <algorithm>
#include <cstring>

FxState g_Fx;

namespace {

constexpr uint32_t PARTICLE_COLOUR_CODE = 0x2E000000; // textured semi-transparent quad
// Counted in ordering table entries, not depth: 20 entries are 80 units of depth, since an entry
// is depth / 4. Lower entries are nearer.
constexpr int32_t DEPTH_BIAS = 20;
// Also a table entry: 51 corresponds to a depth of 204 for a particle without bias.
constexpr int32_t NEAREST_PARTICLE = 51;
// The weather limits are raw depths, compared before the division by 4.
constexpr int32_t WEATHER_NEAR = 384;
constexpr int32_t WEATHER_FAR = 4095;
constexpr int32_t SCREEN_W = 512;
constexpr int32_t SCREEN_H = 240;

// The tracker lives in static data: its links are host pointers of our own record.
FxTracker s_tracker;

// The cast holds only because link is the first member of FxPrim; putting a field ahead of it
// would break every list walk. AsMatrix relies on the same layout in FxMatrix.
FxPrim* AsPrim(FxLink* link)
{
    return reinterpret_cast<FxPrim*>(link);
}

FxMatrix* AsMatrix(FxLink* link)
{
    return reinterpret_cast<FxMatrix*>(link);
}

// Meaningful only for a head or a linked node. Unlink also leaves prev null, so a detached node
// would pass for a head.
bool IsHead(const FxLink* link)
{
    return link->prev == nullptr;
}

// The node must be on a list, as prev is dereferenced without a test. A caller that still needs a
// neighbour has to read it first, because both links are cleared here.
void Unlink(FxLink* node)
{
    node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

void Push(FxLink* head, FxLink* node)
{
    node->prev = head;
    node->next = head->next;
    if (head->next)
        head->next->prev = node;
    head->next = node;
}

// Moves fade[0] towards 4096 and recomputes the colour from startColour and endColour, so rounding
// does not build up from step to step. With a fadeStep of 512, two steps give 1024, a quarter of
// the way to endColour.
void StepFade(FxPrim* prim)
{
    const int32_t p = std::min<int32_t>(prim->fade[0] + prim->fadeStep, 4096);
    prim->fade[0] = int16_t(p);
    uint32_t code = prim->colour & 0xFF000000;
    // The blend yields a top byte of 0, so the GPU code has to be put back. A textured prim gets
    // the textured quad code, keeping only the two low flag bits of its old code.
    if (prim->flags & FXP_TEXTURED)
        code = (uint32_t(FX_CODE_TEXTURED_QUAD) << 24) | (code & 0x03000000);
    prim->colour = code | (Fx_BlendColour(prim->startColour, prim->endColour, p) & 0xFFFFFF);
}

} // namespace

// The spin bytes are signed and packed in pairs. With v3.w = 0x08FE the low byte is -2, turning y
// by -8, and the high byte is 8, turning z by 32. The turns accumulate in the prim's matrix, which
// must not be null.
void Fx_SpinMatrix(FxPrim* prim)
{
    MathMatrix* m = &prim->matrix->matrix;
    Hasm_RotateMatrixX(4 * int8_t(uint16_t(prim->v2.w) >> 8), m);
    Hasm_RotateMatrixY(4 * int8_t(prim->v3.w & 0xFF), m);
    Hasm_RotateMatrixZ(4 * int8_t(uint16_t(prim->v3.w) >> 8), m);
}

namespace {

// One step of every prim, matrix and record, then the weather and the wind.
void StepBody(FxTracker* tracker, GameTracker* gameTracker)
{
    // Mark phase: FXM_USED is dropped from matrices without FXM_KEEP, and the 3D prims below set
    // it again. Clearing FXM_UPDATED lets each matrix be spun once more in this step.
    for (FxLink* m = tracker->usedMatrices.next; m; m = m->next) {
        FxMatrix* matrix = AsMatrix(m);
        matrix->flags = (matrix->flags & FXM_KEEP) ? (matrix->flags | FXM_USED) : (matrix->flags & ~FXM_USED);
        matrix->flags &= ~FXM_UPDATED;
    }
    for (FxLink* node = tracker->list3D.next; node;) {
        // Read before the callback runs, since process may kill the prim and so move its link to
        // the free list.
        FxLink* next = node->next;
        FxPrim* prim = AsPrim(node);
        // The mark comes before process, so a prim that dies in this step still holds its matrix
        // until the next one.
        if (prim->matrix && !(prim->flags & FXP_KEEP_MATRIX))
            prim->matrix->flags |= FXM_USED;
        if (prim->process)
            prim->process(prim, tracker);
        node = next;
    }
    for (FxLink* node = tracker->listParticles.next; node;) {
        FxLink* next = node->next;
        FxPrim* prim = AsPrim(node);
        if (prim->process)
            prim->process(prim, tracker);
        node = next;
    }
    // Sweep phase, run after the callbacks: a matrix they took through Fx_TakeMatrix is already
    // marked used and survives, while one that no 3D prim claimed goes back to the free list.
    for (FxLink* m = tracker->usedMatrices.next; m;) {
        FxLink* next = m->next;
        if (!(AsMatrix(m)->flags & FXM_USED)) {
            Unlink(m);
            AsMatrix(m)->flags = 0;
            Push(&tracker->freeMatrices, m);
        }
        m = next;
    }
    Fx_ProcessRecords(tracker);
    Fx_EndSoleRibbonStep();
    if (g_Fx.weatherRate != 0)
        Fx_BirthWeatherParticle(tracker, gameTracker);
    if (g_Fx.weatherAmount != 0)
        Fx_UpdateWeather(tracker);
    // Gives a value from -(modulus - 1) to modulus - 1, so signedRandom(4) spans -3 to 3. It draws
    // twice from the shared random sequence, once for the size and once for the sign.
    auto signedRandom = [](int32_t modulus) {
        const int32_t r = Random_Next() % modulus;
        return (Random_Next() & 1) ? -r : r;
    };
    // The wind is a random walk held in range by the clamp. A strength still at 0 jumps to 15 on
    // the first step.
    g_Fx.windStrength = int16_t(std::clamp(g_Fx.windStrength + signedRandom(4), 15, 40));
    g_Fx.windAngle = int16_t(std::clamp(g_Fx.windAngle + signedRandom(8), 768, 1280));
    g_Fx.windX = int16_t(Hasm_Cos(g_Fx.windAngle) * g_Fx.windStrength / 4096);
    g_Fx.windY = int16_t(Hasm_Sin(g_Fx.windAngle) * g_Fx.windStrength / 4096);
}

// A depth of 800 gives entry 200, or 180 with the bias, which puts the prim in front of surfaces
// at about the same depth. The result may fall outside the table, so callers test it before
// linking.
int32_t Index(int32_t depth, uint32_t flags)
{
    int32_t index = depth / 4;
    if (flags & FXP_DEPTH_BIAS)
        index -= DEPTH_BIAS;
    return index;
}

// umin/umax and vmin/vmax of the record's three corners.
struct UvRect {
    uint8_t u0, u1, v0, v1;
};
// The record stores three corners; their bounds supply the fourth one a quad needs, whatever order
// the corners were stored in.
UvRect Rect(const FxTexture* t)
{
    return {std::min({t->u0, t->u1, t->u2}), std::max({t->u0, t->u1, t->u2}), std::min({t->v0, t->v1, t->v2}),
            std::max({t->v0, t->v1, t->v2})};
}

// The high half carries the palette word with a packet's first corner and the texture page with
// its second; the GPU ignores it on later corners.
uint32_t UV(uint8_t u, uint8_t v, uint32_t high = 0)
{
    return high << 16 | uint32_t(v) << 8 | u;
}

// A textured prim whose object's model has no such texture record (an object without textures)
// draws nothing: there is no texture to draw it with.
bool HasItsTexture(const FxPrim* prim)
{
    return !(prim->flags & FXP_TEXTURED) || prim->texture;
}

// A textured quad (10 words) of the four points, the texture's rectangle over the corners in
// the order (umin, vmin), (umax, vmin), (umin, vmax), (umax, vmax).
void TexturedQuad(PrimPool* pool, uint32_t* table, int32_t index, const FxPrim* prim, const uint32_t (&xy)[4])
{
    const auto* t = reinterpret_cast<const FxTexture*>(prim->texture);
    const UvRect r = Rect(t);
    uint8_t u[4] = {r.u0, r.u1, r.u0, r.u1};
    const uint8_t v[4] = {r.v0, r.v0, r.v1, r.v1};
    // Swapping the left and right u of both rows mirrors the picture without moving the quad on
    // screen.
    if (prim->flags & FXP_MIRROR_U) {
        std::swap(u[0], u[1]);
        std::swap(u[2], u[3]);
    }
    uint32_t* p = Fx_TakePacket(pool, 10);
    p[1] = prim->colour;
    p[2] = xy[0];
    p[3] = UV(u[0], v[0], t->clut);
    p[4] = xy[1];
    p[5] = UV(u[1], v[1], t->tpage);
    p[6] = xy[2];
    p[7] = UV(u[2], v[2]);
    p[8] = xy[3];
    p[9] = UV(u[3], v[3]);
    Fx_Link(table, index, p);
}

// Walks the 3D list, loading a transform per prim, projecting its corners and choosing a packet
// layout from its flags. The texture branches are tested first, so FXP_TEXTURED wins over
// FXP_GLOW.
void Draw3D(FxTracker* tracker, PrimPool* pool, uint32_t* table, const MathMatrix* view)
{
    bool viewLoaded = false;
    for (FxLink* node = tracker->list3D.next; node; node = node->next) {
        if (!Fx_PoolHasRoom(pool, FX_DRAW_ROOM))
            break;
        FxPrim* prim = AsPrim(node);
        if (prim->flags & FXP_DEAD)
            continue;
        const uint32_t flags = prim->flags;
        // World-space vertices need just the view, so a run of such prims loads it once. Any prim
        // with its own transform overwrites the loaded matrix and therefore resets viewLoaded.
        if (flags & FXP_WORLD_SPACE) {
            if (!viewLoaded)
                Fx_LoadMatrix(view);
            viewLoaded = true;
        } else {
            MathMatrix local;
            if (prim->matrix) {
                // The matrix supplies a rotation common to its group, so its translation is
                // rewritten from each prim's own position just before use.
                prim->matrix->matrix.t = {prim->x, prim->y, prim->z};
                local = prim->matrix->matrix;
            } else {
                Math_SetIdentity(&local);
                local.t = {prim->x, prim->y, prim->z};
            }
            MathMatrix composed;
            Hasm_ComposeTransform(view, &local, &composed);
            Fx_LoadMatrix(&composed);
            viewLoaded = false;
        }
        MathVector v[3] = {{prim->v0.x, prim->v0.y, prim->v0.z},
                           {prim->v1.x, prim->v1.y, prim->v1.z},
                           {prim->v2.x, prim->v2.y, prim->v2.z}};
        // sprite.scale shares storage with v0.y, and v2.y holds the z scale, so neither is a real
        // height here and y is forced to 0. At 4096 = 1.0, an x of 100 with a scale of 2048
        // becomes 50.
        if (flags & FXP_SCALED) {
            // A flat shape in the x-z plane, scaled in x by scale and in z by v2's y.
            for (MathVector& p : v) {
                p.x = int16_t(p.x * prim->sprite.scale >> 12);
                p.z = int16_t(p.z * prim->v2.y >> 12);
                p.y = 0;
            }
        }
        FxScreenPoint s[4];
        Fx_ProjectThree(v, s);
        // The third corner decides the sorting depth by default. A line has just v0 and v1 as its
        // ends, so it uses the first, and FXP_FAR_DEPTH takes the farthest of three to sort a
        // large shape further back.
        int32_t depth = s[2].depth;
        if (flags & FXP_LINE)
            depth = s[0].depth;
        else if (flags & FXP_FAR_DEPTH)
            depth = std::max({s[0].depth, s[1].depth, s[2].depth});
        const int32_t index = Index(depth, flags);
        // Tested before a packet is taken, so a rejected prim uses no pool space and never indexes
        // outside the table.
        if (index < 1 || index > FX_LAST_ENTRY || !HasItsTexture(prim))
            continue;
        if ((flags & (FXP_TEXTURED | FXP_QUAD)) == (FXP_TEXTURED | FXP_QUAD)) {
            s[3] = Fx_Project(prim->v3.x, prim->v3.y, prim->v3.z);
            const uint32_t xy[4] = {Fx_PointXY(s[0]), Fx_PointXY(s[1]), Fx_PointXY(s[2]), Fx_PointXY(s[3])};
            TexturedQuad(pool, table, index, prim, xy);
        } else if (flags & FXP_TEXTURED) {
            const auto* t = reinterpret_cast<const FxTexture*>(prim->texture);
            uint8_t u[3] = {t->u0, t->u1, t->u2};
            if (flags & FXP_MIRROR_U) {
                const uint8_t lo = std::min({u[0], u[1], u[2]});
                const uint8_t hi = std::max({u[0], u[1], u[2]});
                // A corner at the lowest u takes the highest and any other takes the lowest: 16,
                // 47, 16 becomes 47, 16, 47.
                for (uint8_t& x : u)
                    x = x == lo ? hi : lo;
            }
            uint32_t* p = Fx_TakePacket(pool, 8);
            p[1] = prim->colour;
            p[2] = Fx_PointXY(s[0]);
            p[3] = UV(u[0], t->v0, t->clut);
            p[4] = Fx_PointXY(s[1]);
            p[5] = UV(u[1], t->v1, t->tpage);
            p[6] = Fx_PointXY(s[2]);
            p[7] = UV(u[2], t->v2);
            Fx_Link(table, index, p);
        } else if ((flags & (FXP_QUAD | FXP_GLOW)) == (FXP_QUAD | FXP_GLOW)) {
            s[3] = Fx_Project(prim->v3.x, prim->v3.y, prim->v3.z);
            uint32_t* p = Fx_TakePacket(pool, 10);
            p[1] = FX_DRAW_MODE_ADDITIVE;
            for (int k = 0; k < 4; ++k) {
                // Each corner is dimmed by its own fade: 0 keeps the full colour, 2048 halves it
                // and 4096 makes it black, which adds nothing in additive mode.
                p[2 + 2 * k] = Fx_ScaleColour(prim->colour, 4096 - prim->fade[k]);
                p[3 + 2 * k] = Fx_PointXY(s[k]);
            }
            // The command code belongs in the first colour word alone. It can be ORed in because
            // Fx_ScaleColour leaves the top byte 0.
            p[2] |= FX_CODE_GOURAUD_QUAD_SEMI << 24;
            Fx_Link(table, index, p);
        } else if (flags & FXP_QUAD) {
            s[3] = Fx_Project(prim->v3.x, prim->v3.y, prim->v3.z);
            uint32_t* p = Fx_TakePacket(pool, 9);
            for (int k = 0; k < 4; ++k) {
                p[1 + 2 * k] = prim->colour & 0xFFFFFF;
                p[2 + 2 * k] = Fx_PointXY(s[k]);
            }
            p[1] |= FX_CODE_GOURAUD_QUAD << 24;
            Fx_Link(table, index, p);
        } else if (flags & FXP_LINE) {
            // A line without FXP_GLOW draws nothing.
            if (!(flags & FXP_GLOW))
                continue;
            uint32_t* p = Fx_TakePacket(pool, 6);
            p[1] = FX_DRAW_MODE_ADDITIVE;
            // The line starts at v1 in colour and ends at v0 in endColour, giving a gradient along
            // its length.
            p[2] = Fx_WithCode(prim->colour, FX_CODE_GOURAUD_LINE_SEMI);
            p[3] = Fx_PointXY(s[1]);
            p[4] = prim->endColour & 0xFFFFFF;
            p[5] = Fx_PointXY(s[0]);
            Fx_Link(table, index, p);
        } else {
            uint32_t* p = Fx_TakePacket(pool, 5);
            p[1] = prim->colour;
            p[2] = Fx_PointXY(s[0]);
            p[3] = Fx_PointXY(s[1]);
            p[4] = Fx_PointXY(s[2]);
            Fx_Link(table, index, p);
        }
    }
    // DrawParticles projects with whatever transform is loaded, so the view is put back whatever
    // the last prim used.
    Fx_LoadMatrix(view);
}

// A particle failing its depth or screen test: dies at its next step, or is re-seeded (weather).
void Offscreen(FxPrim* prim)
{
    if (prim->flags & FXP_DIE_OFFSCREEN)
        prim->life = 1;
    else if (prim->flags & FXP_WEATHER)
        prim->sprite.floorZ = FX_OFFSCREEN_FLOOR;
}

void DrawParticles(FxTracker* tracker, PrimPool* pool, uint32_t* table)
{
    const int32_t h = int32_t(Gte_ReadControl(GTE_H) & 0xFFFF);
    for (FxLink* node = tracker->listParticles.next; node; node = node->next) {
        FxPrim* prim = AsPrim(node);
        // The depth cue gives the sprite's projected size in the same transform.
        Gte_WriteControl(0, GTE_DQB);
        // With the offset at 0, MAC0 becomes 2 * size * h / depth in 16.16 fixed point. A size of
        // 32 with h = 320 at depth 640 gives 32 << 16.
        Gte_WriteControl(uint32_t(2 * prim->sprite.size), GTE_DQA);
        const FxScreenPoint s = Fx_Project(prim->x, prim->y, prim->z);
        int32_t W = int32_t(Gte_ReadData(GTE_MAC0));
        if (prim->flags & FXP_DEAD)
            continue;
        if (!Fx_PoolHasRoom(pool, FX_DRAW_ROOM))
            break;
        const uint32_t flags = prim->flags;
        int32_t d = s.depth / 4;
        if (flags & FXP_DEPTH_BIAS)
            d -= DEPTH_BIAS;
        else if ((flags & FXP_BACKDROP) && d > 50)
            d = FX_LAST_ENTRY;
        // The limit applies after the bias: a biased particle needs a depth of at least 284, since
        // 284 / 4 - 20 = 51.
        bool fails = d < NEAREST_PARTICLE || d > FX_LAST_ENTRY;
        if ((flags & FXP_WEATHER) && (s.depth < WEATHER_NEAR || s.depth > WEATHER_FAR))
            fails = true;
        if (!(flags & FXP_NO_SCREEN_TEST) && (s.x < 0 || s.x >= SCREEN_W || s.y < 0 || s.y >= SCREEN_H))
            fails = true;
        if (fails) {
            Offscreen(prim);
            continue;
        }
        const int32_t sz = std::max(s.depth, 1);
        int32_t H2;
        if ((flags & FXP_SCALED) && prim->sprite.scale != 4096) {
            // Shifting first keeps the product small. A W of 32 << 16 with a scale of 2048 becomes
            // 512 * 2048, which is 16 << 16.
            W = (W >> 12) * prim->sprite.scale;
            // The depth cue measured only size, so a different height is projected by hand. The
            // scale already contributes 12 fraction bits, and the shift by 4 brings the result to
            // the 16 that W has.
            H2 = prim->sprite.size2 != prim->sprite.size
                     ? int32_t(int64_t(prim->sprite.size2) * prim->sprite.scale * 2 * h / sz) << 4
                     : W;
        } else {
            H2 =
                prim->sprite.size2 == prim->sprite.size ? W : int32_t(int64_t(prim->sprite.size2) * 2 * h * 65536 / sz);
        }
        // Widths are stretched by 512 / 320 to suit the 512-pixel screen; heights are not. Both
        // round up, so a small positive size still covers a pixel: a W of 32 << 16 gives w = 52,
        // while the same H2 gives hh = 32.
        const int32_t w = (W / 320 * 512 + 0xFFFF) >> 16;
        const int32_t hh = (H2 + 0xFFFF) >> 16;
        if (flags & FXP_TEXTURED) {
            if (!(flags & FXP_QUAD) || !HasItsTexture(prim))
                continue;
            const int32_t x0 = s.x + w / 2;
            const int32_t y0 = s.y + hh / 2;
            // The corners start at the bottom right, while TexturedQuad starts at (umin, vmin), so
            // the picture appears turned by half a turn.
            const uint32_t xy[4] = {Fx_XY(x0, y0), Fx_XY(x0 - w, y0), Fx_XY(x0, y0 - hh), Fx_XY(x0 - w, y0 - hh)};
            TexturedQuad(pool, table, d, prim, xy);
        } else if (flags & FXP_QUAD) {
            const int32_t left = s.x - w / 2;
            const int32_t top = s.y - hh / 2;
            const uint32_t xy[4] = {Fx_XY(left, top), Fx_XY(left + w, top), Fx_XY(left, top + hh),
                                    Fx_XY(left + w, top + hh)};
            if (flags & FXP_GLOW) {
                // Two quads over the same area in one packet: an additive one in words 1 to 9,
                // then a subtractive grey in words 10 to 15. Sharing a packet keeps them in that
                // order within the table entry.
                uint32_t* p = Fx_TakePacket(pool, 16);
                p[1] = FX_DRAW_MODE_ADDITIVE;
                const uint32_t c = Fx_ScaleColour(prim->colour, 4096 - prim->fade[0]);
                for (int k = 0; k < 4; ++k) {
                    p[2 + 2 * k] = c;
                    p[3 + 2 * k] = xy[k];
                }
                p[2] |= FX_CODE_GOURAUD_QUAD_SEMI << 24;
                p[10] = FX_DRAW_MODE_SUBTRACTIVE;
                // The grey fades along with the glow: 31 at fade 0, 15 at 2048 and 0 at 4096.
                // Multiplying by 0x010101 copies it into the three channels.
                const uint32_t grey = uint32_t(31 * (4096 - prim->fade[0]) >> 12);
                p[11] = Fx_WithCode(grey * 0x010101, FX_CODE_FLAT_QUAD_SEMI);
                for (int k = 0; k < 4; ++k)
                    p[12 + k] = xy[k];
                Fx_Link(table, d, p);
            } else {
                uint32_t* p = Fx_TakePacket(pool, 9);
                for (int k = 0; k < 4; ++k) {
                    p[1 + 2 * k] = prim->colour & 0xFFFFFF;
                    p[2 + 2 * k] = xy[k];
                }
                p[1] |= FX_CODE_GOURAUD_QUAD << 24;
                Fx_Link(table, d, p);
            }
        }
    }
}

// w stays untouched because it may hold spin bytes or a shrink rate rather than a coordinate.
void MoveVertex(FxVertex* v, const MathVector* offset)
{
    v->x = int16_t(v->x + offset->x);
    v->y = int16_t(v->y + offset->y);
    v->z = int16_t(v->z + offset->z);
}

} // namespace

FxTracker* Fx_GetTracker()
{
    return g_Fx.tracker;
}

void Fx_InitTracker(FxTracker* tracker)
{
    g_Fx.tracker = tracker;
    // The heads are emptied before the arrays are pushed, because Push follows head->next and
    // would otherwise write through links from the previous use.
    tracker->usedMatrices = {};
    tracker->freeMatrices = {};
    tracker->list3D = {};
    tracker->listParticles = {};
    tracker->freePrims = {};
    for (FxMatrix& m : tracker->matrices) {
        m.flags = 0;
        Push(&tracker->freeMatrices, &m.link);
    }
    for (FxPrim& p : tracker->prims) {
        p.flags = FXP_DEAD;
        p.process = nullptr;
        p.matrix = nullptr;
        Push(&tracker->freePrims, &p.link);
    }
    g_Fx.oldestPrim = nullptr;
    Fx_ResetSoleRibbonTarget();
    Fx_ResetGauge();
    g_Fx.stepCount = 1;
    g_Fx.weatherRate = g_Fx.weatherAmount = g_Fx.weatherTotal = 0;
    g_Fx.bladeInstance = nullptr;
    g_Fx.stepRemainder = 0;
}

// The returned prim is on no list, and the caller has to link it or it is lost to the pool. Just
// process, flags and matrix are cleared; life, fade, texture and the rest keep values from the
// last use and must be set.
FxPrim* Fx_TakePrim(FxTracker* tracker)
{
    FxPrim* prim = nullptr;
    if (tracker->freePrims.next) {
        prim = AsPrim(tracker->freePrims.next);
        Unlink(&prim->link);
    } else if (g_Fx.oldestPrim) {
        prim = g_Fx.oldestPrim;
        // Read before Unlink clears it. Nodes are pushed at the head, so prev is the next younger
        // prim and becomes the new oldest; reaching the head means the list is now empty, and the
        // next Fx_AddPrimToList chooses a new one.
        FxLink* before = prim->link.prev;
        // The rest of a list is relinked rather than cut, so no prim is lost off every list.
        Unlink(&prim->link);
        g_Fx.oldestPrim = IsHead(before) ? nullptr : AsPrim(before);
    } else {
        // A full pool is said once a run.
        EngineLog_Once(ONCE_FX_PRIMITIVES_FULL, 0, LOG_EFFECTS,
                       "every effect primitive is in use and none can be recycled; new effects are dropped");
        return nullptr;
    }
    prim->process = nullptr;
    prim->flags = 0;
    prim->matrix = nullptr;
    return prim;
}

// One oldest prim is kept for both live lists, so recycling works through the list holding it
// before a prim added later can take the role.
void Fx_AddPrimToList(FxLink* list, FxPrim* prim)
{
    Push(list, &prim->link);
    if (!g_Fx.oldestPrim)
        g_Fx.oldestPrim = prim;
}

// The prim does not become the oldest by being pushed, but it can do so later, when the older
// prims behind it in the list are gone.
void Fx_PushPrim(FxLink* list, FxPrim* prim)
{
    Push(list, &prim->link);
}

// The prim must be on a list. The oldest pointer moves first, as Unlink clears the prev it is read
// from. The matrix is not freed here; the sweep in StepBody does that once no prim marks it.
void Fx_KillPrim(FxPrim* prim, FxTracker* tracker)
{
    if (prim == g_Fx.oldestPrim)
        g_Fx.oldestPrim = IsHead(prim->link.prev) ? nullptr : AsPrim(prim->link.prev);
    prim->flags |= FXP_DEAD;
    Unlink(&prim->link);
    Push(&tracker->freePrims, &prim->link);
}

FxMatrix* Fx_TakeMatrix(FxTracker* tracker)
{
    FxLink* node = tracker->freeMatrices.next;
    if (!node) {
        EngineLog_Once(ONCE_FX_MATRICES_FULL, 0, LOG_EFFECTS,
                       "all %d effect matrices are in use; new groups are dropped", FX_MATRIX_COUNT);
        return nullptr;
    }
    Unlink(node);
    Push(&tracker->usedMatrices, node);
    FxMatrix* matrix = AsMatrix(node);
    // Assigning rather than ORing also drops a stale FXM_KEEP or FXM_UPDATED. A caller that wants
    // the matrix kept without a prim has to set FXM_KEEP afterwards.
    matrix->flags = FXM_USED;
    return matrix;
}

// Compares at most 8 characters, so longer names with the same first 8 count as equal, and the
// first matching row wins.
Object* Fx_FindObject(const char* name)
{
    for (const NamedObject& row : Object_NamedRows())
        if (std::strncmp(row.name, name, 8) == 0)
            return row.object;
    return nullptr;
}

// The model's range says how many records it has, and an object's file may claim more than it
// holds: a record past the range, or outside the model's file, is none.
const uint8_t* Fx_ObjectTexture(Object* object, int32_t model, int32_t n)
{
    // The slot in the models table is checked to lie within the object before it is read in the
    // next statement.
    if (!object || model < 0 || model >= object->modelCount || !object->models || n < 0 ||
        !Object_Contains(object, object->models.get() + model, sizeof(uint32_t)))
        return nullptr;
    const Model* m = object->models[model];
    if (!m || !Object_ModelHolds(object, m, m, sizeof(Model)) || !m->textureFirst)
        return nullptr;
    const uint32_t first = m->textureFirst.address, end = m->textureEnd.address;
    // 64-bit arithmetic keeps a large n from wrapping past the range test. A range of 64 bytes
    // holds four records: n = 3 ends exactly at 64 and passes, n = 4 is refused.
    const uint64_t offset = uint64_t(n) * sizeof(FxTexture);
    if (end < first || offset + sizeof(FxTexture) > end - first)
        return nullptr;
    const uint8_t* record = m->textureFirst.get() + offset;
    if (!Object_ModelHolds(object, m, record, sizeof(FxTexture)))
        return nullptr;
    object->flags |= OBJECT_TEXTURES_IN_USE;
    return record;
}

// Returns a pointer into the instance's own matrix set, not a copy. The set is indexed only after
// n is checked against the current model's segment count.
const MathMatrix* Fx_SegmentMatrix(const Instance* instance, int32_t n, bool previous)
{
    if (!instance || n < 0)
        return nullptr;
    const void* set = previous ? instance->oldMatrices.get() : instance->matrices.get();
    const Object* object = instance->object;
    if (!set || !object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    const Model* model = object->models[instance->modelIndex];
    if (!model || n >= model->segmentCount)
        return nullptr;
    return static_cast<const MathMatrix*>(set) + n;
}

// w runs from 0 (all a) to 4096 (all b). A channel going from 200 to 0 at w = 1024 gives 200 *
// 3072 >> 12 = 150. Outside that range a channel can wrap, as it is masked and not clamped.
uint32_t Fx_BlendColour(uint32_t a, uint32_t b, int32_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF);
        const int32_t cb = int32_t((b >> shift) & 0xFF);
        out |= uint32_t(((ca * (4096 - w) + cb * w) >> 12) & 0xFF) << shift;
    }
    return out;
}

uint32_t Fx_ScaleColour(uint32_t colour, int32_t weight)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(((int32_t((colour >> shift) & 0xFF) * weight) >> 12) & 0xFF) << shift;
    return out;
}

int32_t Fx_Divide(int32_t n, int32_t d, int32_t fallback)
{
    return d == 0 ? fallback : n / d;
}

void Fx_InitParticle(FxPrim* prim, const MathVector* position, Object* object, int32_t modelIndex, int32_t faceIndex,
                     const MathVector* velocity, const MathVector* acceleration, uint32_t colour, int32_t size,
                     int32_t life)
{
    if (!object)
        object = Fx_FindObject("particle");
    // The prim is left as it was when no object is found, so its process stays null if it came
    // straight from Fx_TakePrim.
    if (!object || !prim)
        return;
    prim->x = position->x;
    prim->y = position->y;
    prim->z = position->z;
    prim->sprite.size = prim->sprite.size2 = int16_t(size);
    prim->sprite.scale = 4096;
    prim->process = Fx_ProcessParticle;
    Fx_SetMotion(prim, velocity, acceleration);
    prim->life = int16_t(life);
    // Textured even when the record is missing: such a sprite draws nothing, never a bare glow.
    prim->texture = Fx_ObjectTexture(object, modelIndex, faceIndex + 1);
    // Flags are added, so any the caller set beforehand survive.
    prim->flags |= FXP_TEXTURED | FXP_QUAD | FXP_COLOUR_FADE | FXP_GLOW;
    prim->fade = {};
    // Fades to black. With a life of 8 the fade step is 512; the prim dies on its eighth step,
    // before fading again, so the progress reaches 3584.
    prim->endColour = 0;
    prim->startColour = colour;
    prim->colour = colour | PARTICLE_COLOUR_CODE;
    // A life of 0 dies before it fades: no fade step.
    prim->fadeStep = int16_t(Fx_Divide(4096, life));
}

// After false the prim is already on the free list and the caller must leave it alone. A life of 1
// ends on this call, and a negative life is left unchanged and never runs out.
bool Fx_AgePrim(FxPrim* prim, FxTracker* tracker)
{
    if (prim->life > 0)
        --prim->life;
    if (prim->life != 0)
        return true;
    Fx_KillPrim(prim, tracker);
    return false;
}

void Fx_SetMotion(FxPrim* prim, const MathVector* velocity, const MathVector* acceleration)
{
    const MathVector zero{};
    velocity = velocity ? velocity : &zero;
    acceleration = acceleration ? acceleration : &zero;
    prim->vx = velocity->x;
    prim->vy = velocity->y;
    prim->vz = velocity->z;
    prim->ax = acceleration->x;
    prim->ay = acceleration->y;
    prim->az = acceleration->z;
}

void Fx_MovePrim(FxPrim* prim)
{
    // A follower ignores its velocity and the floor. When the segment cannot be found it stays at
    // its last position.
    if (prim->flags & FXP_FOLLOW_SEGMENT) {
        if (const MathMatrix* m = Fx_SegmentMatrix(prim->owner, prim->segment)) {
            prim->x = int16_t(m->t[0]);
            prim->y = int16_t(m->t[1]);
            prim->z = int16_t(m->t[2]);
        }
        return;
    }
    if (prim->flags & FXP_STOPPED)
        return;
    // Velocity changes before position, so a vz of 10 with an az of -2 moves the prim by 8 on the
    // first step and 6 on the second.
    prim->vx = int16_t(prim->vx + prim->ax);
    prim->vy = int16_t(prim->vy + prim->ay);
    prim->vz = int16_t(prim->vz + prim->az);
    FxVertex* points[2] = {&prim->v0, &prim->v1};
    if (prim->flags & FXP_LINE) {
        for (FxVertex* v : points) {
            v->x = int16_t(v->x + prim->vx);
            v->y = int16_t(v->y + prim->vy);
            v->z = int16_t(v->z + prim->vz);
        }
    } else {
        prim->x = int16_t(prim->x + prim->vx);
        prim->y = int16_t(prim->y + prim->vy);
        prim->z = int16_t(prim->z + prim->vz);
    }
    // Landing sets the height exactly to the floor, then FXP_STOPPED ends sideways motion too.
    if ((prim->flags & FXP_FLOOR) && prim->z <= prim->sprite.floorZ) {
        prim->z = prim->sprite.floorZ;
        prim->flags |= FXP_STOPPED;
    }
}

void Fx_ProcessParticle(FxPrim* prim, FxTracker* tracker)
{
    if (!Fx_AgePrim(prim, tracker))
        return;
    if (prim->flags & FXP_COLOUR_FADE)
        StepFade(prim);
    if (prim->flags & FXP_SCALED) {
        // Tested before storing, so a live prim keeps a positive scale. From 4096 with a rate of
        // 1024 it shrinks to 3072, 2048 and 1024, and dies on the fourth step.
        if (prim->sprite.scale - prim->v3.w <= 0) {
            Fx_KillPrim(prim, tracker);
            return;
        }
        prim->sprite.scale = int16_t(prim->sprite.scale - prim->v3.w);
    }
    Fx_MovePrim(prim);
    // Prims of a group share a matrix, and without FXM_UPDATED each would turn it again. The first
    // one reached in a step claims it, and its spin bytes decide the turn.
    if (!(prim->flags & FXP_KEEP_MATRIX) && prim->matrix && !(prim->matrix->flags & FXM_UPDATED)) {
        prim->matrix->flags |= FXM_UPDATED;
        if (prim->flags & FXP_SPIN)
            Fx_SpinMatrix(prim);
    }
}

// Behaves the same but is a separate function, so a comparison of process pointers tells the two
// apart.
void Fx_ProcessParticleAlias(FxPrim* prim, FxTracker* tracker)
{
    Fx_ProcessParticle(prim, tracker);
}

void Fx_ProcessTracker(FxTracker* tracker, GameTracker* gameTracker)
{
    if (Pace_IsHalfRate()) {
        // At 30 frames a second one pass a frame; count-downs take the whole steps it stands for.
        const int32_t total = g_Fx.stepRemainder + (gameTracker->frameTimeMultiplier & 0xFFFF);
        // stepCount can be 0 on a short frame, yet the pass below still runs once.
        g_Fx.stepCount = int16_t(total / FX_STEP);
        g_Fx.stepRemainder = int16_t(total % FX_STEP);
        StepBody(tracker, gameTracker);
        return;
    }
    // A remainder of 1000 plus a frame of 10000 gives 11000: two steps now and 2808 carried over.
    // A frame too short for a whole step runs none and only adds to the remainder.
    const int32_t total = g_Fx.stepRemainder + (gameTracker->frameTimeMultiplier & 0xFFFF);
    int32_t steps = total / FX_STEP;
    g_Fx.stepRemainder = int16_t(total % FX_STEP);
    const int32_t saved = gameTracker->frameTimeMultiplier;
    // Code called from a step sees a frame of exactly one step. The real value must be restored
    // after the loop for the rest of the frame.
    gameTracker->frameTimeMultiplier = FX_STEP;
    g_Fx.inStepLoop = true;
    // Capped after the remainder is taken, so a total of 30000 runs 4 of its 7 steps and still
    // carries 1328.
    steps = std::min(steps, FX_MAX_STEPS);
    for (int32_t i = 0; i < steps; ++i) {
        g_Fx.stepCount = 1;
        StepBody(tracker, gameTracker);
    }
    gameTracker->frameTimeMultiplier = saved;
    g_Fx.inStepLoop = false;
}

void Fx_DrawTracker(FxTracker* tracker, GameTracker* gameTracker, uint32_t* table, const MathMatrix* view)
{
    PrimPool* pool = gameTracker->primPool;
    // Draw3D has to come before DrawParticles because it leaves the view loaded for it. The order
    // also gives 3D prims first call on the shared packet pool.
    Draw3D(tracker, pool, table, view);
    DrawParticles(tracker, pool, table);
    Fx_DrawRecords(view, static_cast<uint8_t*>(gameTracker->terrainWorkArea), pool, table);
}

// The engine's entry points.

void Fx_Init(GameTracker*)
{
    Fx_InitTracker(&s_tracker);
}

void Fx_ProcessAll(GameTracker* tracker)
{
    Fx_ProcessTracker(&s_tracker, tracker);
}

void Fx_DrawPrims(GameTracker* tracker, uint32_t* table)
{
    const CameraState* camera = Camera_GetState();
    if (!camera->matrix || !tracker->primPool)
        return;
    Fx_DrawTracker(&s_tracker, tracker, table, camera->matrix);
}

// Moves live effects along when the world's origin shifts. Matrix translations need no change, as
// Draw3D rewrites them from the prim's position.
void Fx_ShiftPositions(const MathVector* offset)
{
    FxTracker* tracker = &s_tracker;
    for (FxLink* node = tracker->list3D.next; node; node = node->next) {
        FxPrim* prim = AsPrim(node);
        prim->x = int16_t(prim->x + offset->x);
        prim->y = int16_t(prim->y + offset->y);
        prim->z = int16_t(prim->z + offset->z);
        // World-space corners are absolute and must move too; other prims keep corners relative to
        // x, y, z, and shifting those would move them twice.
        if (prim->flags & FXP_WORLD_SPACE) {
            MoveVertex(&prim->v0, offset);
            MoveVertex(&prim->v1, offset);
            MoveVertex(&prim->v2, offset);
            if (prim->flags & FXP_QUAD)
                MoveVertex(&prim->v3, offset);
        }
    }
    for (FxLink* node = tracker->listParticles.next; node; node = node->next) {
        FxPrim* prim = AsPrim(node);
        // Just the position moves, because a particle's v0 holds its size, scale and floor words.
        prim->x = int16_t(prim->x + offset->x);
        prim->y = int16_t(prim->y + offset->y);
        prim->z = int16_t(prim->z + offset->z);
        if (prim->process == Fx_ProcessBubble)
            prim->life = int16_t(prim->life + offset->z); // a bubble's life word is its water height
    }
    Fx_ShiftRecords(offset);
}

void Fx_RelocatePointers(uint32_t oldAddress, uint32_t newObjectAddress, uint32_t size)
{
    // Unsigned wrap-around makes a downward move work as well: from 0x3000 to 0x1000, a texture at
    // 0x3010 lands on 0x1010.
    const uint32_t distance = newObjectAddress - oldAddress;
    auto move = [&](const uint8_t*& texture) {
        const uint32_t a = ConsoleAddressOf(texture);
        if (texture && a >= oldAddress && a <= oldAddress + size)
            texture = HostPointerOf<const uint8_t>(a + distance);
    };
    for (FxLink* list : {&s_tracker.list3D, &s_tracker.listParticles})
        for (FxLink* node = list->next; node; node = node->next)
            if (AsPrim(node)->flags & FXP_TEXTURED)
                move(AsPrim(node)->texture);
    Fx_RelocateRecordTextures(oldAddress, newObjectAddress, size);
}
