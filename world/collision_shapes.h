// The hit shapes of models as object files store them, and the exact tests between a moving
// sphere and a face, a box or a point, a segment and a box, that the probes and the per-frame
// passes share. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstddef>
#include <cstdint>

struct TerrainFace;

// HitPrim state (low byte of its tag) and mask (high byte) bits.
constexpr uint8_t PRIM_STATE_ON = 0x01;
constexpr uint8_t PRIM_STATE_HITTABLE = 0x04; // by other instances
constexpr uint8_t PRIM_STATE_PROBED = 0x08;
constexpr uint8_t PRIM_MASK_TERRAIN = 0x02;
constexpr uint8_t PRIM_MASK_INSTANCES = 0x04;
constexpr uint8_t PRIM_MASK_BOXES = 0x10;
constexpr uint8_t PRIM_MASK_SPHERES = 0x20; // and hittable by spheres
constexpr uint8_t PRIM_MASK_FACES = 0x40;
constexpr uint16_t SHAPE_FLAG_PROBED = 0x2000;

struct HitSphere {
    uint16_t flags; // SHAPE_FLAG_*
    uint16_t unused2;
    uint8_t id; // read by collide hooks
    uint8_t unused5[3];
    MathVector centre; // segment space
    uint16_t radius;
    int32_t radiusSquared;
};
static_assert(sizeof(HitSphere) == 20 && offsetof(HitSphere, centre) == 8 && offsetof(HitSphere, radius) == 14 &&
              offsetof(HitSphere, radiusSquared) == 16);

struct BoxBounds {
    MathVector min, max;
};
static_assert(sizeof(BoxBounds) == 12);

struct HitBox {
    uint16_t flags;
    int16_t unused2;
    BoxBounds scaled;   // the working copy, rewritten before each test
    BoxBounds modelled; // as modelled
};
static_assert(sizeof(HitBox) == 28 && offsetof(HitBox, scaled) == 4 && offsetof(HitBox, modelled) == 16);

// A model face as a hit shape: vertex indices into the model's 8-byte vertex rows.
struct HitFace {
    uint16_t vertices[3];
    uint8_t flags; // 0x40: not solid for spheres
    uint8_t unused7;
    int16_t normal; // into the model's normal table
    uint16_t unused10;
};
static_assert(sizeof(HitFace) == 12 && offsetof(HitFace, normal) == 8);

// A moving sphere: its centre (pushed out by the tests) and radius.
struct CollideSphere {
    MathVector centre;
    uint16_t radius;
    int32_t radiusSquared;
};

// A face for the sphere test: the face, its normal and its three corners.
struct CollideFace {
    const void* face;
    uint8_t flags;
    MathVector normal;
    const MathVector* corners[3];
};

// 32 times the approximate length of (x, y, z): 30 max + 12 mid + 9 min of the absolute values.
int32_t Collide_ApproxLength32(int32_t x, int32_t y, int32_t z);

// 0 no contact, -1 contact inside the face (side 0), 1 on an edge or corner (side 1); the
// centre is moved out.
int32_t Collide_SphereFace(CollideSphere* sphere, const MathVector* previous, const CollideFace* face,
                           MathVector* contact, int32_t* side);
int32_t Collide_SphereBox(const BoxBounds* box, CollideSphere* sphere, const MathVector* previous, MathVector* normal);
int32_t Collide_SpherePoint(CollideSphere* sphere, const MathVector* point, MathVector* normal);

// A crossing of a box face: where, its axis normal and the parameter (4096 = the end).
struct BoxCrossing {
    MathVector point;
    MathVector normal;
    int32_t t;
};
// Segment against the six faces: 2 when two are crossed, 1 for one, 0 for none; nearest and
// (optional) second receive them.
int32_t Collide_SegmentBoxFaces(const BoxBounds* box, const MathVector* start, const MathVector* end,
                                BoxCrossing* nearest, BoxCrossing* second);
// One face: axis 0-2, its plane value and the sign of its normal; 1 when crossed inside the face.
int32_t Collide_SegmentBoxPlane(const BoxBounds* box, int32_t axis, int32_t plane, int32_t sign,
                                const MathVector* start, const MathVector* end, BoxCrossing* out);
int32_t Collide_PointInBoxXY(const BoxBounds* box, const MathVector* point);
int32_t Collide_PointInBoxXZ(const BoxBounds* box, const MathVector* point);
int32_t Collide_PointInBoxYZ(const BoxBounds* box, const MathVector* point);

// Points between world and segment space (rotation transposed for the way back).
MathVector Collide_ToWorld(const MathMatrix* matrix, const MathVector& local);
MathVector Collide_ToSegment(const MathMatrix* matrix, const MathVector& world);
MathVector Collide_RotateToWorld(const MathMatrix* matrix, const MathVector& v);
// point + d x scale / divisor per axis.
MathVector Collide_Along(const MathVector& point, const MathVector& d, int32_t scale, int32_t divisor);
// The nearest point of start->end to point.
MathVector Collide_NearestOnSegment(const MathVector& start, const MathVector& end, const MathVector& point);
