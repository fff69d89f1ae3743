// Flash rings (and their screen-distortion form), segment beams, pulsing halos and lightning
// arcs: FX records drawn as screen-space glow strips built in the drawing pass from two strip
// builders, the halo strip (a quad pair coloured along its centre line and black at both edges)
// and the ring band of 32 slices. The blade glow reuses the lightning drawing. Main thread only.
#pragma once

#include "render/effects/fx_records.h"
#include "render/effects/fx_packets.h"

#include <cstdint>

struct FxFlashRing {
    FxRecord header;     // kind 0 glow ring, 1 distortion ring; time in steps
    int16_t centre[4];   // x, y, z, pad
    MathMatrix matrix;   // the ring's space when drawSegment < 0
    int16_t drawSegment; // >= 0: drawn in that segment's space
    int16_t spare;
    int32_t radius;                               // 20.12
    int32_t middleOffset, outerOffset;            // whole units
    int32_t startRadius, endRadius, changeRadius; // 20.12
    int32_t rate;                                 // 20.12 a step at a time factor of 4096
    int32_t rateAccel;
    int32_t z0, z1, z2;   // heights of the inner, middle and outer circle
    uint8_t displacement; // 0 for a glow ring
    uint8_t displacementCopy;
    uint8_t centreMode; // 0: the drawing segment's translation, else the stored centre
    uint8_t ownDepth;
    uint32_t colour, colourIn, colourOut;
};
constexpr int16_t FX_RING_FOREVER = -99;

// A segment beam (no process, lives until removed).
struct FxBeam {
    FxRecord header;
    int16_t segmentA, segmentB;
    uint32_t colour;
};

// A pulsing halo (no process); kind 1 takes the wide-screen scaling instead of the camera tilt.
struct FxHalo {
    FxRecord header;
    int16_t offset[3]; // from the owner's position
    int16_t radius, width, pulse, phase, phaseStep;
    int16_t fadeIn;  // counts 4096 down to 0
    int16_t fadeOut; // 0 not fading
    int16_t spare;
    uint32_t colour;
};

enum FxArcKind : uint8_t {
    FX_ARC_SEGMENTS = 0, // a segment of the owner to a segment of instance2
    FX_ARC_TO_POINT = 1, // a segment of the owner to a fixed point
    FX_ARC_POINTS = 2,   // two fixed points
};

// A lightning arc; time in steps, 0 or less no end.
struct FxArc {
    FxRecord header;
    int16_t phase, phaseStep;
    int16_t startOffset[3];
    int16_t segment1;
    Instance* instance2;
    int16_t endOffset[3];
    int16_t segment2;
    int16_t localSegment; // -1 none
    int16_t outerWidth, innerWidth, points, amplitude, jitter;
    uint32_t innerColour, outerColour;
};

FxFlashRing* Fx_AddFlashRing(Instance* instance, const MathVector* centre, const MathMatrix* matrix,
                             int32_t drawSegment, int32_t startRadius, int32_t endRadius, int32_t changeRadius,
                             int32_t middleOffset, int32_t outerOffset, int32_t rate, int32_t rateAccel, int32_t z0,
                             int32_t z1, int32_t z2, uint32_t colour, uint32_t colourOut, int32_t displacement,
                             int32_t time, int32_t ownDepth);
void Fx_ProcessFlashRing(FxRecord* record, FxTracker* tracker);
FxBeam* Fx_AddSegmentBeam(Instance* instance, int32_t segmentA, int32_t segmentB, uint32_t colour);
FxHalo* Fx_AddPulsingHalo(Instance* instance, int32_t radius, const MathVector* offset, int32_t width, int32_t pulse,
                          int32_t phaseStep, uint32_t colour);
void Fx_FadeOutPulsingHalos(Instance* instance);
FxArc* Fx_AddLightningArc(Instance* instance, int32_t time, int32_t phase, int32_t phaseStep, int32_t outerWidth,
                          int32_t innerWidth, int32_t points, int32_t amplitude, int32_t jitter, uint32_t innerColour,
                          uint32_t outerColour);
void Fx_UpdateLightningArc(FxArc* arc, Instance* instance1, int32_t segment1, const MathVector* offset1,
                           Instance* instance2, int32_t segment2, const MathVector* offset2, int32_t localSegment);
void Fx_ProcessLightningArc(FxRecord* record, FxTracker* tracker);

// The drawing of types 132 to 135, from the records' pass.
void Fx_DrawRingRecord(FxRecord* record, const MathMatrix* view, PrimPool* pool, uint32_t* table);
void Fx_DrawFlashRing(const MathMatrix* view, const MathVector* centre, const MathMatrix* M, int32_t rInner,
                      int32_t rMiddle, int32_t rOuter, int32_t z0, int32_t z1, int32_t z2, uint32_t colour,
                      int32_t ownDepth, PrimPool* pool, uint32_t* table);
void Fx_DrawDistortionRing(const MathMatrix* view, const MathVector* centre, const MathMatrix* M, int32_t rInner,
                           int32_t rMiddle, int32_t rOuter, int32_t z0, int32_t z1, int32_t z2, int32_t displacement,
                           int32_t ownDepth, PrimPool* pool, uint32_t* table);
void Fx_DrawSegmentBeam(const MathMatrix* view, uint32_t* table, const Instance* instance, int32_t segmentA,
                        int32_t segmentB, int32_t ignored, uint32_t colour, PrimPool* pool);
// Draws the halo; false when its fade-out ended and the record was freed.
bool Fx_DrawPulsingHalo(const MathMatrix* view, FxHalo* halo, PrimPool* pool, uint32_t* table);
void Fx_DrawArcRecord(FxArc* arc, const MathMatrix* view, PrimPool* pool, uint32_t* table);
void Fx_DrawLightningArc(const MathMatrix* view, uint32_t* table, const MathMatrix* localMatrix, int32_t phase,
                         const MathVector* start, const MathVector* end, int32_t outerWidth, int32_t innerWidth,
                         int32_t n, int32_t amplitude, int32_t jitter, uint32_t innerColour, uint32_t outerColour,
                         PrimPool* pool);
// One halo strip from p0 to p1 with half-widths o0 and o1; skipped outside 1..3071 or without room.
void Fx_EmitHaloQuads(uint32_t* table, int32_t index, const FxScreenPoint& p0, const FxScreenPoint& p1,
                      const FxScreenPoint& o0, const FxScreenPoint& o1, uint32_t colour0, uint32_t colour1,
                      PrimPool* pool);
// Three ring points at the angle and radii (their z preset), through the loaded transform.
void Fx_RingVectors(FxScreenPoint* out, int32_t angle, int32_t r0, int32_t r1, int32_t r2, int32_t z0, int32_t z1,
                    int32_t z2);
// The point through the loaded matrix becomes the translation; its depth / 4.
int32_t Fx_DepthOfPoint(const MathVector* point);
void Fx_ShiftFlashRing(FxRecord* record, const MathVector* offset);
