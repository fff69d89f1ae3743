// The module monsters of the synthetic disc in play, in their area of their own: the swimmer is
// born in its pool from its bound module and lives on, chases a player who comes to its pool,
// bites one who dives in it and leaps out of it after one on the floor; the wall crawler is born clinging to its wall beside the start,
// drops on the player who stands within its ambush reach, and down beside them strikes them
// (the monster lines of the state trace).
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/swim_crawl_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

constexpr int MODULE_RUN_SECONDS = 200;
const std::vector<std::string> AREA_MODMON = {"-area", SWIM_CRAWL_UNIT, "-skipmenu", "-skiplogos"};
constexpr uint32_t MODE_SWIMMING = 0x40000; // the player's mode word while it swims
constexpr int32_t STATE_PURSUE = 1, STATE_WATCH = 2, STATE_WANDER = 5, STATE_ATTACK = 6, STATE_AMBUSH = 21;

ProcessResult RunModuleArea(GameFolder& game)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    return game.Run(AREA_MODMON, {}, "frame 150 ", MODULE_RUN_SECONDS);
}

GameDiscOptions WithModuleMonsters()
{
    GameDiscOptions options;
    options.moduleMonsters = true;
    options.monster = true; // the player's body sphere is the one monsters' blows strike
    return options;
}

// The modules' unit is drawn: its floor shows its checker (before, its faces had no textures and
// the terrain drawer skipped every one, leaving only the fog).
TEST(MonsterModulesArea, TheUnitsFloorIsDrawn)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(AREA_MODMON, {{"BRENMORIAT_SHOT_FRAMES", "100"}}, "frame 120 ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    EXPECT_EQ(r.out.find("has no textured face"), std::string::npos) << r.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / "shot_100.bmp");
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    int32_t floor = 0;
    for (const uint32_t seen : shot.pixels)
        for (const uint16_t colour : GAME_DISC_FLOOR_COLOURS)
            floor += NearColour(seen, WindowColour(colour));
    EXPECT_GT(floor, AREA_WINDOW_W * AREA_WINDOW_H / 10) << "the checker covers the lower part of the picture";
}

TEST(MonsterSwimmer, TheSwimmerIsBornInItsPoolFromItsBoundModule)
{
    GameFolder game(WithModuleMonsters());
    const ProcessResult r = RunModuleArea(game);
    ExpectClosedCleanly(r, game);
    EXPECT_NE(r.out.find("overlay 'aluka' bound"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not available on PC yet"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("monster aluka___:"), std::string::npos) << r.out; // nothing refused
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_CRAWL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 5u) << r.out;
    for (const MonsterLine& line : lines) {
        EXPECT_GE(line.health, 1);
        // It keeps to its pool.
        EXPECT_LT(std::abs(line.position[0] - SWIM_CRAWL_SWIMMER_AT[0]), 600);
        EXPECT_LT(std::abs(line.position[1] - SWIM_CRAWL_SWIMMER_AT[1]), 600);
    }
}

// In its own pool, the player standing out of its senses: it hovers and roams; the player walks
// toward the pool, it hears the player and chases, to the pool's near wall, which holds it.
TEST(MonsterSwimmer, TheSwimmerRoamsHearsThePlayerComeAndChasesWithinItsPool)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t WALK = 100;
    const ProcessResult r = game.Run({"-area", SWIM_POOL_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", std::to_string(WALK) + ":W:25"}}, "frame 300 ",
                                     MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 25u) << r.out;
    bool roamed = false;
    const MonsterLine* noticed = nullptr;
    for (const MonsterLine& line : lines) {
        if (line.frame <= WALK) {
            EXPECT_EQ(line.target, 0) << "a standing player out of its senses, frame " << line.frame;
            roamed = roamed || line.state == STATE_WANDER;
        }
        if (!noticed && line.state == STATE_PURSUE && line.target != 0)
            noticed = &line;
        // Its pool's walls hold it, in the water below the floor.
        EXPECT_LT(std::abs(line.position[0] - SWIM_POOL_SWIMMER_AT[0]), 600) << r.out;
        EXPECT_GT(line.position[1], SWIM_POOL_SWIMMER_AT[1] - 600) << r.out;
        EXPECT_LT(line.position[2], 0) << r.out;
    }
    EXPECT_TRUE(roamed) << r.out;
    ASSERT_NE(noticed, nullptr) << r.out;
    EXPECT_GT(noticed->frame, WALK) << r.out;
    // The chase takes it to the side of the pool nearest the player.
    EXPECT_LT(lines.back().position[1], SWIM_POOL_SWIMMER_AT[1] - 300) << r.out;
}

// A pixel of a test monster's body: darker than every floor texel, the fog and the player.
bool IsMonsterPixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) < 0x40 && ((colour >> 8) & 0xFF) < 0x40 && (colour & 0xFF) < 0x40;
}

// The most monster pixels in any capture from a frame when the monster is in one of the states.
// The camera that follows a swimmer never stands still, so no capture can be projected onto
// exactly; but nothing else in the pool is as dark as a monster's body.
int32_t MonsterPixels(const ProcessResult& r, const GameFolder& game, int32_t id, const std::vector<int32_t>& shots,
                      std::initializer_list<int32_t> states)
{
    int32_t most = 0;
    for (const int32_t frame : shots)
        for (const MonsterLine& m : MonstersAt(r.out, frame)) {
            if (m.id != id || std::find(states.begin(), states.end(), m.state) == states.end())
                continue;
            const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
            most = std::max(most, int32_t(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsMonsterPixel)));
        }
    return most;
}

// The player, who can swim, walks on into the pool and dives: under the water the swimmer
// chases them and bites, and each bite takes the player's health (from the trace), while the
// swimmer's health stays whole; the swimmer drawn in a capture of the chase (the camera that
// follows the diver frames it only now and then, so every tenth frame is captured).
TEST(MonsterSwimmer, ThePlayerDivingInItsPoolIsChasedAndBitten)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t DIVE = 200, LAST = 400;
    std::vector<int32_t> shots;
    for (int32_t frame = 250; frame <= LAST; frame += 10)
        shots.push_back(frame);
    const ProcessResult r = game.Run({"-area", SWIM_POOL_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x18"},
                                     {{"BRENMORIAT_KEYS", "60:W:150," + std::to_string(DIVE) + ":C:150"},
                                      {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 35u) << r.out;
    const MonsterLine* chase = nullptr;
    const MonsterLine* bite = nullptr;
    for (const MonsterLine& line : lines) {
        if (!chase && line.state == STATE_PURSUE && line.target != 0)
            chase = &line;
        if (!bite && line.state == STATE_ATTACK && line.target != 0)
            bite = &line;
        EXPECT_EQ(line.health, lines.front().health);
    }
    ASSERT_NE(chase, nullptr) << r.out;
    ASSERT_NE(bite, nullptr) << r.out;
    EXPECT_LT(chase->frame, bite->frame);
    EXPECT_GT(bite->frame, DIVE);
    EXPECT_EQ(PlayerAt(r.out, bite->frame).mode & MODE_SWIMMING, MODE_SWIMMING) << r.out;
    EXPECT_LT(StateAt(r.out, bite->frame).player[2], -300) << "the player is under the water";
    EXPECT_LT(bite->position[2], 0) << "and so is the swimmer";
    // Untouched until it bites, then bitten (each bite a whole blow off the player's health).
    const int32_t whole = ViewAt(r.out, 10).health;
    EXPECT_EQ(ViewAt(r.out, bite->frame - 10).health, whole) << r.out;
    EXPECT_LT(ViewAt(r.out, LAST).health, whole) << r.out;
    EXPECT_GT(MonsterPixels(r, game, SWIM_POOL_SWIMMER_INTRO, shots, {STATE_ATTACK, STATE_PURSUE}), 100) << r.out;
}

// A swimmer that feeds: the diver it bites is fed on, their health draining while the swimmer,
// come to rest after its bite, feeds (beyond the material body's slow drain).
TEST(MonsterSwimmer, AFeedingSwimmerFeedsOnTheDiverItHasBitten)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t DIVE = 200, LAST = 400;
    constexpr int32_t STATE_FEED = 27;
    const ProcessResult r = game.Run({"-area", SWIM_FEED_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x18"},
                                     {{"BRENMORIAT_KEYS", "60:W:150," + std::to_string(DIVE) + ":C:150"}},
                                     "frame " + std::to_string(LAST) + " ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 35u) << r.out;
    const MonsterLine* bite = nullptr;
    const MonsterLine* feed = nullptr;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!bite && lines[i].state == STATE_ATTACK && lines[i].target != 0)
            bite = &lines[i];
        // Two feeding lines in a row where it has come to rest (it feeds once it has stopped):
        // nothing but the feeding between them.
        const MonsterLine& next = lines[i + 1];
        if (bite && !feed && lines[i].state == STATE_FEED && next.state == STATE_FEED &&
            std::equal(std::begin(next.position), std::end(next.position), std::begin(lines[i].position)))
            feed = &lines[i];
    }
    ASSERT_NE(bite, nullptr) << r.out;
    ASSERT_NE(feed, nullptr) << "it never fed: " << r.out;
    EXPECT_NE(feed->target, 0);
    EXPECT_EQ(PlayerAt(r.out, feed->frame).mode & MODE_SWIMMING, MODE_SWIMMING) << r.out;
    // Its feeding drains the body eight times as fast as the body's own slow drain: well beyond the
    // most that drain takes between two view lines.
    const int32_t mostDrained = 10 * -GAME_DISC_PLAYER_MATERIAL_RATE;
    EXPECT_GE(ViewAt(r.out, feed->frame).health - ViewAt(r.out, feed->frame + 10).health, 3 * mostDrained) << r.out;
}

// The player walks toward the pool and stands on the floor, above the swimmer's ceiling: the
// swimmer paths to them by the planner's markers, leaps out of the water onto the floor by the
// floor's marker, lands, goes for the player on land and bites them there; drawn in the air in a
// capture.
TEST(MonsterSwimmer, APlayerOnTheFloorDrawsTheSwimmerToLeapOutOfItsPool)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t STATE_LAND = 15;
    const std::vector<int32_t> shots = {100, 110, 120};
    const ProcessResult r = game.Run({"-area", SWIM_LEAP_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "60:W:45"}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame 300 ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 25u) << r.out;
    const MonsterLine* chase = nullptr;
    const MonsterLine* flying = nullptr;
    const MonsterLine* landed = nullptr;
    const MonsterLine* after = nullptr;
    for (const MonsterLine& line : lines) {
        if (!chase && line.state == STATE_PURSUE && line.target != 0)
            chase = &line;
        if (chase && !flying && line.position[2] > 200)
            flying = &line;
        if (flying && !landed && line.state == STATE_LAND)
            landed = &line;
        if (landed && !after && line.frame > landed->frame + 40)
            after = &line;
    }
    ASSERT_NE(flying, nullptr) << r.out;
    ASSERT_NE(landed, nullptr) << r.out;
    ASSERT_NE(after, nullptr) << r.out;
    // Down on the floor out of the pool, by the marker it leapt for.
    EXPECT_LT(landed->position[1], SWIM_POOL_SWIMMER_AT[1] - 500) << r.out;
    EXPECT_LT(std::abs(landed->position[1] - SWIM_LEAP_FLOOR_MARKER[1]), 300) << r.out;
    EXPECT_GE(landed->position[2], 0) << r.out;
    // Then after the player, on land.
    EXPECT_EQ(after->target, lines.back().target);
    EXPECT_LT(std::hypot(after->position[0] - StateAt(r.out, after->frame).player[0],
                         after->position[1] - StateAt(r.out, after->frame).player[1]),
              std::hypot(landed->position[0] - StateAt(r.out, landed->frame).player[0],
                         landed->position[1] - StateAt(r.out, landed->frame).player[1]))
        << r.out;
    // Its bite on land hurts, from where its attack strikes.
    const MonsterLine* bite = nullptr;
    for (const MonsterLine& line : lines)
        if (!bite && line.frame > landed->frame && line.state == STATE_ATTACK)
            bite = &line;
    ASSERT_NE(bite, nullptr) << r.out;
    EXPECT_LE(HealthLostBeyondDrain(r.out, 10, landed->frame), 0) << r.out;
    EXPECT_GT(HealthLostBeyondDrain(r.out, bite->frame - 10, 300), 0) << r.out;
    // In the air over the pool's near wall, drawn (its body darker than anything round it).
    int32_t body = 0;
    for (const int32_t frame : shots) {
        const ViewLine view = ViewOfCapture(r.out, frame);
        for (const MonsterLine& m : MonstersAt(r.out, frame)) {
            if (m.id != SWIM_POOL_SWIMMER_INTRO || view.frame == -1 || m.position[2] <= 0)
                continue;
            const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
            const auto p = Project(view, m.position[0], m.position[1], m.position[2] + 300);
            if (!p || shot.pixels.empty())
                continue;
            int32_t found = 0;
            for (int32_t y = p->second - 16; y <= p->second + 16; ++y)
                for (int32_t x = p->first - 16; x <= p->first + 16; ++x)
                    found += x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && IsMonsterPixel(shot.at(x, y));
            body = std::max(body, found);
        }
    }
    EXPECT_GT(body, 10) << r.out;
}

// The most pixels of the swimmer's dark body within a box round where it is drawn (its position
// raised by `lift`) in any capture from a frame when it is in one of the states; captures whose
// camera moved that frame are left out.
int32_t SwimmerPixelsAtIt(const ProcessResult& r, const GameFolder& game, const std::vector<int32_t>& shots,
                          std::initializer_list<int32_t> states, int32_t lift)
{
    int32_t most = 0;
    for (const int32_t frame : shots) {
        const ViewLine view = ViewOfCapture(r.out, frame);
        for (const MonsterLine& m : MonstersAt(r.out, frame)) {
            if (m.id != SWIM_POOL_SWIMMER_INTRO || view.frame == -1 ||
                std::find(states.begin(), states.end(), m.state) == states.end())
                continue;
            const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
            const auto p = Project(view, m.position[0], m.position[1], m.position[2] + lift);
            if (!p || shot.pixels.empty())
                continue;
            int32_t found = 0;
            for (int32_t y = p->second - 16; y <= p->second + 16; ++y)
                for (int32_t x = p->first - 16; x <= p->first + 16; ++x)
                    found += x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && IsMonsterPixel(shot.at(x, y));
            most = std::max(most, found);
        }
    }
    return most;
}

constexpr int32_t STATE_LANDING = 15, STATE_CHOOSE = 13, STATE_STUNNED = 9, STATE_DEAD = 23;
constexpr int32_t DEATH_SHATTERED = 6;
const std::vector<std::string> AREA_SWIM_LEAP = {"-area", SWIM_LEAP_UNIT, "-skipmenu", "-skiplogos"};

// The first line of the swimmer down on the floor out of its pool after its leap.
const MonsterLine* LandedOnTheFloor(const std::vector<MonsterLine>& lines)
{
    for (const MonsterLine& line : lines)
        if (line.state == STATE_LANDING && line.position[2] >= 0 && line.position[1] < SWIM_POOL_SWIMMER_AT[1] - 500)
            return &line;
    return nullptr;
}

// The player walks on toward the pool and stops nearer the floor's marker than the swimmer's bite
// strikes from: it leaps out and lands there, its pool behind it and the player under 250 away, too
// near for its bite and with no floor to step back onto. It snaps at them instead (its attack, whose
// blow takes the player's health), rather than standing beside them for good.
TEST(MonsterSwimmer, ASwimmerLandedTooNearThePlayerWithItsPoolBehindItSnapsAtThem)
{
    GameDiscOptions options = WithModuleMonsters();
    options.bladeAtStart = true; // as the players' disc gives it
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t LAST = 250;
    std::vector<int32_t> shots;
    for (int32_t frame = 150; frame <= 180; frame += 2)
        shots.push_back(frame);
    const ProcessResult r = game.Run(AREA_SWIM_LEAP,
                                     {{"BRENMORIAT_KEYS", "60:W:90"},
                                      {"BRENMORIAT_STATETRACE", "2"},
                                      {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 60u) << r.out;
    const MonsterLine* landed = LandedOnTheFloor(lines);
    ASSERT_NE(landed, nullptr) << r.out;
    // As it gets up: too near for its bite (which strikes from 250), the pool's near wall close
    // behind it, the player stopped before it.
    const MonsterLine* up = landed;
    while (up + 1 < lines.data() + lines.size() && (up + 1)->state == STATE_LANDING)
        ++up;
    const StateLine player = StateAt(r.out, up->frame);
    EXPECT_LT(std::hypot(up->position[0] - player.player[0], up->position[1] - player.player[1]), 250) << r.out;
    EXPECT_LT(player.player[1], up->position[1]) << "the player before it, the pool behind it";
    EXPECT_LT(SWIM_POOL_SWIMMER_AT[1] - 500 - up->position[1], 300) << "its pool's wall a step behind it";
    EXPECT_EQ(StateAt(r.out, up->frame - 4).player[1], player.player[1]) << "the player has stopped";
    // It strikes within a second of getting up, and the blow lands.
    const MonsterLine* snap = nullptr;
    for (const MonsterLine& line : lines)
        if (!snap && line.frame > up->frame && line.state == STATE_ATTACK)
            snap = &line;
    ASSERT_NE(snap, nullptr) << "it never strikes: " << r.out;
    EXPECT_LE(snap->frame, up->frame + 30) << r.out;
    EXPECT_LE(HealthLostBeyondDrain(r.out, 10, landed->frame), 0) << r.out;
    EXPECT_GT(HealthLostBeyondDrain(r.out, snap->frame - 2, LAST), 0) << r.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    // Struck, the player stays on the floor before it, not shoved through it into its pool.
    for (int32_t frame = snap->frame; frame <= LAST; frame += 10) {
        const StateLine struck = StateAt(r.out, frame);
        EXPECT_GE(struck.player[2], 0) << "frame " << frame;
        EXPECT_LT(struck.player[1], up->position[1]) << "frame " << frame;
    }
    // Its body drawn on the floor beside the player as it gets up and strikes.
    EXPECT_GT(SwimmerPixelsAtIt(r, game, shots, {STATE_LANDING, STATE_CHOOSE, STATE_ATTACK}, 450), 10) << r.out;
}

// The player, the blade in hand from the start, waits on the floor with the swimmer's pool ahead;
// the swimmer leaps out after them and comes on over the floor. As it comes into reach the player
// swings, a swing every third of a second: a blow on land empties its health and leaves it stunned
// there (its body drawn), the player unhurt. Stunned, it waits; the grab key beside it is the
// blade's finish, which shatters it.
TEST(MonsterSwimmer, TheBladeStunsTheSwimmerOnLandAndItsFinishShattersIt)
{
    GameDiscOptions options = WithModuleMonsters();
    options.bladeAtStart = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t FIRST_SWING = 150, LAST_SWING = 240, FINISH = 300, LAST = 400;
    std::string keys = "60:W:45";
    for (int32_t swing = FIRST_SWING; swing <= LAST_SWING; swing += 10)
        keys += "," + std::to_string(swing) + ":V:3";
    keys += "," + std::to_string(FINISH) + ":R:3";
    const std::vector<int32_t> shots = {250, 270, 290};
    const ProcessResult r = game.Run(AREA_SWIM_LEAP, {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 30u) << r.out;
    const MonsterLine* landed = LandedOnTheFloor(lines);
    ASSERT_NE(landed, nullptr) << r.out;
    const MonsterLine* stunned = nullptr;
    for (const MonsterLine& line : lines)
        if (!stunned && line.state == STATE_STUNNED)
            stunned = &line;
    ASSERT_NE(stunned, nullptr) << "the blade never stunned it: " << r.out;
    // Whole until a swing struck it on the floor; then empty and stunned there.
    EXPECT_GT(stunned->frame, std::max(landed->frame, FIRST_SWING));
    EXPECT_EQ(stunned->health, 0);
    EXPECT_GE(stunned->position[2], 0) << "on the floor, out of its pool";
    EXPECT_LT(stunned->position[1], SWIM_POOL_SWIMMER_AT[1] - 500);
    for (const MonsterLine& line : lines)
        if (line.frame < stunned->frame - 2) {
            EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
        } else if (line.frame <= FINISH) {
            EXPECT_EQ(line.state, STATE_STUNNED) << "frame " << line.frame;
        }
    // Each swing landed before its own blow: the player is unhurt.
    EXPECT_LE(HealthLostBeyondDrain(r.out, 10, LAST), 0) << r.out;
    EXPECT_GT(SwimmerPixelsAtIt(r, game, shots, {STATE_STUNNED}, 450), 10) << r.out;
    // The finish shatters it, and the shattered body ends.
    const MonsterLine* shattered = nullptr;
    for (const MonsterLine& line : lines)
        if (!shattered && line.state == STATE_DEAD)
            shattered = &line;
    ASSERT_NE(shattered, nullptr) << r.out;
    EXPECT_GT(shattered->frame, FINISH);
    EXPECT_EQ(shattered->death, DEATH_SHATTERED);
    EXPECT_LT(lines.back().frame, LAST - 10) << "the shattered body is gone";
}


// The player, who owns the stun glyph, walks up to the pool and stops on the floor before it; the
// swimmer hears them and comes to the pool's near wall under the water. The player opens the glyph
// ring (Tab), turns it to the stun glyph (Right) and casts it (the attack key): its wave reaches the
// swimmer under the water, which is stunned for its stunned time (three seconds), drawn there, and
// then recovers and swims again. A swimming player owns only the plane shift's glyph, so the cast
// is made from the floor. Neither side is struck.
TEST(MonsterSwimmer, TheStunGlyphCastFromThePoolsEdgeStunsTheSwimmerUnderTheWaterUntilItRecovers)
{
    GameDiscOptions options = WithModuleMonsters();
    options.glyphs = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t CAST = 360, LAST = 620;
    const std::string keys = ManaCheatAt(120) + ",200:W:88,330:Tab:2,345:Right:2," + std::to_string(CAST) + ":V:2";
    std::vector<int32_t> shots;
    for (int32_t frame = CAST + 20; frame <= CAST + 180; frame += 20)
        shots.push_back(frame);
    const ProcessResult r =
        game.Run({"-area", SWIM_POOL_UNIT, "-skipmenu", "-skiplogos", "-abilities", std::to_string(STUN_GLYPH_ABILITY)},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_STATETRACE", "2"}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                 "frame " + std::to_string(LAST) + " ", MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_POOL_SWIMMER_INTRO);
    ASSERT_GE(lines.size(), 250u) << r.out;
    // The player casts from the floor, out of the water.
    const StateLine caster = StateAt(r.out, CAST);
    EXPECT_GE(caster.player[2], 0) << r.out;
    EXPECT_LT(caster.player[1], SWIM_POOL_SWIMMER_AT[1] - 500) << "before the pool";
    EXPECT_EQ(PlayerAt(r.out, CAST).mode & MODE_SWIMMING, 0u);
    const MonsterLine* stunned = nullptr;
    const MonsterLine* recovered = nullptr;
    for (const MonsterLine& line : lines) {
        if (!stunned && line.state == STATE_STUNNED)
            stunned = &line;
        if (stunned && !recovered && line.state != STATE_STUNNED)
            recovered = &line;
    }
    ASSERT_NE(stunned, nullptr) << "the wave never stunned it: " << r.out;
    // Hunting the player, whole, until the wave reached it after the cast; stunned under the water.
    EXPECT_GT(stunned->frame, CAST);
    EXPECT_LT(stunned->frame, CAST + 40);
    for (const MonsterLine& line : lines)
        if (line.frame < stunned->frame) {
            EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
        }
    EXPECT_NE(lines[size_t(stunned - lines.data()) - 1].target, 0);
    EXPECT_LT(stunned->position[2], 0) << "under the water";
    EXPECT_LT(std::abs(stunned->position[1] - SWIM_POOL_SWIMMER_AT[1]), 500) << "in its pool";
    // Its stunned time is three seconds of the game's clock; then it swims again, in its pool.
    ASSERT_NE(recovered, nullptr) << "it never recovered: " << r.out;
    const int32_t stunnedMs = TraceAt(r.out, "state", recovered->frame)->Number("t") -
                              TraceAt(r.out, "state", stunned->frame)->Number("t");
    EXPECT_GE(stunnedMs, 2900) << r.out;
    EXPECT_LT(stunnedMs, 3600) << r.out;
    EXPECT_TRUE(recovered->state == STATE_PURSUE || recovered->state == STATE_WATCH) << recovered->state;
    EXPECT_LT(recovered->position[2], 0);
    // Neither side struck the other.
    EXPECT_LE(HealthLostBeyondDrain(r.out, 10, LAST), 0) << r.out;
    // Stunned under the water, drawn.
    EXPECT_GT(MonsterPixels(r, game, SWIM_POOL_SWIMMER_INTRO, shots, {STATE_STUNNED}), 100) << r.out;
}

TEST(MonsterWallCrawler, TheCrawlerClingsToItsWallThenDropsOnThePlayer)
{
    GameFolder game(WithModuleMonsters());
    const ProcessResult r = RunModuleArea(game);
    ExpectClosedCleanly(r, game);
    EXPECT_NE(r.out.find("overlay 'wallcr' bound"), std::string::npos) << r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_CRAWL_CRAWLER_INTRO);
    ASSERT_GE(lines.size(), 5u) << r.out;
    // Its first line may already show the jump: born clinging, it finds the player in reach at once.
    const MonsterLine& first = lines.front();
    EXPECT_TRUE(first.state == STATE_WATCH || first.state == STATE_AMBUSH) << r.out;
    bool ambushed = false, landed = false;
    int32_t target = 0;
    for (const MonsterLine& line : lines) {
        ambushed = ambushed || line.state == STATE_AMBUSH;
        // Down beside the player, hunting it (pursuing or choosing its attack).
        if (ambushed && line.state != STATE_AMBUSH && line.position[2] < 200 && !landed) {
            landed = true;
            target = line.target;
        }
    }
    EXPECT_TRUE(ambushed) << r.out;
    EXPECT_TRUE(landed) << r.out;
    EXPECT_NE(target, 0) << r.out; // the player, forced into its senses on landing
    const MonsterLine& last = lines.back();
    EXPECT_LT(std::abs(last.position[0] - SWIM_CRAWL_START_AT[0]) + std::abs(last.position[1] - SWIM_CRAWL_START_AT[1]),
              600)
        << r.out;
}

// Down beside the player it fights: it sees the player there, chooses its attack and strikes,
// and the player's health falls blow by blow; its body in a captured frame while it fights.
TEST(MonsterWallCrawler, LandedBesideThePlayerTheCrawlerStrikesThem)
{
    GameFolder game(WithModuleMonsters());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::vector<int32_t> shots = {120, 160, 200};
    const ProcessResult r = game.Run(AREA_MODMON, {{"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}}, "frame 300 ",
                                     MODULE_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, SWIM_CRAWL_CRAWLER_INTRO);
    ASSERT_GE(lines.size(), 25u) << r.out;
    const MonsterLine* landed = nullptr;
    const MonsterLine* strike = nullptr;
    bool ambushed = false;
    for (const MonsterLine& line : lines) {
        ambushed = ambushed || line.state == STATE_AMBUSH;
        if (ambushed && !landed && line.state != STATE_AMBUSH && line.position[2] < 200)
            landed = &line;
        if (landed && !strike && line.state == STATE_ATTACK)
            strike = &line;
    }
    ASSERT_NE(landed, nullptr) << r.out;
    ASSERT_NE(strike, nullptr) << "it never strikes once down: " << r.out;
    EXPECT_NE(strike->target, 0);
    // Its blows take the player's health (from the trace), none before it was down.
    EXPECT_LE(HealthLostBeyondDrain(r.out, 10, landed->frame), 0) << r.out;
    EXPECT_GT(HealthLostBeyondDrain(r.out, strike->frame, 300), 0) << r.out;
    // Its dark body beside the player in a capture from when it is down.
    int32_t body = 0;
    for (const int32_t frame : shots) {
        const std::vector<MonsterLine> at = MonstersAt(r.out, frame);
        const ViewLine view = ViewOfCapture(r.out, frame);
        const MonsterLine* crawler = nullptr;
        for (const MonsterLine& m : at)
            if (m.id == SWIM_CRAWL_CRAWLER_INTRO)
                crawler = &m;
        if (!crawler || view.frame == -1 || crawler->frame < landed->frame)
            continue;
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        const auto p = Project(view, crawler->position[0], crawler->position[1], crawler->position[2] + 150);
        if (!p || shot.pixels.empty())
            continue;
        int32_t found = 0;
        for (int32_t y = p->second - 16; y <= p->second + 16; ++y)
            for (int32_t x = p->first - 16; x <= p->first + 16; ++x)
                if (x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H) {
                    const uint32_t c = shot.at(x, y);
                    found += ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
                }
        body = std::max(body, found);
    }
    EXPECT_GT(body, 10) << r.out;
}

} // namespace
