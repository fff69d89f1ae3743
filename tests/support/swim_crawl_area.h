// The area of the module monsters on the synthetic disc: unit "modmon1" (an area of its own,
// started with -area modmon1), a floor with a pool beyond its far edge where the swimmer
// ("aluka") is born, and a wall with a ceiling over it beside the player's start, where the wall
// crawler ("wallcr") is born clinging and waits to drop on the player (short-sighted, it does not
// sense the player at the start, so it waits for the player to come within its ambush reach).
#pragma once

#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr const char* SWIM_CRAWL_UNIT = "modmon1";
constexpr int32_t SWIM_CRAWL_UNIT_ID = 40;
constexpr int32_t SWIM_CRAWL_SWIMMER_INTRO = 401, SWIM_CRAWL_CRAWLER_INTRO = 402;
constexpr std::array<int16_t, 3> SWIM_CRAWL_START_AT = {0, -1000, 0};
constexpr std::array<int16_t, 3> SWIM_CRAWL_SWIMMER_AT = {0, 2500, -300};
// The wall across y = SWIM_CRAWL_WALL_Y over x SWIM_CRAWL_WALL_X0..X1 faces the start, up to the
// ceiling that runs from it toward the start.
constexpr int16_t SWIM_CRAWL_WALL_Y = 0, SWIM_CRAWL_WALL_X0 = 800, SWIM_CRAWL_WALL_X1 = 1800;
constexpr int16_t SWIM_CRAWL_CEILING_Z = 1500, SWIM_CRAWL_CEILING_Y0 = -1000;
constexpr std::array<int16_t, 3> SWIM_CRAWL_CRAWLER_AT = {1300, -150, 800};
constexpr int16_t SWIM_CRAWL_AMBUSH_REACH = 2200;
constexpr uint16_t SWIM_CRAWL_CRAWLER_SIGHT = 1200; // short of the start, 1550 away across the floor
constexpr int16_t SWIM_CRAWL_CRAWLER_BITE = 300;    // its attack's range

LevelDescription SwimCrawl_Unit();

// The swimmer's own area: unit "swim1" (started with -area swim1), the floor with the same pool
// and the swimmer in it, the player's start on the floor out of the swimmer's senses, 2500 from
// it along -y, with the camera behind it: the player walks up to the pool to be noticed.
constexpr const char* SWIM_POOL_UNIT = "swim1";
constexpr int32_t SWIM_POOL_UNIT_ID = 41;
constexpr int32_t SWIM_POOL_SWIMMER_INTRO = 411;
// The swimmer's body's height: its swim pose lowers it by half of it, so that swimming its body is
// where its position is.
constexpr int16_t SWIM_POOL_SWIMMER_HEIGHT = 900;
constexpr std::array<int16_t, 3> SWIM_POOL_SWIMMER_AT = {0, 2500, -300};
constexpr std::array<int16_t, 3> SWIM_POOL_START_AT = {0, 0, 0};
// Its pool runs on SWIM_POOL_FAR beyond the swimmer's birth place: out in it a diver has open
// water behind them, where the camera that follows them stands above the water and looks down
// through it (by the pool's near wall it is pulled in close).
constexpr int16_t SWIM_POOL_FAR = 3000;
LevelDescription SwimCrawl_PoolUnit();
// "swim2": the same pool and swimmer, with the path planner's markers of a way out of it: one in
// the water by the near wall and one on the floor before it, a leap apart.
constexpr const char* SWIM_LEAP_UNIT = "swim2";
constexpr int32_t SWIM_LEAP_UNIT_ID = 42;
constexpr std::array<int16_t, 3> SWIM_LEAP_WATER_MARKER = {0, 2200, -100};
constexpr std::array<int16_t, 3> SWIM_LEAP_FLOOR_MARKER = {0, 1700, 0};
LevelDescription SwimCrawl_LeapUnit();
// "swim3": the same pool with a swimmer that feeds (its intro takes the swimmer's behaviour 2, the
// feeding one, whose attack group has a feeding strength and range): once its bite has struck, it
// feeds on its victim while they stay within the range.
constexpr const char* SWIM_FEED_UNIT = "swim3";
constexpr int32_t SWIM_FEED_UNIT_ID = 43;
// Its feeding drains a material body eight times as fast as the body's own slow drain (a
// strength of 16 drains as fast as that).
constexpr int32_t SWIM_FEED_STRENGTH = 128;
constexpr int16_t SWIM_FEED_RANGE = 1000;
LevelDescription SwimCrawl_FeedUnit();
std::vector<ObjectDescription> SwimCrawl_Objects();
