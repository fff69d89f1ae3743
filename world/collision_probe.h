// Probes: what the segment from a start to an end point hits first, in the terrain of the loaded
// units and among the hit primitives of live instances. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "world/collision_shapes.h"
#include "world/collision_terrain.h"

#include <array>
#include <cstdint>

struct GameTracker;
struct HitPrim;
struct Instance;
struct Level;
struct MathMatrix;
struct Model;
struct Object;

enum CollideKind : int16_t {
    COLLIDE_NONE = 0,
    COLLIDE_SPHERE = 1,
    COLLIDE_MODEL_FACE = 2,
    COLLIDE_TERRAIN_FACE = 3,
    COLLIDE_BOX = 5,
};

// Probe flags.
constexpr uint32_t PROBE_TERRAIN = 0x01;
constexpr uint32_t PROBE_SET_B = 0x02;      // with PROBE_FIXED_SETS
constexpr uint32_t PROBE_SET_A_OR_C = 0x04; // set A with PROBE_FIXED_SETS, else set C
constexpr uint32_t PROBE_PLAYER_LISTS = 0x08;
constexpr uint32_t PROBE_FIXED_SETS = 0x10;
constexpr uint32_t PROBE_NO_SPHERES = 0x20;
constexpr uint32_t PROBE_SKIP_FLAGGED = 0x40; // instances whose object flags have 0x40
constexpr uint32_t PROBE_ADMIT_TREES = 0x80;
constexpr uint32_t PROBE_ADMIT_SECOND = 0x100;

// Instance flags a probe reads.
constexpr uint32_t INSTANCE_PROBE_IGNORED = 0x40; // set by the prober for itself and its children
constexpr uint32_t INSTANCE2_NOT_COLLIDING = 0x24000000;
constexpr uint32_t INSTANCE2_NO_PAIRS = 0x24040000;
constexpr uint32_t OBJECT_PROBE_SKIPPED = 0x40;

constexpr int32_t CATEGORY_SET_SIZE = 8;
using CategorySet = std::array<int32_t, CATEGORY_SET_SIZE>;
constexpr CategorySet CATEGORY_SET_A = {12, 13, 14, 15, 28, 29, 30, 31};
constexpr CategorySet CATEGORY_SET_B = {4, 5, 6, 7, 20, 21, 22, 23};
constexpr CategorySet CATEGORY_SET_C = {10, 11, 14, 15, 26, 27, 30, 31};
constexpr int32_t CATEGORY_PLAYER_FIRST = 16; // lists 16 to 31 meet the player

// The caller fills the request fields; the probe the results.
struct CollideProbe {
    int16_t kind;  // result: CollideKind
    int16_t index; // result: the tree index, or the primitive's segment
    void* what;    // result: the TerrainFace, or the primitive's shape
    void* where;   // result: the level, or the instance
    MathVector normal;
    MathVector* end;    // request; on a hit it becomes the contact
    MathVector* start;  // request
    MathVector contact; // result of instance hits: in the segment's space
    uint32_t flags;     // request: PROBE_*
    Instance* instance; // request: the prober, which also receives the water crossing
};

PlaneMode Collide_PlaneMode(const GameTracker* tracker);

void Collide_Probe(CollideProbe* probe, Level* level);
// The segment test over the trees of one terrain (sides bit 0: faces crossed from behind too).
const TerrainFace* Collide_SegmentTerrain(const Terrain* terrain, CollideProbe* probe, int32_t sides, int16_t* backHit,
                                          uint32_t ignoreMask, uint32_t acceptMask, TerrainHit* out);
// The crossing test against one face of the tree.
int32_t Collide_SegmentFaceTerrain(const Terrain* terrain, const BspTree* tree, MathVector* end,
                                   const MathVector* start, const TerrainFace* face, uint32_t ignoreBits,
                                   int32_t sides);
void Collide_ProbeInstanceBounds(CollideProbe* probe, Instance* instance);
void Collide_ProbeInstance(CollideProbe* probe, Instance* instance);

// The instance's current model and its hit primitives, or null (count 0) when it has none.
const Model* Collide_CurrentModel(const Instance* instance);
HitPrim* Collide_CurrentPrims(const Instance* instance, int32_t* count);
// The current (or previous) matrix of a segment, null without matrices or beyond the model.
const MathMatrix* Collide_SegmentMatrix(const Instance* instance, int32_t segment, bool previous = false);
// A model's face corners and normal, when they lie within its tables.
bool Collide_ModelFace(const Object* object, const Model* model, const HitFace* face, const MathVector* corners[3],
                       MathVector* normal);
// The box's working copy: the modelled bounds times the instance's scale.
void Collide_ScaleBox(HitBox* box, const Instance* instance);
