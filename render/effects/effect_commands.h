// Effect commands: the 4-byte {kind, a, b, c} commands that objects' effect lists, event scripts
// and animation events carry, turned into FX records, weather, pad vibration or a shatter. Most
// kinds name a row of a table of the registered "particle" object, whose data block starts with
// the seven table addresses below. A missing table, row, child or object makes nothing; so does an
// unknown kind. The interpreter keeps no state. Main thread only.
#pragma once

#include "platform/console_ptr.h"
#include "render/effects/fx_records.h"
#include "render/effects/rings.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct Object;

enum EffectCommandKind : uint8_t {
    FXC_NOTHING = 0,
    FXC_SEGMENT_SPARKS = 1,
    FXC_GLOW = 2,
    FXC_GLOW_RUN = 3,
    FXC_EMITTER = 5,
    FXC_RIBBON = 6,
    FXC_COLOUR_CYCLE = 7,
    FXC_GLYPH_TRIGGER = 8,
    FXC_WEATHER_RATE = 10,
    FXC_WEATHER_AMOUNT = 11,
    FXC_QUERIED_EMITTER = 12,
    FXC_BEAM = 13,
    FXC_LIGHTNING = 14,
    FXC_EVENT_FLASH_RING = 15,
    FXC_SCREEN_TINT = 16,
    FXC_SHATTER = 17,
    FXC_FLASH_RING = 18,
    FXC_SMALL_MOTOR = 19,
    FXC_LARGE_MOTOR = 20,
    FXC_RUMBLE = 21,
};
constexpr int32_t FXC_KIND_COUNT = 22;

struct EffectCommand {
    uint8_t kind, a, b, c;
};
static_assert(sizeof(EffectCommand) == 4);

// The particle object's table rows, as its data block holds them.
struct FxEmitterRow {
    uint16_t size;
    uint8_t birthAllowed; // may run from an object's effect list
    uint8_t kind;         // FxEmitterKind
    uint16_t spread;
    uint8_t segment; // unless the command gives one
    uint8_t segment2;
    int16_t velocity[3];
    uint8_t colourMode; // 1 spectral swap, 2 red and blue exchanged with the type-6 blade
    uint8_t fixedVelocity;
    int8_t accel[3];
    uint8_t ownTextures;  // textures of the instance's object, not the particle object's
    uint32_t startColour; // low 24 bits; the top byte is the texture's model index
    uint32_t endColour;   // low 24 bits; the top byte is the texture entry - 1, 0xFF untextured
    uint16_t time;        // unless the command gives one
    uint8_t life;
    uint8_t useChild;
    uint16_t startFade;
    int16_t fadeStep; // -1: spread over the life
    int8_t rate;
    uint8_t wobble;
    uint16_t shrinkRate;
    int16_t offset[3];
    uint16_t startScale;
};
static_assert(sizeof(FxEmitterRow) == 48 && offsetof(FxEmitterRow, colourMode) == 14 &&
              offsetof(FxEmitterRow, startColour) == 20 && offsetof(FxEmitterRow, time) == 28 &&
              offsetof(FxEmitterRow, rate) == 36 && offsetof(FxEmitterRow, offset) == 40);

struct FxRibbonRow {
    uint8_t unused0;
    uint8_t birthAllowed;
    int8_t firstSegment, lastSegment;
    int8_t kind; // FxRibbonKind
    uint8_t useChild;
    uint16_t time;
    uint16_t quadLife;
    uint16_t startFade;
    uint32_t colour1, colour2;
};
static_assert(sizeof(FxRibbonRow) == 20 && offsetof(FxRibbonRow, colour1) == 12);

struct FxColourCycleRow {
    uint8_t birthAllowed;
    uint8_t firstSegment, secondSegment;
    uint8_t mode; // 0, 1 one glow; 2 stretched between two segments; 3 and up a run of segments
    uint8_t colourIndex;
    uint8_t useChild;
    uint8_t colourCount;
    uint8_t spare;
    uint32_t period; // frames
    int16_t size, size2;
    int32_t lifetime; // frames; > 0 sets a lifetime
    int16_t fadeIn;   // frames
    uint16_t fadeOut; // frames
};
static_assert(sizeof(FxColourCycleRow) == 24 && offsetof(FxColourCycleRow, lifetime) == 16);

struct FxLightningRow {
    uint8_t colourMode; // 1 red and blue exchanged with the type-6 blade
    uint8_t useChild;
    uint16_t time; // 0 the row is off
    uint16_t startPhase, phaseStep;
    int16_t startOffset[3];
    int8_t firstSegment, secondSegment;
    int16_t endOffset[3];
    int8_t localSegment; // -1 none
    uint8_t points;
    uint16_t outerWidth, innerWidth, amplitude, jitter;
    uint32_t innerColour, outerColour;
};
static_assert(sizeof(FxLightningRow) == 40 && offsetof(FxLightningRow, endOffset) == 16 &&
              offsetof(FxLightningRow, innerColour) == 32);

struct FxFlashRingRow {
    uint8_t unused0;
    uint8_t useChild;
    uint16_t time;
    int16_t offset[3];
    uint16_t drawSegment;   // unless the command gives one
    int8_t positionSegment; // unless the command gives one
    uint8_t ownDepth;
    int16_t startRadius, middleOffset, outerOffset, endRadius, changeRadius;
    int32_t rate; // whole units a step
    int32_t rateAccel;
    int16_t heights[3];   // inner, middle, outer circle
    uint8_t displacement; // 0 a glow ring
    uint8_t centreMode;   // 0 the drawing segment's translation, else the stored centre
    uint32_t colour, outerColour;
};
static_assert(sizeof(FxFlashRingRow) == 48 && offsetof(FxFlashRingRow, rate) == 24 &&
              offsetof(FxFlashRingRow, heights) == 32 && offsetof(FxFlashRingRow, colour) == 40);

struct FxTintRow {
    int16_t unused0;
    int16_t fadeIn;  // steps
    uint32_t colour; // FX_COLOUR_SUBTRACTIVE selects subtractive blending
    int16_t hold, fadeOut;
};
static_assert(sizeof(FxTintRow) == 12);

// The head of the particle object's data block: each table's address, 0 none.
struct ParticleTables {
    ConsolePtr<FxEmitterRow> emitters;
    ConsolePtr<FxRibbonRow> ribbons;
    ConsolePtr<FxColourCycleRow> colourCycles;
    ConsolePtr<FxLightningRow> lightning;
    ConsolePtr<FxFlashRingRow> flashRings;
    ConsolePtr<FxTintRow> tints;
    ConsolePtr<uint32_t> colours;
};
static_assert(sizeof(ParticleTables) == 28);

// The makers of the table rows; fromBirthList refuses rows not allowed in effect lists.
FxEmitter* Fx_AddEmitterFromTable(Instance* instance, int32_t row, int32_t segment, int32_t time,
                                  int32_t fromBirthList);
FxColourCycle* Fx_AddColourCycleFromTable(Instance* instance, int32_t row, int32_t b, int32_t c, int32_t fromBirthList);
FxArc* Fx_AddLightningFromTable(Instance* instance, int32_t row, int32_t segment1, int32_t segment2);
FxFlashRing* Fx_AddFlashRingFromTable(Instance* instance, int32_t row, int32_t positionSegment, int32_t drawingSegment);
// The spawn callback of the queried emitter: a random horizontal direction and speed out of the
// emitter's velocity, spread over its particle life (none when the life is 0).
void Fx_RandomVelocity(FxPrim* prim, Instance* instance, FxEmitter* emitter, FxTracker* tracker);
// The monsters' colour of an index (1 and below, 2..5, 6 and above).
uint32_t Fx_ColourFromTable(int32_t index);
