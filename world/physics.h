// Physics: the routines object code calls from its process hooks. Integration of velocity and
// acceleration by the frame time (4.12, 4096 = one 30 Hz step), probes from segments and points
// against the world, the ground check with its slopes, sliding and floor-face tracking, riding
// platforms, wall, ledge, drop and water checks. Results come back as return values and as
// messages posted to the instance itself. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct CollideProbe;
struct Instance;
struct PlatformArgs;
struct TerrainFace;

// Check flags.
constexpr uint32_t PHYSICS_STORE = 0x1;
constexpr uint32_t PHYSICS_POST = 0x2;
constexpr uint32_t PHYSICS_MOVE = 0x4;
constexpr uint32_t PHYSICS_KEEP_PRIMS = 0x8; // a platform ride leaves the hit primitives

// Ground check results.
constexpr uint32_t GROUND_ON = 0x1;
constexpr uint32_t GROUND_RIDING = 0x10000;
constexpr uint32_t GROUND_NEW_FACE_TREE0 = 0x80000;
constexpr uint32_t GROUND_SLIDING = 0x100000;

// Probe flags of the physics probes.
constexpr uint32_t PHYSICS_PROBE_ALL = 63;
constexpr uint32_t PHYSICS_PROBE_INSTANCES = 62;
constexpr uint32_t PHYSICS_PROBE_TERRAIN = 1;

// Wall and ledge result flags.
constexpr uint32_t WALL_FOUND = 0x2;
constexpr uint32_t WALL_FLOOR_ABOVE = 0x4;
constexpr uint32_t WALL_SEGMENT_HIT = 0x8;
constexpr uint32_t WALL_STEEP_FACE = 0x20000; // a barrier: the wall ahead is a steep-wall face

// Terrain attribute bits the checks read.
constexpr uint16_t FACE_ATTRIBUTE_CLIMBABLE = 0x80;
constexpr uint16_t FACE_ATTRIBUTE_GRAB = 0x200;
constexpr uint16_t FACE_ATTRIBUTE_STEEP_WALL = 0x1000;

// Instance bits of the ground fields.
constexpr uint32_t INSTANCE2_PLATFORM_RIDDEN = 0x80; // on the platform
constexpr uint32_t INSTANCE2_RIDER_MOVED = 0x8;
constexpr uint32_t INSTANCE2_RECORDS_GROUND = 0x40;
constexpr uint32_t INSTANCE_GROUNDED_RECORDED = 0x8000000;
constexpr uint32_t OBJECT_PLATFORM = 0x400;

constexpr int32_t PHYSICS_PLAYER_STEP = 128; // the player rises at most this much a check
constexpr int32_t PHYSICS_SLIDE_STEP = 48;

struct GroundCheck {
    int16_t above;      // probe start above the position
    int16_t below;      // probe end below it
    MathVector offset;  // result: to the contact
    int16_t slopeLimit; // the lowest standable normal z
};
static_assert(sizeof(GroundCheck) == 12);

// The wall and ledge request.
struct WallCheck {
    int16_t height;
    int16_t forward;
    int16_t reach;
    MathVector offset;
    ConsolePtr<MathVector> wallNormal;
    ConsolePtr<MathVector> upperNormal;
    ConsolePtr<MathVector> contact; // x, y from the probe start, z the top's height
    ConsolePtr<void> face;          // the wall ahead's face (kinds 2, 3 and 5)
    int16_t heading;
    int16_t unused30;
    uint32_t flags; // WALL_*
};
static_assert(sizeof(WallCheck) == 36 && offsetof(WallCheck, wallNormal) == 12 && offsetof(WallCheck, flags) == 32);
using LedgeCheck = WallCheck;

struct DropCheck {
    int16_t x, y; // ahead, in the instance's frame
    int16_t depth;
    int16_t slopeLimit;
    int16_t above;
};
static_assert(sizeof(DropCheck) == 10);

constexpr int16_t GROUND_BELOW_RELATIVE = 0x10;
constexpr int16_t GROUND_BELOW_ROTATED = 0x20;
constexpr int16_t GROUND_BELOW_WATER = 0x40;

struct GroundBelow {
    MathVector point;
    int16_t flags;
    int16_t depth;
    int16_t heightChange;               // result
    int16_t contactZ;                   // result
    int16_t treeIndex;                  // result, -1 none
    ConsolePtr<const TerrainFace> face; // result
};
static_assert(sizeof(GroundBelow) == 20);

// Water check flags.
constexpr uint32_t WATER_NEAR_BOTTOM = 0x80;
constexpr uint32_t WATER_AT_SURFACE = 0x40;
constexpr uint32_t WATER_DEEP = 0x10;
constexpr uint32_t WATER_ABOVE = 0x20;
constexpr uint32_t WATER_ENTERED = 0x100;
constexpr uint32_t WATER_LEFT = 0x200;
constexpr uint32_t WATER_ROSE_OUT = 0x400;
constexpr uint32_t WATER_SANK = 0x800;

// The depth and bottom distance where the unit has no surface to measure from (its water height
// is a sentinel): the depth under a surface that is everywhere, and no bottom within reach.
constexpr int16_t WATER_UNMEASURED = -32767;

struct WaterCheck {
    int16_t mode; // nonzero: probe for the bottom
    int16_t wadingDepth;
    int16_t step;
    int16_t startHeight;
    ConsolePtr<MathLongVector> velocity;
    int16_t depth;  // result: segment 1 below the surface
    int16_t bottom; // result
    uint32_t flags; // result
    int32_t waterLevel;
};
static_assert(sizeof(WaterCheck) == 24 && offsetof(WaterCheck, velocity) == 8);

// Sliding results.
constexpr uint32_t SLIDE_BLOCKED = 0x2;
constexpr uint32_t SLIDE_ABOVE_BLOCKED = 0x4;
constexpr uint32_t SLIDE_GROUND = 0x4000;
constexpr uint32_t SLIDE_SOMETHING_ABOVE = 0x8000;

struct FloorSlide {
    MathVector move; // replaced by the distance to a blocking surface
    MathVector normal;
    MathVector normal2;
    int16_t segment;
    int16_t depth;
    int16_t height;
    int16_t offset; // replaced by the height of the last vertical probe's surface
    int16_t unused26;
    ConsolePtr<Instance> instance;
    int32_t dot;
};
static_assert(sizeof(FloorSlide) == 36 && offsetof(FloorSlide, instance) == 28);

struct SegmentWallCheck {
    int16_t segment;
    int16_t forward;
    int16_t height;
    int16_t reach;
    MathVector normal;
    MathVector normal2;
    MathVector angles;
    MathVector offset;
    int16_t angle;
    int16_t unused34;
    uint32_t flags;
};
static_assert(sizeof(SegmentWallCheck) == 40);

// Integration.
void Physics_Integrate(Instance* instance, MathVector* position, int32_t t);
void Physics_IntegrateRotated(Instance* instance, int32_t segment, int32_t t, int32_t keepHeight);
void Physics_StopAtSpeed(Instance* instance, int32_t x, int32_t y, int32_t z);
void Physics_SetForwardMotion(Instance* instance, int32_t speed, int32_t accel);
void Physics_SetForwardSpeed(Instance* instance, int32_t speed);
void Physics_SetHeadingSpeed(Instance* instance, int32_t heading, int32_t speed);
int32_t Physics_AccelForDistance(int32_t d, int32_t t);
int32_t Physics_SpeedForDistance(int32_t a, int32_t b);
void Physics_SetVector(int32_t x, int32_t y, int32_t z, MathVector* out);
// The instance's forward direction: local -y turned by Rx x Ry x Rz of its rotation.
void Physics_ForwardOf(const Instance* instance, MathVector* out);

// Probes.
void Physics_MarkTree(Instance* instance);
void Physics_UnmarkTree(Instance* instance);
void Physics_Probe(Instance* instance, CollideProbe* probe);
// A probe with the water crossing recorded while it runs (GAME_FLAG_PROBE_WATER set for it).
void Physics_ProbeRecordingWater(Instance* instance, CollideProbe* probe);
void Physics_ProbeAll(Instance* instance, MathVector* start, MathVector* end, CollideProbe* out);
int32_t Physics_IsSegmentClear(Instance* instance, const MathVector* a, const MathVector* b);
void Physics_ProbeSegmentOffsets(Instance* instance, const MathMatrix* position, const MathMatrix* rotation,
                                 CollideProbe* probe);
int32_t Physics_ProbeFromSegment(Instance* instance, const MathVector* start, const MathVector* end, int32_t segment);
int32_t Physics_ProbeInstancesFromSegment(Instance* instance, const MathVector* start, const MathVector* end,
                                          int32_t segment);
int32_t Physics_ProbeTerrainFromSegment(Instance* instance, const MathVector* start, const MathVector* end,
                                        int32_t segment);
int32_t Physics_IsClimbableHit(const CollideProbe* probe);
int32_t Physics_IsSpecialFace(const CollideProbe* probe);
// The attribute flags of a terrain-face hit, 0 for anything else.
uint16_t Physics_HitAttribute(const CollideProbe* probe);
int32_t Physics_UpdateFloorFace(Instance* instance, const GroundCheck* check);

// Ground and surroundings.
uint32_t Physics_CheckGround(Instance* instance, GroundCheck* check, uint32_t flags);
uint32_t Physics_RidePlatform(Instance* instance, PlatformArgs* args, uint32_t flags);
int32_t Physics_ProbeGroundBelow(Instance* instance, GroundBelow* request, int32_t mode);
int32_t Physics_ProbeDropAhead(Instance* instance, DropCheck* check, uint32_t flags);
uint32_t Physics_ProbeWallAhead(Instance* instance, WallCheck* check, uint32_t flags);
uint32_t Physics_ProbeLedge(Instance* instance, LedgeCheck* check, uint32_t flags);
uint32_t Physics_ProbeSegmentWall(Instance* instance, SegmentWallCheck* check, uint32_t flags);
void Physics_AlignToWall(Instance* instance, WallCheck* check, int32_t snap);
uint32_t Physics_SlideAlongFloor(Instance* instance, FloorSlide* slide, uint32_t flags);
uint32_t Physics_CheckWater(Instance* instance, WaterCheck* check, uint32_t flags);
void Physics_Bob(MathVector* position, int32_t* phase, int32_t depth, int32_t t, int32_t amplitude);
