// A monster's object for tests (no code module, flags 2 0x80000; the object flags and activation
// radius of a monster that fights where it stands): a model of two or more segments, segment 1
// (the sensing segment, half its height above segment 0) carrying the body sphere (id 8; or segment
// 0, at the same height) and the attack sphere (id 9, which strikes but is not solid, by default
// where the attack rows make the monster swing); the animations MONSTER_ENTRY_* of monster_writer.h:
// stand, walk and run (segment 0's translation carries the root forward, -y), an attack whose
// keys run past the default attack row's sphere-off frame, a short reaction, and a step back
// (the root carried backward, +y); the attribute data of the description given. Also the knife a
// villager carries and throws: an animated physical object with strength and a sphere of id 9.
//
// Example:
//   MonsterObjectOptions options;
//   options.attributes.combats[0].health = 1;
//   Object* monster = InstanceWorld_PlaceObject(ObjectWriter_Build(MonsterObject_Description(options)));
#pragma once

#include "engine/level/objects.h"
#include "tests/support/monster_writer.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MONSTER_OBJECT_FLAGS2 = 0x80000;
// Object flags whose instances' spheres meet terrain, as the game's monsters' do: without 0x1 an
// object's instances lose the terrain bit of their collision category.
constexpr uint32_t MONSTER_OBJECT_MEETS_TERRAIN = OBJECT_COLLIDES | OBJECT_TERRAIN_SPHERES;
// The flags a fighting monster's object carries: it meets terrain, its pair test runs with the
// player (its blows land, the player's body stops it) and it sits in the category that the
// blade's list is paired with.
constexpr uint32_t MONSTER_OBJECT_FLAGS = MONSTER_OBJECT_MEETS_TERRAIN | OBJECT_MEETS_PLAYER | OBJECT_MEETS_BLADE;
// Both activation radii: awake while the camera is within it (an object of radius 0 sleeps).
constexpr int16_t MONSTER_OBJECT_AWAKE = 6000;
constexpr uint8_t MONSTER_OBJECT_BODY_SPHERE = 8, MONSTER_OBJECT_ATTACK_SPHERE = 9;
constexpr uint16_t MONSTER_OBJECT_GRAB_FLAG = 0x2; // a hit sphere's flag: the grab point
constexpr int32_t MONSTER_OBJECT_SENSING_SEGMENT = 1;
// Keys of each animation (a key a frame) and the root's move over each key of the walk and the
// run (forward) and of the step back (backward).
constexpr std::array<int16_t, MONSTER_ENTRIES> MONSTER_OBJECT_KEYS = {8, 16, 12, 12, 4, 8}; // by MONSTER_ENTRY_*
constexpr int16_t MONSTER_OBJECT_WALK_STEP = 20, MONSTER_OBJECT_RUN_STEP = 50, MONSTER_OBJECT_BACK_STEP = 20;
constexpr int16_t MONSTER_OBJECT_HEIGHT = 300; // the default height; segment 1 stands half of it above segment 0

struct MonsterObjectOptions {
    std::string name = "brute";
    MonsterAttributesDescription attributes = {};
    int32_t segments = 2;
    // The body's height: the triangle's apex and the bounding radius; segment 1 stands at half of
    // it, so that a body sphere of up to that radius clears the floor.
    int16_t height = MONSTER_OBJECT_HEIGHT;
    uint16_t bodyRadius = 100;
    // The segment the body sphere is on (0 or 1), at the body's middle (half its height above
    // segment 0): a monster whose segment 1 is held out from its body (a limb) keeps it on 0.
    int32_t bodySegment = MONSTER_OBJECT_SENSING_SEGMENT;
    // The attack sphere on segment 1: its centre ahead of the body's and its radius. 0: where the
    // attack rows make the monster swing (MonsterObject_AttackAhead, MonsterObject_AttackRadius).
    uint16_t attackRadius = 0;
    int16_t attackAhead = 0;
    int16_t walkStep = MONSTER_OBJECT_WALK_STEP;
    int16_t runStep = MONSTER_OBJECT_RUN_STEP;
    int16_t backStep = MONSTER_OBJECT_BACK_STEP; // the step back's move backward (+y) over each key
    int32_t vertexSegment = 0; // the segment that owns the triangle's vertices (vertex colours walk from 1)
    uint32_t objectFlags = MONSTER_OBJECT_FLAGS;
    int16_t activationRadius = MONSTER_OBJECT_AWAKE; // both radii
    bool grabPoint = false;                          // the body sphere is the point a throw aims and a spike impales by
    // Not 0: the last segment is a hand this far ahead (-y) of segment 1, at its height.
    int16_t handAhead = 0;
    std::vector<int32_t> sectionStarts = {0}; // the keylists' sections by first segment
};

ObjectDescription MonsterObject_Description(const MonsterObjectOptions& options = {});
// The attack choice swings at a target up to MONSTER_OBJECT_SWING_BAND either side of an attack
// row's range. The attack sphere of a monster that leaves it to the rows lies at the near end of
// the nearest row's band, wide enough that with a standing body (MONSTER_OBJECT_TARGET_BODY, its
// middle up to MONSTER_OBJECT_TARGET_RISE above or below the sphere's) it meets a target at the
// far end of the farthest row's band, and everywhere between.
constexpr int16_t MONSTER_OBJECT_SWING_BAND = 150;
constexpr uint16_t MONSTER_OBJECT_TARGET_BODY = 120;
constexpr uint16_t MONSTER_OBJECT_TARGET_RISE = 100;
int16_t MonsterObject_AttackAhead(const MonsterObjectOptions& options);
uint16_t MonsterObject_AttackRadius(const MonsterObjectOptions& options);
// The monster's triangle made a solid body of the same height: an upright box with a square foot
// of half its height a side, unlit in this colour (0x00BBGGRR), seen whole from every side.
void MonsterObject_MakeSolid(ObjectDescription& object, uint32_t colour);
// The bosses' bodies on the synthetic disc: a green that neither the floor, the fog nor the
// player's red comes near, so that a captured frame shows where a boss is; the wall boss's heads
// in magenta beside it.
constexpr uint32_t MONSTER_OBJECT_BOSS_COLOUR = 0x0030E030;      // 0x00BBGGRR
constexpr uint32_t MONSTER_OBJECT_BOSS_PART_COLOUR = 0x00E030E0; // 0x00BBGGRR
// The keylist of animation MONSTER_ENTRY_* on a model of `segments` segments.
KeylistDescription MonsterObject_Keylist(int8_t entry, int32_t segments = 2);

// The armed villager (MonsterWriter_ArmedVillager): its first knife is carried, thrown from and
// strikes at a hand ahead of its body, so that the knife meets a player standing anywhere in the
// attack's band (range 400, up to 150 either side, knife and player bodies 40 + 120).
constexpr int32_t VILLAGER_OBJECT_HAND_SEGMENT = 2;
constexpr int16_t VILLAGER_OBJECT_HAND_AHEAD = 400;
MonsterObjectOptions VillagerObject_Options();

// "knife" (family key "physical"): an animated model of four segments, the blade's sphere of id 9
// on segment 0 and the grip at segment 3, as a carried object's model is, so that it is built on
// the hand that carries it each frame; physical data of type 0 with this strength. Its category
// is paired with the player, so that the carried knife's blow and the thrown knife meet the
// player's body.
constexpr uint32_t KNIFE_OBJECT_FLAGS = OBJECT_MEETS_PLAYER;
constexpr int16_t KNIFE_OBJECT_STRENGTH = 0x1000;
constexpr uint16_t KNIFE_OBJECT_RADIUS = 40;
constexpr int32_t KNIFE_OBJECT_SEGMENTS = 4; // segment 3 the grip
ObjectDescription KnifeObject_Description();
