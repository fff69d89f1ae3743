// The water check and bobbing on the surface.

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/render_calls.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/api/console_arithmetic.h"
#include "engine/core/translated/hasm_frame.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>

namespace {

// Measures how an instance sits against the water of its unit, tells when it crosses the surface,
// and moves a floating position up and down. Heights are taken relative to the water level, so
// negative means below it. The check combines flags for the present depth with crossings found by
// comparing this frame's heights to the previous ones, then stores them in the record before
// posting it. Bobbing works apart from the check, on a depth and phase that the caller supplies.
int16_t SegmentZ(const Instance* instance, int32_t segment, bool previous)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, segment, previous);
    // Without a matrix the instance's own height for the same frame is used.
    return matrix ? int16_t(matrix->t[2]) : (previous ? instance->oldPosition.z : instance->position.z);
}

// The flags that the depth d of segment 1 and the bottom distance b give.
uint32_t DepthFlags(const WaterCheck* check, int32_t d, int32_t b)
{
    // The flags are tested separately and can overlap. With a start height of 100 and a wading
    // depth of 60, a depth of -80 is both at the surface and deep; a depth of exactly 0 is neither
    // at the surface nor above.
    uint32_t result = 0;
    if (b > -check->step)
        result |= WATER_NEAR_BOTTOM;
    if (-check->startHeight < d && d < 0)
        result |= WATER_AT_SURFACE;
    if (d < -check->wadingDepth)
        result |= WATER_DEEP;
    if (d > 0)
        result |= WATER_ABOVE;
    return result;
}

} // namespace

void Physics_ProbeRecordingWater(Instance* instance, CollideProbe* probe)
{
    GameTracker* tracker = Game_GetTracker();
    const uint32_t saved = tracker->gameFlags;
    tracker->gameFlags |= GAME_FLAG_PROBE_WATER;
    Physics_Probe(instance, probe);
    // Puts back this one bit alone, so other flags changed during the probe survive, and a caller
    // that had the bit set keeps it.
    tracker->gameFlags = (tracker->gameFlags & ~GAME_FLAG_PROBE_WATER) | (saved & GAME_FLAG_PROBE_WATER);
}

uint32_t Physics_CheckWater(Instance* instance, WaterCheck* check, uint32_t flags)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    // An instance whose unit has no level is treated as having no water.
    const int32_t water = level ? Stream_GetWaterLevel(level, instance) : WATER_NONE;
    check->waterLevel = water;
    uint32_t result = 0;
    if (water == WATER_NONE || water == WATER_ALL) {
        // Just above a surface that is nowhere, or deep under one that is everywhere; with no
        // surface to cross, no crossing is told.
        const int32_t d = water == WATER_NONE ? 1 : WATER_UNMEASURED;
        check->depth = int16_t(d);
        check->bottom = WATER_UNMEASURED;
        result = DepthFlags(check, d, WATER_UNMEASURED);
    } else {
        const int32_t segment1 = SegmentZ(instance, 1, false);
        const int32_t d = segment1 - water;
        int32_t b = SegmentZ(instance, 0, false) - water;
        if (check->mode) {
            const MathMatrix* matrix = Collide_SegmentMatrix(instance, 1);
            MathVector start = matrix ? MathVector{int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])}
                                      : instance->position;
            start.z = int16_t(start.z + check->startHeight);
            // With a start height of 100 and a step of 50 the ray runs from 100 above segment 1 to
            // 100 below it.
            MathVector end = {start.x, start.y, int16_t(start.z - 4 * check->step)};
            CollideProbe probe{};
            probe.start = &start;
            probe.end = &end;
            probe.flags = PHYSICS_PROBE_ALL;
            Physics_ProbeRecordingWater(instance, &probe);
            b = start.z - end.z;
        }
        check->depth = int16_t(d);
        check->bottom = int16_t(b);
        // A given velocity decides the direction; otherwise the change in position does.
        const bool movingDown =
            check->velocity ? check->velocity->z < 0 : instance->position.z < instance->oldPosition.z;
        const bool movingUp = check->velocity ? check->velocity->z > 0 : instance->position.z > instance->oldPosition.z;
        result = DepthFlags(check, d, b);
        // Old and new heights are both held against the present water level, so a surface that
        // moves past a resting instance is no crossing. With water at 0, going from 10 to -5 while
        // moving down enters.
        if (instance->position.z < water && instance->oldPosition.z >= water && movingDown) {
            result |= WATER_ENTERED;
            Signal_RunUnitEnter(instance);
        }
        const int32_t previous1 = SegmentZ(instance, 1, true);
        // Entering goes by the instance's position but leaving by segment 1, and no direction of
        // movement is asked for here.
        if (segment1 >= water && previous1 < water) {
            result |= WATER_LEFT;
            Signal_RunUnitExit(instance);
        }
        if (instance->position.z >= water && instance->oldPosition.z < water && movingUp)
            result |= WATER_ROSE_OUT;
        // Sinking is segment 1 passing the wading depth: with water at 0 and a wading depth of
        // 200, from -190 to -210.
        if (segment1 < water - check->wadingDepth && previous1 >= water - check->wadingDepth && movingDown)
            result |= WATER_SANK;
    }
    check->flags = result;
    if (flags & PHYSICS_POST) {
        Instance_Post(instance, MSG_WATER, ConsoleAddressOf(check));
        Fx_TrackGroundPlane(instance);
    }
    return result;
}

void Physics_Bob(MathVector* position, int32_t* phase, int32_t depth, int32_t t, int32_t amplitude)
{
    // The swing grows with depth up to 3072 below the surface: amplitude 48 at depth -1536 gives
    // 24.
    const int32_t e = -(amplitude * std::min(std::max(depth, -3072), 0)) / 3072;
    // The phase advances by t times 4096 over the multiplier, so a multiplier of 4096 advances it
    // by t.
    const uint32_t multiplier = uint32_t(Game_GetTracker()->frameTimeMultiplier);
    *phase += int32_t(Div_Unsigned(uint32_t(t) * 4096u, multiplier));
    // One turn is taken off at most, so an advance must stay within 4096 for the phase to remain
    // in range.
    if (*phase >= 4097)
        *phase -= 4096;
    // The phase runs on above the water too, but the height is left alone there. The swing is
    // added to the current height, so successive calls accumulate.
    if (depth < 0)
        position->z = int16_t(position->z + Hasm_Cos(*phase) * e / 4096);
}
