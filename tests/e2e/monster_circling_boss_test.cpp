// The circling boss's fights, played by the player on the synthetic disc's arenas: woken by its
// arena's event it hunts, strikes, circles and drains the player, who escapes over the sunlit
// threshold where the sun takes it; from far off it stuns the player with its ranged attack; sent
// to its partner it runs round it and comes back; in the spectral plane it stands at its spectral
// stand. Both sides' health comes from the state trace, its body from the captured frames.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/monster_writer.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t WATCH = 2, PURSUE = 1, ATTACK = 6, CHOOSE = 13, FATAL_HIT = 16, DEAD = 23;

GameDiscOptions WithBossAreas()
{
    GameDiscOptions options;
    options.roninSkinnerBosses = true;
    return options;
}

ProcessResult Fight(const GameFolder& game, const char* unit, const std::string& keys, const std::string& shots,
                    const std::string& stop, std::map<std::string, std::string> more = {})
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    more["BRENMORIAT_KEYS"] = keys;
    more["BRENMORIAT_SHOT_FRAMES"] = shots;
    const ProcessResult run = game.Run({"-area", unit, "-skipmenu", "-skiplogos"}, more, stop, BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    return run;
}

int32_t BossPixelsIn(const GameFolder& game, int32_t frame)
{
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    EXPECT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << "shot " << frame;
    return shot.pixels.size() == size_t(AREA_WINDOW_W * AREA_WINDOW_H) ? BossPixels(shot) : 0;
}

void ExpectBossInShot(const GameFolder& game, int32_t frame)
{
    EXPECT_GE(BossPixelsIn(game, frame), 100) << "shot " << frame;
}

// The states of the boss's lines in the order they came, each once.
std::vector<int32_t> StatesInOrder(const std::vector<MonsterLine>& lines)
{
    std::vector<int32_t> states;
    for (const MonsterLine& line : lines)
        if (states.empty() || states.back() != line.state)
            states.push_back(line.state);
    return states;
}

int32_t FirstFrameIn(const std::vector<MonsterLine>& lines, int32_t state)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const MonsterLine& l) { return l.state == state; });
    return at == lines.end() ? -1 : at->frame;
}

constexpr int32_t PLAYER_SHIFTED = 83334; // the health a material body's fall leaves
// The circle's impact, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t CIRCLE_BLOW = 20000;
constexpr int32_t CIRCLE_SHOT = 230; // half way round
constexpr int32_t DRAIN_SHOT = 350;  // in the drain
// Stunned by the strike, circled and drained, the player walks ahead out of the drain's reach
// and over the sunlit threshold.
constexpr const char* RONIN_ESCAPE = "360:W:100";

// The whole fight: woken, it hunts the player and its strike stuns them, it runs round them and
// the closed circle's impact costs a blow's worth of health, then it drains them from where the
// circle ended (much more than the body's own drain); once the stun is over the player walks out
// of its reach and over the sunlit threshold, and the arena's event has the sun take it then,
// never before. Its own health is untouched, and its body is in the pictures of the circle and of
// the drain.
TEST(MonsterCirclingBoss, ItCirclesAndDrainsThePlayerWhoEscapesOverTheSunlitThresholdWhereTheSunTakesIt)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, RONIN_AREA_UNIT, RONIN_ESCAPE, FrameList({CIRCLE_SHOT, DRAIN_SHOT}), " state 23 health ");
    EXPECT_EQ(run.out.find("monster roninbss:"), std::string::npos) << run.out; // nothing refused
    EXPECT_EQ(run.out.find("overlay 'roninbss' not"), std::string::npos);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    // Dormant, the hunt, the strike, the circle and drain, the sun's fatal hit and the death, in
    // that order.
    const std::vector<int32_t> states = StatesInOrder(lines);
    auto at = states.begin();
    for (const int32_t state : {WATCH, PURSUE, ATTACK, CHOOSE, FATAL_HIT, DEAD}) {
        at = std::find(at, states.end(), state);
        ASSERT_NE(at, states.end()) << "state " << state << run.out;
    }
    const int32_t fatal = FirstFrameIn(lines, FATAL_HIT);
    ASSERT_GT(fatal, 0) << run.out;
    // The circle's one blow, before the escape.
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, DRAIN_SHOT - 30);
    ASSERT_EQ(blows.size(), 1u) << run.out;
    EXPECT_NEAR(blows[0].second, CIRCLE_BLOW, 100);
    // The drain from where the circle ended: over 20 frames, many times what the body's own drain
    // takes in them (40).
    EXPECT_GT(HealthLostBeyondDrain(run.out, DRAIN_SHOT - 20, DRAIN_SHOT), 2000) << run.out;
    // Taken when the player steps over the threshold.
    int32_t over = -1;
    for (const int32_t frame : StateFrames(run.out))
        if (over < 0 && StateAt(run.out, frame).player[1] >= RONIN_AREA_SUN_Y)
            over = frame;
    ASSERT_GT(over, DRAIN_SHOT) << run.out;
    EXPECT_GE(fatal, over - 10);
    EXPECT_LE(fatal, over + 30);
    EXPECT_GT(ViewAt(run.out, fatal).health, PLAYER_SHIFTED) << "the player's body stood the fight";
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, CIRCLE_SHOT);
    ExpectBossInShot(game, DRAIN_SHOT);
}

// A player who stays in its reach after the circle is drained until their material body falls:
// the health runs down to the fallen body's, and the sun never comes for it.
TEST(MonsterCirclingBoss, ItsDrainThrowsThePlayerWhoStaysInItsReachIntoTheSpectralPlane)
{
    GameFolder game(WithBossAreas());
    constexpr int32_t STAND_FRAMES = 800;
    const ProcessResult run = Fight(game, RONIN_AREA_UNIT, "", "", "frame " + std::to_string(STAND_FRAMES) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_LT(FirstFrameIn(lines, FATAL_HIT), 0) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> falls = BlowsBeyondDrain(run.out, 0, STAND_FRAMES);
    ASSERT_GE(falls.size(), 3u) << run.out;
    EXPECT_NEAR(falls[0].second, CIRCLE_BLOW, 100);
    // Drained from the circle's blow to the fall, a little each view line.
    EXPECT_GT(HealthLostBeyondDrain(run.out, falls[1].first, falls.back().first - 10), 60000) << run.out;
    const std::vector<TraceFields> views = TraceLines(run.out, "view");
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](const TraceFields& v) {
        return v.Number("health") == PLAYER_SHIFTED;
    })) << run.out;
}

// Woken, it closes in and its attack sphere strikes the player, who is stunned where they stand: it
// runs round the point of the strike, and the full circle's impact costs the player a blow's worth
// of health (the view lines' health), with its own health untouched (its lines); its body is in
// the picture of the circle.
TEST(MonsterCirclingBoss, ItsStrikeStartsACircleRoundThePlayerWhoseFullTurnHurtsThem)
{
    GameFolder game(WithBossAreas());
    constexpr int32_t CIRCLE_END = 330; // the circle closed, its drain not yet begun
    const ProcessResult run =
        Fight(game, RONIN_AREA_UNIT, "", std::to_string(CIRCLE_SHOT), "frame " + std::to_string(CIRCLE_END) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    // The circle: its lines in the close-attack state after the strike run round the player's
    // place, on every side of it.
    const StateLine player = StateAt(run.out, CIRCLE_SHOT);
    ASSERT_NE(player.unit, -2) << run.out;
    bool sides[4] = {};
    for (const MonsterLine& line : lines)
        if (line.state == CHOOSE) {
            const int32_t dx = line.position[0] - player.player[0], dy = line.position[1] - player.player[1];
            sides[(dx > 0 ? 1 : 0) + (dy > 0 ? 2 : 0)] = true;
        }
    for (int32_t side = 0; side < 4; ++side)
        EXPECT_TRUE(sides[side]) << "quarter " << side << run.out;
    // One fall of more than the drain between two lines: the circle's blow.
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, CIRCLE_END);
    ASSERT_EQ(blows.size(), 1u) << run.out;
    EXPECT_NEAR(blows[0].second, CIRCLE_BLOW, 100);
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, CIRCLE_SHOT);
}

// The boss's lines in the frames [from, to).
std::vector<MonsterLine> LinesIn(const std::vector<MonsterLine>& lines, int32_t from, int32_t to)
{
    std::vector<MonsterLine> in;
    for (const MonsterLine& line : lines)
        if (line.frame >= from && line.frame < to)
            in.push_back(line);
    return in;
}

int32_t Distance2D(const int32_t a[3], const int32_t b[3])
{
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return int32_t(std::lround(std::sqrt(dx * dx + dy * dy)));
}

// Lines on every side of a point (the four quarters round it), each nearer than the reach.
void ExpectRoundThePoint(const std::vector<MonsterLine>& lines, const int32_t point[3], int32_t reach)
{
    bool sides[4] = {};
    for (const MonsterLine& line : lines)
        if (Distance2D(line.position, point) < reach)
            sides[(line.position[0] > point[0] ? 1 : 0) + (line.position[1] > point[1] ? 2 : 0)] = true;
    for (int32_t side = 0; side < 4; ++side)
        EXPECT_TRUE(sides[side]) << "quarter " << side;
}

// A player a few steps back from their start is too far for its strike: woken, it stands where it
// is and looses its ranged attack (its start, then after the wind-up the strike): the player, who
// walks on back as it winds up, is held where they stand from the strike on with the key still
// down, and the camera shakes; it costs them no health. The hold over, the key still down, they
// walk on back. Only then does it close in (its first melee attack comes later). Its body is in
// the picture of the strike.
constexpr const char* RONIN_STEP_BACK = "20:S:24,95:S:125"; // back a few steps, and on back from 95
constexpr int32_t RONIN_STEP_BACK_HELD = 220;               // the second key's end
// The hold is the tuning's 30 Hz steps, two presented frames each.
const int32_t RANGED_HOLD_FRAMES = 2 * RoninArena_Tuning().rangedStun;
constexpr int32_t RANGED_SHOT = 130;

TEST(MonsterCirclingBoss, FromAPlayerFarOffItsRangedAttackHoldsThemWhereTheyStandAndShakesTheView)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run = Fight(game, RONIN_AREA_UNIT, RONIN_STEP_BACK, std::to_string(RANGED_SHOT), "frame 300 ",
                                    {{"BRENMORIAT_STATEWATCH", std::to_string(RONIN_AREA_BOSS_INTRO)}});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    // The ranged attack: in the hunt, its start then its strike, the boss standing still.
    int32_t start = -1, strike = -1;
    for (const MonsterLine& line : lines) {
        if (line.state != PURSUE)
            continue;
        const PlayerLine watched = PlayerAt(run.out, line.frame);
        ASSERT_TRUE(watched.hasWatch) << run.out;
        if (start < 0 && watched.watchAnimation == MONSTER_ENTRY_REACT)
            start = line.frame;
        if (start >= 0 && strike < 0 && watched.watchAnimation == MONSTER_ENTRY_ATTACK)
            strike = line.frame;
    }
    ASSERT_GT(start, 0) << run.out;
    ASSERT_GT(strike, start) << run.out;
    const std::vector<MonsterLine> standing = LinesIn(lines, start, strike + 10);
    for (const MonsterLine& line : standing) {
        SCOPED_TRACE("frame " + std::to_string(line.frame));
        EXPECT_EQ(line.state, PURSUE);
        EXPECT_EQ(line.position[0], standing.front().position[0]);
        EXPECT_EQ(line.position[1], standing.front().position[1]);
        const int32_t d = Distance2D(line.position, StateAt(run.out, line.frame).player);
        EXPECT_GT(d, RONIN_AREA_RANGED_NEAR) << "far off";
        EXPECT_LT(d, RoninArena_Tuning().rangedFar);
    }
    // Walking back as it winds up; held from the strike for the hold, the key down; then walking
    // on back with the key still down, never pressed again.
    const int32_t held = strike + 10, freed = strike + RANGED_HOLD_FRAMES + 10;
    ASSERT_LT(freed + 10, RONIN_STEP_BACK_HELD);
    EXPECT_LT(StateAt(run.out, strike).player[1], StateAt(run.out, start).player[1]) << "walking back";
    for (int32_t frame = held + 10; frame < freed - 20; frame += 10) {
        EXPECT_EQ(StateAt(run.out, frame).player[0], StateAt(run.out, held).player[0]) << "frame " << frame;
        EXPECT_EQ(StateAt(run.out, frame).player[1], StateAt(run.out, held).player[1]) << "frame " << frame;
    }
    EXPECT_LT(StateAt(run.out, RONIN_STEP_BACK_HELD).player[1], StateAt(run.out, freed).player[1] - 200)
        << "walks on" << run.out;
    // The view shakes after the strike, the player standing still.
    bool shaken = false;
    for (int32_t frame = held; frame < held + 60; frame += 10)
        shaken = shaken || std::abs(ViewAt(run.out, frame).camera[0] - StateAt(run.out, frame).player[0]) > 10;
    EXPECT_TRUE(shaken) << run.out;
    EXPECT_EQ(ViewAt(run.out, start).camera[0], StateAt(run.out, start).player[0]) << "steady before it";
    // No blow until its first melee attack; its own health whole.
    const int32_t melee = FirstFrameIn(lines, ATTACK);
    ASSERT_GT(melee, held) << run.out;
    EXPECT_TRUE(BlowsBeyondDrain(run.out, 0, melee).empty()) << run.out;
    EXPECT_LT(HealthLostBeyondDrain(run.out, start, melee), 100);
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, RANGED_SHOT);
}

// Sent to its partner: the player walks left over the line whose crossing has the arena's event
// send the boss to its partner (the torch), and the woken boss goes there instead of to the player,
// runs round it (its lines on every side of the torch, near it) and comes back to the player, whom
// it strikes only then. The player loses nothing while it is at the partner, its own health stays
// whole, and its body is in the picture of its run round the torch.
constexpr const char* RONIN_TO_THE_LEFT = "20:A:56";
constexpr int32_t PARTNER_SHOT = 300;

TEST(MonsterCirclingBoss, SentToItsPartnerItRunsRoundItAndComesBackToThePlayer)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, RONIN_AREA_UNIT, RONIN_TO_THE_LEFT, std::to_string(PARTNER_SHOT), "frame 560 ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const int32_t torch[3] = {RONIN_AREA_PARTNER_AT[0], RONIN_AREA_PARTNER_AT[1], RONIN_AREA_PARTNER_AT[2]};
    // Over the line before it wakes.
    int32_t crossed = -1;
    for (const int32_t frame : StateFrames(run.out))
        if (crossed < 0 && StateAt(run.out, frame).player[0] < RONIN_AREA_CALL_X)
            crossed = frame;
    ASSERT_GT(crossed, 0) << run.out;
    const int32_t hunting = FirstFrameIn(lines, PURSUE);
    ASSERT_GT(hunting, crossed) << run.out;
    // Its first strike at the player, after the run round the torch.
    const int32_t strike = FirstFrameIn(lines, ATTACK);
    ASSERT_GT(strike, hunting) << run.out;
    const std::vector<MonsterLine> away = LinesIn(lines, hunting, strike);
    {
        SCOPED_TRACE("round the torch");
        ExpectRoundThePoint(away, torch, 800);
    }
    for (const MonsterLine& line : away)
        EXPECT_GT(Distance2D(line.position, StateAt(run.out, line.frame).player), 600) << "frame " << line.frame;
    // Back at the player: the strike lands beside them.
    const MonsterLine struck =
        *std::find_if(lines.begin(), lines.end(), [&](const MonsterLine& l) { return l.frame == strike; });
    EXPECT_LT(Distance2D(struck.position, StateAt(run.out, strike).player), 800);
    EXPECT_GT(Distance2D(struck.position, torch), 1000);
    EXPECT_TRUE(BlowsBeyondDrain(run.out, 0, strike).empty()) << run.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, PARTNER_SHOT);
}

// Its spectral stand: the player steps through the rift into the spectral plane; the boss, dormant
// at its intro while the world is material, fades from there and stands at its spectral stand (the
// marker of its tuning), seen in the spectral picture, the player losing nothing but what the
// shift leaves. Let act there by the arena's event, it strikes and circles the player, the closed
// circle's blow takes a blow's worth of the spectral health, its drain empties it, and the
// player's death takes them out of the area.
constexpr const char* RONIN_INTO_THE_RIFT = "20:W:60";
constexpr int32_t STAND_SHOT = 200, DORMANT_SHOT = 70;
constexpr int32_t SPECTRAL_FULL = 100000, SPECTRAL_FLOOR = 526, PLAYER_DEAD = 50000;

TEST(MonsterCirclingBoss, InTheSpectralPlaneItStandsAtItsSpectralStandAndHuntsThePlayerThereToTheirDeath)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, RONIN_SPECTRAL_UNIT, RONIN_INTO_THE_RIFT, FrameList({DORMANT_SHOT, STAND_SHOT}), "frame 640 ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_SPECTRAL_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    // The shift: the first view line with the spectral plane's health.
    int32_t shifted = -1;
    for (const TraceFields& view : TraceLines(run.out, "view"))
        if (shifted < 0 && view.Number("health") <= SPECTRAL_FULL)
            shifted = int32_t(view.Number("frame"));
    ASSERT_GT(shifted, 0) << run.out;
    EXPECT_GE(StateAt(run.out, shifted).player[1], RONIN_SPECTRAL_RIFT_Y) << "through the rift";
    // Dormant at its intro before; standing at its stand after, until it acts.
    const int32_t acting = FirstFrameIn(lines, ATTACK);
    ASSERT_GT(acting, shifted) << run.out;
    bool stood = false;
    for (const MonsterLine& line : lines) {
        SCOPED_TRACE("frame " + std::to_string(line.frame));
        if (line.frame < shifted) {
            EXPECT_EQ(line.state, WATCH);
            EXPECT_EQ(line.position[0], RONIN_AREA_BOSS_AT[0]);
            EXPECT_EQ(line.position[1], RONIN_AREA_BOSS_AT[1]);
        } else if (line.frame >= shifted + 60 && line.frame < acting - 10) {
            EXPECT_EQ(line.state, WATCH);
            EXPECT_EQ(line.position[0], RONIN_SPECTRAL_STAND[0]);
            EXPECT_EQ(line.position[1], RONIN_SPECTRAL_STAND[1]);
            stood = true;
        }
    }
    EXPECT_TRUE(stood) << run.out;
    ASSERT_LT(STAND_SHOT, acting - 10);
    ExpectBossInShot(game, DORMANT_SHOT);
    ExpectBossInShot(game, STAND_SHOT);
    // Nothing lost in the spectral plane until its strike; then the circle's blow.
    EXPECT_TRUE(BlowsBeyondDrain(run.out, shifted, acting).empty()) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> falls = BlowsBeyondDrain(run.out, acting, 640);
    ASSERT_FALSE(falls.empty()) << run.out;
    // Less what the spectral body recovers between the two lines.
    EXPECT_NEAR(falls[0].second, CIRCLE_BLOW, 500);
    {
        SCOPED_TRACE("round the player");
        const StateLine player = StateAt(run.out, acting);
        ExpectRoundThePoint(LinesIn(lines, acting, falls[0].first), player.player, 1200);
    }
    // Drained to the spectral floor and dead, out of the area.
    const std::vector<TraceFields> views = TraceLines(run.out, "view");
    const auto ebbing = std::find_if(views.begin(), views.end(), [&](const TraceFields& v) {
        return v.Number("frame") > falls[0].first && v.Number("health") < SPECTRAL_FLOOR;
    });
    ASSERT_NE(ebbing, views.end()) << run.out;
    const auto dead =
        std::find_if(ebbing, views.end(), [](const TraceFields& v) { return v.Number("health") == PLAYER_DEAD; });
    ASSERT_NE(dead, views.end()) << run.out;
    EXPECT_NE(StateAt(run.out, int32_t(dead->Number("frame"))).unit, RONIN_SPECTRAL_UNIT_ID) << "taken out of the area";
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
}

// A player who fights back and loses. Standing where they start, they swing the blade at it again
// and again as it comes, circles and drains them; it strikes from its attack's reach, its stun
// holds them through its circle and its drain reaches them from where it ended. The blows that land
// on it do not end it (only the sun does). It drains them until the material body falls; awake, it
// lives between the planes and hunts them on in the spectral plane: it strikes and circles them
// again, the closed circle's blow and its drain take the spectral health, and the player dies, out
// of the arena. It is never taken; its body is in the picture of its first circle.
const std::string RONIN_FIGHT_BACK = [] {
    std::string keys;
    for (int32_t frame = 90; frame < 900; frame += 15)
        keys += (keys.empty() ? "" : ",") + std::to_string(frame) + ":V:3";
    return keys;
}();
constexpr int32_t FIGHT_BACK_CIRCLE_SHOT = 280;

TEST(MonsterCirclingBoss, APlayerWhoSwingsTheBladeAtItIsCircledAndDrainedInBothPlanesToTheirDeath)
{
    constexpr int32_t PLAYER_FULL = 200000;
    GameDiscOptions options = WithBossAreas();
    options.bladeAtStart = true; // the player carries the blade, as the players' disc gives it
    GameFolder game(options);
    const ProcessResult run =
        Fight(game, RONIN_AREA_UNIT, RONIN_FIGHT_BACK, std::to_string(FIGHT_BACK_CIRCLE_SHOT),
              " health " + std::to_string(PLAYER_DEAD) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, RONIN_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const int32_t fallen = FirstFrameAtHealth(run.out, PLAYER_SHIFTED);
    const int32_t dead = FirstFrameAtHealth(run.out, PLAYER_DEAD, fallen);
    ASSERT_GT(fallen, 0) << run.out;
    ASSERT_GT(dead, fallen) << run.out;
    EXPECT_EQ(ViewAt(run.out, 10).health, PLAYER_FULL);

    // The material body: the circle's blow, then the drain down to the fallen body's health.
    const std::vector<std::pair<int32_t, int32_t>> material = BlowsBeyondDrain(run.out, 0, fallen);
    ASSERT_GE(material.size(), 2u) << run.out;
    EXPECT_NEAR(material[0].second, CIRCLE_BLOW, 100);
    EXPECT_GT(HealthLostBeyondDrain(run.out, material[1].first, fallen - 10), 60000) << run.out;
    // The spectral body: struck and circled again, the circle's blow (less what the spectral body
    // recovers between two lines), then drained to the player's death, out of the arena.
    const std::vector<std::pair<int32_t, int32_t>> spectral = BlowsBeyondDrain(run.out, fallen, dead);
    ASSERT_FALSE(spectral.empty()) << run.out;
    EXPECT_NEAR(spectral[0].second, CIRCLE_BLOW, 500);
    const std::vector<int32_t> strikes = StartsOf(lines, ATTACK);
    EXPECT_TRUE(std::any_of(strikes.begin(), strikes.end(), [&](int32_t s) { return s > fallen && s < spectral[0].first; }))
        << "struck again in the spectral plane" << run.out;
    EXPECT_NE(StateAt(run.out, dead).unit, RONIN_AREA_UNIT_ID) << "taken out of the arena";

    // The blade lands on it (its body stands up to the swing), but only the sun takes it: alive to
    // the player's death, never taken.
    EXPECT_LT(lines.back().health, lines.front().health) << "the blade's blows land";
    for (const MonsterLine& line : lines) {
        EXPECT_NE(line.state, FATAL_HIT) << "frame " << line.frame;
        EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
    }
    EXPECT_GE(lines.back().frame, dead - 20) << "it lives on to the end";
    ASSERT_LT(FIGHT_BACK_CIRCLE_SHOT, material[0].first);
    ExpectBossInShot(game, FIGHT_BACK_CIRCLE_SHOT);
}

} // namespace
