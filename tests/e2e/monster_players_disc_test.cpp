// The players' disc (what tools/make_game_disc writes): a game started on it has the blade by the
// disc's own events, with no start option, and that blade defeats a boss; its floors are closed
// and under3 crosses onward to the module monsters and a boss.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/support/boss_area.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/monster_area.h"
#include "tests/support/monster_writer.h"
#include "tests/support/possession_area.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ABILITY_BLADE = 0x8;
constexpr int PLAYERS_DISC_RUN_SECONDS = 300;
constexpr int32_t BOSS_CHARGE = 13;

// New game from the main menu (Return on the title, Return on New game): on the players' disc the
// player born in under1 holds the blade from its first frames; the tests' own disc, whose units
// carry no gain, starts without it.
// New game from the main menu (Return on the title, Return on New game): on the players' disc the
// player born in under1 holds the blade from its first frames; the tests' own disc, whose units
// carry no gain, starts without it.
struct NewGame {
    const char* name;
    bool playersDisc;
};

class MonsterPlayersDiscNewGame : public ::testing::TestWithParam<NewGame> {};

TEST_P(MonsterPlayersDiscNewGame, HasTheBladeByTheDiscsOwnEvents)
{
    const bool players = GetParam().playersDisc;
    GameFolder game(players ? GameDisc_PlayerDisc() : GameDiscOptions{});
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", "150:Return:2,250:Return:2"}},
                                     "[player] frame 450 ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"key down Return at frame 250", "[brenmoriat] level under1: unit 1, player born\n"});
    const std::vector<TraceFields> lines = TraceLines(r.out, "player");
    ASSERT_GE(lines.size(), 5u) << r.out;
    // A few frames after the birth the gain has been taken (the birth itself starts without).
    for (size_t i = 3; i < lines.size(); ++i) {
        const auto abilities = uint32_t(lines[i].Number("abilities", 16));
        EXPECT_EQ((abilities & ABILITY_BLADE) != 0, players) << "frame " << lines[i].Number("frame");
    }
}

// Each case a test of its own, so that ctest runs them side by side.
INSTANTIATE_TEST_SUITE_P(MonsterPlayersDisc, MonsterPlayersDiscNewGame,
                         ::testing::Values(NewGame{"OnThePlayersDisc", true}, NewGame{"NotOnTheTestsDisc", false}),
                         [](const ::testing::TestParamInfo<NewGame>& info) { return std::string(info.param.name); });

// The blade is given once a game, though every unit holds its gain: burnt by the flame hunter in
// hunt1, the player walks over its right edge into hunt2, and neither hunt2's loading beside hunt1
// nor the walk into it gives back the health the flame took (a gain refills it). A material body's
// health only falls, so no view line reads more than the one before it.
TEST(MonsterPlayersDisc, WalkedHurtIntoTheNextRoomThePlayersHealthIsWhatItWas)
{
    // The turn comes once the flame has burnt the player twice, where they stand at the start.
    constexpr int32_t TURN = 400, LAST = 650;
    constexpr int32_t MATERIAL_FLOOR = 100000, MATERIAL_FULL = 200000;
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = std::to_string(TURN) + ":D:80," + std::to_string(TURN + 80) + ":W:160";
    const ProcessResult r = game.Run({"-area", HUNT_UNIT, "-skipmenu", "-skiplogos"}, {{"BRENMORIAT_KEYS", keys}},
                                     "frame " + std::to_string(LAST) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const CrossingWalk walk = WalkOverCrossing(r.out, GAME_DISC_JOINED_HUNT_ID, HUNT_ASIDE_UNIT_ID, 0);
    ASSERT_GT(walk.entered, TURN) << r.out;
    // Hurt by the flame before the walk, and still in the material body when it crosses.
    const int32_t before = ViewAt(r.out, TURN).health;
    EXPECT_LT(before, MATERIAL_FULL - 10000) << r.out;
    EXPECT_GT(ViewAt(r.out, walk.entered).health, MATERIAL_FLOOR) << r.out;
    int32_t last = MATERIAL_FULL;
    for (int32_t frame = 10; frame <= LAST; frame += 10) {
        const ViewLine view = ViewAt(r.out, frame);
        if (view.frame != frame || view.health <= MATERIAL_FLOOR)
            continue;
        EXPECT_LE(view.health, last) << "health given back at frame " << frame;
        last = view.health;
    }
    EXPECT_LE(ViewAt(r.out, walk.entered).health, before) << r.out;
}

// The circling boss's ranged attack as the README shows it: walked back (S) for a little over two
// seconds, stopping short of the crossing at ronin1's near edge, the player is far off when the boss
// sets off; it stops and strikes from there (its reaction, then its attack, standing in its hunt),
// and the player, who then holds a walk key (D), stays where they stand until the hold ends, and
// walks on after it. The walk never leaves ronin1.
TEST(MonsterPlayersDisc, TheCirclingBossRangedAttackHoldsAPlayerWhoWalkedBack)
{
    constexpr int32_t WALK_KEY = 125, LAST = 260, PURSUE = 1;
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", RONIN_AREA_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "20:S:70," + std::to_string(WALK_KEY) + ":D:100"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(RONIN_AREA_BOSS_INTRO)}},
                                     "frame " + std::to_string(LAST) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    int32_t react = -1, strike = -1;
    for (const MonsterLine& line : MonsterTrace(r.out, RONIN_AREA_BOSS_INTRO)) {
        if (line.state != PURSUE || line.frame > WALK_KEY + 10)
            continue;
        const PlayerLine watched = PlayerAt(r.out, line.frame);
        ASSERT_TRUE(watched.hasWatch) << r.out;
        if (react < 0 && watched.watchAnimation == MONSTER_ENTRY_REACT)
            react = line.frame;
        if (react >= 0 && strike < 0 && watched.watchAnimation == MONSTER_ENTRY_ATTACK)
            strike = line.frame;
    }
    ASSERT_GT(react, 0) << r.out;
    ASSERT_GT(strike, react) << r.out;
    // Held from the strike, the walk key down, for the hold; free after it.
    const StateLine held = StateAt(r.out, WALK_KEY + 5);
    for (int32_t frame = WALK_KEY + 15; frame <= strike + 60; frame += 10) {
        EXPECT_EQ(StateAt(r.out, frame).player[0], held.player[0]) << "frame " << frame;
        EXPECT_EQ(StateAt(r.out, frame).player[1], held.player[1]) << "frame " << frame;
    }
    EXPECT_GT(StateAt(r.out, LAST).player[0], held.player[0] + 100) << "walks on after the hold" << r.out;
    for (const int32_t frame : StateFrames(r.out))
        EXPECT_EQ(StateAt(r.out, frame).unit, RONIN_AREA_UNIT_ID) << "frame " << frame;
}

// crawl1 as the README has it: the cheat's abilities taken while paused, then ahead to the wall and
// a jump at it: the player clings to it and, ahead held, crawls up it, in crawl1.
TEST(MonsterPlayersDisc, InCrawl1TheCheatsAbilityClimbsTheWall)
{
    constexpr int32_t LAST = 460;
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", CRAWL_AREA_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", std::string(ABILITY_CHEAT) + ",200:W:200,260:Space:3"}},
                                     "frame " + std::to_string(LAST) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    EXPECT_NE(PlayerAt(r.out, 250).mode, MODE_WALL_CRAWL) << "on foot before the jump" << r.out;
    int32_t clung = -1;
    for (int32_t frame = 260; frame <= LAST && clung < 0; frame += 10)
        if (PlayerAt(r.out, frame).mode == MODE_WALL_CRAWL)
            clung = frame;
    ASSERT_GT(clung, 0) << r.out;
    for (int32_t frame = clung; frame <= LAST; frame += 10) {
        EXPECT_EQ(PlayerAt(r.out, frame).mode, MODE_WALL_CRAWL) << "frame " << frame;
        EXPECT_EQ(StateAt(r.out, frame).unit, GAME_DISC_JOINED_CRAWL_ID) << "frame " << frame;
    }
    EXPECT_GT(StateAt(r.out, LAST).player[2], StateAt(r.out, clung).player[2] + 300) << "up the wall" << r.out;
}

// In the teleporting boss's arena, started with no abilities given: the blade the disc's event
// gives swings at the boss charging at its marker ahead of the start, and defeats it.
TEST(MonsterPlayersDisc, TheDiscsBladeDefeatsTheTeleportingBoss)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t SWING = 100;
    const ProcessResult r =
        game.Run({"-area", BOSS_AREA_VAEL_UNIT, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", std::to_string(SWING) + ":V:3"}}, "frame 400 ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] overlay 'vael' bound", "key down V at frame " + std::to_string(SWING)});
    const PlayerLine before = PlayerAt(r.out, SWING);
    ASSERT_EQ(before.frame, SWING) << r.out;
    EXPECT_NE(before.abilities & ABILITY_BLADE, 0u) << r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, BOSS_AREA_VAEL_INTRO);
    ASSERT_FALSE(lines.empty()) << r.out;
    bool charging = false;
    for (const MonsterLine& line : lines)
        charging = charging || (line.frame < SWING && line.state == BOSS_CHARGE);
    EXPECT_TRUE(charging) << "charging when the blade swings";
    // Gone soon after the swing, where a whole charge would still run.
    EXPECT_LT(lines.back().frame, SWING + 60) << r.out;
}

// Walks toward the edges of under3 (ahead into its pool: its other sides are crossings) and of the rooms of one unit
// (the monster area, the module monsters' rooms, the hunt, burrow and possession rooms), each away from its crossings
// (every room's left and right but possess1's right, and the far sides of hunt2 and possess1), on the players' disc:
// none leaves the floor for the void (the tests' own discs let a walk off an edge fall without end). In a room of one
// unit each walk ends against the rim at the floor's edge.
// At the monster area's far rim the player turns to face its monster closing in, so that its blows knock them back
// into the rim rather than along it over the crossing at its right.
struct EdgeWalk {
    const char* name;
    const char* unit;
    const char* keys;
    int16_t half; // a room's floor from -half to half each way, which holds the player; 0: not a room
};

constexpr int16_t EDGE = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL;
constexpr int16_t LARGE = 4000; // the burrow and possession rooms' floors

class MonsterPlayersDiscWalk : public ::testing::TestWithParam<EdgeWalk> {};

TEST_P(MonsterPlayersDiscWalk, TowardTheEdgeEndsAgainstTheFloorsRimOrInAPool)
{
    constexpr int32_t WALK_FRAMES = 400;
    const EdgeWalk& walk = GetParam();
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", walk.unit, "-skipmenu", "-skiplogos"}, {{"BRENMORIAT_KEYS", walk.keys}},
                                     "frame " + std::to_string(WALK_FRAMES) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<int32_t> frames = StateFrames(r.out);
    ASSERT_GE(frames.size(), size_t(WALK_FRAMES / 10 - 1)) << r.out;
    const int16_t edge = walk.half ? walk.half : EDGE;
    int32_t farthest = 0;
    for (const int32_t frame : frames) {
        const StateLine state = StateAt(r.out, frame);
        if (state.unit < 0)
            continue;
        // The deepest floor the area has is its pools'.
        EXPECT_GE(state.player[2], -GAME_DISC_POOL_DEPTH) << "frame " << frame << ": fallen off the floor";
        farthest = std::max({farthest, std::abs(state.player[0]), std::abs(state.player[1])});
        if (walk.half) {
            EXPECT_LE(std::abs(state.player[0]), walk.half) << "frame " << frame;
            EXPECT_LE(std::abs(state.player[1]), walk.half) << "frame " << frame;
        }
    }
    // The walk reached an edge: within a body's width of it, or past it.
    EXPECT_GE(farthest, edge - 2 * GAME_DISC_PLAYER_RADIUS) << r.out;
}

INSTANTIATE_TEST_SUITE_P(MonsterPlayersDisc, MonsterPlayersDiscWalk,
                         ::testing::Values(EdgeWalk{"Under3AheadIntoItsPool", "under3", "60:W:300", 0},
                                           EdgeWalk{"MonsterAreaBack", MONSTER_AREA_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"MonsterAreaAhead", MONSTER_AREA_UNIT, "60:W:200,290:S:3", EDGE},
                                           EdgeWalk{"ModuleMonstersRoomBack", SWIM_CRAWL_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"SwimmersPoolBack", SWIM_POOL_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"SwimmersLeapBack", SWIM_LEAP_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"FeedingSwimmerBack", SWIM_FEED_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"HuntRoomBack", HUNT_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"HuntAsideRoomBack", HUNT_ASIDE_UNIT, "60:S:200", EDGE},
                                           EdgeWalk{"BurrowRoomBack", BURROW_UNIT, "60:S:330", LARGE},
                                           EdgeWalk{"PossessionRoomBack", POSSESSION_UNIT, "60:S:330", LARGE}),
                         [](const ::testing::TestParamInfo<EdgeWalk>& info) { return std::string(info.param.name); });

// A walk over a crossing: a turn that way, then on ahead (the camera swings round behind, and the
// far rim turns the walk along it to the crossing). The crossing streams the far room in beside
// the player's, and the player walks on in it, on its floor. Into a boss's arena, the boss meets
// the player who walked in: it goes for them, its blow lands and it is in the picture.
struct CrossingRun {
    const char* name;
    const char* unit; // where the run starts
    int32_t id;
    const char* keys;
    int32_t farId;
    int32_t along = 0;     // the axis of the player's position the walk goes along (0 x, 1 y)
    int32_t bossIntro = 0; // the far room's boss, if it has one
};

class MonsterPlayersDiscCrossing : public ::testing::TestWithParam<CrossingRun> {};

TEST_P(MonsterPlayersDiscCrossing, WalksOnInTheRoomBeyond)
{
    // By the shot the boss has closed in on the player and struck.
    constexpr int32_t PURSUE = 1, BOSS_SHOT = 750, LEAST_BOSS_PIXELS = 100;
    const CrossingRun& run = GetParam();
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::map<std::string, std::string> environment = {{"BRENMORIAT_KEYS", run.keys}};
    if (run.bossIntro)
        environment["BRENMORIAT_SHOT_FRAMES"] = std::to_string(BOSS_SHOT);
    const int32_t lastFrame = run.bossIntro ? BOSS_SHOT + 10 : 450;
    const ProcessResult r = game.Run({"-area", run.unit, "-skipmenu", "-skiplogos"}, environment,
                                     "frame " + std::to_string(lastFrame) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const CrossingWalk crossing = WalkOverCrossing(r.out, run.id, run.farId, 0);
    EXPECT_EQ(crossing.faults, std::vector<std::string>{}) << r.out;
    ASSERT_GT(crossing.entered, 0) << r.out;
    // On in the room beyond the crossing, not held at its edge.
    const StateLine last = StateAt(r.out, StateFrames(r.out).back());
    EXPECT_LT(std::abs(last.player[run.along]), 1500) << r.out;
    if (!run.bossIntro)
        return;
    ASSERT_LT(crossing.entered, BOSS_SHOT) << r.out;
    const std::vector<MonsterLine> boss = MonsterTrace(r.out, run.bossIntro);
    ASSERT_FALSE(boss.empty()) << r.out;
    // Loaded beside the room the walk starts in, it stands where it first stood until the player
    // is in its arena.
    for (const MonsterLine& line : boss) {
        if (line.frame < crossing.entered) {
            EXPECT_EQ(line.position[0], boss.front().position[0]) << "frame " << line.frame;
            EXPECT_EQ(line.position[1], boss.front().position[1]) << "frame " << line.frame;
        }
    }
    const std::vector<int32_t> pursuits = StartsOf(boss, PURSUE);
    EXPECT_TRUE(std::any_of(pursuits.begin(), pursuits.end(), [&](int32_t f) { return f >= crossing.entered; }))
        << r.out;
    EXPECT_FALSE(BlowsBeyondDrain(r.out, crossing.entered, BOSS_SHOT).empty()) << r.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(BOSS_SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << r.out;
    EXPECT_GE(BossPixels(shot), LEAST_BOSS_PIXELS) << r.out;
}

// From under3 a walk to the right crosses into the module monsters' room and one to the left into
// the teleporting boss's arena. The rooms that shared an id with a neighbour on the chain now
// cross into each other: from hunt1 a walk to the left crosses into the monster area (both had 11,
// so the one could not be loaded beside the other), and from crawl1 one to the right into the wall
// boss's arena. From hunt1 the walk sets off sooner, to be over the crossing before the monster
// area's monster, hunting the player, meets it there: its blows would knock the walk off its way.
// From the spinning boss's arena a walk ahead crosses into the circling boss's and,
// turned a little right once over (clear of the line that sends the boss to its partner), stops
// near the arena's own start: the boss, woken as its arena loaded, hunts and circles the player.
// From the possession room a walk ahead, past its brute, crosses into the plane-walking boss's
// arena and stops a few steps in: the boss, loaded beside the room and standing there till then,
// comes for the player and strikes.
INSTANTIATE_TEST_SUITE_P(
    MonsterPlayersDisc, MonsterPlayersDiscCrossing,
    ::testing::Values(
        CrossingRun{"Under3RightIntoTheModuleMonstersRoom", "under3", 3, "130:D:40,170:W:260", SWIM_CRAWL_UNIT_ID},
        CrossingRun{"Under3LeftIntoTheTeleportingBossArena", "under3", 3, "130:A:40,170:W:260", BOSS_AREA_VAEL_UNIT_ID},
        CrossingRun{"ClashedIdsHunt1LeftIntoTheMonsterArea", HUNT_UNIT, GAME_DISC_JOINED_HUNT_ID, "60:A:40,100:W:200",
                    GAME_DISC_JOINED_MONSTER_AREA_ID},
        CrossingRun{"ClashedIdsCrawl1RightIntoTheWallBossArena", CRAWL_AREA_UNIT, GAME_DISC_JOINED_CRAWL_ID,
                    "130:D:40,170:W:260", WALL_BOSS_AREA_UNIT_ID},
        CrossingRun{"Boss2AheadIntoTheCirclingBossArena", BOSS_AREA_SPIN_UNIT, BOSS_AREA_SPIN_UNIT_ID,
                    "130:A:20,150:W:160,310:D:10,320:W:50", RONIN_AREA_UNIT_ID, 1, RONIN_AREA_BOSS_INTRO},
        CrossingRun{"Possess1AheadIntoThePlaneBossArena", POSSESSION_UNIT, POSSESSION_UNIT_ID, "60:W:280",
                    SKINNER_AREA_UNIT_ID, 1, SKINNER_AREA_BOSS_INTRO}),
    [](const ::testing::TestParamInfo<CrossingRun>& info) { return std::string(info.param.name); });

// The plane-walking boss comes for a player in its arena, but one who lingers until it is on them
// and then walks back out over the arena's near edge into the possession room leaves it behind:
// once the player is out, the arena's event holds it where it stands (its own pursuit knows no
// unit but its arena, which it keeps only once it has phased), and it strikes no more. The player
// stands at the start until the boss is near, then walks back (S) over the near edge.
constexpr const char* WALK_OUT_KEYS = "300:S:150";

TEST(MonsterPlayersDisc, ThePlaneWalkingBossStaysInItsArenaWhenThePlayerWalksBackOut)
{
    constexpr int32_t PURSUE = 1, ATTACK = 6, CHOOSE = 13, LAST = 900;
    // The hold takes the boss at its next frame; a trace period more for its lines to show it.
    constexpr int32_t SETTLE = 10;
    // By the walk out it has come most of the way from its intro to the player's start.
    constexpr double CAME_ON = 500;
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r =
        game.Run({"-area", SKINNER_AREA_UNIT, "-skipmenu", "-skiplogos"}, {{"BRENMORIAT_KEYS", WALK_OUT_KEYS}},
                 "frame " + std::to_string(LAST) + " ", PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const CrossingWalk walk = WalkOverCrossing(r.out, SKINNER_AREA_UNIT_ID, POSSESSION_UNIT_ID, 0);
    EXPECT_EQ(walk.faults, std::vector<std::string>{}) << r.out;
    ASSERT_GT(walk.entered, 0) << r.out;
    const std::vector<MonsterLine> boss = MonsterTrace(r.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_FALSE(boss.empty()) << r.out;
    // It set off after the player while they were in its arena, and came on.
    const std::vector<int32_t> pursuits = StartsOf(boss, PURSUE);
    ASSERT_FALSE(pursuits.empty()) << r.out;
    EXPECT_LT(pursuits.front(), walk.entered) << r.out;
    const auto out =
        std::find_if(boss.begin(), boss.end(), [&](const MonsterLine& line) { return line.frame >= walk.entered; });
    ASSERT_NE(out, boss.begin());
    const MonsterLine& lastIn = *(out - 1);
    EXPECT_GE(std::hypot(double(lastIn.position[0] - boss.front().position[0]),
                         double(lastIn.position[1] - boss.front().position[1])),
              CAME_ON)
        << r.out;
    // Out of it, the player is left alone: the boss stands where the hold took it, to the run's end.
    const auto held = std::find_if(boss.begin(), boss.end(),
                                   [&](const MonsterLine& line) { return line.frame >= walk.entered + SETTLE; });
    ASSERT_NE(held, boss.end()) << r.out;
    ASSERT_GE(boss.back().frame, LAST - SETTLE) << r.out;
    for (auto line = held; line != boss.end(); ++line) {
        EXPECT_EQ(line->position[0], held->position[0]) << "frame " << line->frame;
        EXPECT_EQ(line->position[1], held->position[1]) << "frame " << line->frame;
        EXPECT_TRUE(line->state != PURSUE && line->state != CHOOSE && line->state != ATTACK)
            << "frame " << line->frame << " state " << line->state;
    }
}

// The wall boss's arena is loaded beside crawl1, but its event waits for the player to be in it:
// a player who lingers in crawl1 leaves the boss whole (no hurt has its heads drawn back), and
// only once they walk in over the crossing do the hurts come, two seconds apart, and the defeat.
TEST(MonsterPlayersDisc, TheWallBossWaitsForThePlayerToWalkIntoItsArena)
{
    constexpr int32_t LINGER = 400, DEAD = 23, RETRACTED = 8;
    // The arena's scripted hurts beat the boss fast, once the event lets them.
    GameDiscOptions options = GameDisc_PlayerDisc();
    options.wallBossScriptedHurts = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string keys = std::to_string(LINGER) + ":D:40," + std::to_string(LINGER + 40) + ":W:260";
    const std::string defeated = "id " + std::to_string(WALL_BOSS_AREA_BOSS_INTRO) + " kind 00010102 state 23 ";
    const ProcessResult r =
        game.Run({"-area", CRAWL_AREA_UNIT, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_STATETRACE", "5"}, {"BRENMORIAT_FIXEDSTEP", "1"}}, defeated,
                 PLAYERS_DISC_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const CrossingWalk walk = WalkOverCrossing(r.out, GAME_DISC_JOINED_CRAWL_ID, WALL_BOSS_AREA_UNIT_ID, 0);
    // Until the player walks in (or for the whole run when they never do).
    const int32_t elsewhere = walk.entered > 0 ? walk.entered : INT32_MAX;
    const std::vector<MonsterLine> boss = MonsterTrace(r.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_FALSE(boss.empty()) << r.out;
    EXPECT_LT(boss.front().frame, LINGER) << "loaded beside crawl1 from the start";
    for (const MonsterLine& line : boss) {
        if (line.frame < elsewhere) {
            EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
        }
    }
    for (const int32_t head : WALL_BOSS_AREA_HEAD_INTROS) {
        for (const MonsterLine& line : MonsterTrace(r.out, head)) {
            if (line.frame < elsewhere) {
                EXPECT_NE(line.state, RETRACTED) << "head " << head << " frame " << line.frame;
            }
        }
    }
    ASSERT_GT(walk.entered, LINGER) << r.out;
    // In the arena the event runs its three hurts and then defeats the boss.
    EXPECT_EQ(boss.back().state, DEAD) << r.out;
    EXPECT_GE(boss.back().frame, walk.entered + 3 * WALL_BOSS_AREA_HURT_FRAMES) << r.out;
}

} // namespace
