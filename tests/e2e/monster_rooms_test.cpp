// Each monster of the players' disc keeps to its own room. The units joined by crossings share one
// world space, so a neighbour's monster, loaded beside the room the player stands in, stands in
// the same space as the room's own: started in a room with no key pressed, no monster of another
// unit closes in on the player over 1,500 frames. One that first stands farther than 2000 off never
// comes within 2000; one that first stands nearer (its room lies over this one) comes no nearer
// than its own wander takes it.
#include "tests/e2e/game_run.h"
#include "tests/support/boss_area.h"
#include "tests/support/crawl_area.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/monster_area.h"
#include "tests/support/possession_area.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t ROOM_FRAMES = 1500;
constexpr int ROOM_RUN_SECONDS = 400;
constexpr double CLOSE_IN = 2000;
// The widest wander of a monster of the disc (the brute's radius) and a stride more.
constexpr double OWN_WANDER = GAME_DISC_MONSTER_WANDER + 100;
// A monster first seen this near an intro of the room, with the intro's id, is that intro's.
constexpr double BORN_NEAR = 600;

struct Own {
    int32_t id;
    std::array<int16_t, 3> at;
};

struct Room {
    const char* name;
    const char* unit;
    std::vector<Own> monsters;
};

std::array<int16_t, 3> Beside(const std::array<int16_t, 3>& at, int16_t dx, int16_t dy)
{
    return {int16_t(at[0] + dx), int16_t(at[1] + dy), at[2]};
}

const std::vector<Room>& Rooms()
{
    static const std::vector<Room> rooms = {
        {"Under1", "under1", {}},
        {"Under2", "under2", {}},
        {"Under3", "under3", {{GAME_DISC_MONSTER_INTRO, GAME_DISC_MONSTER_AT}}},
        {"ModuleMonsters",
         SWIM_CRAWL_UNIT,
         {{SWIM_CRAWL_SWIMMER_INTRO, SWIM_CRAWL_SWIMMER_AT}, {SWIM_CRAWL_CRAWLER_INTRO, SWIM_CRAWL_CRAWLER_AT}}},
        {"SwimmersPool", SWIM_POOL_UNIT, {{SWIM_POOL_SWIMMER_INTRO, SWIM_POOL_SWIMMER_AT}}},
        {"SwimmersLeap", SWIM_LEAP_UNIT, {{SWIM_POOL_SWIMMER_INTRO, SWIM_POOL_SWIMMER_AT}}},
        {"FeedingSwimmer", SWIM_FEED_UNIT, {{SWIM_POOL_SWIMMER_INTRO, SWIM_POOL_SWIMMER_AT}}},
        {"MonsterArea", MONSTER_AREA_UNIT, {{MONSTER_AREA_MONSTER_INTRO, MONSTER_AREA_MONSTER_AT}}},
        {"Hunt", HUNT_UNIT, {{HUNTER_INTRO, HUNTER_AT}}},
        {"HuntAside", HUNT_ASIDE_UNIT, {{HUNTER_INTRO, HUNTER_ASIDE_AT}}},
        {"Burrow", BURROW_UNIT, {{SKINNER_INTRO, SKINNER_AT}}},
        {"Possession", POSSESSION_UNIT, {{POSSESSION_MONSTER_INTRO, POSSESSION_MONSTER_AT}}},
        {"TeleportingBoss", BOSS_AREA_VAEL_UNIT, {{BOSS_AREA_VAEL_INTRO, BOSS_AREA_VAEL_AT}}},
        {"SpinningBoss", BOSS_AREA_SPIN_UNIT, {{BOSS_AREA_SPIN_INTRO, BOSS_AREA_SPIN_AT}}},
        {"WallBoss",
         WALL_BOSS_AREA_UNIT,
         {{WALL_BOSS_AREA_BOSS_INTRO, WALL_BOSS_AREA_BOSS_AT},
          {WALL_BOSS_AREA_HEAD_INTROS[0], Beside(WALL_BOSS_AREA_BOSS_AT, -500, -200)},
          {WALL_BOSS_AREA_HEAD_INTROS[1], Beside(WALL_BOSS_AREA_BOSS_AT, 500, -200)},
          {WALL_BOSS_AREA_SOUL_INTROS[0], WALL_BOSS_AREA_SOULS_AT[0]},
          {WALL_BOSS_AREA_SOUL_INTROS[1], WALL_BOSS_AREA_SOULS_AT[1]}}},
        {"Crawl", CRAWL_AREA_UNIT, {}},
        {"CirclingBoss", RONIN_AREA_UNIT, {{RONIN_AREA_BOSS_INTRO, RONIN_AREA_BOSS_AT}}},
        {"CirclingBossSpectral", RONIN_SPECTRAL_UNIT, {{RONIN_SPECTRAL_BOSS_INTRO, RONIN_AREA_BOSS_AT}}},
        {"PlaneBoss", SKINNER_AREA_UNIT, {{SKINNER_AREA_BOSS_INTRO, BOSS_AREA_BOSS_AT}}},
    };
    return rooms;
}

double Apart(const int32_t a[3], const int32_t b[3])
{
    return std::hypot(double(a[0] - b[0]), double(a[1] - b[1]));
}

bool IsOwn(const Room& room, const MonsterLine& first)
{
    for (const Own& own : room.monsters) {
        const int32_t at[3] = {own.at[0], own.at[1], own.at[2]};
        if (own.id == first.id && Apart(first.position, at) < BORN_NEAR)
            return true;
    }
    return false;
}

class MonsterRooms : public ::testing::TestWithParam<Room> {};

TEST_P(MonsterRooms, NoMonsterOfAnotherUnitClosesInOnThePlayerStandingInTheRoom)
{
    const Room& room = GetParam();
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", room.unit, "-skipmenu", "-skiplogos"}, {},
                                     "[player] frame " + std::to_string(ROOM_FRAMES) + " ", ROOM_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<int32_t> frames = StateFrames(r.out);
    ASSERT_GE(frames.size(), size_t(ROOM_FRAMES / 10 - 1)) << r.out;
    // Each monster by its first line; the player where each state line has it.
    std::map<int32_t, MonsterLine> first;
    std::map<int32_t, double> nearest;
    std::map<int32_t, int32_t> nearestAt;
    for (const int32_t frame : frames) {
        const StateLine state = StateAt(r.out, frame);
        if (state.unit < 0)
            continue;
        for (const MonsterLine& line : MonstersAt(r.out, frame)) {
            first.emplace(line.id, line);
            const double d = Apart(line.position, state.player);
            if (!nearest.count(line.id) || d < nearest[line.id]) {
                nearest[line.id] = d;
                nearestAt[line.id] = frame;
            }
        }
    }
    int32_t owns = 0;
    for (const auto& [id, line] : first) {
        if (IsOwn(room, line)) {
            ++owns;
            continue;
        }
        const StateLine then = StateAt(r.out, line.frame);
        const double start = Apart(line.position, then.player);
        const double bound = start > CLOSE_IN ? CLOSE_IN : start - OWN_WANDER;
        EXPECT_GE(nearest[id], bound) << "monster " << id << " (kind " << std::hex << line.kind << std::dec
                                      << "), first at " << line.position[0] << "," << line.position[1] << " "
                                      << int32_t(start) << " off, came to " << int32_t(nearest[id]) << " at frame "
                                      << nearestAt[id];
    }
    // The room's own monsters are all there (a neighbour's taken for one would hide it).
    EXPECT_EQ(owns, int32_t(room.monsters.size())) << r.out.substr(0, 4000);
}

// The brute of under3, started beside it with no key pressed: it comes straight at the player and
// swings at it, and for the whole run it stands on under3's own floor (its neighbour on the left,
// joined over an open side, shares the world space, and a route planned through that room once
// took the brute out of its own).
TEST(MonsterRoomsBrute, StaysInUnder3AndComesAtThePlayer)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"}, {},
                                     "[player] frame " + std::to_string(ROOM_FRAMES) + " ", ROOM_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, GAME_DISC_MONSTER_INTRO);
    ASSERT_GE(lines.size(), size_t(ROOM_FRAMES / 10 - 1)) << r.out.substr(0, 4000);
    // under3's floor and a stride over its rim.
    constexpr int32_t FLOOR = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL + 100;
    double nearest = 1e9;
    for (const MonsterLine& line : lines) {
        EXPECT_LE(std::abs(line.position[0]), FLOOR)
            << "frame " << line.frame << " at " << line.position[0] << "," << line.position[1];
        EXPECT_LE(std::abs(line.position[1]), FLOOR)
            << "frame " << line.frame << " at " << line.position[0] << "," << line.position[1];
        const StateLine state = StateAt(r.out, line.frame);
        if (state.unit >= 0)
            nearest = std::min(nearest, Apart(line.position, state.player));
    }
    // It comes within its blow's reach (its range, the two bodies) and swings.
    EXPECT_LE(nearest, GAME_DISC_MONSTER_BLOW_RANGE + GAME_DISC_MONSTER_BODY + 200);
    EXPECT_FALSE(StartsOf(lines, 6).empty());
}

// One run per room, so that ctest runs them side by side.
INSTANTIATE_TEST_SUITE_P(MonsterRooms, MonsterRooms, ::testing::ValuesIn(Rooms()),
                         [](const ::testing::TestParamInfo<Room>& info) { return std::string(info.param.name); });

} // namespace
