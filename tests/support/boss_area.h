// The bosses' area of the synthetic disc ("boss"), units of its own started with
// -area <unit> -skipmenu -skiplogos:
// - boss1: the teleporting boss's fight. The player starts where the area's units start it; the
//   boss stands away from it, and its one marker (code 1) lies a short way in front of the start,
//   so it always reappears there. One stage of one hurt, short fades, a charge of about 5 s; its
//   event orders it away for good (order 0) once its query 30 says it is defeated.
// - boss2: the spinning boss, standing ahead of the start and to its side, with one type-5 marker at the start, so
//   that a player who stays there is spun at; its limb reaches the start and its strike sweeps the
//   limb round over the player. A lever to the start's left, beyond the sweep's reach: the arena's
//   event orders the boss's defeat (order 0) once the player has pulled it on.
#pragma once

#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr const char* BOSS_AREA_VAEL_UNIT = "boss1";
constexpr int32_t BOSS_AREA_VAEL_UNIT_ID = 11;
constexpr int32_t BOSS_AREA_VAEL_INTRO = 1101;
constexpr std::array<int16_t, 3> BOSS_AREA_VAEL_AT = {1200, 800, 0};
constexpr std::array<int16_t, 3> BOSS_AREA_VAEL_MARKER = {0, -1350, 0};
constexpr int16_t BOSS_AREA_VAEL_CHARGE = 150; // frames
// Its body reaches up to the player's hand and clears the floor.
constexpr int16_t BOSS_AREA_VAEL_HEIGHT = 600;
constexpr uint16_t BOSS_AREA_VAEL_BODY = 280;

constexpr const char* BOSS_AREA_SPIN_UNIT = "boss2";
constexpr int32_t BOSS_AREA_SPIN_UNIT_ID = 12;
constexpr int32_t BOSS_AREA_SPIN_INTRO = 1201;
// Ahead of the start and to its side, clear of the player's body in the camera's view.
constexpr std::array<int16_t, 3> BOSS_AREA_SPIN_AT = {700, 0, 0};
// The bosses' bodies: solid, of these heights.
constexpr int16_t BOSS_AREA_SPIN_HEIGHT = 600;
// Its limb reaches the start: with the attack sphere a body's radius (100) beyond it, the sphere's
// centre stands 1655 from the boss, the start's distance.
constexpr int16_t BOSS_AREA_SPIN_LIMB = 1555;
// The lever (the area's "lever", as under3's) a short walk left of the start, out of the sweep:
// more than the limb, a sweep sphere and the player's body from the boss.
constexpr int32_t BOSS_AREA_SPIN_LEVER_INTRO = 1202;
constexpr std::array<int16_t, 3> BOSS_AREA_SPIN_LEVER_AT = {-1100, -1800, 0};

std::vector<ObjectDescription> BossArea_Objects();
std::vector<LevelDescription> BossArea_Units();
