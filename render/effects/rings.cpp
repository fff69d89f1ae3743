/*
 * Creates, steps and draws four kinds of effect record: expanding rings, beams between two
 * segments, pulsing halos and lightning arcs. The add functions fill in a new record and link it
 * last. Rings and arcs get a process function that moves them on and frees them when done, while a
 * halo's pulse and fades advance as it is drawn. Drawing starts from the record's type, works out
 * centres and end points from instance segments, and loads the GTE with the matrix that the
 * projection calls then rely on. Shapes end as packets of quads linked into the ordering table,
 * where a lower entry lies further in front.
 */
#include "render/effects/rings.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/render_calls.h"
#include "engine/core/random.h"
#include "platform/api/gte.h"
#include "render/effects/fx_tracker.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Must divide 4096, the units in a full turn: 4096 / 32 gives steps of 128, and the last slice
// ends exactly where the first began.
constexpr int32_t RING_SLICES = 32;
constexpr int32_t SMALL_DISTORTION_SLICES = 8;
constexpr int32_t SMALL_DISTORTION_RADIUS = 120;
// Room for a whole glow ring: 32 slices of 18 words, 72 bytes each. Change it together with the
// slice count or the packet size.
constexpr uint32_t RING_ROOM = 2304;
// The 18 words of one packet from Fx_EmitHaloQuads, in bytes.
constexpr uint32_t HALO_STRIP_ROOM = 72;
constexpr uint32_t DISTORTION_COLOUR = 0xC0C0C0;
constexpr uint32_t GPU_CODE_RAW_TEXTURED_QUAD = 0x2D;
constexpr int32_t FRONT_ENTRY = 1;
// Stands in for the depth before the first point, so that the minimum of the two picks the first
// point's own depth.
constexpr int32_t NO_DEPTH = 0x7FFF;
// The halo of a spawned force object: a dim grey glow about the size of the object.
constexpr int32_t FORCE_HALO_RADIUS = 64;
// With radius 64 and a pulse of 16 either way, the inner edge swings between 64 - 48 = 16 and 64 -
// 16 = 48.
constexpr int32_t FORCE_HALO_WIDTH = 32;
constexpr int32_t FORCE_HALO_PULSE = 16;
// 4096 / 128 makes one full pulse last 32 draws.
constexpr int32_t FORCE_HALO_PHASE_STEP = 128;
constexpr uint32_t FORCE_HALO_COLOUR = 0x202020;

// Keeps a depth of zero or less out of the divisors.
int32_t Depth(const FxScreenPoint& p)
{
    return std::max(p.depth, 1);
}

const MathMatrix* Segment(const Instance* instance, int32_t n)
{
    return Fx_SegmentMatrix(instance, n);
}

// Narrows the matrix's translation to 16 bits, so the position must lie within the int16_t range.
MathVector Translation(const MathMatrix* m)
{
    return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
}

// The ordering entry of a ring slice: its own depth, or in front of or behind the centre.
int32_t SliceIndex(int32_t index, int32_t centre, int32_t ownDepth)
{
    // Zero means that the slice is not drawn; DrawRing skips it.
    if (index <= 0)
        return 0;
    if (ownDepth)
        return index <= FX_LAST_ENTRY ? index : 0;
    // Splits the ring round whatever stands at its centre. With the centre at entry 500, a slice
    // at 600 goes to 516, behind it, and one at 400 goes to entry 1, in front of it.
    const int32_t placed = index > centre ? centre + 16 : FRONT_ENTRY;
    return placed >= 1 && placed <= FX_LAST_ENTRY ? placed : 0;
}

// The offset across a screen step (dx, dy) of length len at the depth, for a half-width.
FxScreenPoint Across(int32_t dx, int32_t dy, int32_t len, int32_t depth, int32_t width)
{
    // The swapped dx and dy form the perpendicular once the caller adds x and subtracts y. For a
    // step of (10, 0), length 10, depth 640 and width 64, d is 6400 and the offset is (0, 32),
    // which is 64 * 320 / 640. The floor of 1 covers a step of no length.
    const int32_t d = std::max(len * depth, 1);
    return {dy * width * 320 / d, dx * width * 320 / d, 0};
}

// Walks once round the circle, projecting an inner, middle and outer point at each angle and
// handing each neighbouring pair of triples to the slice function. The word is passed through
// untouched: a colour for glow, a displacement for distortion.
void DrawRing(const MathMatrix* view, const MathVector* centre, const MathMatrix* M, int32_t rInner, int32_t rMiddle,
              int32_t rOuter, int32_t z0, int32_t z1, int32_t z2, int32_t slices, uint32_t room, int32_t ownDepth,
              PrimPool* pool, uint32_t* table,
              void (*slice)(const FxScreenPoint* before, const FxScreenPoint* now, int32_t index, PrimPool* pool,
                            uint32_t* table, uint32_t word),
              uint32_t word)
{
    // Checked once for the whole ring, so it is drawn complete or not at all; room must cover
    // every slice's packet.
    if (!Fx_PoolHasRoom(pool, room))
        return;
    Gte_PushMatrix();
    Fx_LoadMatrix(view);
    // The order matters here. This needs the view matrix loaded, and it leaves the centre's view
    // position as the GTE translation. The next call then replaces the rotation only, so the ring
    // turns by M about that centre and M's own translation plays no part.
    const int32_t e = Fx_DepthOfPoint(centre);
    Hasm_SetRotationMatrix(M);
    FxScreenPoint before[3];
    Fx_RingVectors(before, 0, rInner, rMiddle, rOuter, z0, z1, z2);
    const int32_t step = 4096 / slices;
    for (int32_t k = 1; k <= slices; ++k) {
        FxScreenPoint now[3];
        Fx_RingVectors(now, k * step, rInner, rMiddle, rOuter, z0, z1, z2);
        // The nearer of the inner and outer edge decides the depth, a quarter of which is the
        // ordering entry: depths 2000 and 1900 give 475.
        const int32_t index = SliceIndex(std::min(now[0].depth, now[2].depth) / 4, e, ownDepth);
        if (index > 0)
            slice(before, now, index, pool, table, word);
        // Done for skipped slices too, or the next slice would stretch across the gap.
        std::copy(now, now + 3, before);
    }
    Gte_PopMatrix();
}

// One packet holds two shaded quads, outer to middle and middle to inner. Only the middle edge
// carries the colour; the others are black, which adds nothing in additive mode, so the ring fades
// out on both sides.
void GlowSlice(const FxScreenPoint* before, const FxScreenPoint* now, int32_t index, PrimPool* pool, uint32_t* table,
               uint32_t colour)
{
    uint32_t* p = Fx_TakePacket(pool, 18);
    p[1] = FX_DRAW_MODE_ADDITIVE;
    p[2] = FX_CODE_GOURAUD_QUAD_SEMI << 24;
    p[3] = Fx_PointXY(before[2]);
    p[4] = 0;
    p[5] = Fx_PointXY(now[2]);
    p[6] = colour;
    p[7] = Fx_PointXY(before[1]);
    p[8] = colour;
    p[9] = Fx_PointXY(now[1]);
    p[10] = Fx_WithCode(colour, FX_CODE_GOURAUD_QUAD_SEMI);
    p[11] = Fx_PointXY(before[1]);
    p[12] = colour;
    p[13] = Fx_PointXY(now[1]);
    p[14] = 0;
    p[15] = Fx_PointXY(before[0]);
    p[16] = 0;
    p[17] = Fx_PointXY(now[0]);
    Fx_Link(table, index, p);
}

// Draws a quad textured with the video memory at the slice's own screen position, but placed lower
// by the displacement, so the picture appears shifted inside the ring. It spans the inner and
// outer edges and ignores the middle points.
void DistortionSlice(const FxScreenPoint* before, const FxScreenPoint* now, int32_t index, PrimPool* pool,
                     uint32_t* table, uint32_t displacement)
{
    const FxScreenPoint corners[4] = {before[2], now[2], before[0], now[0]};
    int32_t m = corners[0].x;
    for (const FxScreenPoint& c : corners)
        m = std::min(m, c.x);
    // Texture pages start at multiples of 64 pixels in x. A leftmost corner at 130 gives m = 128,
    // page 2, and u = 2 for that corner.
    m &= ~63;
    const uint32_t pageX = m < 0 ? 0 : uint32_t(m / 64);
    // Chooses the upper or lower 256 lines of video memory: drawBuffer 0 gives row 1 and
    // drawBuffer 1 gives row 0.
    const uint32_t row = uint32_t(1 - Game_GetTracker()->drawBuffer) & 1;
    // 0x100 selects 15-bit direct colour, so the page is read as plain pixels without a palette.
    const uint32_t tpage = 0x100 | pageX | 0x10 * row;
    uint32_t* p = Fx_TakePacket(pool, 10);
    p[1] = Fx_WithCode(DISTORTION_COLOUR, GPU_CODE_RAW_TEXTURED_QUAD);
    for (int k = 0; k < 4; ++k) {
        // Texture coordinates are single bytes, so a corner beyond 255 repeats the page's last
        // column or row.
        const uint32_t u = uint32_t(std::clamp(corners[k].x - m, 0, 255));
        const uint32_t v = uint32_t(std::clamp(corners[k].y, 0, 255));
        p[2 + 2 * k] = Fx_XY(corners[k].x, corners[k].y + int32_t(displacement));
        // The page goes in the upper half of the second corner's texture word, where the GPU
        // expects it; the first corner's upper half is the palette slot, which direct colour does
        // not use.
        p[3 + 2 * k] = v << 8 | u | (k == 0 ? 0u : k == 1 ? tpage << 16 : 0u);
    }
    Fx_Link(table, index, p);
}

} // namespace

// Draws one step of a soft-edged strip from p0 to p1: full colour along the centre line, black at
// p + o and p - o. The offsets have y pointing the other way, so y is subtracted where x is added.
// Nothing is drawn for an entry outside 1 to FX_LAST_ENTRY or when the pool is short.
void Fx_EmitHaloQuads(uint32_t* table, int32_t index, const FxScreenPoint& p0, const FxScreenPoint& p1,
                      const FxScreenPoint& o0, const FxScreenPoint& o1, uint32_t colour0, uint32_t colour1,
                      PrimPool* pool)
{
    if (index < 1 || index > FX_LAST_ENTRY || !Fx_PoolHasRoom(pool, HALO_STRIP_ROOM))
        return;
    uint32_t* p = Fx_TakePacket(pool, 18);
    // The flag is read from colour0 alone, so one blend mode serves both quads; the masks below
    // then strip it from the colours.
    p[1] = (colour0 & FX_COLOUR_SUBTRACTIVE) ? FX_DRAW_MODE_SUBTRACTIVE : FX_DRAW_MODE_ADDITIVE;
    const uint32_t c0 = colour0 & 0xFFFFFF;
    const uint32_t c1 = colour1 & 0xFFFFFF;
    p[2] = FX_CODE_GOURAUD_QUAD_SEMI << 24;
    p[3] = Fx_XY(p0.x + o0.x, p0.y - o0.y);
    p[4] = 0;
    p[5] = Fx_XY(p1.x + o1.x, p1.y - o1.y);
    p[6] = c0;
    p[7] = Fx_PointXY(p0);
    p[8] = c1;
    p[9] = Fx_PointXY(p1);
    p[10] = Fx_WithCode(c0, FX_CODE_GOURAUD_QUAD_SEMI);
    p[11] = Fx_PointXY(p0);
    p[12] = c1;
    p[13] = Fx_PointXY(p1);
    p[14] = 0;
    p[15] = Fx_XY(p0.x - o0.x, p0.y + o0.y);
    p[16] = 0;
    p[17] = Fx_XY(p1.x - o1.x, p1.y + o1.y);
    Fx_Link(table, index, p);
}

// Places three points at one angle on circles of three radii, each with its own z, and projects
// them with whatever matrix the GTE holds, which the caller must have loaded. Sine and cosine are
// scaled by 4096, hence the shifts.
void Fx_RingVectors(FxScreenPoint* out, int32_t angle, int32_t r0, int32_t r1, int32_t r2, int32_t z0, int32_t z1,
                    int32_t z2)
{
    const int32_t c = Hasm_Cos(angle), s = Hasm_Sin(angle);
    const MathVector v[3] = {{int16_t(c * r0 >> 12), int16_t(s * r0 >> 12), int16_t(z0)},
                             {int16_t(c * r1 >> 12), int16_t(s * r1 >> 12), int16_t(z1)},
                             {int16_t(c * r2 >> 12), int16_t(s * r2 >> 12), int16_t(z2)}};
    Fx_ProjectThree(v, out);
}

// Transforms the point by the loaded matrix and returns its depth in ordering entries. It also
// overwrites the GTE translation with the result, which DrawRing depends on; a caller wanting the
// old translation must load its matrix again.
int32_t Fx_DepthOfPoint(const MathVector* point)
{
    Gte_WriteData(Fx_XY(point->x, point->y), GTE_VXY0);
    Gte_WriteData(uint32_t(int32_t(point->z)), GTE_VZ0);
    Gte_Execute(HASM_MVMVA_RT_V0_TR);
    const int32_t x = int32_t(Gte_ReadData(GTE_MAC1));
    const int32_t y = int32_t(Gte_ReadData(GTE_MAC2));
    const int32_t z = int32_t(Gte_ReadData(GTE_MAC3));
    Gte_WriteControl(uint32_t(x), GTE_TRX);
    Gte_WriteControl(uint32_t(y), GTE_TRY);
    Gte_WriteControl(uint32_t(z), GTE_TRZ);
    return z / 4;
}

// Returns null when no record can be had. A drawSegment of zero or more makes the ring take its
// orientation from that segment at each draw; a negative one uses the stored matrix and centre.
FxFlashRing* Fx_AddFlashRing(Instance* instance, const MathVector* centre, const MathMatrix* matrix,
                             int32_t drawSegment, int32_t startRadius, int32_t endRadius, int32_t changeRadius,
                             int32_t middleOffset, int32_t outerOffset, int32_t rate, int32_t rateAccel, int32_t z0,
                             int32_t z1, int32_t z2, uint32_t colour, uint32_t colourOut, int32_t displacement,
                             int32_t time, int32_t ownDepth)
{
    auto* ring = reinterpret_cast<FxFlashRing*>(Fx_NewRecord(sizeof(FxFlashRing), FX_RECORD_FLASH_RING, instance));
    if (!ring)
        return nullptr;
    // Any displacement makes this a distortion ring, which is drawn without the colours.
    ring->header.kind = displacement != 0 ? 1 : 0;
    ring->header.time = int16_t(time);
    ring->header.process = Fx_ProcessFlashRing;
    if (centre) {
        ring->centre[0] = centre->x;
        ring->centre[1] = centre->y;
        ring->centre[2] = centre->z;
    }
    if (matrix)
        ring->matrix = *matrix;
    else
        Math_SetIdentity(&ring->matrix);
    ring->drawSegment = int16_t(drawSegment);
    // The three radii and the current radius are kept times 4096 so that slow rates still add up;
    // the middle and outer offsets stay in whole units and are added after the shift down.
    ring->startRadius = startRadius * 4096;
    ring->endRadius = endRadius * 4096;
    ring->changeRadius = changeRadius * 4096;
    ring->radius = ring->startRadius;
    ring->middleOffset = middleOffset;
    ring->outerOffset = outerOffset;
    ring->rate = rate;
    ring->rateAccel = rateAccel;
    ring->z0 = z0;
    ring->z1 = z1;
    ring->z2 = z2;
    ring->displacement = ring->displacementCopy = uint8_t(displacement);
    ring->ownDepth = uint8_t(ownDepth);
    ring->colour = ring->colourIn = colour;
    ring->colourOut = colourOut;
    Fx_LinkRecord(&ring->header);
    return ring;
}

// Grows or shrinks the ring, blends its colour, then tests for its end. The record may be gone
// when this returns.
void Fx_ProcessFlashRing(FxRecord* record, FxTracker*)
{
    auto* ring = reinterpret_cast<FxFlashRing*>(record);
    const GameTracker* game = Game_GetTracker();
    // The rate is in 4096ths of a unit: a multiplier of 4096 gives 256 / 256, so the radius moves
    // by exactly the rate.
    ring->radius += ((game->frameTimeMultiplier >> 4) * ring->rate) / 256;
    ring->rate += g_Fx.stepCount * ring->rateAccel;
    if (ring->radius > ring->changeRadius) {
        // The blend runs from colourIn at the change radius to colourOut at the far one. With
        // change 100, end 300 and radius 200, t is 100 * 4096 / 200 = 2048, halfway. A shrinking
        // ring measures from its start radius instead.
        const int32_t far = (ring->rate < 0 ? ring->startRadius : ring->endRadius) >> 12;
        // A far radius equal to the change radius leaves nothing to blend across: black.
        const int32_t t = Fx_Divide(((ring->radius >> 12) - (ring->changeRadius >> 12)) * 4096,
                                    far - (ring->changeRadius >> 12), 4096);
        ring->colour = t >= 4096 ? 0 : Fx_BlendColour(ring->colourIn, ring->colourOut, t);
    }
    if (game->shiftProgress != SHIFT_PROGRESS_IDLE && record->instance) {
        // Scaling must start from an unscaled colour, or the fade would compound at each step.
        // Beyond the change radius the colour has just been blended afresh; up to it, colourIn
        // serves.
        const uint32_t base = ring->radius <= ring->changeRadius ? ring->colourIn : ring->colour;
        ring->colour = Fx_ScaleColour(base, 4096 - Instance_GetPlaneFade(record->instance));
    }
    ring->colour &= 0xFFFFFF;
    // Such a ring skips both the radius test and the countdown.
    if (record->time == FX_RING_FOREVER)
        return;
    // The end radius is passed upwards or downwards depending on the sign of the rate. With a rate
    // of zero neither test holds, and only the time can end the ring.
    if ((ring->rate > 0 && ring->radius > ring->endRadius) || (ring->rate < 0 && ring->radius < ring->endRadius)) {
        Fx_FreeRecord(record);
        return;
    }
    // A negative time means that the radius alone ends the ring.
    if (record->time < 0)
        return;
    // Counts calls, not steps. Times of 0 and 1 both end on the first call.
    if (record->time == 0 || --record->time == 0)
        Fx_FreeRecord(record);
}

// Stores only segment numbers; the end points are looked up at each draw, so the beam follows the
// instance's pose.
FxBeam* Fx_AddSegmentBeam(Instance* instance, int32_t segmentA, int32_t segmentB, uint32_t colour)
{
    auto* beam = reinterpret_cast<FxBeam*>(Fx_NewRecord(sizeof(FxBeam), FX_RECORD_BEAM, instance));
    if (!beam)
        return nullptr;
    beam->header.time = -1;
    beam->segmentA = int16_t(segmentA);
    beam->segmentB = int16_t(segmentB);
    beam->colour = colour;
    Fx_LinkRecord(&beam->header);
    return beam;
}

// The halo follows the instance's position plus the offset, not a segment. Returns null when no
// record can be had.
FxHalo* Fx_AddPulsingHalo(Instance* instance, int32_t radius, const MathVector* offset, int32_t width, int32_t pulse,
                          int32_t phaseStep, uint32_t colour)
{
    auto* halo = reinterpret_cast<FxHalo*>(Fx_NewRecord(sizeof(FxHalo), FX_RECORD_HALO, instance));
    if (!halo)
        return nullptr;
    halo->header.time = -1;
    if (offset) {
        halo->offset[0] = offset->x;
        halo->offset[1] = offset->y;
        halo->offset[2] = offset->z;
    }
    halo->radius = int16_t(radius);
    halo->width = int16_t(width);
    halo->pulse = int16_t(pulse);
    halo->phaseStep = int16_t(phaseStep);
    // The part of the brightness still missing. It drops by 128 a draw, so the halo reaches full
    // colour after 32 draws.
    halo->fadeIn = 4096;
    halo->colour = colour;
    Fx_LinkRecord(&halo->header);
    return halo;
}

// The record is not handed back; Fx_FadeOutPulsingHalos finds it again through the instance.
void Fx_AddForceHalo(Instance* force)
{
    Fx_AddPulsingHalo(force, FORCE_HALO_RADIUS, nullptr, FORCE_HALO_WIDTH, FORCE_HALO_PULSE, FORCE_HALO_PHASE_STEP,
                      FORCE_HALO_COLOUR);
}

void Fx_FadeOutPulsingHalos(Instance* instance)
{
    for (FxRecord* r = Fx_FirstRecord(); r; r = r->next) {
        if (r->instance != instance || r->type != FX_RECORD_HALO)
            continue;
        auto* halo = reinterpret_cast<FxHalo*>(r);
        if (halo->fadeIn != 0) {
            // Carries on from the brightness reached so far: a fadeIn of 1024 left means 3072 is
            // showing, so fadeOut starts at 3072. A halo that has not begun to show gets 1,
            // because 0 would mean that no fade-out is running.
            halo->fadeOut = int16_t(4096 - halo->fadeIn == 0 ? 1 : 4096 - halo->fadeIn);
            halo->fadeIn = 0;
        } else {
            halo->fadeOut = 4096;
        }
    }
}

// Both ends begin on the given instance; Fx_UpdateLightningArc sets the segments and offsets and
// can change the kind. Returns null when no record can be had.
FxArc* Fx_AddLightningArc(Instance* instance, int32_t time, int32_t phase, int32_t phaseStep, int32_t outerWidth,
                          int32_t innerWidth, int32_t points, int32_t amplitude, int32_t jitter, uint32_t innerColour,
                          uint32_t outerColour)
{
    auto* arc = reinterpret_cast<FxArc*>(Fx_NewRecord(sizeof(FxArc), FX_RECORD_ARC, instance));
    if (!arc)
        return nullptr;
    arc->header.time = int16_t(time);
    arc->header.kind = FX_ARC_SEGMENTS;
    arc->header.process = Fx_ProcessLightningArc;
    arc->phase = int16_t(phase);
    arc->phaseStep = int16_t(phaseStep);
    arc->localSegment = -1;
    arc->instance2 = instance;
    arc->outerWidth = int16_t(outerWidth);
    arc->innerWidth = int16_t(innerWidth);
    arc->points = int16_t(points);
    arc->amplitude = int16_t(amplitude);
    arc->jitter = int16_t(jitter);
    arc->innerColour = innerColour;
    arc->outerColour = outerColour;
    Fx_LinkRecord(&arc->header);
    return arc;
}

// Re-aims an arc, and accepts a null one. Two instances join two segments, the first alone joins a
// segment to a point, and none joins two points. With only the second given, the kind and the
// instances stay as they were. A null offset keeps the earlier one, but the segment numbers are
// replaced on every call.
void Fx_UpdateLightningArc(FxArc* arc, Instance* instance1, int32_t segment1, const MathVector* offset1,
                           Instance* instance2, int32_t segment2, const MathVector* offset2, int32_t localSegment)
{
    if (!arc)
        return;
    if (instance1 && instance2) {
        arc->header.kind = FX_ARC_SEGMENTS;
        arc->header.instance = instance1;
        arc->instance2 = instance2;
    } else if (instance1) {
        arc->header.kind = FX_ARC_TO_POINT;
        arc->header.instance = instance1;
    } else if (!instance2) {
        arc->header.kind = FX_ARC_POINTS;
    }
    if (offset1) {
        arc->startOffset[0] = offset1->x;
        arc->startOffset[1] = offset1->y;
        arc->startOffset[2] = offset1->z;
    }
    if (offset2) {
        arc->endOffset[0] = offset2->x;
        arc->endOffset[1] = offset2->y;
        arc->endOffset[2] = offset2->z;
    }
    arc->segment1 = int16_t(segment1);
    arc->segment2 = int16_t(segment2);
    arc->localSegment = int16_t(localSegment);
}

void Fx_ProcessLightningArc(FxRecord* record, FxTracker*)
{
    auto* arc = reinterpret_cast<FxArc*>(record);
    // May wrap: 65536 is a multiple of 4096, so the masked angle used in drawing runs on unbroken.
    arc->phase = int16_t(arc->phase + arc->phaseStep);
    // A time of zero or less is not counted down, so the arc stays until something else removes
    // it.
    if (record->time > 0) {
        record->time = int16_t(record->time - g_Fx.stepCount);
        if (record->time <= 0)
            Fx_FreeRecord(record);
    }
}

void Fx_DrawRingRecord(FxRecord* record, const MathMatrix* view, PrimPool* pool, uint32_t* table)
{
    switch (record->type) {
    case FX_RECORD_FLASH_RING: {
        auto* ring = reinterpret_cast<FxFlashRing*>(record);
        const int32_t r = ring->radius >> 12;
        MathMatrix M;
        MathVector centre = {ring->centre[0], ring->centre[1], ring->centre[2]};
        if (ring->drawSegment >= 0) {
            // Without a matrix for the segment the ring is skipped for this draw, but the record
            // lives on.
            const MathMatrix* segment = Segment(record->instance, ring->drawSegment);
            if (!segment)
                return;
            Hasm_ComposeTransform(view, segment, &M);
            // In the other modes the ring keeps its own centre and takes only its orientation from
            // the segment.
            if (ring->centreMode == 0)
                centre = Translation(segment);
        } else {
            Hasm_ComposeTransform(view, &ring->matrix, &M);
        }
        if (record->kind == 0)
            Fx_DrawFlashRing(view, &centre, &M, r, r + ring->middleOffset, r + ring->outerOffset, ring->z0, ring->z1,
                             ring->z2, ring->colour, ring->ownDepth, pool, table);
        else
            Fx_DrawDistortionRing(view, &centre, &M, r, r + ring->middleOffset, r + ring->outerOffset, ring->z0,
                                  ring->z1, ring->z2, ring->displacement, ring->ownDepth, pool, table);
        break;
    }
    case FX_RECORD_BEAM: {
        const auto* beam = reinterpret_cast<const FxBeam*>(record);
        Fx_DrawSegmentBeam(view, table, record->instance, beam->segmentA, beam->segmentB, 32, beam->colour, pool);
        break;
    }
    case FX_RECORD_HALO:
        // May free the record, so it must not be touched after this call.
        Fx_DrawPulsingHalo(view, reinterpret_cast<FxHalo*>(record), pool, table);
        break;
    case FX_RECORD_ARC:
        Fx_DrawArcRecord(reinterpret_cast<FxArc*>(record), view, pool, table);
        break;
    default:
        break;
    }
}

void Fx_DrawFlashRing(const MathMatrix* view, const MathVector* centre, const MathMatrix* M, int32_t rInner,
                      int32_t rMiddle, int32_t rOuter, int32_t z0, int32_t z1, int32_t z2, uint32_t colour,
                      int32_t ownDepth, PrimPool* pool, uint32_t* table)
{
    DrawRing(view, centre, M, rInner, rMiddle, rOuter, z0, z1, z2, RING_SLICES, RING_ROOM, ownDepth, pool, table,
             GlowSlice, colour & 0xFFFFFF);
}

void Fx_DrawDistortionRing(const MathMatrix* view, const MathVector* centre, const MathMatrix* M, int32_t rInner,
                           int32_t rMiddle, int32_t rOuter, int32_t z0, int32_t z1, int32_t z2, int32_t displacement,
                           int32_t ownDepth, PrimPool* pool, uint32_t* table)
{
    // A small ring makes do with 8 slices. Each slice takes 10 words, 40 bytes, hence the room of
    // 320 for 8 and 1280 for 32.
    const bool small = rInner < SMALL_DISTORTION_RADIUS;
    const int32_t slices = small ? SMALL_DISTORTION_SLICES : RING_SLICES;
    DrawRing(view, centre, M, rInner, rMiddle, rOuter, z0, z1, z2, slices, small ? 320 : 1280, ownDepth, pool, table,
             DistortionSlice, uint32_t(displacement));
}

// Works in two passes. The first samples nine points to find one screen direction for the whole
// beam; the second draws 32 strips widened across that direction, brightest halfway.
void Fx_DrawSegmentBeam(const MathMatrix* view, uint32_t* table, const Instance* instance, int32_t segmentA,
                        int32_t segmentB, int32_t, uint32_t colour, PrimPool* pool)
{
    if (!instance || (instance->flags & INSTANCE_HIDDEN))
        return;
    const MathMatrix* a = Segment(instance, segmentA);
    const MathMatrix* b = Segment(instance, segmentB);
    if (!a || !b)
        return;
    const MathVector P0 = Translation(a), P1 = Translation(b);
    // How much the half-width grows from the first segment to the second. A distance of 1000 gives
    // 500 * 1056 / 4096 = 128, so the beam widens from 96 to 224.
    const int32_t g = (Math_Distance(&P0, &P1) / 2) * 1056 / 4096;
    Fx_LoadMatrix(view);
    auto at = [&](int32_t t) {
        return Fx_Project((P0.x * (4096 - t) + P1.x * t) >> 12, (P0.y * (4096 - t) + P1.y * t) >> 12,
                          (P0.z * (4096 - t) + P1.z * t) >> 12);
    };
    bool havePrevious = false;
    FxScreenPoint previous{};
    int32_t dx = 0, dy = 0, L = 0;
    for (int32_t t = 0; t <= 4096; t += 512) {
        const FxScreenPoint p = at(t);
        // Points this close to or behind the eye project wildly, so they take no part in finding
        // the direction.
        if (p.depth <= 240)
            continue;
        if (havePrevious && p.x >= -511 && p.x <= 511) {
            const int32_t sx = p.x - previous.x, sy = p.y - previous.y;
            const int32_t len = Math_ApproxLength2D(sx, sy);
            // A step of no length gives no direction (both ends on one screen point).
            if (len > 0 && len < 256 && len > L) {
                dx = sx;
                dy = sy;
                L = len;
            }
        }
        previous = p;
        havePrevious = true;
    }
    // No usable step was found, so there is no direction to widen the beam in.
    if (L == 0)
        return;
    int32_t previousDepth = NO_DEPTH;
    FxScreenPoint last{}, lastOffset{};
    uint32_t lastColour = 0;
    for (int32_t k = 0; k <= 32; ++k) {
        const int32_t t = k * 128;
        const int32_t W = ((g * t) / 4096 + 96) * 320;
        // Brightness rises and falls in a straight line: t = 0 gives none, 1024 half, 2048 all,
        // and 4096 none again.
        const int32_t v = std::abs(4096 - 2 * t);
        const uint32_t c = Fx_ScaleColour(colour, 4096 - v);
        const FxScreenPoint p = at(t);
        const int32_t index = std::min(previousDepth, p.depth) / 4;
        previousDepth = p.depth;
        const int32_t d = std::max(Depth(p) * L, 1);
        // W already holds the projection's 320. For a vertical direction at depth 960 and
        // half-width 96, 30720 / 960 = 32, and the 512-wide screen stretches that to 51 in x; y
        // needs no stretch.
        const FxScreenPoint offset = {W * dy / d * 512 / 320, W * dx / d, 0};
        if (k > 0 && index > 0)
            Fx_EmitHaloQuads(table, index, last, p, k == 1 ? offset : lastOffset, offset, lastColour, c, pool);
        last = p;
        lastOffset = offset;
        lastColour = c;
    }
}

// Advances the pulse and the fades as well as drawing, so it should run once per frame for each
// halo. Returns false when the fade-out has ended and the halo has been freed.
bool Fx_DrawPulsingHalo(const MathMatrix* view, FxHalo* halo, PrimPool* pool, uint32_t* table)
{
    const Instance* owner = halo->header.instance;
    if (!owner)
        return true;
    const MathVector centre = {int16_t(owner->position.x + halo->offset[0]),
                               int16_t(owner->position.y + halo->offset[1]),
                               int16_t(owner->position.z + halo->offset[2])};
    const int32_t p = Hasm_Cos(halo->phase) * halo->pulse >> 12;
    halo->phase = int16_t((halo->phase + halo->phaseStep) & 4095);
    int32_t e = 0;
    if (halo->fadeIn != 0) {
        halo->fadeIn = int16_t(std::max(0, halo->fadeIn - 128));
        e = halo->fadeIn;
    } else if (halo->fadeOut != 0) {
        // A full fade-out of 4096 ends on the eighth draw.
        halo->fadeOut = int16_t(halo->fadeOut - 512);
        if (halo->fadeOut <= 0) {
            Fx_FreeRecord(&halo->header);
            return false;
        }
        e = 4096 - halo->fadeOut;
    }
    const uint32_t colour = e != 0 ? Fx_ScaleColour(halo->colour, 4096 - e) : halo->colour & 0xFFFFFF;
    MathMatrix M;
    // M is not combined with the view, so the ring is laid out directly in view space and does not
    // turn with the owner.
    Math_SetIdentity(&M);
    Hasm_RotateMatrixZ(1024, &M);
    if (halo->header.kind == 1) {
        // The drawing matrix's wide-screen row: screen x, 512 across for 320.
        for (int16_t& e : M.m[0])
            e = int16_t(e * 512 / 320);
    } else {
        // Tilts the ring by the camera's x rotation instead of leaving it flat to the screen.
        Hasm_RotateMatrixX(Camera_GetState()->rotation.x, &M);
    }
    const int32_t inner = halo->radius - (halo->width + p);
    // The inner radius is also passed as the outer one, so both quads of a slice cover the same
    // band: brightest at the halo's radius, black at the inner edge.
    Fx_DrawFlashRing(view, &centre, &M, inner, halo->radius, inner, 0, 0, 0, colour, 1, pool, table);
    return true;
}

// Works out both ends for the arc's kind, then draws. With a local segment the offsets stay in
// that segment's own space, and the segment's matrix is combined with the view instead.
void Fx_DrawArcRecord(FxArc* arc, const MathMatrix* view, PrimPool* pool, uint32_t* table)
{
    const Instance* owner = arc->header.instance;
    const uint8_t kind = arc->header.kind;
    const bool local = arc->localSegment >= 0;
    const MathVector startOffset = {arc->startOffset[0], arc->startOffset[1], arc->startOffset[2]};
    const MathVector endOffset = {arc->endOffset[0], arc->endOffset[1], arc->endOffset[2]};
    // An offset turned by the segment's rotation and moved to its translation.
    auto place = [](const MathMatrix* m, const MathVector& offset) {
        MathLongVector turned;
        Hasm_MatrixApply(m, &offset, &turned);
        return MathVector{int16_t(m->t[0] + turned.x), int16_t(m->t[1] + turned.y), int16_t(m->t[2] + turned.z)};
    };
    MathVector start = startOffset;
    if (kind != FX_ARC_POINTS && !local) {
        const MathMatrix* m = Segment(owner, arc->segment1);
        // Without a segment matrix the start falls back to the owner's position, and without an
        // owner to the bare offset.
        start = m ? place(m, startOffset) : (owner ? owner->position : startOffset);
    }
    MathVector end = endOffset;
    if (kind == FX_ARC_SEGMENTS && !local) {
        const MathMatrix* m = Segment(arc->instance2, arc->segment2);
        end = m ? place(m, endOffset) : (owner ? owner->position : endOffset);
    }
    MathMatrix space;
    const MathMatrix* localMatrix = nullptr;
    if (local) {
        if (const MathMatrix* m = Segment(owner, arc->localSegment)) {
            Hasm_ComposeTransform(view, m, &space);
            localMatrix = &space;
        }
    }
    Fx_DrawLightningArc(view, table, localMatrix, arc->phase, &start, &end, arc->outerWidth, arc->innerWidth,
                        arc->points, arc->amplitude, arc->jitter, arc->innerColour, arc->outerColour, pool);
}

// Draws n strips through n + 1 points. In world space the points follow the straight line with
// random jitter and a wave in z; with a local matrix they wind round that matrix's z axis, and
// only the z of the two ends counts.
void Fx_DrawLightningArc(const MathMatrix* view, uint32_t* table, const MathMatrix* localMatrix, int32_t phase,
                         const MathVector* start, const MathVector* end, int32_t outerWidth, int32_t innerWidth,
                         int32_t n, int32_t amplitude, int32_t jitter, uint32_t innerColour, uint32_t outerColour,
                         PrimPool* pool)
{
    Fx_LoadMatrix(localMatrix ? localMatrix : view);
    phase &= 4095;
    // An arc of no points has no steps to draw.
    if (n <= 0)
        return;
    int32_t previousDepth = NO_DEPTH;
    FxScreenPoint previous{}, lastOuter{}, lastInner{};
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t t = k * 4096 / n;
        const int32_t remaining = n - k;
        int32_t P[3] = {(start->x * (4096 - t) + end->x * t) >> 12, (start->y * (4096 - t) + end->y * t) >> 12,
                        (start->z * (4096 - t) + end->z * t) >> 12};
        // Half a sine wave along the arc: 0 at both ends and 4096 in the middle, so whatever it
        // scales leaves the ends in place.
        const int32_t env = Hasm_Sin(t / 2);
        // The test for zero also protects the remainder operations. The last point is left out so
        // that the arc lands exactly on its end. Note that a jitter of 0 switches off the z wave
        // too.
        if (jitter != 0 && remaining > 0 && !localMatrix) {
            P[0] += ((Random_Next() % jitter) - jitter / 2) * Hasm_Sin(4 * t) / 4096;
            P[1] += ((Random_Next() % jitter) - jitter / 2) * Hasm_Sin(4 * t) / 4096;
            P[2] += (Random_Next() % jitter) - jitter / 2 + (Hasm_Sin(phase + t) * amplitude / 4096) * env / 4096;
        }
        if (localMatrix) {
            // Each point is 512, an eighth of a turn, from its neighbour, so eight points make one
            // coil; the phase spins the whole spiral.
            const int32_t angle = phase + remaining * 512;
            P[0] = ((Hasm_Cos(angle) * amplitude / 4096) + (Random_Next() & 7)) * env / 4096;
            P[1] = ((Hasm_Sin(angle) * amplitude / 4096) + (Random_Next() & 7)) * env / 4096;
            P[2] += Random_Next() & 7;
        }
        const FxScreenPoint p = Fx_Project(P[0], P[1], P[2]);
        const int32_t index = std::min(previousDepth, p.depth) / 4;
        previousDepth = p.depth;
        if (t != 0) {
            // Offsets stay zero at the last point, which tapers the arc to a tip. The first strip
            // uses its far offsets at both ends, so an arc of one step has no width.
            FxScreenPoint outer{}, inner{};
            if (remaining > 0) {
                const int32_t dx = p.x - previous.x, dy = p.y - previous.y;
                const int32_t len = Math_ApproxLength2D(dx, dy);
                outer = Across(dx, dy, len, Depth(p), outerWidth);
                inner = Across(dx, dy, len, Depth(p), innerWidth);
            }
            if (k == 1) {
                lastOuter = outer;
                lastInner = inner;
            }
            if (index >= 1 && index <= FX_LAST_ENTRY) {
                if (outerWidth != 0)
                    Fx_EmitHaloQuads(table, index, previous, p, lastOuter, outer, outerColour, outerColour, pool);
                // The core goes five entries in front of the glow so that it is drawn over it; at
                // entry 5 or nearer the core is dropped.
                if (index - 5 > 0 && innerWidth != 0)
                    Fx_EmitHaloQuads(table, index - 5, previous, p, lastInner, inner, innerColour, innerColour, pool);
            }
            lastOuter = outer;
            lastInner = inner;
        }
        previous = p;
    }
}

// Moves the stored centre, for when the world's coordinates shift. A ring centred on its segment
// takes its place from the segment at each draw and is not affected.
void Fx_ShiftFlashRing(FxRecord* record, const MathVector* offset)
{
    auto* ring = reinterpret_cast<FxFlashRing*>(record);
    ring->centre[0] = int16_t(ring->centre[0] + offset->x);
    ring->centre[1] = int16_t(ring->centre[1] + offset->y);
    ring->centre[2] = int16_t(ring->centre[2] + offset->z);
}
