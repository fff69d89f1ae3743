// The records of the monster family: the tuning an object file carries (MonsterAttributes and
// the records it points at, relocated with the object), the private record of one monster
// (MonsterData, a pool block), its sense records, the revival entries of the saved global record
// and the kind tables. Everything lives in console memory and keeps its 32-bit layout.
#pragma once

#include "characters/player/character_state.h"
#include "characters/player/player_modes.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/anim_records.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "platform/console_ptr.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

struct Instance;
struct Object;

constexpr uint32_t MONSTER_ATTRIBUTE_MAGIC = 0xACE00065;
constexpr int32_t MONSTER_STATE_COUNT = 31;
constexpr int32_t MONSTER_STATE_NONE = -1;
constexpr uint8_t MONSTER_NO_PATH_SLOT = 255;
constexpr int32_t MONSTER_SENSE_RECORDS = 5;
constexpr int32_t MONSTER_LIST_CAPACITY = 16; // markers and units, the 0 end included
constexpr int32_t MONSTER_MAX_STEPS = 5;      // attack steps a 32-byte row has slot bytes for
constexpr int32_t MONSTER_MAX_MISSILE_STEPS = 2;
constexpr int32_t MONSTER_MAX_SECTIONS = 3;
constexpr int32_t MONSTER_HEALTH_MAX = 32767;
constexpr int32_t MONSTER_MAX_SPEED = 400; // on every axis, out of water

// MonsterData flags.
constexpr uint32_t MON_ENTERING = 0x1;
constexpr uint32_t MON_ON_GROUND = 0x2;
constexpr uint32_t MON_SCRIPTED = 0x4;
constexpr uint32_t MON_WALL_CONTACT = 0x8;
constexpr uint32_t MON_STUN_EFFECT = 0x10;
constexpr uint32_t MON_HAS_MISSILE = 0x20;
constexpr uint32_t MON_HIT_THIS_FRAME = 0x40;
constexpr uint32_t MON_ANIMS_HELD = 0x80;
constexpr uint32_t MON_STUNNED = 0x100;
constexpr uint32_t MON_DEAD = 0x200;
constexpr uint32_t MON_IN_WATER = 0x400;
constexpr uint32_t MON_OFF_GROUND_OK = 0x800;
constexpr uint32_t MON_MOVING = 0x1000;
constexpr uint32_t MON_FRAGILE = 0x2000;
constexpr uint32_t MON_ATTACK_SPHERES = 0x4000;
constexpr uint32_t MON_BODY_SPHERES = 0x8000;
constexpr uint32_t MON_ATTACK_STANCE = 0x10000;
constexpr uint32_t MON_WALK_STARTED = 0x20000;
constexpr uint32_t MON_HAS_GOAL = 0x40000;
constexpr uint32_t MON_SCRIPT_HELD = 0x80000;
constexpr uint32_t MON_ALLIES_FLEE = 0x100000;
constexpr uint32_t MON_DYING = 0x200000;
constexpr uint32_t MON_KILLED = 0x400000;
constexpr uint32_t MON_GLYPH_STUNNED = 0x800000;
constexpr uint32_t MON_REVIVES = 0x1000000;
constexpr uint32_t MON_FOLLOWER = 0x2000000;
constexpr uint32_t MON_ANIM_STARTED = 0x4000000;
constexpr uint32_t MON_FEEDS = 0x10000000;
constexpr uint32_t MON_DOUBLE_DAMAGE = 0x20000000;
constexpr uint32_t MON_ATTACKING = 0x40000000;
constexpr uint32_t MON_LOOKS_AT_POINT = 0x80000000;
// MonsterData flags2.
constexpr uint32_t MON2_PLANE_FADE = 0x8000000;
constexpr uint32_t MON2_TURN_TO_HEADING = 0x10000000;
constexpr uint32_t MON2_NO_OBSTACLE_PROBE = 0x20000000; // the movement's obstacle probes are off
constexpr uint32_t MON2_CALLS_ALLIES = 0x80000000;

// Behaviour types (behaviourType, the behaviour's start and notice types).
enum MonsterBehaviourType : uint8_t {
    TYPE_WANDERS = 2,
    TYPE_PATROLS = 3,
    TYPE_WAITS = 4,
    TYPE_GUARDS = 7,
    TYPE_AMBUSHES = 8,
    TYPE_KEEPS_AWAY = 9,
    TYPE_MISSILE_ONLY = 10,
    TYPE_CORPSE = 13,
    TYPE_LURKS = 16,
};

// Instance flag bits only monsters give meaning to.
constexpr uint32_t INSTANCE_MONSTER_PROBE_IGNORED = 0x40; // until its first own probe
constexpr uint32_t INSTANCE_MONSTER_HIDDEN = 0x800;  // faded out or lurking: not drawn
constexpr uint32_t INSTANCE_MONSTER_EFFECTS = 0x200; // the kind's hit effect runs every frame
constexpr uint32_t INSTANCE_MONSTER_UNTYPED = 0x100; // the type word lacks 0x10000
constexpr uint32_t INSTANCE2_MONSTER_CARRIED = 0x40; // second word: held or thrown, passing through
// Second word: the animation events of this frame (an end, a loop point); the first word's 0x2
// is the intro bond.
constexpr uint32_t INSTANCE2_ANIM_ENDED = 0x10;
constexpr uint32_t INSTANCE2_ANIM_EVENT = 0x2;
constexpr uint32_t OBJECT_GLOBAL_CLOCK = 0x80000;    // object flag: global clock, follows the realm shift
constexpr uint32_t OBJECT_PASSES_THROUGH = 0x200;    // object flag: on land it passes through as when carried

// Hit sphere ids of a monster's model: its body and its attack.
constexpr uint8_t MONSTER_SPHERE_BODY = 8, MONSTER_SPHERE_ATTACK = 9;
// The model segment of the monster's body (where it is aimed at and its pose lifts).
constexpr int32_t MONSTER_BODY_SEGMENT = 1;
// The pull of gravity on a monster off the ground, per frame.
constexpr int32_t MONSTER_GRAVITY = -16;
// Indexes of the behaviour's turn rates.
constexpr int32_t MONSTER_TURN_DEFAULT = 0, MONSTER_TURN_WALK = 1, MONSTER_TURN_RUN = 2;
// The glyph word of a monster the freezing glyph holds (it thaws to 0).
constexpr int16_t MONSTER_FROZEN_GLYPH = 4096;
// Intro flag of a spike free to impale a monster (cleared while one hangs on it).
constexpr uint32_t INTRO_SPIKE = 0x8000;

// apiMode bits (a monster's answer to QUERY_MODE).
constexpr int32_t MONSTER_MODE_IDLE = 1, MONSTER_MODE_WALKING = 4, MONSTER_MODE_STUNNED = 0x8000,
                  MONSTER_MODE_AIRBORNE = 0x100000, MONSTER_MODE_ATTACKING = 0x200000,
                  MONSTER_MODE_CHOOSING = 0x2000000;

// The object file's tuning, its pointers relocated at load.
struct MonsterAttributes {
    uint32_t magic;
    ConsolePtr<uint8_t> kindTuning;
    ConsolePtr<int8_t> kindSlots;
    ConsolePtr<uint8_t> further;
    uint32_t type;
    uint16_t unused20;
    uint8_t behaviourIndex;
    uint8_t lurkHost; // a row of the named-object registry; 255 none
    uint8_t burnSegment;
    uint8_t headSegment;
    uint8_t headTrackSegment;
    uint8_t effectSegments[10]; // 27-36
    uint8_t effectSegment;      // 37
    uint8_t drainFrames[2];     // 38, 39
    int8_t behaviourCount;
    int8_t groupCount;
    int8_t attackCount;
    int8_t unused43;
    int8_t animEntryCount;
    uint8_t unused45[3];
    ConsolePtr<ConsolePtr<struct MonsterBehaviour>> behaviours;
    ConsolePtr<ConsolePtr<struct MonsterCombat>> groups;
    ConsolePtr<struct MonsterAttack> attacks;
    ConsolePtr<struct MonsterMissile> missiles;
    ConsolePtr<struct MonsterAnimEntry> animEntries;
    ConsolePtr<uint8_t> idleChoices;
    ConsolePtr<uint8_t> idleSets;
    ConsolePtr<uint8_t> shatter;
};
static_assert(sizeof(MonsterAttributes) == 80);
static_assert(offsetof(MonsterAttributes, type) == 16 && offsetof(MonsterAttributes, behaviourIndex) == 22);
static_assert(offsetof(MonsterAttributes, headSegment) == 25 && offsetof(MonsterAttributes, effectSegment) == 37);
static_assert(offsetof(MonsterAttributes, behaviourCount) == 40 && offsetof(MonsterAttributes, animEntryCount) == 44);
static_assert(offsetof(MonsterAttributes, behaviours) == 48 && offsetof(MonsterAttributes, shatter) == 76);

constexpr uint32_t MONSTER_BEHAVIOUR_SIZE = 82;
constexpr uint32_t MONSTER_SENSE_TUNING_SIZE = 18;
constexpr uint32_t MONSTER_SENSE_MASKS_SIZE = 16;
constexpr uint32_t MONSTER_COMBAT_HEAD_SIZE = 44; // its attack indexes follow
constexpr uint32_t MONSTER_ATTACK_SIZE = 32;
constexpr uint32_t MONSTER_MISSILE_SIZE = 16;
constexpr uint32_t MONSTER_ANIM_ENTRY_SIZE = 16;
constexpr uint32_t MONSTER_IDLE_CHOICE_SIZE = 4;
constexpr uint32_t MONSTER_IDLE_SET_SIZE = 8;
constexpr int32_t MONSTER_SLOT_COUNT = 45; // slots 0-44 every slot list holds

#pragma pack(push, 2)
struct MonsterBehaviour {
    ConsolePtr<int8_t> slots;
    ConsolePtr<uint8_t> senseTuning;
    ConsolePtr<struct MonsterCombat> combat;
    ConsolePtr<uint32_t> senseMasks;
    ConsolePtr<int8_t> idleSetList;
    int16_t scale;
    int16_t probeDepth;
    int16_t attackReach;
    int16_t pursuitRange;
    int16_t turnRates[4];
    int16_t memorySeconds;
    uint8_t model;
    uint8_t query2;
    uint8_t unused40;
    uint8_t noTargetHigh;
    uint8_t sectionCount;
    uint8_t lastSegments[5];
    uint16_t wanderRadius;
    uint16_t leashRadius;
    uint8_t startType;
    uint8_t noticeType;
    uint8_t unused54;
    uint8_t spectral;
    uint8_t hazards[3];
    uint8_t avoid80;
    uint8_t avoid200;
    uint8_t unused61[2];
    uint8_t fadeColour[3];
    int16_t jump[8];
};
#pragma pack(pop)
static_assert(sizeof(MonsterBehaviour) == MONSTER_BEHAVIOUR_SIZE);
static_assert(offsetof(MonsterBehaviour, scale) == 20 && offsetof(MonsterBehaviour, model) == 38);
static_assert(offsetof(MonsterBehaviour, sectionCount) == 42 && offsetof(MonsterBehaviour, wanderRadius) == 48);
static_assert(offsetof(MonsterBehaviour, startType) == 52 && offsetof(MonsterBehaviour, spectral) == 55);
static_assert(offsetof(MonsterBehaviour, hazards) == 56 && offsetof(MonsterBehaviour, jump) == 66);

struct MonsterCombat {
    int16_t stunTime;
    int16_t stunEffectTime;
    int16_t regeneration;
    int16_t noticeTime; // notice close
    int16_t grabTime;   // grabbed
    int16_t range;      // 0 in the file: set at load
    int16_t nearNotice;
    int16_t followDistance;
    int16_t dodge[2];
    int16_t sideBand;
    int16_t feedStrength;
    int16_t feedRange;
    int16_t feedTime;
    int8_t health; // units of 256
    uint8_t attackCount;
    int8_t missile; // -1 none
    int8_t special;
    int8_t dodgeChances[12];
    int8_t attackIndexes[1]; // attackCount of them
};
static_assert(offsetof(MonsterCombat, health) == 28 && offsetof(MonsterCombat, attackIndexes) == 44);

struct MonsterAttack {
    int16_t range;
    int16_t height;
    int16_t impact;
    int8_t impactByte;
    int8_t damage;
    uint8_t segment;
    uint8_t onFrame, onStep;
    uint8_t offFrame, offStep;
    uint8_t duration;
    uint8_t stepCount;
    int8_t chances[12];
    int8_t stepSlots[MONSTER_MAX_STEPS];
};
static_assert(sizeof(MonsterAttack) == MONSTER_ATTACK_SIZE && offsetof(MonsterAttack, stepSlots) == 27);

struct MonsterMissile {
    uint8_t bytes[13];
    uint8_t stepCount; // 13; its step slots from 14
    int8_t stepSlots[MONSTER_MAX_MISSILE_STEPS];
};
static_assert(sizeof(MonsterMissile) == MONSTER_MISSILE_SIZE);

struct MonsterAnimEntry {
    int16_t framesDistance; // per animation frame at its speed, filled at load
    int16_t rootDistance;   // of the whole animation, filled at load
    int16_t speed;
    uint8_t blendFrames;
    uint8_t startFrame;
    uint8_t nextBlendFrames;
    uint8_t curve;
    uint8_t nextCurve;
    uint8_t eventSection;
    int8_t animations[4]; // per section, -1: section 0's
};
static_assert(sizeof(MonsterAnimEntry) == MONSTER_ANIM_ENTRY_SIZE);

struct SenseRecord {
    ConsolePtr<SenseRecord> next;
    ConsolePtr<Instance> instance;
    uint32_t stamp;
    int16_t local[3];
    int16_t distance;
    uint16_t flags;
    uint16_t otherState;
    uint32_t expiry;
    uint32_t idleTimer;
};
static_assert(sizeof(SenseRecord) == 32);

// The private record of one monster.
struct MonsterData {
    uint32_t flags;
    uint32_t flags2;
    MessageQueue queue;
    ConsolePtr<SenseRecord> senses;
    std::array<AnimBlend, MONSTER_MAX_SECTIONS> blends;
    ConsolePtr<MonsterAttack> attack;
    ConsolePtr<MonsterAnimEntry> anim;
    ConsolePtr<uint8_t> impact;
    ConsolePtr<SenseRecord> target;
    ConsolePtr<SenseRecord> fledFrom;
    ConsolePtr<SenseRecord> leader;
    ConsolePtr<Instance> held;
    int32_t heldId;
    int32_t linkedId; // INT_MAX when none is wanted
    uint32_t effect;
    uint32_t octantCursor;
    std::array<int16_t, 8> freeDistance;
    int32_t apiMode;
    uint32_t timerA, timerB, stateTimer, attackTimer, glowEnd;
    ConsolePtr<MathVector> lookAt;
    MathVector goal;
    int16_t speed;
    MathVector home;
    MathVector lookPoint;
    int16_t tag13;
    int16_t wanderRadius;
    int16_t leashRadius;
    int16_t attackReach;
    int16_t visionYaw;
    int16_t visionPitch;
    int16_t health;
    int16_t maxHealth;
    int16_t spawnValue;
    int16_t revivalDelay; // seconds
    int16_t fadeVertex;
    int16_t headPitch;
    int16_t headYaw;
    uint16_t avoidMask;
    int16_t damageKind;
    uint8_t markerId;
    uint8_t sideStep; // intro tag 25
    uint8_t deathMode;
    int8_t prevState;
    uint8_t behaviourType;
    uint8_t baseBehaviour;
    uint8_t noticeBehaviour;
    uint8_t ambushType; // intro tag 20
    uint8_t behaviourIndex;
    uint8_t attackStep;
    uint8_t idleChoice;
    uint8_t idleMode;
    uint8_t senseTurn;
    uint8_t listIndex;
    uint8_t lastDodge;
    uint8_t chance;
    uint8_t pathSlot;
    ConsolePtr<MonsterBehaviour> behaviour;
    ConsolePtr<SenseRecord> senseFree;
    ConsolePtr<void> kindData;
    std::array<int16_t, MONSTER_LIST_CAPACITY> units;
    std::array<int16_t, MONSTER_LIST_CAPACITY> markers;
    int32_t markerCursor;
    int32_t corpseIntro;
    int16_t fadeTarget;
    int16_t fadeStep;
    int32_t state; // 0..30, MONSTER_STATE_NONE before the first
    std::array<SenseRecord, MONSTER_SENSE_RECORDS> senseStore;
    // A play request that played nothing: the next frame counts as the animation's end, so that a
    // state waiting for it goes on.
    uint8_t endPending;
    uint8_t riseArmed; // a lifted corpse let go: it may rise
    int32_t burningSound; // the handle of a burning death's sound, 0 none
};
static_assert(offsetof(MonsterData, flags) == 0);

// The 16-byte record of query 24 and message 0x100007.
struct MonsterSaveRecord {
    uint32_t flags;
    uint32_t flags2;
    int16_t linkedId;
    int16_t spawnOrHeld;
    uint32_t bits; // 0-2 behaviour, 3-8 state, 9-13 type, 14-19 entry, 20 looping, 21-23 death mode
};
static_assert(sizeof(MonsterSaveRecord) == 16);

// A pointer that is set moves with its block; null stays null.
template <typename T> void Monster_MovePointer(ConsolePtr<T>& pointer, int32_t distance)
{
    if (pointer)
        pointer.address += uint32_t(distance);
}

// The kind tables' functions: function words where a function goes.
using MonsterInitFn = void(Instance* instance);
using MonsterEffectFn = void(Instance* instance, const void* record);
using MonsterQueryFn = uint32_t(Instance* instance, uint32_t code);
using MonsterMessageFn = uint32_t(Instance* instance, uint32_t id, uint32_t data);
using MonsterStateFn = void(Instance* instance);

struct MonsterStateRow {
    uint32_t entry; // function words of MonsterStateFn
    uint32_t process;
};
// MonsterStateOverride and MonsterKindTable, the module head, are engine/level/overlay_modules.h's.
