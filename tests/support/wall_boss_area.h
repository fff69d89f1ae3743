// The wall boss's fight for tests: the module objects "walboss" (the boss, type word 0x10102)
// and "walbosb" (a head, 0x410002), each a code module head of 32 bytes with its kind tuning
// record in the object file's layout (the boss's 28 bytes then a 6-byte row per attack index,
// a head's 16 bytes then a 4-byte row per attack index) and its kind slots; the projectile
// "walbose" and the fire "walfire" (physical objects), the floor part "walbosc". And the fight's unit of the synthetic disc,
// "walfight1" in an area of its own: a floor the floor part rises from, the player's start, the
// boss ahead on the far side with a head to each side of it, a fire to the start's side, two souls
// (the disc's soul object, on the wall boss's disc the real one of tests/support/soul_object.h),
// and the event that orders the boss's defeat once query 30 says it is spent; with scripted hurts
// the event also orders three hurts two seconds apart (what three lit projectiles thrown back do),
// once the player is in the unit.
//
// Example:
//   WallBossTuningRecord tuning;
//   tuning.hits = 1;
//   MonsterWorld world({WallBoss_Object(tuning), WallHead_Object(), WallProjectile_Object()},
//                      {{"walboss"}, {"walbosb", {}, 300, 0, 0}});
#pragma once

#include "tests/support/level_writer.h"
#include "tests/support/monster_writer.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t WALL_BOSS_TYPE_WORD = 0x10102, WALL_HEAD_TYPE_WORD = 0x410002;
constexpr uint32_t WALL_BOSS_MODULE_BYTES = 32;

struct WallBossTuningRecord {
    uint8_t projectileSegment = 1;
    uint8_t createFrame = 2; // of kind slot 1, the launch animation
    uint8_t launchFrame = 6;
    uint8_t hits = 3;
    int16_t turretLimit = 1024;
    int16_t hurtPause = 10; // frames
    int16_t turretSegment = 0;
    int16_t partRearm = 30, partDelay = 10;
    int16_t fuseWarning = 30, fuseBurst = 15;
    int16_t heldBurst = 20; // x 33: the stun of a burst in the player's hands
    int16_t fireRadius = 500;
    int16_t groupAngle = 2048; // turret angle above which the second group is used
    int16_t secondGroup = 1;   // first index of the second group
    struct Row {
        int16_t largest = 1000, smallest = -1000; // target distance minus the attack's range
        int16_t leastHealth = 0;
    };
    std::vector<Row> rows = {Row{}};
};

struct WallHeadTuningRecord {
    int16_t turnLimit = 2048, tiltLimit = 512;
    int16_t twoStepAim = 3, fourStepHold = 3, fourStepAim = 3, twoStepPause = 2; // frames
    int16_t yieldLimit = 2;
    struct Row {
        int16_t largest = 1000, smallest = -1000;
    };
    std::vector<Row> rows = {Row{}, Row{}};
};

std::vector<uint8_t> WallBoss_TuningBytes(const WallBossTuningRecord& tuning);
std::vector<uint8_t> WallHead_TuningBytes(const WallHeadTuningRecord& tuning);

// The boss: one melee attack row (one step), kind slots 0-5 (0 the spawn, 1 the launch of the
// attack entry's 12 keys, 2 and 3 the hurts, 5 the birth).
MonsterAttributesDescription WallBoss_Attributes(const WallBossTuningRecord& tuning = {});
ObjectDescription WallBoss_Object(const WallBossTuningRecord& tuning = {});
// A head: attack index 0 a row of two steps, index 1 a row of four steps (each step the attack
// entry), kind slots 0-6.
MonsterAttributesDescription WallHead_Attributes(const WallHeadTuningRecord& tuning = {});
ObjectDescription WallHead_Object(const WallHeadTuningRecord& tuning = {});
ObjectDescription WallHead_Object(const MonsterAttributesDescription& attributes);
// The projectile: a physical object the player carries in the hands (kind 1, as the area's
// stone), that a fire lights (its oscillation, with a torch's flame), with the animations the
// boss plays on it (held, flying, warning, burst, lit burst).
constexpr uint16_t WALL_PROJECTILE_PROPERTIES = 0x1 | 0x20; // carriable, oscillates
constexpr int16_t WALL_PROJECTILE_KIND = 1;
constexpr size_t WALL_PROJECTILE_ANIMATIONS = 5;
constexpr uint16_t WALL_PROJECTILE_MEETS_TERRAIN = 0x0200; // its sphere's terrain mask bit
constexpr uint16_t WALL_PROJECTILE_RADIUS = 60;             // a ball the hands carry

ObjectDescription WallProjectile_Object();
// The floor part "walbosc": a plain object (not a physical one) run in both planes and awake as the
// boss is, a body sphere on segment 1 that reaches the body of a player standing where it rises,
// its rise an animation of some keys whose end hides it, its data the strength word at byte 8, the
// impact's short at 16 and byte at 18.
constexpr int16_t WALL_FLOOR_PART_STRENGTH = 0x2000, WALL_FLOOR_PART_IMPACT_A = 300;
constexpr int8_t WALL_FLOOR_PART_IMPACT_B = 2;
constexpr int32_t WALL_FLOOR_PART_SEGMENT = 1;
constexpr uint16_t WALL_FLOOR_PART_RADIUS = 150;
constexpr int16_t WALL_FLOOR_PART_RISE_KEYS = 20;
ObjectDescription WallFloorPart_Object();
// The fire: a physical object, a solid body of this colour with a torch's flame.
constexpr uint32_t WALL_FIRE_COLOUR = 0x002080F0; // 0x00BBGGRR
ObjectDescription WallFire_Object();

constexpr const char* WALL_BOSS_AREA_UNIT = "walfight1";
constexpr int32_t WALL_BOSS_AREA_UNIT_ID = 9;
constexpr int32_t WALL_BOSS_AREA_BOSS_INTRO = 901;
constexpr int32_t WALL_BOSS_AREA_HEAD_INTROS[2] = {902, 903};
// Ahead of the player's start and to its side, clear of the player's body in the camera's view.
constexpr std::array<int16_t, 3> WALL_BOSS_AREA_BOSS_AT = {700, 1200, 0};
constexpr int16_t WALL_BOSS_AREA_FUSE_WARNING = 240; // frames from its launch or pick-up to its warning
constexpr uint16_t WALL_BOSS_AREA_BOSS_RADIUS = 150; // its body sphere: all of its body
constexpr int16_t WALL_BOSS_AREA_BOSS_BLOW = 150;    // its blow's range
constexpr int16_t WALL_BOSS_AREA_FIRE_REACH = 700; // the fire's lighting reach
constexpr int16_t WALL_BOSS_AREA_HEAD_TURN = 1024; // the arena's heads' body turn limit
constexpr int16_t WALL_BOSS_AREA_HEAD_NEAR = 300; // the range of their four-step attack (the two-step's 400)
constexpr int16_t WALL_BOSS_AREA_HEAD_BAND = 150; // they strike this far either side of an attack's range
constexpr int16_t WALL_BOSS_AREA_HEAD_FARTHEST = 450; // but no farther off than this
constexpr int16_t WALL_BOSS_AREA_HEAD_REACH = 225; // their attack sphere's radius, and its centre ahead
constexpr int16_t WALL_BOSS_HEALTH = 100; // what its attack rows' least health is read against
constexpr int32_t WALL_BOSS_AREA_HURT_FRAMES = 60; // between the scripted hurts
constexpr int32_t WALL_BOSS_AREA_FIRE_INTRO = 904;
constexpr uint16_t WALL_BOSS_AREA_PART_FLOOR = 0x100; // the floor's attribute: the floor part rises from it
// The alcove the boss stands in: its wall behind it, its roof over it and its heads. The roof is
// high enough that a launch stopped by it drops before the boss, clear of its body; the fire stands
// on the way from there back toward the player's start.
constexpr std::array<int16_t, 2> WALL_BOSS_AREA_ALCOVE_X = {-200, 1600};
constexpr int16_t WALL_BOSS_AREA_WALL_Y = 1600, WALL_BOSS_AREA_ROOF_FRONT_Y = 700, WALL_BOSS_AREA_ROOF_Z = 3000;
constexpr std::array<int16_t, 3> WALL_BOSS_AREA_FIRE_AT = {300, 100, 0};

// Souls the arena holds for the player to feed on between the boss's hurts (the blade comes back
// only at full health, and carrying a projectile drains it): floating beside the way back from the
// fire, clear of the heads' reach, one near and one far (a short feed takes only the near one).
constexpr int32_t WALL_BOSS_AREA_SOUL_INTROS[2] = {905, 906};
constexpr int16_t WALL_BOSS_AREA_SOUL_WANDER = 150; // their intros' wander radius: they keep their places
constexpr std::array<std::array<int16_t, 3>, 2> WALL_BOSS_AREA_SOULS_AT = {{{-400, 300, 100}, {-1600, 700, 100}}};

// The disc's objects of the fight.
std::vector<ObjectDescription> WallBossArea_Objects();
// The fight's intros, objects and event added to a unit with the disc's floor; the player's
// intro has this id.
void WallBossArea_Fill(LevelDescription& unit, int32_t playerIntro, bool scriptedHurts = false);
