// The spiral gauge: the player's health as a glowing spiral band of 64 segments in the lower right
// of the screen, lit from the centre outward up to value / maximum and shimmering, under a
// turning green halo. Its winding follows the material health level; in the spectral realm it is
// drawn with straight pieces that coarsen step by step, green while it refills. Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct PrimPool;

constexpr int32_t GAUGE_POINTS = 64;
constexpr int32_t GAUGE_MAX_CORNERS = 6;
constexpr uint32_t GAUGE_ROOM = 4420;

struct GaugePoint {
    int16_t x, y;
};

// The gauge's state, as drawing and tests read it.
struct GaugeState {
    int16_t level;   // 0 spectral, else the material health level
    int16_t step;    // angle between spiral points
    int32_t corners; // 1..6 points a straight piece in the spectral form
    int32_t value, max;
    int32_t steps; // game steps of the frame, taken at each drawing
    int16_t phase; // 0..80
    int16_t haloAngle;
    GaugePoint start;
    std::array<GaugePoint, GAUGE_POINTS> middle, outer, inner;
    GaugePoint centre;
    int32_t radius;
};
const GaugeState* Fx_GaugeState();

// A spiral point at radius r (4096ths of a pixel of height) and the 12-bit angle.
GaugePoint Fx_ShiftRingPoint(int32_t r, int32_t angle);
void Fx_BuildShiftRing(int32_t step);
void Fx_SetShiftWarpLevel(int32_t level, int32_t value, int32_t max);
void Fx_DrawShiftRingInto(PrimPool* pool, uint32_t* table);
// Value and maximum 100000, level 1, step 128, built again (the FX start).
void Fx_ResetGauge();
// Back to the state of a program start (corners 0, one step a frame), for a new run.
void Fx_ForgetGauge();
