/*
 * Draws a spiral gauge whose lit length shows a value against its maximum. One static state holds
 * the spiral's points, winding and colours' phase: Fx_SetShiftWarpLevel changes the shape and
 * value, Fx_BuildShiftRing recomputes the points, and Fx_DrawShiftRingInto turns them into glow
 * strips and a halo. Fx_ResetGauge builds the first shape. Each draw also stores the steps that
 * passed, and the next level call leaves the shape alone if there were none.
 */
#include "render/effects/spiral_gauge.h"

#include "engine/core/game_tracker.h"
#include "platform/api/display.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "render/effects/primitives.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>

namespace {

// Radii are in 4096ths of a screen line: the spiral starts at 2 lines and its 64 points reach 8192
// + 64 * 1088 = 77824, or 19 lines.
constexpr int32_t GAUGE_START_RADIUS = 8192;
constexpr int32_t GAUGE_RADIUS_STEP = 1088;
constexpr int32_t GAUGE_BAND = 7168;
constexpr int16_t GAUGE_STEP_REST = 128;
constexpr int32_t GAUGE_STEP_MOVE = 4;
// Five times the 16-point colour pattern, so phase 80 looks the same as phase 0.
constexpr int16_t GAUGE_PHASE_WRAP = 80;
constexpr int32_t GAUGE_ENTRY = 1;
constexpr int32_t GAUGE_HALO_ENTRY = 5;

// The top byte 0x3A is the GPU code that the first colour word of each quad must carry.
struct Colours {
    uint32_t a, b, c, edge, unlit;
};
constexpr Colours MATERIAL = {0x3AFCFFD3, 0x3ADCE0BA, 0x3ABBC09D, 0x3A483017, 0x3A002A15};
constexpr Colours SPECTRAL = {0x3AFCFFD3, 0x3ADCE0BA, 0x3ABBC09D, 0x3A483017, 0x3A00150B};
constexpr Colours REFILLING = {0x3A00FF00, 0x3A00E000, 0x3A00BF00, 0x3A004500, 0x3A00150B};

// Steps starts at 1 so that a level set before the first draw can already move the winding.
GaugeState s_gauge = [] {
    GaugeState g{};
    g.steps = 1;
    return g;
}();

// Angle between neighbouring points, 4096 to a turn. Over 64 points 128 winds the spiral twice,
// 160 two and a half times, 192 three times and 224 three and a half.
int32_t TargetStep(int32_t level)
{
    switch (level) {
    case 2:
        return 160;
    case 3:
        return 192;
    case 4:
        return 224;
    default:
        return GAUGE_STEP_REST;
    }
}

// The winding moves 4 toward the target, rebuilt only when the level or the target changed.
void Approach(int32_t level, int32_t target)
{
    if (target == s_gauge.step && level == s_gauge.level)
        return;
    // Set before the rebuild, which chooses the spiral's form by it. From 128 to 160 the winding
    // takes 8 calls.
    s_gauge.level = int16_t(level);
    if (s_gauge.step < target)
        s_gauge.step = int16_t(std::min(target, s_gauge.step + GAUGE_STEP_MOVE));
    else
        s_gauge.step = int16_t(std::max(target, s_gauge.step - GAUGE_STEP_MOVE));
    Fx_BuildShiftRing(s_gauge.step);
}

GaugePoint Lerp(GaugePoint p, GaugePoint q, int32_t f)
{
    return {int16_t(p.x + (q.x - p.x) * f / 4096), int16_t(p.y + (q.y - p.y) * f / 4096)};
}

} // namespace

const GaugeState* Fx_GaugeState()
{
    return &s_gauge;
}

// Angle 0 points left. Only x is scaled, by 512 / 240, for the wider pixel grid: radius 8192 at
// angle 0 gives t = -8192, u = -17408 and the point (433, 201).
GaugePoint Fx_ShiftRingPoint(int32_t r, int32_t angle)
{
    const int32_t t = -(r * Hasm_Cos(angle)) >> 12;
    const int32_t u = (t / 240) * 512;
    const int32_t x = ((u + (u < 0 ? -4096 : 0) + 2048) >> 12) + 438;
    const int32_t s = (r * Hasm_Sin(angle)) >> 12;
    const int32_t y = ((s + (s < 0 ? -4096 : 0) + 2048) >> 12) + 201;
    return {int16_t(x), int16_t(y)};
}

// Level 0 gives straight pieces between spiral points, other levels the smooth spiral. Both also
// set the halo's centre and radius.
void Fx_BuildShiftRing(int32_t a)
{
    GaugeState& g = s_gauge;
    g.start = Fx_ShiftRingPoint(GAUGE_START_RADIUS, 0);
    if (g.level != 0) {
        for (int32_t i = 0; i < GAUGE_POINTS; ++i) {
            const int32_t r = GAUGE_START_RADIUS + GAUGE_RADIUS_STEP * (i + 1);
            const int32_t angle = a * (i + 1);
            g.middle[i] = Fx_ShiftRingPoint(r, angle);
            g.outer[i] = Fx_ShiftRingPoint(r + GAUGE_BAND, angle);
            g.inner[i] = Fx_ShiftRingPoint(r - GAUGE_BAND, angle);
        }
    } else {
        // With 4 corners, point 6 has k = 1 and f = 2048: halfway along the straight line from
        // spiral point 4 to 8.
        const int32_t n = std::max(g.corners, 1);
        for (int32_t i = 0; i < GAUGE_POINTS; ++i) {
            const int32_t k = i / n;
            const int32_t f = ((i % n) << 12) / n;
            const int32_t R0 = GAUGE_START_RADIUS + GAUGE_RADIUS_STEP * n * k;
            const int32_t R1 = R0 + GAUGE_RADIUS_STEP * n;
            const int32_t T0 = a * n * k;
            const int32_t T1 = T0 + a * n;
            auto piece = [&](int32_t o) {
                return Lerp(Fx_ShiftRingPoint(R0 + o, T0), Fx_ShiftRingPoint(R1 + o, T1), f);
            };
            g.middle[i] = piece(0);
            g.outer[i] = piece(GAUGE_BAND);
            g.inner[i] = piece(-GAUGE_BAND);
        }
    }
    // The three lines meet in the last point, as they do in the start point, so the strip tapers
    // at both ends.
    g.outer[GAUGE_POINTS - 1] = g.inner[GAUGE_POINTS - 1] = g.middle[GAUGE_POINTS - 1];
    int32_t x0 = g.outer[0].x, x1 = x0, y0 = g.outer[0].y, y1 = y0;
    for (const GaugePoint& p : g.outer) {
        x0 = std::min<int32_t>(x0, p.x);
        x1 = std::max<int32_t>(x1, p.x);
        y0 = std::min<int32_t>(y0, p.y);
        y1 = std::max<int32_t>(y1, p.y);
    }
    // Half the width goes from a 512 to a 320 wide screen: 96 pixels across give 48 * 320 / 512 +
    // 2 = 32.
    g.radius = ((x1 - x0) / 2) * 320 / 512 + 2;
    g.centre = {int16_t((x0 + x1) / 2), int16_t((y0 + y1) / 2)};
}

void Fx_SetShiftWarpLevel(int32_t level, int32_t value, int32_t max)
{
    GaugeState& g = s_gauge;
    if (g.steps != 0) {
        int32_t target = GAUGE_STEP_REST;
        if (level != 0) {
            // Entering level 0 adds a corner a call and leaving it removes one, down to 1, before
            // the winding moves. These calls return early and leave the value and maximum as they
            // were.
            if (g.corners >= 2) {
                --g.corners;
                Fx_BuildShiftRing(GAUGE_STEP_REST);
                return;
            }
            target = TargetStep(level);
        } else if (g.corners < GAUGE_MAX_CORNERS) {
            ++g.corners;
            g.level = 0;
            Fx_BuildShiftRing(GAUGE_STEP_REST);
            return;
        }
        Approach(level, target);
    }
    g.value = value;
    g.max = max;
}

void Fx_DrawShiftRingInto(PrimPool* pool, uint32_t* table)
{
    GaugeState& g = s_gauge;
    const GameTracker* game = Game_GetTracker();
    if (game->shiftProgress != SHIFT_PROGRESS_IDLE && game->plane == 0 && g.level != 0 && g.steps != 0)
        Approach(1, TargetStep(1));
    // Refreshed after the test above, which therefore uses the steps of the previous draw.
    g.steps = Pace_LastSteps();
    const bool spectral = g.level == 0;
    const bool refilling = spectral && g.value != g.max;
    const Colours& set = refilling ? REFILLING : spectral ? SPECTRAL : MATERIAL;
    if (!refilling) {
        g.phase = int16_t(g.phase + g.steps);
        if (g.phase > GAUGE_PHASE_WRAP)
            g.phase = 0;
    }
    // A maximum below 64 leaves no value to a segment: the gauge is not drawn.
    const int32_t n = g.max / GAUGE_POINTS;
    if (n == 0 || !Fx_PoolHasRoom(pool, GAUGE_ROOM))
        return;
    // With a maximum of 100000, n is 1562. A value of 50000 lights points 0 to 31 fully and leaves
    // 16 for point 32, a blend of 41 in 4096.
    const int32_t full = g.value / n;
    const int32_t fraction = ((g.value - full * n) << 12) / n;
    GaugePoint prevOuter = g.start, prevMiddle = g.start, prevInner = g.start;
    uint32_t prevColour = set.unlit;
    for (int32_t i = 0; i < GAUGE_POINTS; ++i) {
        uint32_t c = set.unlit;
        if (i <= full) {
            static constexpr int PATTERN[4] = {0, 1, 2, 1};
            const uint32_t pattern[3] = {set.a, set.b, set.c};
            // Each colour covers four points, and a growing phase moves the bands toward the
            // spiral's start.
            c = pattern[PATTERN[((g.phase + i) >> 2) & 3]];
            if (i == full)
                c = (set.a & 0xFF000000) | Fx_BlendColour(set.unlit, c, fraction);
        }
        // Two quads that share the middle line, bright there and in the edge colour along the
        // outer and inner lines.
        uint32_t* p = Fx_TakePacket(pool, 17);
        p[1] = set.edge;
        p[2] = Fx_XY(prevOuter.x, prevOuter.y);
        p[3] = set.edge;
        p[4] = Fx_XY(g.outer[i].x, g.outer[i].y);
        p[5] = prevColour;
        p[6] = Fx_XY(prevMiddle.x, prevMiddle.y);
        p[7] = c;
        p[8] = Fx_XY(g.middle[i].x, g.middle[i].y);
        p[9] = prevColour | 0x3A000000;
        p[10] = Fx_XY(prevMiddle.x, prevMiddle.y);
        p[11] = c;
        p[12] = Fx_XY(g.middle[i].x, g.middle[i].y);
        p[13] = set.edge;
        p[14] = Fx_XY(prevInner.x, prevInner.y);
        p[15] = set.edge;
        p[16] = Fx_XY(g.inner[i].x, g.inner[i].y);
        Fx_Link(table, GAUGE_ENTRY, p);
        prevOuter = g.outer[i];
        prevMiddle = g.middle[i];
        prevInner = g.inner[i];
        prevColour = c;
    }
    // An ordering table entry draws its latest link first, so the mode linked last applies before
    // the strips.
    uint32_t* mode = Fx_TakePacket(pool, 2);
    mode[1] = FX_DRAW_MODE_ADDITIVE;
    Fx_Link(table, GAUGE_ENTRY, mode);
    if (refilling)
        return;
    // 32 a step backward, a full turn in 128 steps; the mask brings negative angles back into 0 to
    // 4095.
    g.haloAngle = int16_t((g.haloAngle - g.steps * 32) & 0xFFF);
    HaloPoint centre = {g.centre.x, g.centre.y, 0};
    Draw_GlowHalo(&centre, 320, pool, table, GAUGE_HALO_ENTRY, 0x008000, g.radius, g.radius, g.haloAngle);
}

void Fx_ResetGauge()
{
    // Equal value and maximum show a full gauge. The level is set before the build, which reads
    // it.
    s_gauge.value = s_gauge.max = 100000;
    s_gauge.level = 1;
    s_gauge.step = GAUGE_STEP_REST;
    Fx_BuildShiftRing(GAUGE_STEP_REST);
}

void Fx_ForgetGauge()
{
    // The maximum is now 0, so nothing is drawn until a new one is set.
    s_gauge = GaugeState{};
    s_gauge.steps = 1;
}

void Fx_DrawShiftRing()
{
    GameTracker* tracker = Game_GetTracker();
    if (tracker->primPool && tracker->orderingTable)
        Fx_DrawShiftRingInto(tracker->primPool, tracker->orderingTable);
}
