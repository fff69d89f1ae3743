// The FX tracker: a fixed pool of 256 small effect primitives and 32 shared matrices, taken and
// recycled (the oldest live primitive when the pool is empty), stepped in whole 30 Hz steps (at
// most four a frame: the part of a step left over is kept, whole steps beyond four are dropped)
// and drawn once per drawn unit as GPU packets
// into the current ordering table. Longer-lived effects are FX records (fx_records.h), which make
// primitives through these calls. Main thread only: the game process steps, the display draws.
#pragma once

#include "engine/core/math_types.h"
#include "engine/level/render_calls.h"

#include <array>
#include <cstdint>

struct GameTracker;
struct Instance;
struct Object;
struct PrimPool;
struct FxPrim;
struct FxTracker;

constexpr int32_t FX_MATRIX_COUNT = 32;
constexpr int32_t FX_PRIM_COUNT = 256;
constexpr int32_t FX_MAX_STEPS = 4;          // a frame runs at most this many steps; more time is dropped
constexpr int32_t FX_STEP = 4096;            // one 30 Hz step of the frame time factor
constexpr int32_t FX_LAST_ENTRY = 3071;      // the ordering table's farthest entry
constexpr uint32_t FX_DRAW_ROOM = 40;        // a list stops drawing once the pool has less than this
constexpr int16_t FX_OFFSCREEN_FLOOR = 9999; // a weather particle's floor word after a frame not drawn

enum FxPrimFlag : uint32_t {
    FXP_TEXTURED = 0x1,
    FXP_STOPPED = 0x2,
    FXP_QUAD = 0x8,
    FXP_DEAD = 0x10,
    FXP_FOLLOW_SEGMENT = 0x20,
    FXP_SPIN = 0x80,
    FXP_FLOOR = 0x100,
    FXP_MIRROR_U = 0x1000,
    FXP_SCALED = 0x2000,
    FXP_FAR_DEPTH = 0x4000,
    FXP_DEPTH_BIAS = 0x8000,
    FXP_WORLD_SPACE = 0x10000,
    FXP_COLOUR_FADE = 0x40000,
    FXP_GLOW = 0x80000,
    FXP_DIE_OFFSCREEN = 0x400000,
    FXP_WEATHER = 0x800000,
    FXP_LINE = 0x1000000,
    FXP_BACKDROP = 0x2000000,
    FXP_NO_SCREEN_TEST = 0x4000000,
    FXP_KEEP_MATRIX = 0x8000000,
};

enum FxMatrixFlag : uint32_t {
    FXM_USED = 0x1,    // a live primitive used it during this step
    FXM_UPDATED = 0x2, // already spun during this step
    FXM_KEEP = 0x4,    // stays taken even when no primitive uses it
};

// In colour words: the flag bits of the top byte.
constexpr uint32_t FX_COLOUR_SUBTRACTIVE = 0x01000000;
constexpr uint32_t FX_COLOUR_SEMI_TRANSPARENT = 0x02000000;

// A link of the tracker's doubly linked lists: prev is the previous node or the list head; a head
// has prev null and next the first node. Insertion is at the head, so the tail is the oldest.
struct FxLink {
    FxLink* prev;
    FxLink* next;
};

// A matrix shared by the primitives of one group (shatter pieces, ripples).
struct FxMatrix {
    FxLink link;
    uint32_t flags;    // FXM_*
    MathMatrix matrix; // rotation and translation, handed to the matrix routines as it stands
};

struct FxVertex {
    int16_t x, y, z, w;
};

// A particle's first vertex words.
struct FxSpriteWords {
    int16_t size;
    int16_t scale; // 4096 = 1.0
    int16_t size2; // height; equal to size for a square sprite
    int16_t floorZ;
};

// One effect primitive. Positions are world units; colours are GPU colour words 0x00BBGGRR whose
// top byte holds a GPU code or the FX_COLOUR_* bits.
struct FxPrim {
    FxLink link;
    const uint8_t* texture; // a model's 16-byte texture record (FxTexture)
    uint32_t flags;         // FXP_*
    int16_t life;           // steps left; 0 dies at the next process; negative never ends
    FxPrimProcess* process;
    FxMatrix* matrix;
    // What a segment-following or segment-carried particle follows (FXP_FOLLOW_SEGMENT, the
    // emitters' kind 1, the random sparks): its instance and segment.
    Instance* owner;
    int32_t segment;
    uint32_t colour; // drawn, code byte included
    uint32_t startColour;
    uint32_t endColour; // also the second colour of a glow line
    int16_t colourProgress, colourRate;
    int16_t x, y, z;
    int16_t fadeStep;
    std::array<int16_t, 4> fade; // per corner, 0 full colour .. 4096 black; a particle's [0] is its progress
    union {
        FxVertex v0;
        FxSpriteWords sprite;
    };
    // v2.w's high byte is the x spin; v3.w's low and high bytes the y and z spins (FXP_SPIN);
    // v3.w is also the shrink rate of FXP_SCALED.
    FxVertex v1, v2, v3;
    int16_t vx, vy, vz;
    int16_t ax, ay, az;
};

struct FxTracker {
    std::array<FxMatrix, FX_MATRIX_COUNT> matrices;
    FxLink usedMatrices;
    FxLink freeMatrices;
    std::array<FxPrim, FX_PRIM_COUNT> prims;
    FxLink list3D;        // triangles, quads and lines drawn with a matrix
    FxLink listParticles; // camera-facing particles and sprites
    FxLink freePrims;
};

// A model's 16-byte texture record as the primitives read it.
struct FxTexture {
    uint8_t u0, v0;
    uint16_t clut;
    uint8_t u1, v1;
    uint16_t tpage;
    uint8_t u2, v2;
    uint16_t pad;
    uint32_t colour; // bits 24-25 the semi-transparency bits
};
static_assert(sizeof(FxTexture) == 16);

// The FX state the effect modules share.
struct FxState {
    FxTracker* tracker;
    FxPrim* oldestPrim;      // the live primitive recycled next, or null
    int16_t stepRemainder;   // 4096ths of a step carried to the next frame
    int16_t stepCount;       // steps the current pass stands for (count-downs use it)
    bool inStepLoop;         // while Fx_ProcessAll runs its steps
    int16_t windStrength;    // 15..40 once stepped
    int16_t windAngle;       // 768..1280 once stepped
    int16_t windX, windY;    // the wind vector
    int16_t weatherRate;     // weather particles, 0..about 768
    int16_t weatherAmount;   // rain streaks, 0..about 1024
    int16_t weatherTotal;    // the streaks' ramp, 0..4096
    Instance* bladeInstance; // the blade to draw this frame, or null
};
extern FxState g_Fx;

// The tracker of the running level.
FxTracker* Fx_GetTracker();

// Empties the tracker: both matrix lists and the three primitive lists, every matrix and prim
// free (the last array element the first free node), no oldest prim, the gauge rebuilt, the
// weather, the blade and the step remainder zeroed. No callback runs.
void Fx_InitTracker(FxTracker* tracker);
// A free prim, else the oldest live one cut from its list; its process, flags and matrix
// cleared. Null only when neither exists.
FxPrim* Fx_TakePrim(FxTracker* tracker);
// Pushes the prim at the head of the list; it becomes the oldest when there is none.
void Fx_AddPrimToList(FxLink* list, FxPrim* prim);
// Pushes at the head without touching the oldest (the 3D lines of emitters).
void Fx_PushPrim(FxLink* list, FxPrim* prim);
void Fx_KillPrim(FxPrim* prim, FxTracker* tracker);
// A free matrix marked used on the used list, or null.
FxMatrix* Fx_TakeMatrix(FxTracker* tracker);

// The particle object's (null: the registered "particle" object) textured glow sprite: texture
// entry faceIndex + 1 of model modelIndex. Nothing without the object or the prim; the caller
// links the prim.
void Fx_InitParticle(FxPrim* prim, const MathVector* position, Object* object, int32_t modelIndex, int32_t faceIndex,
                     const MathVector* velocity, const MathVector* acceleration, uint32_t colour, int32_t size,
                     int32_t life);
void Fx_ProcessParticle(FxPrim* prim, FxTracker* tracker);
void Fx_ProcessParticleAlias(FxPrim* prim, FxTracker* tracker);
// The prim's matrix turned about x, y and z by 4 x its signed spin bytes.
void Fx_SpinMatrix(FxPrim* prim);
// One step of life: a positive life counts down; at 0 the prim is killed and false returned.
bool Fx_AgePrim(FxPrim* prim, FxTracker* tracker);
// Velocity and acceleration, each 0 when null.
void Fx_SetMotion(FxPrim* prim, const MathVector* velocity, const MathVector* acceleration);
// One step of motion: the followed segment's translation, or (unless stopped) velocity plus
// acceleration and the position (a line's two points) plus velocity, stopping at the floor.
void Fx_MovePrim(FxPrim* prim);

// The frame's steps: every prim, matrix and record process, the weather and the wind.
void Fx_ProcessTracker(FxTracker* tracker, GameTracker* gameTracker);
// Every live prim into the pool and the table, then the FX records.
void Fx_DrawTracker(FxTracker* tracker, GameTracker* gameTracker, uint32_t* table, const MathMatrix* view);

// Texture record n of model m of the object (the object's textures marked in use), or null.
const uint8_t* Fx_ObjectTexture(Object* object, int32_t model, int32_t n);
// The registered object of that 8-character name, or null when not loaded.
Object* Fx_FindObject(const char* name);
// The translation of segment n of the instance's current (or previous) matrix set, or null.
const MathMatrix* Fx_SegmentMatrix(const Instance* instance, int32_t n, bool previous = false);
// colour a x (4096 - w) + b x w per channel (>> 12), top byte 0.
uint32_t Fx_BlendColour(uint32_t a, uint32_t b, int32_t w);
// colour x weight >> 12 per channel, top byte 0.
uint32_t Fx_ScaleColour(uint32_t colour, int32_t weight);
// n / d, or fallback when d is 0 (the effects' rates of a zero life or span).
int32_t Fx_Divide(int32_t n, int32_t d, int32_t fallback = 0);
