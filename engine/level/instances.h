// Live game entities: the pool of 60 instances with its free list, the live list and its 32
// category lists, births from intros, from a creator and from saved data, kills and the free
// passes, the per-frame passes (process, post-collide, activation, proximity), messages,
// queries and parents. Main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/core/instance_flags.h"
#include "engine/level/level.h"
#include "engine/core/lists.h"
#include "engine/level/motion_records.h"
#include "engine/level/anim_records.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Intro;
struct Object;
struct Terrain;

constexpr int32_t INSTANCE_POOL_SIZE = 60;
constexpr int32_t INSTANCE_CATEGORY_COUNT = 32;
constexpr int32_t INSTANCE_FIRST_DYNAMIC_ID = 8192;
constexpr uint32_t INSTANCE_DEFAULT_PROXIMITY = 12000;
constexpr int32_t INSTANCE_Z_JUMP_LIMIT = 0x8000;

// Spline control flags.
constexpr uint16_t SPLINE_CONTROL_PLAY_TO = 0x1;
constexpr uint16_t SPLINE_CONTROL_CLIP = 0x2;

// Hit-primitive tags and kinds.
constexpr uint16_t HIT_TAG_FACE = 0x244D;
constexpr uint16_t HIT_TAG_SPHERE = 0x762F;
constexpr uint16_t HIT_TAG_BOX = 0x241D;
constexpr uint8_t HIT_KIND_SPHERE = 1;
constexpr uint8_t HIT_KIND_FACE = 2;
constexpr uint8_t HIT_KIND_BOX = 5;

struct HitPrim {
    uint16_t tag; // state and mask bytes
    uint8_t kind;
    uint8_t segment;
    ConsolePtr<uint8_t> shape;
};
static_assert(sizeof(HitPrim) == 8);

// One header per model of the object, then the primitives of all models.
struct HitTableModel {
    ConsolePtr<HitPrim> prims;
    int32_t count;
};
static_assert(sizeof(HitTableModel) == 8);

// A plane that cuts the instance's model: the drawing keeps the side its normal faces.
struct InstanceCutPlane {
    MathVector normal; // 4.12
    uint16_t flags;    // INSTANCE_CUT_*
    int32_t distance;
};
static_assert(sizeof(InstanceCutPlane) == 12);
constexpr uint16_t INSTANCE_CUT_ON = 0x1;
constexpr uint16_t INSTANCE_CUT_VALID = 0x2;
constexpr uint16_t INSTANCE_CUT_KEEP = 0x8;

struct Instance {
    ListNode category; // node of its category list
    ConsolePtr<Instance> next;
    ConsolePtr<Instance> previous;
    uint32_t serial;
    uint32_t flags;
    uint32_t flags2;
    ConsolePtr<Object> object;
    ConsolePtr<Intro> intro;
    ConsolePtr<uint32_t> objectData;
    ConsolePtr<uint8_t> introData;
    ConsolePtr<Instance> creator;
    uint32_t introWord;
    int32_t birthUnit;
    int32_t currentUnit;
    int32_t id;
    ConsolePtr<void> matrices;
    ConsolePtr<void> oldMatrices;
    uint8_t soundState[20];
    uint32_t proximityRadius;
    uint32_t proximityMask;
    MathVector position;
    uint8_t plane;
    uint8_t planeExtra;
    MathVector oldPosition;
    uint8_t oldPlane;
    uint8_t unused115;
    MathVector rotation;
    MathVector oldRotation;
    MathVector scale; // 4.12
    int16_t fade;     // 0-4096
    int32_t watchedId;
    ConsolePtr<HitTableModel> hitTable;
    uint32_t processHook; // function words of ObjectProcessHook and the others
    uint32_t collideHook;
    uint32_t postCollideHook;
    uint32_t queryHook;
    uint32_t messageHook;
    int16_t modelIndex;
    int16_t lightSegment;
    ConsolePtr<Instance> parent;
    ConsolePtr<Instance> firstChild;
    ConsolePtr<Instance> nextSibling;
    int32_t parentSegment;
    char name[16];
    AnimRecord anim;
    uint16_t splineControl;
    int16_t splineTarget;
    int16_t splineClipStart;
    int16_t splineClipEnd;
    int16_t light[4];
    int16_t savedZ[2];
    ConsolePtr<uint32_t> familyRecord; // the family's own record (a monster's starts with its flag word)
    ConsolePtr<void> collision;
    ConsolePtr<uint8_t> secondData;     // freed with the instance
    int32_t lastPositionMarker;         // -1 until motion has recorded a position
    ConsolePtr<void> standing;          // collision: what it stands on, null in the air
    int16_t standingUnit;               // collision: the unit and terrain section it stands on
    int16_t standingSection;            //
    uint32_t link;                      // the record it is linked to (a section moving it itself), 0 none
    ConsolePtr<Instance> requestTarget; // scripts' animation request: target, animation, frame, blend
    int16_t requestAnimation;           //
    int16_t requestFrame;               //
    int16_t requestBlend;               //
    int16_t requestFollowUp;            // posted after the request when positive
    int16_t modelAnimCounter;           // frames of its model's own animation
    int16_t sideCounter;                // signed: which side of its line it was last seen on
    uint8_t lightGroup;                 // of the material realm; set by terrain signals
    uint8_t spectralLightGroup;
    int16_t cachedFloorTree; // the ground check tries this BSP tree and face first
    int32_t cachedFloorFace; // -1 none
    int32_t floorFace;       // the face stood on, in its unit's terrain; -1 none
    int16_t floorTree;       // the BSP tree of that face
    int16_t floorPad;
    WaterCrossing waterCrossing;
    MathVector basePosition;                  // where a path from its object's model is played from
    int16_t basePad;                          //
    std::array<SplinePos, 3> splinePositions; // its own path positions: position, rotation, scale
    // The renderer's: the ambient colour, an extra light, the ground found under it, the fog
    // floor and the vertex-colour list.
    uint8_t ambient[3];
    uint8_t unusedAmbient;
    ConsolePtr<uint8_t> extraLight; // bytes 8, 9 and 10 its colour; null none
    MathVector extraLightDirection;
    int16_t extraLightWeight;
    MathVector groundPoint;
    MathVector groundNormal;
    int32_t probeFace; // the face of the last ground probe, -1 none
    ConsolePtr<Terrain> probeTerrain;
    int16_t fogFloor;
    int16_t probeTree;                  // the BSP tree of probeFace
    ConsolePtr<uint32_t> vertexColours; // one word a vertex; null none
    PhysicsState physics;
    int32_t previousFloorFace; // -1 none
    int32_t floorUnit;         // the unit of the floor face
    int32_t cachedFloorUnit;   // the unit of the cached floor face
    MathVector floorNormal;
    int16_t platformSegment;      // the segment of the platform stood on
    int32_t platformId;           // the platform instance stood on, 0 none
    MathMatrix platformPlacement; // the rider's pose relative to that segment
    MathVector lastGrounded;
    int16_t glyphWord; // a glyph's hold on it: a frozen monster's 4096 down to 0 in its last second
    InstanceCutPlane cutPlane;
    uint32_t drawHook; // function word of an InstanceDrawHook, 0 none
    // The water contact's last hit face: the current hit becomes it when the contact clears that
    // (null none).
    ConsolePtr<TerrainFace> previousWaterHit;
};
static_assert(offsetof(Instance, next) == 8 && offsetof(Instance, serial) == 16);
static_assert(offsetof(Instance, flags) == 20 && offsetof(Instance, object) == 28);
static_assert(offsetof(Instance, objectData) == 36);
static_assert(offsetof(Instance, position) == 100 && offsetof(Instance, hitTable) == 140);
static_assert(offsetof(Instance, anim) == 200 && offsetof(Instance, splineControl) == 380);
static_assert(offsetof(Instance, previousWaterHit) == 668);
static_assert(sizeof(Instance) == 672);

struct InstanceList {
    int32_t liveCount;
    ConsolePtr<Instance> first;
    ConsolePtr<struct InstancePool> pool;
    std::array<ListNode, INSTANCE_CATEGORY_COUNT> categories;
};
static_assert(sizeof(InstanceList) == 12 + 8 * INSTANCE_CATEGORY_COUNT);

struct InstancePool {
    uint32_t serial; // starts at 1
    int32_t freeCount;
    std::array<Instance, INSTANCE_POOL_SIZE> instances;
    ConsolePtr<Instance> freeHead;
};

// What the proximity message 0x200001 carries.
struct ProximityRecord {
    ConsolePtr<Instance> other;
    int32_t distance;       // 3-D
    MathVector local;       // the other in the sensor's eye frame: the direction for cone tests
    int16_t unused;         //
    int32_t groundDistance; // horizontal
    int32_t height;         // the other's height above the sensor
};
static_assert(sizeof(ProximityRecord) == 24 && offsetof(ProximityRecord, groundDistance) == 16);

void Instance_InitPool(InstanceList* list, InstancePool* pool);
Instance* Instance_TakeFree(InstanceList* list);
void Instance_InitFromObject(Instance* instance, Object* object, int32_t modelIndex);
void Instance_InsertInCategory(InstanceList* list, Instance* instance);

Instance* Instance_BirthFromIntro(Intro* intro, int32_t unitId);
Instance* Instance_BirthChild(Instance* creator, Object* object, int32_t modelIndex);
// From a saved record of an instance (type 1) or of an intro's instance (type 7) in the unit;
// usedUp is set when the birth used the record up (it was deleted).
Instance* Instance_BirthFromSave(const uint8_t* record, int32_t unitId, int32_t* usedUp);
Instance* Instance_BirthFromIntroSave(const uint8_t* record, int32_t unitId, int32_t* usedUp);
int32_t Instance_TestIntroBirth(Intro* intro, int32_t unitId);

void Instance_Kill(Instance* instance);
void Instance_KillIfAlive(Instance* instance);
void Instance_FreeDead(InstanceList* list, uint32_t introMask);
void Instance_Remove(InstanceList* list, Instance* instance, uint32_t introMask);
void Instance_RemoveTree(Instance* instance);

void Instance_ProcessAll(InstanceList* list);
void Instance_PostCollideAll(InstanceList* list);
void Instance_Activate(GameTracker* tracker);
void Instance_ProximityAll(InstanceList* list);
// Whether the point lies within radius (the instance's proximity radius when 0) of the
// instance; fills out with the distance and the point in the matrix's space.
int32_t Instance_ProximityCheck(Instance* instance, int32_t radius, const MathVector* point, ProximityRecord* out,
                                const MathMatrix* matrix);

uint32_t Instance_Post(Instance* instance, uint32_t id, uint32_t data);
uint32_t Instance_Query(Instance* instance, uint32_t code);
void Instance_Broadcast(Instance* sender, uint32_t typeMask, uint32_t id, uint32_t data);

Instance* Instance_FindById(int32_t id);
Instance* Instance_FindByNameAndIntro(int32_t unitId, const char* name, Instance* startAfter);
Instance* Instance_FindChild(Instance* parent, int32_t segment);
// The data of the first entry with the tag when it holds at least bytes, or null; entries are
// walked within the level's data.
const uint8_t* Instance_FindIntroData(const Instance* instance, uint16_t tag, uint32_t bytes);
// Where the walk of the instance's intro data must stop: the end of the block holding it, or
// null when no block is known.
const uint8_t* Instance_IntroDataEnd(const Instance* instance);
int32_t Instance_SameRoot(const Instance* a, const Instance* b);
int32_t Instance_IsInCurrentPlane(const Instance* instance, int32_t plane);
int32_t Instance_GetPlaneFade(const Instance* instance);

void Instance_AttachToParent(Instance* child, Instance* parent, int32_t segment);
void Instance_FollowParent(Instance* child);
// The child leaves its parent where it stands, keeping its world rotation and scale.
void Instance_DetachFromParent(Instance* child);
void Instance_UpdateChildren(Instance* instance);
void Instance_GetIntroSpline(Instance* instance); // intro data tag 18 into the model index
int32_t Instance_GetSplineFrame(Instance* instance);

void Instance_ApplyPlaneFlags(Instance* instance);
void Instance_WakeIfAsleep(Instance* instance);
void Instance_Sleep(Instance* instance);

void Instance_RunObjectEffects(Instance* instance);
// Keylist events: sounds and effect commands; other events keep the section's proposed time.
int32_t Instance_AnimEventDefault(AnimRecord* record, int32_t section, int32_t kind, int32_t subKind, int32_t dataWord,
                                  uint32_t callbackData);
