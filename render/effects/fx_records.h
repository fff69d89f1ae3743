// FX records: effects with state of their own (segment emitters, plane fades, colour cycles, screen
// tints; ribbons in ribbons.h, rings, beams, halos and arcs in rings.h), blocks of the memory pool
// on one singly linked list, each owned by an instance or none. The FX step runs their processes
// once per step; the FX drawing pass ends by drawing those of type 128 and up. They die by their
// own process or with their owner (Fx_RemoveInstanceEffects). Main thread only.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"
#include "render/effects/fx_tracker.h"

#include <cstdint>

struct FxRecord;
struct Instance;


enum FxRecordType : uint8_t {
    FX_RECORD_RIBBON = 0,
    FX_RECORD_EMITTER = 1,
    FX_RECORD_DRAWN = 128, // this type and up are drawn by the records' pass
    FX_RECORD_PLANE_FADE = 130,
    FX_RECORD_COLOUR_CYCLE = 131,
    FX_RECORD_FLASH_RING = 132,
    FX_RECORD_BEAM = 133,
    FX_RECORD_HALO = 134,
    FX_RECORD_ARC = 135,
    FX_RECORD_SCREEN_TINT = 136,
};

using FxRecordProcess = void(FxRecord* record, FxTracker* tracker);

struct FxRecord {
    FxRecord* next;
    FxRecordProcess* process; // or null
    Instance* instance;       // the owner, or null
    uint8_t type;             // FxRecordType
    uint8_t kind;             // per type
    int16_t time;             // lifetime; unit and negative values per type
};

using FxSpawnCallback = void(FxPrim* particle, Instance* instance, struct FxEmitter* emitter, FxTracker* tracker);

enum FxEmitterKind : uint8_t {
    FX_EMIT_MOTION = 0, // spread along the segment's motion since the previous frame
    FX_EMIT_CUBE = 1,   // a fixed cube spread; the particles then follow the segment
    FX_EMIT_TOWARD = 2, // spread toward segment2
    FX_EMIT_STREAK = 3, // streak lines aimed back at the segment
};
constexpr int16_t FX_EMITTER_SPECTRAL_SWAP = 1;
constexpr int16_t FX_EMITTER_FIXED_VELOCITY = 2;

// A segment emitter (type 1); time in steps, 0 or less never ends.
struct FxEmitter {
    FxRecord header;
    const uint8_t* texture; // or null (untextured)
    FxSpawnCallback* spawnCallback;
    FxPrimProcess* particleProcess; // null: Fx_ProcessParticle
    int16_t size, life, spread, shrinkRate;
    int16_t velocity[3]; // fixed, or the amplitude of a random one
    int16_t flags;       // FX_EMITTER_*
    int16_t accel[3];
    int16_t startScale;
    int16_t offset[3];
    int8_t segment;
    int8_t wobble; // 0 none, 1..4
    uint32_t startColour, endColour;
    int16_t startFade, fadeStep;
    int8_t rate; // particles a step; -n: one with a chance of 1 in n
    int8_t segment2;
};

// A plane fade (type 130); time is the total in milliseconds.
struct FxPlaneFade {
    FxRecord header;
    int32_t elapsed; // ms
    int16_t normal[3];
    int16_t spare;
    int32_t distance;
    uint32_t colour;
    const uint32_t* colours; // the inline list, or null
    int16_t colourCount;
    int16_t perColour; // ms
    // then, with two colours or more, the inline list of colourCount words
};

// A colour cycle (type 131); time in ms, -1 unlimited, counted down as it is drawn.
struct FxColourCycle {
    FxRecord header;
    uint32_t clock; // ms
    const uint32_t* colours;
    uint32_t colour;
    int16_t colourCount;
    int16_t perColour; // ms
    int16_t size, size2;
    uint8_t segmentCount; // 1: one glow at firstSegment
    uint8_t segmentSpan;
    int16_t firstSegment;
    int16_t fadeIn, fadeOut; // ms
    // then, with two colours or more, the inline list of colourCount words
};

// A screen tint (type 136), times in 256ths of a step.
struct FxScreenTint {
    FxRecord header;
    int32_t fadeInEnd, holdEnd, end;
    int32_t elapsed; // 16 x the same unit
    uint32_t colour; // FX_COLOUR_SUBTRACTIVE selects subtractive blending
};

// The list.
FxRecord* Fx_FirstRecord();
// Pushes the record at the head of the list.
void Fx_LinkRecord(FxRecord* record);
// A zeroed record of size bytes of the type, owned by the instance; not linked.
FxRecord* Fx_NewRecord(uint32_t size, uint8_t type, Instance* instance);
void Fx_FreeRecord(FxRecord* record);
// Back to an empty list without freeing, for a new run whose memory reset frees the records too.
void Fx_ForgetRecords();
void Fx_RemoveInstanceType1(Instance* instance);
// Every record with a process, once (the FX step).
void Fx_ProcessRecords(FxTracker* tracker);
void Fx_DrawRecords(const MathMatrix* view, uint8_t* workBuffer, PrimPool* pool, uint32_t* table);
// The world's re-origin and an object block's move, for what records hold.
void Fx_ShiftRecords(const MathVector* offset);
void Fx_RelocateRecordTextures(uint32_t oldAddress, uint32_t newAddress, uint32_t size);

// Segment emitters.
FxEmitter* Fx_AddSegmentEmitter(Instance* instance, int32_t segment);
FxEmitter* Fx_AddEmitterPresetA(Instance* instance, int32_t segment, int32_t time);
FxEmitter* Fx_AddEmitterPresetB(Instance* instance, int32_t ignored, int32_t segment);
FxEmitter* Fx_AddEmitterFromCommand(Instance* instance, int32_t segment, int32_t faceIndex, int32_t spread,
                                    int32_t rate);
void Fx_ProcessEmitter(FxRecord* record, FxTracker* tracker);
void Fx_ProcessSegmentParticle(FxPrim* prim, FxTracker* tracker);
void Fx_ProcessSegmentParticleDamped(FxPrim* prim, FxTracker* tracker);

// Plane fades and colour cycles.
FxPlaneFade* Fx_AddPlaneFade(Instance* instance, int32_t time, const uint32_t* colours, int32_t count, int32_t kind);
// The instance's cut plane through the point with the normal (4.12), and the green flash of two
// plane fades over it (kinds 2 and 1): a barrier the player passes.
void Fx_SetPlaneFlash(Instance* instance, const MathVector* normal, const MathVector* point);
FxColourCycle* Fx_AddColourCycle(Instance* instance, int32_t firstSegment, const uint32_t* colours, int32_t count,
                                 int32_t period, int32_t size, int32_t size2);
FxColourCycle* Fx_AddColourCycleTimed(Instance* instance, int32_t firstSegment, const uint32_t* colours, int32_t count,
                                      int32_t period, int32_t size, int32_t size2, int32_t frames);
FxColourCycle* Fx_AddColourCycleRange(Instance* instance, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                                      int32_t period, int32_t size);
void Fx_EndColourCycles(Instance* instance, int32_t frames);
void Fx_EndColourCycle(FxRecord* record, int32_t frames);

// A screen tint of the colour: fading in until fadeInEnd, held until holdEnd, faded out by end.
FxScreenTint* Fx_AddScreenTint(uint32_t colour, int32_t fadeInEnd, int32_t holdEnd, int32_t end);
