// Shatter: an instance's current model breaks into flying FX triangles, one a face, keeping each
// face's colour or texture and its lighting. Small models fly apart in four groups by the direction
// of each face from the centre; large ones in a group a segment (at most 60), away from the
// centre. Each group shares one moving FX matrix. The caller removes the instance. Main thread.
#pragma once

#include "engine/core/math_types.h"
#include "render/effects/fx_tracker.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct ModelFace;

// Shatter settings as object data holds them.
struct ShatterSettings {
    uint16_t flags;      // OR'ed into the call's flags
    int16_t sound;       // interface sound at the start, 0 none
    uint16_t speed;      // outward
    uint16_t rise;       // upward
    uint16_t spread;     // random spread of both speeds, 0 none
    uint16_t jitter;     // random amount added a piece to each velocity component, 0 none
    uint16_t life;       // steps
    int16_t faceDivisor; // every k-th face, k = faces / faceDivisor + 1; 0 every face
    uint16_t spinRange;  // spin random in -spinRange..spinRange - 1, 0 none
    int16_t fall;        // z acceleration
};
static_assert(sizeof(ShatterSettings) == 20 && offsetof(ShatterSettings, fall) == 18);

enum ShatterFlag : int32_t {
    SHATTER_NO_FLOOR = 0x10, // the pieces fall for ever
    SHATTER_SMALL = 0x20,    // always the four-group split
    SHATTER_UNLIT = 0x40,    // face colours as they stand
};
constexpr int32_t SHATTER_SEGMENT_MAP = 128; // segments the large split maps to groups
constexpr int32_t SHATTER_MAX_GROUPS = 60;

void Fx_ShatterSmall(Instance* instance, const MathVector* velocityOffset, const ShatterSettings* settings,
                     FxTracker* tracker, FxPrimProcess* process, int32_t flags);
void Fx_ShatterLarge(Instance* instance, const MathVector* velocityOffset, const ShatterSettings* settings,
                     FxTracker* tracker, FxPrimProcess* process, int32_t flags);
// Chooses the split by the segment count (fewer than 4 or SHATTER_SMALL: small).
void Fx_Shatter(Instance* instance, const ShatterSettings* settings, FxTracker* tracker, FxPrimProcess* process,
                int32_t flags, const MathVector* velocityOffset);
void Fx_ProcessShard(FxPrim* prim, FxTracker* tracker);
// The lit (or, for an unlit face, stored) colour word of a face with its GPU code.
uint32_t Fx_ShardColour(const ModelFace* face);
