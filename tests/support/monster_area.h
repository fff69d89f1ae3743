// The monster area of the synthetic disc: one unit "mons1" (area "mons") for the monsters' runs,
// started with -area mons1. A square floor with a wall across its middle, open at both ends; a
// floor planner marker at each end of the wall; the player's intro on the near side (-y), looking
// past the wall's end, and one monster intro behind the wall's middle facing it. The monster's object and its
// intro's tags are the run's choice, and a run may add objects and event scripts, so that later
// stories can use the same room.
//
// Example:
//   GameDiscOptions options;
//   options.monsterArea = MonsterAreaOptions{};
//   options.monsterArea->monsterTags = {{6, {MONSTER_AREA_PATROL}}, {10, {5, 6}}};
#pragma once

#include "tests/support/level_writer.h"
#include "tests/support/monster_writer.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr const char* MONSTER_AREA_UNIT = "mons1";
constexpr int32_t MONSTER_AREA_UNIT_ID = 11;
constexpr int16_t MONSTER_AREA_HALF = 2000; // the floor from -2000 to 2000 each way
constexpr int16_t MONSTER_AREA_CELL = 500;
constexpr int16_t MONSTER_AREA_WALL_HALF = 1200; // the wall across y = 0 from x -1200 to 1200
constexpr int16_t MONSTER_AREA_WALL_HEIGHT = 600;
// The planner markers past the wall's ends (ids 1-4 stay free for later stories).
constexpr std::array<LevelPlannerMarker, 2> MONSTER_AREA_MARKERS = {{{-1500, 0, 0, 5}, {1500, 0, 0, 6}}};
constexpr int32_t MONSTER_AREA_PLAYER_INTRO = 1;
constexpr std::array<int16_t, 3> MONSTER_AREA_PLAYER_AT = {1600, -1500, 0}; // ahead of it the wall's end
constexpr int32_t MONSTER_AREA_MONSTER_INTRO = 2;
constexpr std::array<int16_t, 3> MONSTER_AREA_MONSTER_AT = {0, 1500, 0};
// Headings: forward is -y at 0; the player looks toward +y, the monster toward -y.
constexpr int16_t MONSTER_AREA_PLAYER_FACING = 2048, MONSTER_AREA_MONSTER_FACING = 0;

// The area's monster "ghoul" (tests/support/monster_object.h) and its behaviours, chosen by intro
// tag 6: a hunter that notices what it sees (sight only, all round), a patroller that walks its
// marker list and takes no target, and a tracker that senses the player through the wall.
constexpr const char* MONSTER_AREA_MONSTER = "ghoul";
constexpr uint32_t MONSTER_AREA_HUNTER = 0, MONSTER_AREA_PATROL = 1, MONSTER_AREA_TRACKER = 2;
constexpr int8_t MONSTER_AREA_HEALTH = 100; // x 256: the third blade blow empties it
// Its body sphere meets the wall: it reaches the player's hand, where the blade swings, and
// clears the floor and the wall's ends at the markers.
constexpr int16_t MONSTER_AREA_MONSTER_HEIGHT = 600;
constexpr uint16_t MONSTER_AREA_BODY = 280;
// Its blow: its pursuit stops at the attack's range (400), where the two bodies touch, and the
// attack choice swings at up to 150 either side of it. The attack sphere, as far ahead as that and
// as wide as the band, meets the player's body anywhere in it (up to 650 away).
constexpr int16_t MONSTER_AREA_ATTACK_AHEAD = 400;
constexpr uint16_t MONSTER_AREA_ATTACK_RADIUS = 150;

// Awake across the room, wherever the camera is.
constexpr int16_t MONSTER_AREA_AWAKE = 12000;

// The wraith of MonsterAreaOptions::wraith.
constexpr const char* MONSTER_AREA_WRAITH = "wraith";
constexpr int32_t MONSTER_AREA_WRAITH_INTRO = 3;
constexpr std::array<int16_t, 3> MONSTER_AREA_WRAITH_AT = {-200, -1500, 0};
constexpr int16_t MONSTER_AREA_WRAITH_FACING = 3072; // toward +x, the player

// The spike of MonsterAreaOptions::spikeAt: a pyramid of plain faces, and at its tip a marker intro
// (its object is on no disc) with the spike flag, standing upright.
constexpr const char* MONSTER_AREA_SPIKE = "spike";
constexpr int32_t MONSTER_AREA_SPIKE_INTRO = 4;
constexpr uint32_t MONSTER_AREA_SPIKE_FLAG = 0x8000;   // the intro's flag: a spike
constexpr int16_t MONSTER_AREA_SPIKE_UPRIGHT = 3072;   // its tilt (rotation x)
constexpr int16_t MONSTER_AREA_SPIKE_HALF = 100, MONSTER_AREA_SPIKE_HEIGHT = 400;
constexpr uint32_t MONSTER_AREA_SPIKE_COLOUR = 0x00C0C0C0; // 0x00BBGGRR, brighter than the monster
// The bare hands' blow (the swing's damage factor) and the hands' reach around the body's axis.
constexpr uint16_t MONSTER_AREA_PUNCH = 0x3000;
constexpr uint16_t MONSTER_AREA_HAND_REACH = 300;
// The grabbable ghoul's stun, long enough to be grabbed in (ms).
constexpr int16_t MONSTER_AREA_STUN = 8000;

struct MonsterAreaOptions {
    std::string monster = MONSTER_AREA_MONSTER; // the monster intro's object
    std::vector<LevelIntroTag> monsterTags = {};
    int16_t ghoulAwake = MONSTER_AREA_AWAKE;   // the ghoul's activation radii
    int8_t ghoulDamage = MonsterAttackRow{}.damage; // its blow's damage (x 256 the impact's strength)
    // A second monster, "wraith": the ghoul's twin that lives in the spectral plane (every
    // behaviour's byte 55), a tracker, at its own intro on the player's side. Its clock stands
    // still while the world is material; it hunts a player in the spectral plane.
    bool wraith = false;
    // The player gains the blade as a new game gives it: a script's ability gain at the start.
    bool bladeAtStart = false;
    // The player's hands strike in the swing where no weapon is held (no blade drawn), each blow
    // worth MONSTER_AREA_PUNCH.
    bool bareHands = false;
    // The ghoul can be grabbed and thrown as a game's monsters are: its body sphere is its grab
    // point, it answers to a grab while stunned (behaviour byte 41), and its stun lasts
    // MONSTER_AREA_STUN.
    bool grabbable = false;
    // A spike standing on the floor at this point (MONSTER_AREA_SPIKE*).
    std::optional<std::array<int16_t, 3>> spikeAt = {};
    std::string events = {};                   // a script listing (script_assembler.h)
    std::vector<ObjectDescription> objects = {}; // further objects on the disc, in the unit's list
    std::vector<std::string> discObjects = {};   // objects the disc holds already (the knife), in the list
};

LevelDescription MonsterArea_Unit(const MonsterAreaOptions& options);
// The area's own objects: the ghoul, then the options' objects.
std::vector<ObjectDescription> MonsterArea_Objects(const MonsterAreaOptions& options);
// Awake across the room, wherever the camera is (an object of radius 0 falls asleep).
void MonsterArea_KeepAwake(ObjectDescription& object);
// The script of bladeAtStart: event 90 gives the player the blade ability at the first frames,
// when the player has not got it yet.
extern const char* const MONSTER_AREA_BLADE_SCRIPT;
