// Drawing services of the scene code that the effects use on instances: the glow of a colour
// cycle and the plane-cut fade of a plane fade over an instance's model, the screen point of a
// model segment, halos on one segment or stretched between two, and the wide-screen scaling of
// a short vector (a model's vertices in world space, Draw_ModelWorldVertices, is in
// effects/instance_effect_calls.cpp). Main thread only (display pass).
#pragma once

#include "engine/core/math_types.h"
#include "engine/level/render_calls.h"

#include <cstdint>

struct FxColourCycle;
struct FxPlaneFade;
struct Instance;
struct PrimPool;

// The colour cycle's glow on an instance drawn this frame, advancing the record's clock and
// blended colour; its time (ms left, negative unlimited) fades it out. Gives the pool's new next
// free address (also stored), or null when the instance was not drawn.
uint8_t* Draw_InstanceGlowOf(Instance* instance, const MathMatrix* viewMatrix, PrimPool* pool, uint32_t* table,
                             FxColourCycle* cycle);
// The model cut at the plane: the cut line (kinds 0, 1) or sparks along it (kind 2). Kind 0
// cuts at the record's own plane, the others at the instance's cut plane.
void Draw_InstancePlaneFadeOf(Instance* instance, const MathMatrix* viewMatrix, uint8_t* workBuffer, PrimPool* pool,
                              uint32_t* table, const FxPlaneFade* fade);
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
