// The module monsters of the hunter and the burrowing monster for tests: their objects (module
// objects bound by the overlay's "hunter" and "skinner" rows, and the hunter's weapons), and two
// synthetic areas of one unit each for the end-to-end runs, started with -area <unit>: "hunt1",
// a flame hunter ahead of the player's start, "hunt2", one ahead and to the side, and "burrow1",
// a burrowing monster on soft ground far ahead of it.
//
// Example:
//   GameFolder game(HunterBurrowArea_Options());
//   game.Run({"-area", HUNT_UNIT, "-skipmenu", "-skiplogos"}, {}, "frame 300 ", 280);
#pragma once

#include "tests/support/game_disc.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The hunter: behaviours 0 (crossbow) and 1 (flame), its weapon held at attribute byte 35's
// segment, one missile row of two steps, the second the launch step fired at frame 1 (its nozzle
// the weapon's segment 0, its strength byte 7), and the flame time (s32 frames) as its tuning.
constexpr uint8_t HUNTER_HAND = 1;
constexpr uint8_t HUNTER_FLAME_STRENGTH = 5;
constexpr int32_t HUNTER_FLAME_FRAMES = 10;
ObjectDescription HunterObject_Description(uint8_t behaviourIndex,
                                           std::vector<uint8_t> tuning = {HUNTER_FLAME_FRAMES, 0, 0, 0});
// A weapon of the registry ("xbow" or "fthrow"), a physical object built as the knife is, with
// an animation of one still key, so that held it follows the hand.
ObjectDescription HunterWeapon_Description(const std::string& name);
// The burrowing monster: behaviours 0 and 1 (the one that burrows, of the start type given),
// kind slot 0 the short reaction (its sinking), the special attack the default attack row, its
// claws' sphere reaching where that row strikes from, and slow on foot (its run no faster than its
// walk).
// The burrow room's stands watching (start type 0) and sees and hears the player nearer than its
// sense range only, so that a player sees it go under once they walk toward it; start type 4 waits
// under ground for its notice from its birth on.
constexpr uint8_t SKINNER_WATCHES = 0, SKINNER_WAITS = 4;
constexpr uint16_t SKINNER_SENSE_RANGE = 2500;
ObjectDescription SkinnerObject_Description(uint8_t behaviourIndex, uint8_t startType = 0, uint16_t senseRange = 0);

constexpr const char* HUNT_UNIT = "hunt1";
constexpr const char* BURROW_UNIT = "burrow1";
constexpr int32_t HUNT_UNIT_ID = 11, BURROW_UNIT_ID = 12;
constexpr int32_t HUNTER_INTRO = 1101, SKINNER_INTRO = 1201;
constexpr std::array<int16_t, 3> HUNTER_AT = {0, 900, 0}; // the player starts at the origin
// "hunt2": the same room with the flame hunter ahead and to the side, off the player's axis: it
// turns to the player before it flames.
constexpr const char* HUNT_ASIDE_UNIT = "hunt2";
constexpr int32_t HUNT_ASIDE_UNIT_ID = 14;
constexpr std::array<int16_t, 3> HUNTER_ASIDE_AT = {700, 650, 0};
constexpr std::array<int16_t, 3> SKINNER_AT = {
    700, 3000, 0};                    // farther than a burrow's least distance, beside the player's line of sight
constexpr int16_t BURROW_HALF = 4000; // its floor from -4000 to 4000 each way
constexpr int32_t BURROW_WATER_LEVEL = -1000; // the soft floor lies above it

// The disc with both areas' units and objects (and the disc's monster options).
GameDiscOptions HunterBurrowArea_Options();
// The hunter, its two weapons and the burrowing monster, as the areas' units name them.
std::vector<ObjectDescription> HunterBurrowArea_Objects();
// hunt1, hunt2 and burrow1; closed, each floor has a rim along its edges (GameDisc_CloseFloor).
std::vector<LevelDescription> HunterBurrowArea_Units(bool closedFloors = false);
// The objects' and the units' files added to the archive's.
void HunterBurrowArea_AddFiles(std::vector<GameDiscFile>& files, bool closedFloors = false);
