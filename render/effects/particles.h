// One-shot particle makers that characters call (bursts, flashes, trails and spirals of sparks)
// and the water effects (rising bubbles that burst at the surface into a growing splat, the
// shrinking ripple of a face quad). Each takes prims from the FX tracker, fills and links them;
// their processes run in the FX step. Textures come from the registered "particle" and
// "waterfx_" objects. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "render/effects/fx_tracker.h"

#include <cstdint>

struct Instance;
struct ModelFace;

// A bubble's settings, as its caller passes them.
struct BubbleSettings {
    int16_t driftSteps;   // steps of horizontal drift
    int16_t smallestSize; // dies below this
    int16_t splatSize;    // a burst above this leaves a splat
    int16_t riseSpeed[2]; // top rise speed: [0] + rand % [1]
    int16_t shrink[2];    // shrink a step: [0] + rand % [1]
    int16_t startSize[2]; // [0] + rand % [1]
    int16_t textureCount; // texture entries to choose from
};
static_assert(sizeof(BubbleSettings) == 20);

// A particle of the particle object's face (face >= 0), else an untextured glow quad of the
// colour (a plain quad for colour 0); shrinkRate != 0 makes it shrink. Linked; null without a prim.
FxPrim* Fx_EmitParticle(const MathVector* position, const MathVector* velocity, const MathVector* acceleration,
                        int32_t shrinkRate, uint32_t colour, int32_t size, int32_t life, int32_t face);
// count particles drifting along the direction by k / 128 for k = count down to 1.
void Fx_EmitBurst(const MathVector* position, const MathVector* direction, const MathVector* acceleration,
                  int32_t count, uint32_t colour, int32_t size);
void Fx_EmitBurstFixed(const MathVector* position, const MathVector* direction, const MathVector* acceleration,
                       int32_t count, uint32_t colour, int32_t ignored);
// 63 sparks from this instance's segment along the other instance's segment's motion.
void Fx_EmitAlongSegment(Instance* instance, int32_t segment, Instance* otherInstance, int32_t otherSegment);
// A white flash that fades to black in 8 steps.
void Fx_EmitFlash(const MathVector* position);
// Now and then a spark that spirals in round the segment, brightening to green.
void Fx_EmitRandomSpark(Instance* instance, int32_t segment);
void Fx_ProcessRandomSpark(FxPrim* prim, FxTracker* tracker);
void Fx_EmitBubble(const MathVector* position, const MathVector* velocity, const MathVector* acceleration,
                   int32_t waterHeight, const BubbleSettings* settings);
void Fx_ProcessBubble(FxPrim* prim, FxTracker* tracker);
void Fx_ProcessGrowingSplat(FxPrim* prim, FxTracker* tracker);
// A quad of vertices 0, 1, 3, 2 of the array (8 bytes a vertex) at the position, with the
// matrix's rotation made identity; textured or flat as the face says.
void Fx_InitFaceQuad(FxPrim* prim, FxPrimProcess* process, FxMatrix* matrix, int32_t ignored, const ModelFace* face,
                     const int16_t* vertices, const MathVector* position, const MathVector* velocity,
                     const MathVector* acceleration, FxTracker* tracker, int32_t life);
void Fx_ProcessShrinkingQuad(FxPrim* prim, FxTracker* tracker);
