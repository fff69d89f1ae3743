// The player character: the "talvor__" family's hooks, the one static PlayerRecord (its part
// cleared by a new game and the static storage kept across births), the probe word, the query
// answers with the saved record, and the helpers the states share. The frame, the collide hooks
// and the animation events are player_frame.cpp; messages player_messages.cpp; forces
// player_forces.cpp; input and steering player_input.cpp. Main thread only.
#pragma once

#include "characters/player/character_state.h"
#include "characters/player/player_health.h"
#include "characters/player/player_words.h"
#include "engine/core/game_tracker.h"
#include "engine/core/math_types.h"
#include "world/animation_playback.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct AttackRecord;
struct CarryRecord;
struct Instance;
struct Object;

// The player's numbering of the planes (stored in saves); the tracker's is TrackerPlane.
enum PlayerPlane : int32_t {
    PLAYER_PLANE_MATERIAL = 1,
    PLAYER_PLANE_SPECTRAL = 2,
};
// The tracker's numbering of the world's current plane (GameTracker::plane).
enum TrackerPlane : int16_t {
    TRACKER_PLANE_MATERIAL = 0,
    TRACKER_PLANE_SPECTRAL = 1,
};

// PlayerAbility bits.
constexpr uint32_t ABILITY_PASS_BARRIERS = 0x1;
constexpr uint32_t ABILITY_WALL_CRAWL = 0x2;
constexpr uint32_t ABILITY_FORCE = 0x4;
constexpr uint32_t ABILITY_BLADE = 0x8;
constexpr uint32_t ABILITY_SWIM = 0x10;
constexpr uint32_t ABILITY_CONSTRICT = 0x20;
constexpr uint32_t ABILITY_SHIFT_ANY_TIME = 0x40;
constexpr uint32_t ABILITY_BLADE_TYPES = 0x3FC00; // bit 1 << (type + 9)
constexpr uint32_t ABILITY_GLYPHS = 0x1FC0000;
constexpr uint32_t ABILITY_PLANE_SHIFT = 0x1000000;

// Probe word bits.
constexpr uint32_t PROBE_LOCK_ON_STATE = 0x2;
constexpr uint32_t PROBE_LOCK_ON_HELD = 0x4;
constexpr uint32_t PROBE_GROUND = 0x8;
constexpr uint32_t PROBE_COMBO_STEER = 0x20;
constexpr uint32_t PROBE_MARKED_FACES = 0x40;
constexpr uint32_t PROBE_WATER = 0x100;
constexpr uint32_t PROBE_LEDGE = 0x400;
constexpr uint32_t PROBE_IGNORE_0101 = 0x1000;
constexpr uint32_t PROBE_DROP_AHEAD = 0x2000;
constexpr uint32_t PROBE_NO_IMPACTS = 0x4000;
constexpr uint32_t PROBE_WALL_AHEAD = 0x8000;
constexpr uint32_t PROBE_HEAD_TRACKING = 0x20000;
constexpr uint32_t PROBE_KEEP_SENSES = 0x40000;
constexpr uint32_t PROBE_CLING = 0x80000;
constexpr uint32_t PROBE_GLYPH_STATE = 0x100000;
constexpr uint32_t PROBE_POSITION_RING = 0x200000;
constexpr uint32_t PROBE_SCRIPTED_PAD = 0x800000;
constexpr uint32_t PROBE_NO_HEALTH = 0x1000000;
constexpr uint32_t PROBE_NO_GLIDE = 0x2000000;
constexpr uint32_t PROBE_RIDE_PLATFORM = 0x4000000;
constexpr uint32_t PROBE_IGNORE_KINDS_2_5 = 0x8000000;
constexpr uint32_t PROBE_HIT_SPHERES_EVENT = 0x10000000;
constexpr uint32_t PROBE_FOOT_ON_EDGE = 0x20000000;
constexpr uint32_t PROBE_HELD_COLLISIONS = 0x40000000;
constexpr uint32_t PROBE_AFTER_INIT = 0x519;

// contactFlags bits.
constexpr uint32_t CONTACT_WALL_REACHED = 0x1;
constexpr uint32_t CONTACT_HANGING = 0x2;
constexpr uint32_t CONTACT_GROUND = 0x4;
constexpr uint32_t CONTACT_LOOK_IN_VIEW = 0x8;
constexpr uint32_t CONTACT_LOOK_POINT = 0x10;
constexpr uint32_t CONTACT_ENEMY_NEAR = 0x20;
constexpr uint32_t CONTACT_SHIFT_REQUEST = 0x40;
constexpr uint32_t CONTACT_PICKING_UP = 0x80;

// storyFlags bits.
constexpr uint32_t STORY_HINT_SUPPRESS_400 = 0x400;
constexpr uint32_t STORY_HEALTH_ON = 0x1000;
constexpr uint32_t STORY_SHIFT_HINT_SUPPRESS = 0x2000;
constexpr uint32_t STORY_DIED_ONCE = 0x8000;
constexpr uint32_t STORY_BARRIER_HINT = 0x10000;

constexpr int32_t ROOT_SEGMENT = 1; // the body's root

// The barrier hint's request bit of hintFlags.
constexpr uint32_t HINT_BARRIER = 0x10000;

// fadeFlags bits.
constexpr uint32_t FADE_ON = 0x1;
constexpr uint32_t FADE_HELD = 0x2;
constexpr uint32_t FADE_SOUND0 = 0x4;
constexpr uint32_t FADE_SOUND1 = 0x8;

constexpr uint32_t PLAYER_BLOCKED_INPUT = 0x100; // the instance's first flag word

constexpr int32_t PLAYER_SECTIONS = 3;
constexpr int32_t PLAYER_SENSE_SLOTS = 15;
constexpr int32_t PLAYER_RING_ENTRIES = 32;
constexpr int32_t PLAYER_FORCES = 4;
constexpr int32_t PLAYER_MARKED_FACES = 19;
constexpr std::array<uint16_t, PLAYER_MARKED_FACES> PLAYER_MARKED_FACE_LIST = {
    339, 340, 341, 58, 59, 60, 61, 85, 86, 87, 88, 235, 236, 237, 238, 454, 455, 456, 457};
constexpr int32_t PLAYER_HAND_SEGMENT_LEFT = 31;
constexpr int32_t PLAYER_HAND_SEGMENT_RIGHT = 41;
constexpr int32_t PLAYER_HEALTH_MATERIAL_STEP = 100000; // per health level, one more than the level
constexpr int32_t PLAYER_HEALTH_SPECTRAL = 100000;
constexpr int32_t PLAYER_HEALTH_UNCOUNTED = 100;
constexpr int16_t PLAYER_SLIDE_ANGLE = 2896;

// The 24-byte record of query 24 and message 0x100007, little-endian.
struct PlayerSaveRecord {
    uint32_t abilities;
    int32_t plane;        // PlayerPlane
    int32_t healthLevel;  // sign-extended from 16 bits
    int32_t healthPieces; //
    uint16_t mana;
    uint16_t manaMax;
    uint32_t storyFlags;
};
static_assert(sizeof(PlayerSaveRecord) == 24 && offsetof(PlayerSaveRecord, mana) == 16 &&
              offsetof(PlayerSaveRecord, storyFlags) == 20);

// A force: mode 0 or 1 decays by decay/4096 a frame, mode 2 lasts decay frames; decay 0 is off.
struct PlayerForce {
    int32_t mode;
    int32_t x, y, z;
    int16_t decay;
};

struct PlayerSenseSlot {
    Instance* instance;
    int32_t distance;
};

struct PlayerRingEntry {
    int16_t x, y;
};

// The wall contact that the ledge and wall probes fill.
struct PlayerWallContact {
    MathVector normal;
    MathVector upper;
    MathVector contact;
};

// The part a new game clears.
struct PlayerRecord {
    Object* object; // set by the first init after a clear
    CharacterState state;
    uint32_t mode;       // bits the states write
    int32_t steerActive; // 1 while steering mode 6, 11 or 17 drives a body controller
    MathVector frameMove;
    int32_t stickMagnitude; // 0..4096
    int32_t moveCommand;
    int32_t lastMoveCommand;
    int32_t stickAngle; // 12-bit
    int16_t headingError;
    int16_t wantedHeading;
    int32_t steerMode; // 0..18
    int16_t turnRate;
    int16_t savedHeading;
    int16_t stateShort;
    int32_t stateWord;
    uint32_t contactFlags; // CONTACT_*
    PlayerWallContact wall;
    Instance* multiHit; // the first instance the attack struck this frame
    Instance* lockTarget;
    Instance* lockTargetOther;
    Instance* remembered; // the shift target marked by the senses
    PlayerSenseSlot* senseSlots;
    uint32_t senseMask; // bit n: slot n holds an instance
    MathLongVector lookPoint;
    int32_t heldKind; // 0 nothing, 4096 the blade, else the held object's query 4
    Instance* platform;
    std::array<int16_t, 2> fallLimit; // probe length, the fall speed
    int16_t healthLevel;
    int16_t healthPieces;
    int32_t health;
    int32_t pulseTimer;
    int32_t damageCooldown;
    uint32_t abilities;
    Instance* glyphRing;
    uint16_t mana;
    uint16_t manaMax;
    PlayerRingEntry* ring;
    int16_t ringWrite;
    int16_t ringOldest;
    MathVector ringCentre;
    uint32_t ringFlags;
    std::array<int32_t, 2> ringSums;
    Instance* blade;
    int32_t bladeType; // 0 none, 1..6
    int32_t plane;     // PlayerPlane
    int32_t slideAngle;
    int32_t idleCount;
    Instance* idleSource;
    Instance* steerTarget; // steering mode 10
    Instance* fadeTarget;
    // The combat and interaction states' words.
    int32_t attackSet;                // the combo's set (its step is section 1's stateValue1)
    const AttackRecord* attackRecord; // the step's attack record, or null
    uint32_t hitWord;                 // 0x4: a press chained the next step
    Instance* victim;                 // the last instance the combo struck
    Instance* previousVictim;
    const CarryRecord* carryRecord; // the carry record of the throw or grab
    uint32_t aimWord;               // 0x2 an aimed throw
    int16_t aimPitch, aimYaw;       // an aimed throw's aim, inside the carry record's limits
    Instance* grabbed;              // the enemy the grab holds
    Instance* droppedTarget;        // the lock-on target let go, not taken again at once
    const uint8_t* sequence;        // the animation sequence's current entry, or null
    int32_t sequenceFrames;         // frames since the entry started (end condition 2)
    int32_t deviceKind;             // the operated device's query 4
    uint32_t deviceBits;            // its state bits
    int32_t useSlot;                // the sense slot of the used object (4 or 13)
    MessageQueue buttonQueue;
    StateHandler* resumeHandler;
    uint32_t eventFlags;
    int16_t swimPitch;
    int16_t swimWord;
    int16_t swimSaved;
    GamePad scriptPad;
    uint32_t fadeFlags; // FADE_*
    int16_t fadeValue;  // where the fade started
    int16_t fadeLimit;
    int32_t fadeRate;
    int32_t fadeAcc;
    int16_t strafeTwist;
    int16_t strafeHeading;
    int32_t strafeDirection;
    int32_t strafePrevious;
    int32_t noActionFrames;
    int32_t tickTimer;
    std::array<int16_t, 2> triggerList; // the trigger time, then -1
    MathVector scriptTarget;
    MathVector turnPoint;
    int16_t turnHeading;
    uint32_t statusBits;
    std::array<PlayerSoundSlot, PLAYER_SOUND_SLOTS> soundSlots;
    int32_t soundTimer; // frame multiplier units to the sound sequence's next step; 0 idle
    int32_t soundStep;
    MathVector pushTotal;
    uint32_t hintFlags;
    uint32_t storyFlags; // STORY_*
};

// The static storage a new game keeps.
struct PlayerStatics {
    uint32_t* tuning; // the object's data block
    std::array<AnimBlend, PLAYER_SECTIONS> blends;
    std::array<PlayerRingEntry, PLAYER_RING_ENTRIES> ringEntries;
    GameTracker* tracker; // this frame's
    GamePad* pad;         // this frame's
    MathVector headOffsetPair;
    MathVector* headOffset; // the active head controller offset, or null
    int32_t forceMode;      // 0, 3, 4, 5, 6
    std::array<PlayerForce, PLAYER_FORCES> forces;
    PlayerForce* currentForces;
    std::array<PlayerSenseSlot, PLAYER_SENSE_SLOTS> senseEntries;
    int32_t lastWater;   // the last water-probe result (query 9)
    int32_t stepCount;   // wall-ahead messages in a row
    uint32_t stepFrame;  // the frame of the last one
    uint32_t frameCount; // the player's frames
    PlayerSaveRecord saveRecord;
    uint32_t frameStamp;
    uint32_t probeWord;   // PROBE_*
    MathVector collision; // this frame's collision push
    int32_t sinkSpeed;
    bool handPose;
};

extern PlayerRecord g_player;
extern PlayerStatics g_playerStatics;

// The family hooks.
void Player_Init(Instance* instance, GameTracker* tracker);
void Player_ProcessHook(Instance* instance, GameTracker* tracker);
void Player_Collide(Instance* instance, GameTracker* tracker);
uint32_t Player_Query(Instance* instance, uint32_t code);
uint32_t Player_Message(Instance* instance, uint32_t id, uint32_t data);
void Player_AdditionalCollide(Instance* instance, GameTracker* tracker);
// After the pool moved the player object's block (player_relocate.cpp).
void Player_RelocateData(Object* object, int32_t distance);

// Called once a frame by the port's abilities hook.
void Player_Process(Instance* instance, GameTracker* tracker, GamePad* pad);
void Player_Frame(Instance* instance, GameTracker* tracker, GamePad* pad);

void Player_ClearRecord();
void Player_InitBody(Instance* instance);
bool Player_TestState();
void Player_ForgetInstance(Instance* instance);

Instance* Player_HeldObject(Instance* instance);
Instance* Player_HeldWeapon(Instance* instance);
void Player_HoldHandPose(Instance* instance);
void Player_ReleaseHandPose(Instance* instance);
void Player_ReaimController(Instance* instance, int32_t segment, int32_t type);
bool Player_IsArea(const char* text, int32_t n);
int32_t Player_ProbeSide(Instance* instance, int32_t x);
// The record's fields into the save buffer, and back from a saved record of size bytes.
void Player_FillSaveRecord();
void Player_Restore(const void* record, int32_t size);
int32_t Player_MaxHealth();
// The marked faces shown (0x10 cleared) or hidden.
void Player_SetMarkedFaces(Instance* instance, bool hidden);
// Whether the wall-ahead record (a message's data) is a barrier the player can pass now: a
// steep-wall face, the ability and the spectral plane.
bool Player_CanPassBarrier(uint32_t wallCheck);

int32_t Player_AnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data);
int32_t Player_AnimEventControllersOnly(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b,
                                        uint32_t data);
