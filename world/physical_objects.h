// Physical objects: the "physical" family. The definition an object file carries, the
// per-instance state record, the family's hooks and the helpers the player and monsters call;
// physical_object_motion.cpp holds the moving half (process, collide, carrying, throwing,
// landing, pushing). Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"
#include "engine/level/use_records.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct AnimRecord;
struct Instance;
struct Object;
struct GameTracker;
struct LaunchRecord;
struct CollisionInfo;
struct FloorSlide;

constexpr uint16_t PHYSOBJ_MAGIC = 0xB00B;
constexpr int32_t PHYSOBJ_GRID = 640;
constexpr int32_t PHYSOBJ_GRID_HEIGHT = 160;
constexpr int32_t PHYSOBJ_PUSH_REACH = 704;
constexpr int16_t PHYSOBJ_SLOPE_LIMIT = 2896;
constexpr int32_t PHYSOBJ_THROW_TIME = 614400; // five seconds of time units
constexpr int32_t PHYSOBJ_MAX_SPEED = 640;
constexpr int16_t PHYSOBJ_GRAVITY = -10;

enum PhysObjType : int16_t {
    PHYSOBJ_GENERIC = 0,
    PHYSOBJ_GLYPH = 1,
    PHYSOBJ_SWITCH = 2,
    PHYSOBJ_ATTACHABLE = 3,
    PHYSOBJ_COLLECTABLE = 4,
    PHYSOBJ_TIMED = 5,
    PHYSOBJ_SHOWN_BY_PLAYER = 6,
    PHYSOBJ_BREAKABLE = 7,
};

enum PhysObjProperty : uint16_t {
    PHYSOBJ_PROP_CARRIABLE = 0x1,
    PHYSOBJ_PROP_PUSH_REQUESTS = 0x2,
    PHYSOBJ_PROP_PUSHABLE = 0x8,
    PHYSOBJ_PROP_OSCILLATES = 0x20,
    PHYSOBJ_PROP_MECHANISM = 0x40,
    PHYSOBJ_PROP_QUERY22 = 0x100,
    PHYSOBJ_PROP_PROBES_AHEAD = 0x200,
    PHYSOBJ_PROP_SHATTERS = 0x1000,
    PHYSOBJ_PROP_ANIMATED = 0x8000,
};

enum PhysObjFlags : uint32_t {
    PHYSOBJ_AT_REST = 0x1,
    PHYSOBJ_PUSH_PENDING = 0x2,
    PHYSOBJ_FALLING = 0x4,
    PHYSOBJ_PLAYER_PUSH = 0x8,
    PHYSOBJ_FLYING = 0x10,
    PHYSOBJ_FOLLOWING = 0x20,
    PHYSOBJ_MONSTER_PUSH = 0x40,
    PHYSOBJ_ATTACHED = 0x80,
    PHYSOBJ_IGNORE_GRID = 0x100,
    PHYSOBJ_SWITCH_OPERATED = 0x800,
    PHYSOBJ_RESTING = 0x1000,
    PHYSOBJ_SWITCHED_OFF = 0x2000,
    PHYSOBJ_PICKING_UP = 0x4000,
    PHYSOBJ_OSC_FADING = 0x8000,
    PHYSOBJ_OSC_RUNNING = 0x10000,
    PHYSOBJ_REMOVE_AFTER_BLEND = 0x20000,
    PHYSOBJ_OSC_STOP_AT_END = 0x40000,
    PHYSOBJ_HIT_ANIMATION = 0x80000,
    PHYSOBJ_ANIM_ENDED = 0x100000,
    PHYSOBJ_SETTLING = 0x200000,
    PHYSOBJ_RELEASED = 0x400000,
    PHYSOBJ_HELD = 0x800000,
    PHYSOBJ_PRIMS_OFF = 0x1000000,
    PHYSOBJ_FADING_OUT = 0x2000000,
    PHYSOBJ_PUSH_STEP = 0x4000000,
};

// Instance flag of a type-6 object: the player's state hides it.
constexpr uint32_t PHYSOBJ_INSTANCE_UNSEEN = 0x800;

// The object's data block as the object file stores it.
struct PhysObjDef {
    uint16_t flags; // bit 1: riders are tracked
    int16_t type;   // PhysObjType
    uint16_t magic; // PHYSOBJ_MAGIC
    uint16_t properties;
    uint8_t typeData[4];          // type 0's type data starts here
    ConsolePtr<uint8_t> variants; // type 7: rows of 12 bytes
    uint8_t startAnimation;
    uint8_t collectAnimation;
    uint8_t unused18;
    uint8_t landingSound;  // type 0
    int16_t attachSegment; // type 3; type 0 the query-4 answer
    uint8_t unused22[2];
    uint16_t word24;
    uint16_t word26;
    uint16_t word28; // 2: the player is told of the object
    uint8_t unused30[10];
    ConsolePtr<uint8_t> typeData3; // type 3
};
static_assert(sizeof(PhysObjDef) == 44 && offsetof(PhysObjDef, variants) == 12 &&
              offsetof(PhysObjDef, attachSegment) == 20 && offsetof(PhysObjDef, word28) == 28 &&
              offsetof(PhysObjDef, typeData3) == 40);
// A mechanism answers the device query with this block: the device record's fields lie over it.
static_assert(sizeof(PhysObjDef) >= sizeof(DeviceRecord) &&
              offsetof(PhysObjDef, collectAnimation) == offsetof(DeviceRecord, times) &&
              offsetof(PhysObjDef, attachSegment) == offsetof(DeviceRecord, animation) &&
              offsetof(PhysObjDef, word26) == offsetof(DeviceRecord, reach) &&
              offsetof(PhysObjDef, word28) == offsetof(DeviceRecord, low));

// Type data: the segments whose primitives switch, the oscillation and shatter parameters and
// what a hit does.
struct PhysObjTypeData {
    int16_t strength;
    uint8_t unused2[6];
    int16_t impactA;
    int16_t impactB;
    uint8_t hitKind;     // the low byte of the 16-bit hit kind (1: caught by the hit instance)
    uint8_t segments[3]; // flags 4, 2, 1
    ConsolePtr<uint8_t> oscillation;
    uint8_t unused20[4];
    ConsolePtr<uint8_t> shatter;
};
static_assert(sizeof(PhysObjTypeData) == 28 && offsetof(PhysObjTypeData, hitKind) == 12 &&
              offsetof(PhysObjTypeData, oscillation) == 16 && offsetof(PhysObjTypeData, shatter) == 24);

struct PhysObjOscillation {
    uint8_t keyCount;
    uint8_t segment; // the oscillation stops when it goes under water
    int16_t period;
    ConsolePtr<int16_t> keys; // {x, y, z, scale}
};
static_assert(sizeof(PhysObjOscillation) == 8);

struct PhysObjVariant {
    uint8_t model;
    uint8_t spawnAnimation;
    uint8_t thrownAnimation;
    uint8_t hitAnimation; // 255: removed instead
    uint8_t unused4[4];
    ConsolePtr<uint8_t> typeData;
};
static_assert(sizeof(PhysObjVariant) == 12);

struct PhysObjState {
    uint32_t flags; // PhysObjFlags
    int16_t word4;  // variant, property copy, switch word or push direction x
    int16_t word6;  // heading word or push direction y
    ConsolePtr<Instance> holder;
    int16_t holderSegment;
    MathVector rest; // the grid anchor, or the saved position of a pick-up
    MathVector savedRotation;
    int16_t followSegment;
    uint32_t words[2];
    int16_t blendLength;
    int16_t blendStep;
    int16_t pushKind;
    int16_t unused38;
    int16_t oscillationScale;
    int16_t spinMode;
    int16_t spinOffset;
    MathVector spin;
    ConsolePtr<Instance> thrower;
    int32_t timer;   // time units; also the settle count
    uint32_t expiry; // a monster's missile: when it ends, in its clock's ms
    uint16_t bounceFlags;                 // bit 0: bouncing; the family leaves them to its users
    std::array<uint8_t, 2> bounceCounts;  // bounces counted by those users
};
static_assert(sizeof(PhysObjState) == 72 && offsetof(PhysObjState, holder) == 8 &&
              offsetof(PhysObjState, thrower) == 56 && offsetof(PhysObjState, bounceFlags) == 68);

// The push requests' records: {direction x, y, kind, pusher, result}.
struct PhysObjPushRequest {
    int16_t x;
    int16_t y;
    int16_t kind;
    int16_t unused6;
    ConsolePtr<Instance> pusher;
    int32_t result;
};
static_assert(sizeof(PhysObjPushRequest) == 16);

// The carry records the characters post (four 16-bit words, the holder, a result word).
// Pick up: the blend length and the holder's segment, the holder, the result (0 taken).
struct PhysObjPickUp {
    int16_t unused0[2];
    int16_t blendLength;
    int16_t segment;
    ConsolePtr<Instance> holder;
    int32_t result;
};
static_assert(sizeof(PhysObjPickUp) == 16 && offsetof(PhysObjPickUp, segment) == 6 &&
              offsetof(PhysObjPickUp, holder) == 8 && offsetof(PhysObjPickUp, result) == 12);

// The type-3 attach request {holder, segment, kind}, which its senders build as an instance and six
// 16-bit words: the segment first, the kind last.
struct PhysObjAttach {
    ConsolePtr<Instance> holder;
    int16_t segment;
    int16_t unused[4];
    int16_t kind;
};
static_assert(sizeof(PhysObjAttach) == 16 && offsetof(PhysObjAttach, kind) == 14);

// The hold check, the same record: its result's 16-bit word is cleared when the object fits.
struct PhysObjHoldCheck {
    int16_t unused0[3];
    int16_t segment;
    ConsolePtr<Instance> holder;
    int16_t blocked;
    int16_t unused14;
};
static_assert(sizeof(PhysObjHoldCheck) == 16 && offsetof(PhysObjHoldCheck, segment) == 6 &&
              offsetof(PhysObjHoldCheck, holder) == 8 && offsetof(PhysObjHoldCheck, blocked) == 12);

// Family hooks.
void PhysObj_Init(Instance* instance, GameTracker* tracker);
void PhysObj_Process(Instance* instance, GameTracker* tracker);
void PhysObj_Collide(Instance* instance, GameTracker* tracker);
uint32_t PhysObj_Query(Instance* instance, uint32_t code);
uint32_t PhysObj_Message(Instance* instance, uint32_t id, uint32_t data);
void PhysObj_RelocateData(Object* object, int32_t distance);

// Definitions and queries.
PhysObjDef* PhysObj_Def(const Instance* instance); // null without the magic
PhysObjState* PhysObj_State(const Instance* instance);
int32_t PhysObj_IsPhysical(const Instance* instance);
int32_t PhysObj_IsType(const Instance* instance, int32_t type);
int32_t PhysObj_HasProperty(const Instance* instance, uint32_t mask);
int32_t PhysObj_InRange(int32_t a, int32_t b, int32_t c);
PhysObjTypeData* PhysObj_GetTypeData(const Instance* instance);
void PhysObj_DisableHitSpheres(Instance* instance, uint32_t flags);
void PhysObj_EnableHitSpheres(Instance* instance, uint32_t flags);
int32_t PhysObj_AnyBlockBusy();
Instance* PhysObj_FindLinked(const Instance* instance);
int32_t PhysObj_SignOfDirection(int32_t value);
void PhysObj_NormaliseVector(MathVector* v);
// The oscillation table of the type data (checked with its keys), or null.
const PhysObjOscillation* PhysObj_GetOscillationData(const Instance* instance);
// The type data's word at 20 (the effect data's address), 0 without type data.
uint32_t PhysObj_GetEffectData(const Instance* instance);
// The cosine (4.12) between the same local axis (0-2) turned by both matrices; 0 for another axis.
int32_t PhysObj_AxisDot(const MathMatrix* a, const MathMatrix* b, int32_t axis);
void PhysObj_RunEffects(Instance* instance);

// Oscillation: evaluates the table at the tracker's vblank count into the physics record
// {x, y, z, scale | segment << 16}.
void PhysObj_Oscillate(const PhysObjOscillation* table, uint32_t* record, int32_t scale);
void PhysObj_StartOscillation(Instance* instance);
void PhysObj_StartOscillationQuiet(Instance* instance);
void PhysObj_StopOscillation(Instance* instance);

// Switches, attaching and spawning.
void PhysObj_ToggleSwitch(Instance* instance);
void PhysObj_AttachType3(Instance* object, Instance* holder, int32_t segment, int32_t kind);
Instance* PhysObj_SpawnForce(Instance* instance, int32_t segment, int32_t variant);
uint32_t PhysObj_SpawnForceHit(Instance* instance, int32_t a, int32_t b);
Instance* PhysObj_SpawnEggs(Instance* instance, int32_t x, int32_t y, int32_t z, int32_t secondKind, int32_t seconds);

// Motion.
constexpr uint32_t PHYSOBJ_NOT_BREAKABLE = 0xB00B; // PhysObj_HitReact's answer for other types
int32_t PhysObj_HitInstance(Instance* instance);
uint32_t PhysObj_HitReact(Instance* instance, Instance* hitter, const void* face, const CollisionInfo* collision,
                          const MathVector* point, int32_t axisFlag);
int32_t PhysObj_ProcessThrown(Instance* object, Instance* holder);
void PhysObj_TurnToward(Instance* instance);
int32_t PhysObj_ThrowImpulse(Instance* instance, int32_t x, int32_t y, FloorSlide* result);
void PhysObj_FindLanding(Instance* object, Instance* holder);
int32_t PhysObj_FitToTerrain(Instance* instance, int32_t depth);
// Turns the instance's segment-0 lie from one direction toward another, at most 50 a 30 Hz step
// (half the angle between them, taken as a quaternion's); its rotation takes the result (order
// 21). 1 when the turn is below 20, so the two are aligned.
int32_t PhysObj_AlignToVectors(Instance* instance, const MathVector* from, const MathVector* to);
void PhysObj_ResetPose(Instance* instance, uint32_t flags, int32_t animation, int32_t snap);
int32_t PhysObj_AnimCallback(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data);
int32_t PhysObj_CanHoldAt(Instance* object, Instance* holder, int32_t holderSegment);
void PhysObj_UpdateHeld(Instance* instance);
void PhysObj_Release(Instance* instance, uint32_t flags);
void PhysObj_StartThrow(Instance* instance, const LaunchRecord* launch);
void PhysObj_ThrowTrajectory(Instance* object, Instance* holder, const LaunchRecord* launch);
int32_t PhysObj_ProcessPush(Instance* instance);
int32_t PhysObj_ProbeClear(Instance* instance, int32_t dx, int32_t dy, int32_t dz);
void PhysObj_SnapToGrid(Instance* instance);
int32_t PhysObj_DominantAxis(const Instance* instance, MathVector* out);
void PhysObj_PlayLandingSound(Instance* instance);
