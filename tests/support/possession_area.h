// The restored content's possession area for the end-to-end runs: unit "possess1" (an area of its
// own, started with -area possess1), a lit floor with the player's start at the origin, the
// camera behind it along -y looking along +y, and the disc's monster 2400 ahead, 16 degrees off
// the middle of the view, where a player who aims and feeds would find it.
//
// Example:
//   GameFolder game(PossessionArea_Options());
//   game.Run({"-area", POSSESSION_UNIT, "-skipmenu", "-skiplogos", "-uncut"}, {}, "frame 300 ", 200);
#pragma once

#include "tests/support/game_disc.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr const char* POSSESSION_UNIT = "possess1";
constexpr int32_t POSSESSION_UNIT_ID = 13;
constexpr int32_t POSSESSION_MONSTER_INTRO = 1301;
// 2400 from the start at 16 degrees off +y: (2400 sin 16, 2400 cos 16).
constexpr std::array<int16_t, 3> POSSESSION_MONSTER_AT = {662, 2307, 0};
constexpr int16_t POSSESSION_HALF = 4000; // the floor from -4000 to 4000 each way

// The disc with the unit and the disc's monster objects.
GameDiscOptions PossessionArea_Options();
// The unit; closed, its floor has a rim along its edges (GameDisc_CloseFloor).
LevelDescription PossessionArea_Unit(bool closedFloors = false);
// Its files added to the archive's.
void PossessionArea_AddFiles(std::vector<GameDiscFile>& files, bool closedFloors = false);
