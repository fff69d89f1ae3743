// The synthetic disc's wall-crawl area "crawl": its one unit, crawl1, a floor with the player's
// start and, ahead of it (+y), a wall of grab faces facing the start, topped by a floor. The
// player object on the disc climbs the wall by root motion (PlayerObjectOptions::crawlRise).
//
// Example:
//   game.Run({"-area", CRAWL_AREA_UNIT, "-skipmenu", "-skiplogos"}, env, "frame 400 ", AREA_RUN_SECONDS);
#pragma once

#include "tests/support/level_writer.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr const char* CRAWL_AREA_UNIT = "crawl1";
constexpr int32_t CRAWL_AREA_UNIT_ID = 1;
constexpr std::array<int16_t, 3> CRAWL_AREA_START_AT = {0, -800, 0};
// The wall across y = CRAWL_AREA_WALL_Y, x from -half to half, up to its height.
constexpr int16_t CRAWL_AREA_WALL_Y = 0;
constexpr int16_t CRAWL_AREA_WALL_HALF = 1000;
constexpr int16_t CRAWL_AREA_WALL_HEIGHT = 2000;
// How far the wall's top reaches back from its face.
constexpr int16_t CRAWL_AREA_TOP_DEPTH = 1000;
// The player's rise over one play of its climb up.
constexpr int16_t CRAWL_AREA_CLIMB_RISE = 120;

struct CrawlAreaOptions {
    int16_t wallHeight = CRAWL_AREA_WALL_HEIGHT;
    int16_t topDepth = CRAWL_AREA_TOP_DEPTH;
};

std::vector<LevelDescription> CrawlArea_Units(const CrawlAreaOptions& options = {});
