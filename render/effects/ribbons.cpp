/*
 * Leaves fading ribbons behind the moving segments of an instance and draws the glow of a blade.
 * In each step a ribbon stores its segments' positions in a ring of two snapshots and spawns quads
 * between the new one and the one before; from then on the quads age by themselves. One shared
 * sole ribbon can be ended so that its remaining quads swing in to a target: this works through a
 * flag that must stay up for one pass over the quads and then be cleared. The blade is handed over
 * through the same shared state and used up by the next glow drawn, with random numbers seeded so
 * that its arcs repeat.
 */
#include "render/effects/ribbons.h"

#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "platform/api/gte.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "render/effects/rings.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera.h"

#include <algorithm>

namespace {

constexpr uint32_t SOLE_RIBBON_COLOUR = 0xE84040;
constexpr int16_t TIP_RADIUS = 896;
constexpr int32_t PLAYER_HAND_SEGMENT = 40;
constexpr int32_t PLAYER_FOREARM_SEGMENT = 39;
constexpr int32_t SPARKLES = 39;
// Tested once for the whole row, as the sparkle loop does not test again.
constexpr uint32_t SPARKLE_ROOM = 400 * 4;
constexpr uint32_t PALE_ARC = 0xFCFFD3;

struct RibbonState {
    FxRibbon* sole;
    bool endFlag; // set for exactly one step
    MathVector target;
    // Kept as a pointer and read again by Fx_EndSoleRibbon, so the caller's vector must live until
    // then, or until Fx_ResetSoleRibbonTarget replaces it.
    const MathVector* point; // what the sole ribbon was started with
    Instance* blade;
    uint32_t bladeSeed;
};
RibbonState s_ribbons;

bool Hidden(const Instance* instance)
{
    return (instance->flags & INSTANCE_HIDDEN) || (instance->flags2 & INSTANCE2_NOT_DRAWN);
}

FxVertex Translation(const MathMatrix* m)
{
    return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2]), 0};
}

// The ribbon's points into the history from writeIndex on; the number written.
int32_t Record(FxRibbon* r, const Instance* instance)
{
    // Does not move writeIndex; the callers do that with the returned count. A segment without a
    // matrix still counts, so its slot keeps the old point and the later ones stay in place.
    int32_t written = 0;
    auto put = [&](int32_t segment) {
        if (const MathMatrix* m = Fx_SegmentMatrix(instance, segment))
            r->history[(r->writeIndex + written) % r->count] = Translation(m);
        ++written;
    };
    if (r->header.kind == FX_RIBBON_RANGE) {
        for (int32_t s = r->firstSegment; s <= r->lastSegment; ++s)
            put(s);
    } else {
        put(r->firstSegment);
        put(r->lastSegment);
    }
    return written;
}

FxVertex Mid(const FxVertex& a, const FxVertex& b)
{
    // The mean in 12-bit fixed point, rounded down: 10 and 13 give 11, -3 and 0 give -2.
    return {int16_t((a.x * 2048 + b.x * 2048) >> 12), int16_t((a.y * 2048 + b.y * 2048) >> 12),
            int16_t((a.z * 2048 + b.z * 2048) >> 12), 0};
}

// Joins the new points j and j + 1 (A, B) to the same segments' older points p and p + 1 (C, D),
// split along the middle into two quads. The middle line starts at the low fade and the outer
// edges at a higher one. In both quads v0 and v2 are on the new side, v1 and v3 on the old, which
// AimTip relies on.
void MakeQuads(FxRibbon* r, FxTracker* tracker, int32_t j, int32_t p)
{
    const FxVertex A = r->history[j], B = r->history[j + 1], C = r->history[p], D = r->history[p + 1];
    const bool ends = r->header.kind == FX_RIBBON_ENDS;
    const int16_t edge = ends ? 2048 : 4096;
    const FxVertex M1 = Mid(A, B), M2 = Mid(C, D);
    auto fill = [&](FxPrim* q, const FxVertex& a, const FxVertex& b, const FxVertex& c, const FxVertex& d) {
        q->x = A.x;
        q->y = A.y;
        q->z = A.z;
        q->v0 = a;
        q->v1 = b;
        q->v2 = c;
        q->v3 = d;
        q->fadeStep = r->fadeStep;
        q->flags = FXP_QUAD | FXP_WORLD_SPACE | FXP_GLOW;
        q->colour = q->startColour = r->colour1;
        q->endColour = r->colour2;
        q->colourProgress = 0;
        q->colourRate = r->colourRate;
        // Only the quads of an ends ribbon can be aimed later; the others just fade.
        q->process = ends ? Fx_ProcessRibbonTip : Fx_ProcessFadingPrim;
        q->life = r->quadLife;
    };
    const int16_t inner = int16_t(r->startFade + r->fadeStep);
    if (FxPrim* q = Fx_TakePrim(tracker)) {
        fill(q, A, C, M1, M2);
        q->fade = {edge, edge, inner, inner};
        // Marks the quad whose v2 is on the middle line, so that AimTip can tell the two halves
        // apart. Other points come with w = 0.
        if (ends)
            q->v2.w = 1;
        Fx_AddPrimToList(&tracker->list3D, q);
    }
    if (FxPrim* q = Fx_TakePrim(tracker)) {
        fill(q, M1, M2, B, D);
        q->fade = {r->startFade, r->startFade, edge, edge};
        Fx_AddPrimToList(&tracker->list3D, q);
    }
}

// Turns a quad into a streak to the target: the old side is pinned there, the new side gets a
// radius in v0.w and an angle in v2.w for Fx_ProcessRibbonTip to wind in. The flag in v2.w must be
// read before the angle overwrites it.
void AimTip(FxPrim* q)
{
    const MathVector& t = s_ribbons.target;
    Game_GetTracker()->flags4 |= FLAGS4_QUERY47;
    q->life = 40;
    // Over 40 steps this adds 4080, so a fade from 0 lasts about the quad's whole new life.
    q->fadeStep = 102;
    q->v0.w = TIP_RADIUS;
    q->startColour = 0xFFFFFF;
    q->v1.w = 0;
    if (q->v2.w != 0) {
        q->fade = {4096, 4096, 0, 0};
        q->v2.w = int16_t(Gte_Atan2(q->v2.y - t.y, q->v2.x - t.x));
        // The free end narrows to a quarter of its height from the middle line and the pinned end
        // widens to three times: with the middle at 100, an edge at 140 goes to 110 here and to
        // 220 at the target. The other branch mirrors this.
        q->v0.z = int16_t(q->v2.z + (q->v0.z - q->v2.z) / 4);
        q->v1.z = int16_t(3 * q->v1.z - 2 * q->v3.z);
    } else {
        q->fade = {0, 0, 4096, 4096};
        q->v2.w = int16_t(Gte_Atan2(q->v0.y - t.y, q->v0.x - t.x));
        q->v2.z = int16_t(q->v0.z + (q->v2.z - q->v0.z) / 4);
        q->v3.z = int16_t(3 * q->v3.z - 2 * q->v1.z);
    }
    q->v1.x = q->v3.x = t.x;
    q->v1.y = q->v3.y = t.y;
}

} // namespace

FxRibbon* Fx_AddRibbon(Instance* instance, int32_t firstSegment, int32_t lastSegment, int32_t kind, int32_t time,
                       int32_t quadLife, int32_t startFade, uint32_t colour1, uint32_t colour2)
{
    const int32_t segments = lastSegment - firstSegment + 1;
    if (segments < 2)
        return nullptr;
    auto* r = reinterpret_cast<FxRibbon*>(Fx_NewRecord(sizeof(FxRibbon), FX_RECORD_RIBBON, instance));
    if (!r)
        return nullptr;
    r->header.kind = uint8_t(kind);
    r->header.time = int16_t(time);
    r->header.process = Fx_ProcessRibbon;
    // Two snapshots: segments 3 to 6 need 8 slots, and the two ends alone need 4. The count is
    // even, so the older point is always half a ring away.
    r->count = int16_t(kind == FX_RIBBON_RANGE ? 2 * segments : 4);
    r->history = static_cast<FxVertex*>(Mem_Alloc(uint32_t(r->count) * sizeof(FxVertex), MEM_TYPE_FX_RECORD));
    if (!r->history) {
        Fx_FreeRecord(&r->header);
        return nullptr;
    }
    // A slot whose segment has no matrix is not written, so it must not start with garbage.
    std::fill_n(r->history, r->count, FxVertex{});
    r->firstSegment = int16_t(firstSegment);
    r->lastSegment = int16_t(lastSegment);
    r->colour1 = colour1;
    r->colour2 = colour2;
    // A quad life of 0 gives quads that die at once: they need no rates.
    r->quadLife = int16_t(quadLife);
    r->colourRate = int16_t(Fx_Divide(4096, quadLife));
    r->startFade = int16_t(startFade);
    r->fadeStep = int16_t(Fx_Divide(4096 - startFade, quadLife));
    // Slows the fade to three quarters: with a life of 40 and a start of 0, 102 a step becomes 76.
    if (kind == FX_RIBBON_ENDS)
        r->fadeStep = int16_t(r->fadeStep * 6 / 8);
    if (instance && instance->matrices) {
        // Record writes from writeIndex, so it is set first. With this snapshot stored, the first
        // step can already make quads; -1 says that there is none yet.
        r->writeIndex = 0;
        r->writeIndex = int16_t(Record(r, instance));
    } else {
        r->writeIndex = -1;
    }
    // Linked last, when the record is complete.
    Fx_LinkRecord(&r->header);
    return r;
}

// Stores a snapshot and builds quads for each neighbouring pair in it. With 8 slots and writeIndex
// 4 it fills 4 to 7, goes back to 0, and joins pairs 4 to 6 with pairs 0 to 2.
void Fx_ProcessRibbon(FxRecord* record, FxTracker* tracker)
{
    auto* r = reinterpret_cast<FxRibbon*>(record);
    const Instance* instance = record->instance;
    if (instance && instance->matrices) {
        const int32_t old = r->writeIndex;
        if (r->writeIndex < 0)
            r->writeIndex = 0;
        const int32_t n = r->writeIndex + Record(r, instance);
        r->writeIndex = int16_t(n >= r->count ? 0 : n);
        // Recording goes on while the instance is hidden and only the quads are left out, so no
        // long quad spans the gap when it shows again. The first snapshot has nothing to join to.
        if (old != -1 && !Hidden(instance) && old < n - 1) {
            for (int32_t j = old; j <= n - 2; ++j) {
                int32_t p = j - r->count / 2;
                if (p < 0)
                    p += r->count;
                MakeQuads(r, tracker, j, p);
            }
        }
    }
    // Only a positive time runs down; the sole ribbon's -1 lasts until it is ended. The freeing
    // comes last because the record may not be used after it.
    if (record->time > 0 && --record->time == 0)
        Fx_FreeRecord(record);
}

void Fx_ProcessFadingPrim(FxPrim* prim, FxTracker* tracker)
{
    // Once the ageing reports the end, the prim is left alone.
    if (!Fx_AgePrim(prim, tracker))
        return;
    for (int16_t& f : prim->fade)
        f = int16_t(std::min(4096, f + prim->fadeStep));
    // Equal colours need no blend. Otherwise the top byte is kept and only the channels change,
    // with progress held at 4096.
    if (prim->startColour != prim->endColour) {
        prim->colourProgress = int16_t(std::min(4096, prim->colourProgress + prim->colourRate));
        prim->colour =
            (prim->colour & 0xFF000000) | Fx_BlendColour(prim->startColour, prim->endColour, prim->colourProgress);
    }
}

void Fx_ProcessRibbonTip(FxPrim* prim, FxTracker* tracker)
{
    if (s_ribbons.endFlag) {
        AimTip(prim);
    } else if (prim->v0.w > 0 || prim->v1.w > 0) {
        const MathVector& t = s_ribbons.target;
        prim->v0.w = int16_t(prim->v0.w - 40);
        prim->v2.w = int16_t(prim->v2.w - 64);
        const int32_t r = prim->v0.w;
        const int16_t x = int16_t(t.x + (Hasm_Cos(prim->v2.w) * r >> 12));
        const int16_t y = int16_t(t.y + (Hasm_Sin(prim->v2.w) * r >> 12));
        prim->v0.x = prim->v2.x = x;
        prim->v0.y = prim->v2.y = y;
        Game_GetTracker()->flags4 |= FLAGS4_QUERY47;
    }
    Fx_ProcessFadingPrim(prim, tracker);
}

void Fx_StartSoleRibbon(Instance* instance, const MathVector* point, int32_t firstSegment, int32_t lastSegment)
{
    // A running sole ribbon is kept and the request dropped. If Fx_AddRibbon fails, the pointer
    // stays null and a later call can try again.
    if (s_ribbons.sole)
        return;
    if (point) {
        // The target lies 256 above the instance's own z; the point's z is not used. Without a
        // point the former target stays.
        s_ribbons.target = {point->x, point->y, int16_t(instance->position.z + 256)};
        s_ribbons.point = point;
    }
    s_ribbons.sole = Fx_AddRibbon(instance, firstSegment, lastSegment, FX_RIBBON_ENDS, -1, 40, 0, SOLE_RIBBON_COLOUR,
                                  SOLE_RIBBON_COLOUR);
    s_ribbons.endFlag = false;
}

void Fx_EndSoleRibbon(int32_t aimQuads, const Instance* instance)
{
    if (aimQuads) {
        // Raised even when no sole ribbon runs, since quads of an earlier one may still be alive.
        // The aiming happens later, when the quads are processed.
        s_ribbons.endFlag = true;
        if (instance)
            s_ribbons.target = instance->position;
        else if (s_ribbons.point)
            s_ribbons.target = *s_ribbons.point;
    }
    FxRibbon* sole = s_ribbons.sole;
    // Cleared before the record is freed, so the shared state does not point at a dead record.
    s_ribbons.sole = nullptr;
    if (sole)
        Fx_FreeRecord(&sole->header);
}

FxRibbon* Fx_SoleRibbon()
{
    return s_ribbons.sole;
}

void Fx_ResetSoleRibbonTarget()
{
    // Ending the ribbon without an instance then copies the target onto itself and leaves it
    // unchanged.
    s_ribbons.point = &s_ribbons.target;
}

void Fx_EndSoleRibbonStep()
{
    // Must come after the quads have been processed and before the next step: a second aiming
    // would take the angle in v2.w for the mark of the first half.
    s_ribbons.endFlag = false;
}

void Fx_ReleaseRibbon(FxRecord* record)
{
    auto* r = reinterpret_cast<FxRibbon*>(record);
    // Otherwise a ribbon that ran out would block Fx_StartSoleRibbon with a dangling pointer.
    if (s_ribbons.sole == r)
        s_ribbons.sole = nullptr;
    if (r->history)
        Mem_Free(r->history);
    r->history = nullptr;
}

// Moves the stored points along with a shift of the world, so the next quads do not stretch
// between old and new coordinates. Quads already made are not touched here.
void Fx_ShiftRibbon(FxRecord* record, const MathVector* offset)
{
    auto* r = reinterpret_cast<FxRibbon*>(record);
    for (int32_t i = 0; r->history && i < r->count; ++i) {
        r->history[i].x = int16_t(r->history[i].x + offset->x);
        r->history[i].y = int16_t(r->history[i].y + offset->y);
        r->history[i].z = int16_t(r->history[i].z + offset->z);
    }
}

void Fx_SetBladeInstance(Instance* instance)
{
    s_ribbons.blade = instance;
}

void Fx_ForgetBladeInstance(const Instance* instance)
{
    // Both pointers are cleared only if they name this instance; another blade stays set.
    if (s_ribbons.blade == instance)
        s_ribbons.blade = nullptr;
    if (g_Fx.bladeInstance == instance)
        g_Fx.bladeInstance = nullptr;
}

void Fx_SetBladeSeed(uint32_t seed)
{
    s_ribbons.bladeSeed = seed;
}

void Fx_DrawBladeGlow(PrimPool* pool, uint32_t* table, const MathMatrix* view)
{
    Instance* blade = s_ribbons.blade;
    if (!blade)
        return;
    // Used up at once: the blade must be set again before each glow.
    s_ribbons.blade = nullptr;
    const auto* record = reinterpret_cast<const BladeGlowRecord*>(blade->familyRecord.get());
    if (!record)
        return;
    // The same arcs in every unit drawn this frame: the blade's seed, then a fresh sequence.
    const uint32_t fresh = uint32_t(Random_Next());
    // No return lies between this and the closing Random_Seed, so other users of the generator
    // never carry on from the blade's fixed seed.
    Random_Seed(s_ribbons.bladeSeed);
    const Instance* player = Game_GetTracker()->player;
    if (record->shown && record->glowing) {
        const int32_t phase = -record->phase;
        const MathVector origin = {0, 0, 0};
        auto arc = [&](const Instance* owner, int32_t segment, int16_t length, int32_t outer, int32_t inner,
                       int32_t points, int32_t amplitude, uint32_t innerColour) {
            const MathMatrix* m = Fx_SegmentMatrix(owner, segment);
            if (!m)
                return;
            MathMatrix local;
            Hasm_ComposeTransform(view, m, &local);
            const MathVector end = {0, 0, length};
            Fx_DrawLightningArc(view, table, &local, phase, &origin, &end, outer, inner, points, amplitude, 0,
                                innerColour, record->arcColour2, pool);
        };
        arc(player, PLAYER_HAND_SEGMENT, -128, 30, 10, 16, 32, record->arcColour1);
        arc(player, PLAYER_FOREARM_SEGMENT, -96, 30, 10, 16, 32, record->arcColour1);
        // Both factors are 12-bit fractions: full values give 380, half the extension gives 190.
        const int32_t reach = (record->lengthExtension * record->lengthFactor / 4096) * 380 / 4096;
        arc(blade, 1, int16_t(-reach), 0, 25, 4, 8, record->variant == 1 ? PALE_ARC : record->arcColour1);
    }
    // Runs even when the blade is not glowing; the callee makes its own tests.
    Fx_DrawBladeSparkles(blade, table, pool, view);
    Random_Seed(fresh);
}

// Places 39 sprites in a spiral along the blade, each smaller and closer to the last. The GTE's
// depth cue serves to scale them: DQA holds the size and DQB is 0, so projecting a point leaves
// size times H / depth in MAC0.
void Fx_DrawBladeSparkles(Instance* blade, uint32_t* table, PrimPool* pool, const MathMatrix* view)
{
    const auto* record = reinterpret_cast<const BladeGlowRecord*>(blade->familyRecord.get());
    Object* particle = Fx_FindObject("particle");
    if (!record || record->lengthFactor == 0 || !Fx_PoolHasRoom(pool, SPARKLE_ROOM) || !particle ||
        (blade->flags & (INSTANCE_DRAWN | INSTANCE_HIDDEN)) != INSTANCE_DRAWN || !blade->matrices ||
        !blade->oldMatrices)
        return;
    const auto* t = reinterpret_cast<const FxTexture*>(Fx_ObjectTexture(particle, 0, 1));
    const MathMatrix* segment = Fx_SegmentMatrix(blade, 1);
    if (!t || !segment)
        return;
    MathMatrix local;
    Hasm_ComposeTransform(view, segment, &local);
    Fx_LoadMatrix(&local);
    const int32_t L = record->lengthFactor * record->lengthExtension / 4096;
    int32_t z = 0;
    Gte_WriteControl(0, GTE_DQB);
    for (int32_t k = 1; k <= SPARKLES; ++k) {
        const int32_t g = (40 - k) * 4096;
        int32_t r = g / 40;
        // The radius tapers towards the tip, and the first seven sparkles also ramp up: k = 1
        // gives 499, k = 8 gives 3276 of 4096.
        if (k < 8)
            r = r * k / 8;
        // At full length the size falls from 78 to 2. The steps of s / 4 add up to 380, the reach
        // of the blade's arc in Fx_DrawBladeGlow.
        const int32_t s = L * (78 - 2 * (k - 1)) / 4096;
        // A sixteenth of a turn between neighbours; the phase turns the whole spiral.
        const int32_t angle = record->phase + 256 * k;
        const int32_t x = (Hasm_Cos(angle) / 128) * r / 4096;
        const int32_t y = (Hasm_Sin(angle) / 128) * r / 4096;
        // Must be written before the projection that uses it.
        Gte_WriteControl(uint32_t(s), GTE_DQA);
        const FxScreenPoint p = Fx_Project(x, y, z);
        // Moved on before the depth test, so a skipped sparkle still keeps its place in the row.
        z -= s / 4;
        const int32_t W = int32_t(Gte_ReadData(GTE_MAC0));
        // The width is 1.6 times the height, 512 / 320, for the wide pixels: a W of 655360 gives
        // 16 by 10.
        const int32_t w = (W / 320 + 127) >> 7;
        const int32_t h = (W + 0xFFFF) >> 16;
        const int32_t index = p.depth / 4;
        if (index < 1 || index > FX_LAST_ENTRY)
            continue;
        uint32_t* q = Fx_TakePacket(pool, 10);
        q[1] = Fx_WithCode(record->spriteColour, FX_CODE_TEXTURED_QUAD_SEMI);
        q[2] = Fx_XY(p.x - w / 2, p.y - h / 2);
        q[3] = uint32_t(t->clut) << 16 | uint32_t(t->v2) << 8 | t->u2;
        q[4] = Fx_XY(p.x + w, p.y - h / 2);
        q[5] = uint32_t(t->tpage) << 16 | uint32_t(t->v1) << 8 | t->u1;
        q[6] = Fx_XY(p.x - w / 2, p.y + h);
        q[7] = uint32_t(t->v0) << 8 | t->u0;
        q[8] = Fx_XY(p.x + w, p.y + h);
        q[9] = uint32_t(t->v0) << 8 | t->u1;
        Fx_Link(table, index, q);
    }
    // Puts the view back for whatever is drawn next.
    Fx_LoadMatrix(view);
}

void Fx_DrawBladeEffect(uint32_t* table)
{
    const CameraState* camera = Camera_GetState();
    GameTracker* tracker = Game_GetTracker();
    // Without a camera matrix or a pool the blade stays set for a later call.
    if (camera->matrix && tracker->primPool)
        Fx_DrawBladeGlow(tracker->primPool, table, camera->matrix);
}
