// Per-frame collision: instance pairs, instance spheres against the terrain of the loaded units
// and the signal faces that instances cross, each contact reported to the collide hooks with a
// CollisionInfo; the camera's unit; switching and moving an instance's hit primitives.
// Main thread only.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/core/math_types.h"
#include "platform/console_ptr.h"
#include "world/collision_shapes.h"

#include <cstddef>
#include <cstdint>

struct CameraState;
struct HitSphere;
struct Instance;
struct InstanceList;
struct Level;
struct StreamUnit;

// Pair codes: the receiver's primitive kind in the low byte, the hitter's in the high byte.
constexpr uint16_t PAIR_SPHERE_SPHERE = 0x101;
constexpr uint16_t PAIR_SPHERE_BY_FACE = 0x201;
constexpr uint16_t PAIR_FACE_BY_SPHERE = 0x102;
constexpr uint16_t PAIR_SPHERE_BY_BOX = 0x501;
constexpr uint16_t PAIR_BOX_BY_SPHERE = 0x105;
constexpr uint16_t PAIR_SPHERE_BY_TERRAIN = 0x301;

// Contact sides.
constexpr uint8_t SIDE_FACE_INTERIOR = 8; // the face's owner, and terrain
constexpr uint8_t SIDE_FACE_EDGE = 4;
constexpr uint8_t SIDE_SPHERE_INTERIOR = 2; // the sphere's owner against a model face
constexpr uint8_t SIDE_SPHERE_EDGE = 1;
constexpr uint8_t SIDE_BOX_OWNER = 2;
constexpr uint8_t SIDE_BOX_SPHERE = 8;

constexpr int32_t SIGNAL_FACES_PER_MOVE = 8;
constexpr int16_t SIGNAL_MONSTER_RAISE = 100;

// What a collide hook receives through the instance's collision pointer.
struct CollisionInfo {
    ConsolePtr<Level> level; // terrain contacts
    uint8_t side;            // SIDE_*; not set for sphere pairs
    uint8_t segment;         // of the receiver's primitive
    uint16_t code;           // PAIR_*
    ConsolePtr<void> receiverShape;
    ConsolePtr<void> hitterShape; // the TerrainFace for terrain
    ConsolePtr<Instance> receiver;
    ConsolePtr<void> hitter; // the hitter instance, or the BspTree for terrain
    MathVector point;        // a model-face pair's contact (face space), a box pair's box normal (box space)
    int16_t unused30;
    MathVector terrainContact; // tree coordinates
    int16_t unused38;
    MathVector push; // world units: the move that takes the receiver out
    int16_t treeIndex;
};
static_assert(sizeof(CollisionInfo) == 48 && offsetof(CollisionInfo, receiverShape) == 8 &&
              offsetof(CollisionInfo, point) == 24 && offsetof(CollisionInfo, push) == 40);

// One sphere against the terrain: its current centre (receives the pushed one) and the previous.
struct SphereTerrainRequest {
    CollideSphere* sphere;
    const MathVector* previous;
    uint32_t hook; // the collide hook's function word
    int32_t segment;
    Instance* instance;
    HitSphere* shape;
};

// The frame's passes.
void Collide_AllInstances(InstanceList* list);
void Collide_InstancesWithTerrain(InstanceList* list);
void Collide_InstancesWithSignals(InstanceList* list);

void Collide_BoundingPair(Instance* a, Instance* b);
int32_t Collide_SphereTerrain(SphereTerrainRequest* request, Level* level);
// Signal records of the unit's terrain crossed by start->end, at most max.
int32_t Collide_CollectSignalFaces(const MathVector* start, const MathVector* end, uint8_t** out, int32_t max,
                                   Level* level);
// The unit the camera stands in when it is not its target's, or null.
StreamUnit* Collide_FindCameraUnit(const CameraState* camera);

// The world normal of a contact; 1 when there is one.
int32_t Collide_GetHitNormal(const CollisionInfo* info, MathVector* out);

void Collide_DisableSegmentPrims(Instance* instance, int32_t segment);
void Collide_EnableSegmentPrims(Instance* instance, int32_t segment);
// ORs bits into the tree flags of a terrain contact's tree.
void Collide_SetTreeFlags(const CollisionInfo* info, uint16_t bits);
// The tree flag of terrain a blade or a hit sphere has struck.
constexpr uint16_t TREE_FLAG_STRUCK = 0x800;
void Collide_OffsetOldMatrices(Instance* instance, const MathVector* offset);
