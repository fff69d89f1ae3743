// Drawing services of the scene code that the effects use on instances: the glow of a colour
// cycle and the plane-cut fade of a plane fade over an instance's model, the screen point of a
// model segment, halos on one segment or stretched between two, and the wide-screen scaling of
// a short vector (a model's vertices in world space, Draw_ModelWorldVertices, is in
// effects/instance_effect_calls.cpp). Main thread only (display pass).
#pragma once

#include "engine/core/math_types.h"
#include "engine/level/render_calls.h"

#include <cstdint>

struct Instance;
struct PrimPool;

// The fields of a colour-cycle record that its glow reads and advances.
struct InstanceGlowFields {
    uint32_t* clock;         // ms, advanced here
    const uint32_t* colours; // colourCount words
    uint32_t* colour;        // the blended colour, written here
    int32_t colourCount;
    int32_t perColour; // ms
    int32_t size, size2;
    int32_t segmentCount; // 1: one glow at firstSegment
    int32_t segmentSpan;
    int32_t firstSegment;
    int32_t fadeIn, fadeOut; // ms
    int32_t time;            // ms left, negative unlimited
};

// The fields of a plane-fade record that its drawing reads.
struct InstancePlaneFadeFields {
    MathVector normal; // kind 0's own plane
    int32_t distance;
    uint32_t colour;
    int32_t kind; // 0 its own plane, 1 the instance's cut plane, 2 that plane in world space (sparks)
};

// The colour cycle's glow on an instance drawn this frame; gives the pool's new next free
// address (also stored), or null when the instance was not drawn.
uint8_t* Draw_InstanceGlowOf(Instance* instance, const MathMatrix* viewMatrix, PrimPool* pool, uint32_t* table,
                             const InstanceGlowFields& glow);
// The model cut at the plane: the cut line (kinds 0, 1) or sparks along it (kind 2).
void Draw_InstancePlaneFadeOf(Instance* instance, const MathMatrix* viewMatrix, uint8_t* workBuffer, PrimPool* pool,
                              uint32_t* table, const InstancePlaneFadeFields& fade);
// The screen point of the segment's origin (x low, y high); gives its ordering-table depth.
int32_t Draw_SegmentScreenPoint(const Instance* instance, const MathMatrix* viewMatrix, int32_t segment,
                                uint32_t* screenXY);
// A halo on one segment; gives the pool's next free address in every case.
uint8_t* Draw_SegmentGlow(const Instance* instance, int32_t segment, PrimPool* pool, uint32_t* table, uint32_t colour,
                          int32_t size1, int32_t size2);
// A halo stretched from segment a to segment b.
uint8_t* Draw_TwoSegmentGlow(const Instance* instance, int32_t segmentA, int32_t segmentB, PrimPool* pool,
                             uint32_t* table, uint32_t colour, int32_t size);
// Scales x, y and z in place by 8 / 5 (512 / 320, the screen's width over its 4:3 width),
// truncating toward zero.
void Draw_ScaleVectorWide(MathVector* vector);
