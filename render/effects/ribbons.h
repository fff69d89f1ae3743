// Ribbons: swept trails behind a run of model segments. Each step a ribbon records where its
// segments are and emits soft-edged glow quads between the points recorded now and half a
// history ago; the quads fade on their own. One ribbon at a time may be the sole ribbon, whose
// quads spiral into a target point when it ends. Also the player's blade glow: three lightning
// arcs round the hand and the blade, and a spiral of sparkle sprites along it. Main thread only.
#pragma once

#include "render/effects/fx_records.h"
#include "render/effects/fx_tracker.h"

#include <cstddef>
#include <cstdint>

enum FxRibbonKind : uint8_t {
    FX_RIBBON_RANGE = 1, // a point a segment of the range
    FX_RIBBON_ENDS = 2,  // the first and the last segment only (the sole ribbon)
};

// A ribbon (record type 0); time in steps, negative until removed.
struct FxRibbon {
    FxRecord header;
    int16_t count;      // history capacity in points
    int16_t writeIndex; // next slot; -1 before the first record
    FxVertex* history;  // its own block of count points
    int16_t firstSegment, lastSegment;
    uint32_t colour1, colour2; // quad colour at birth and at death
    int16_t colourRate;        // 4096 / quadLife
    int16_t quadLife;          // steps
    int16_t startFade;         // 0 full colour
    int16_t fadeStep;
};

// The blade family's record as the glow reads it (the blade instance's family record).
struct BladeGlowRecord {
    uint8_t shown;
    uint8_t glowing;
    int16_t lengthFactor; // 0..4096
    int16_t variant;      // 1: the pale arc colour
    int16_t phase;        // 12-bit
    int32_t chargeTimer;
    int32_t chargeTotal;
    uint32_t spriteColour;
    uint32_t arcColour1, arcColour2;
    int16_t lengthExtension; // 0..4096
    int16_t glowTarget;
};
static_assert(sizeof(BladeGlowRecord) == 32 && offsetof(BladeGlowRecord, spriteColour) == 16 &&
              offsetof(BladeGlowRecord, lengthExtension) == 28);

FxRibbon* Fx_AddRibbon(Instance* instance, int32_t firstSegment, int32_t lastSegment, int32_t kind, int32_t time,
                       int32_t quadLife, int32_t startFade, uint32_t colour1, uint32_t colour2);
void Fx_ProcessRibbon(FxRecord* record, FxTracker* tracker);
void Fx_ProcessFadingPrim(FxPrim* prim, FxTracker* tracker);
void Fx_ProcessRibbonTip(FxPrim* prim, FxTracker* tracker);
// Refused while a sole ribbon exists; point (or null) is the target its quads aim at.
void Fx_StartSoleRibbon(Instance* instance, const MathVector* point, int32_t firstSegment, int32_t lastSegment);
void Fx_EndSoleRibbon(int32_t aimQuads, const Instance* instance);
FxRibbon* Fx_SoleRibbon();

// What the FX step and the records need of the ribbons.
void Fx_ResetSoleRibbonTarget();
void Fx_EndSoleRibbonStep();
// A ribbon record is being freed: its history goes, and the sole ribbon forgets it.
void Fx_ReleaseRibbon(FxRecord* record);
void Fx_ShiftRibbon(FxRecord* record, const MathVector* offset);

// The blade whose glow is drawn this frame, and the seed its arcs' randomness starts from.
void Fx_SetBladeInstance(Instance* instance);
// The blade kept for drawing, in the ribbons and in the FX state, is forgotten when it is this
// instance (it is being freed).
void Fx_ForgetBladeInstance(const Instance* instance);
void Fx_SetBladeSeed(uint32_t seed);
// Draws the glow of the blade set for this frame (then forgets it).
void Fx_DrawBladeGlow(PrimPool* pool, uint32_t* table, const MathMatrix* view);
void Fx_DrawBladeSparkles(Instance* blade, uint32_t* table, PrimPool* pool, const MathMatrix* view);
