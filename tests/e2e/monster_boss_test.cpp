// The bosses in play on the synthetic disc's boss area (tests/support/boss_area.h): the
// teleporting boss's rounds and its defeat by the blade in its fight unit, and the spinning
// boss's spin, its strikes and its defeat by the arena's lever.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/boss_area.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t SPOT_DRIFT = 32;
constexpr int32_t TRACE_FRAMES_PER_SECOND = 60; // the fixed step's frames
constexpr int32_t PURSUE = 1, WATCH = 2, CHARGE = 13, SPIN = 13, STRIKE = 6;
// Three rounds stood through, a shot during the first charge.
constexpr int32_t VAEL_STAND_FRAMES = 1150;
constexpr int32_t VAEL_FIGHT_STRIKE_FRAMES = 60; // the strike's time, 15 of the boss's frames, and more
const std::vector<int32_t> VAEL_FIGHT_SHOTS = {150};
constexpr int32_t BOSS_LEAST_PIXELS = 300;

GameDiscOptions WithBosses()
{
    GameDiscOptions options;
    options.bosses = true;
    return options;
}

// A run in the unit with the blade, in the small window (nothing of its picture is read).
ProcessResult RunUnit(const GameFolder& game, const char* unit, const std::string& keys, int32_t frames)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    return game.Run({"-area", unit, "-skipmenu", "-skiplogos", "-abilities", "0x8"}, {{"BRENMORIAT_KEYS", keys}},
                    "frame " + std::to_string(frames) + " ", BOSS_RUN_SECONDS);
}

// The first state line of the trace at or after `from` in the state, or the trace's end.
size_t FirstIn(const std::vector<MonsterLine>& lines, int32_t state, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].state == state)
            return i;
    return lines.size();
}

// A round without a hit: it vanishes, reappears at its marker, charges for its whole charge time,
// strikes and starts the next round.
TEST(MonsterBossFight, TheTeleportingBossVanishesReappearsAtItsMarkerChargesAndStrikes)
{
    GameFolder game(WithBosses());
    const ProcessResult run = RunUnit(game, BOSS_AREA_VAEL_UNIT, "", 500);
    ExpectClosedCleanly(run, game);
    ExpectInOrder(run.out, {"[brenmoriat] overlay 'vael' bound", "[brenmoriat] level boss1: unit 11, player born\n",
                            "[monster] frame "});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_VAEL_INTRO);
    ASSERT_GE(lines.size(), 20u) << run.out;
    // Born where its intro stands, it fades out at once.
    EXPECT_EQ(lines.front().state, PURSUE) << run.out;
    EXPECT_EQ(lines.front().position[0], BOSS_AREA_VAEL_AT[0]);
    EXPECT_EQ(lines.front().position[1], BOSS_AREA_VAEL_AT[1]);
    const size_t charge = FirstIn(lines, CHARGE);
    ASSERT_LT(charge, lines.size()) << run.out;
    // It charges where its marker lies, for its whole charge time, then strikes.
    EXPECT_EQ(lines[charge].position[0], BOSS_AREA_VAEL_MARKER[0]);
    EXPECT_EQ(lines[charge].position[1], BOSS_AREA_VAEL_MARKER[1]);
    const size_t strike = FirstIn(lines, STRIKE, charge);
    ASSERT_LT(strike, lines.size()) << run.out;
    const int32_t chargeMs = (lines[strike].frame - lines[charge].frame) * 1000 / TRACE_FRAMES_PER_SECOND;
    EXPECT_GE(chargeMs, BOSS_AREA_VAEL_CHARGE * 33 - 400);
    EXPECT_LE(chargeMs, BOSS_AREA_VAEL_CHARGE * 33 + 400);
    // Then a new round: it vanishes again and charges anew.
    EXPECT_LT(FirstIn(lines, CHARGE, FirstIn(lines, PURSUE, strike)), lines.size()) << run.out;
}

// The player swings the blade at it while it charges at its marker in front of the start: its one
// hurt defeats it, the area's event orders it away, and it fades out and removes itself long before
// its charge would have ended, without striking.
TEST(MonsterBossFight, StruckByTheBladeWhileChargingItIsDefeatedAndItsScriptEndsIt)
{
    GameFolder game(WithBosses());
    constexpr int32_t SWING = 100;
    const ProcessResult run = RunUnit(game, BOSS_AREA_VAEL_UNIT, std::to_string(SWING) + ":V:3", 400);
    ExpectClosedCleanly(run, game);
    ExpectInOrder(run.out, {"[brenmoriat] overlay 'vael' bound", "key down V at frame " + std::to_string(SWING)});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_VAEL_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const size_t charge = FirstIn(lines, CHARGE);
    ASSERT_LT(charge, lines.size()) << run.out;
    EXPECT_LT(lines[charge].frame, SWING) << "charging when the blade swings";
    EXPECT_EQ(lines[charge].position[1], BOSS_AREA_VAEL_MARKER[1]);
    EXPECT_EQ(FirstIn(lines, STRIKE), lines.size()) << run.out;
    // Gone: no line after a short while past the swing, where a charge of 5 s would still run.
    EXPECT_LT(lines.back().frame, SWING + 60) << run.out;
    EXPECT_NE(lines.back().state, CHARGE) << run.out;
}

// The player's health on each view line, in order: {frame, health}.
std::vector<std::pair<int32_t, int32_t>> PlayerHealth(const std::string& out)
{
    std::vector<std::pair<int32_t, int32_t>> health;
    for (const TraceFields& line : TraceLines(out, "view"))
        health.push_back({int32_t(line.Number("frame")), int32_t(line.Number("health"))});
    return health;
}

// Its strike's impact, 16 x 512, takes 40000 of the player's health (x 20000 / 4096).
constexpr int32_t VAEL_STRIKE_BLOW = 40000;
constexpr int32_t PLAYER_FULL = 200000, PLAYER_SHIFTED = 83334;

// A player who stands through its rounds is struck in each: every strike costs a strike's worth of
// health (the view lines' health; a hurt body's slow drain aside), the knock-back does not end the
// fight, the next round charges and strikes again, and the third strike empties the material
// health, so the player is thrown into the spectral plane. The boss's body is in the picture of
// its charge.
TEST(MonsterBossFight, TheTeleportingBossStrikesAPlayerWhoStandsStillRoundAfterRoundUntilTheirBodyFalls)
{
    GameFolder game(WithBosses());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run =
        game.Run({"-area", BOSS_AREA_VAEL_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x8"},
                 {{"BRENMORIAT_SHOT_FRAMES", FrameList(VAEL_FIGHT_SHOTS)}},
                 "frame " + std::to_string(VAEL_STAND_FRAMES) + " ", BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_VAEL_INTRO);
    const std::vector<int32_t> strikes = StartsOf(lines, STRIKE);
    ASSERT_EQ(strikes.size(), 3u) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(run.out);
    ASSERT_FALSE(health.empty()) << run.out;
    EXPECT_EQ(health.front().second, PLAYER_FULL);
    // Every fall of more than the drain between two lines is a strike's, in the strike's round.
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, VAEL_STAND_FRAMES);
    ASSERT_EQ(blows.size(), 3u) << run.out;
    for (size_t b = 0; b < blows.size(); ++b) {
        EXPECT_NEAR(blows[b].second, VAEL_STRIKE_BLOW, 100) << "frame " << blows[b].first;
        EXPECT_GE(blows[b].first, strikes[b]) << "struck in round " << b;
        EXPECT_LE(blows[b].first, strikes[b] + VAEL_FIGHT_STRIKE_FRAMES) << "struck in round " << b;
    }
    // Below the material body's floor: the forced shift's health.
    EXPECT_EQ(health.back().second, PLAYER_SHIFTED) << run.out;
    for (const int32_t frame : VAEL_FIGHT_SHOTS) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(lines[FirstIn(lines, CHARGE)].frame < frame && frame < strikes[0]) << run.out;
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
        EXPECT_GE(BossPixels(shot), BOSS_LEAST_PIXELS);
    }
}

// Standing by the marker at the start, the player is spun at: the boss watches, winds up and
// spins, strikes and watches again, never leaving its spot.
TEST(MonsterSpinningBoss, TheSpinningBossSpinsAtAPlayerLingeringByItsMarkerAndStaysOnItsSpot)
{
    GameFolder game(WithBosses());
    const ProcessResult run = RunUnit(game, BOSS_AREA_SPIN_UNIT, "", 600);
    ExpectClosedCleanly(run, game);
    ExpectInOrder(run.out, {"[brenmoriat] overlay 'alukabss' bound", "[brenmoriat] level boss2: unit 12, player born\n",
                            "[monster] frame "});
    // The arena's event reads its lever's codes from the first frame, before the lever is born.
    EXPECT_EQ(run.out.find(" is not known"), std::string::npos) << run.out;
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_SPIN_INTRO);
    ASSERT_GE(lines.size(), 20u) << run.out;
    EXPECT_EQ(lines.front().state, WATCH);
    // Put back on its spot every frame; the frame's animation and collisions after its process
    // move it a little before the trace is written.
    for (const MonsterLine& line : lines) {
        EXPECT_NEAR(line.position[0], BOSS_AREA_SPIN_AT[0], SPOT_DRIFT);
        EXPECT_NEAR(line.position[1], BOSS_AREA_SPIN_AT[1], SPOT_DRIFT);
    }
    const size_t spin = FirstIn(lines, SPIN);
    ASSERT_LT(spin, lines.size()) << run.out;
    EXPECT_NE(lines[spin].target, 0);
    const size_t strike = FirstIn(lines, STRIKE, spin);
    ASSERT_LT(strike, lines.size()) << run.out;
    EXPECT_LT(FirstIn(lines, WATCH, strike), lines.size()) << run.out;
}

// Its strike's blow, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t SPIN_STRIKE_BLOW = 20000;
constexpr int32_t SPIN_FIGHT_FRAMES = 700;
constexpr int32_t SPIN_FIGHT_SHOT = 175; // in the first strike's sweep

// A player who lingers at the marker: each strike's blow knocks them off it, away from the boss,
// and they walk back toward it (up and to the right) once the knock-back is over, so that the
// next spin's sweep meets them again.
std::string SpinBackToTheMarker()
{
    std::string keys;
    const auto walk = [&](int32_t from, int32_t held) {
        for (const char* key : {":W:", ":D:"})
            keys += (keys.empty() ? "" : ",") + std::to_string(from) + key + std::to_string(held);
    };
    // A walk up and to the right takes the player a little less far than a knock-back, and a
    // little to its left: every other time they take a second, shorter walk after it.
    bool again = false;
    for (const int32_t frame : {200, 340, 490, 640, 790, 940}) {
        walk(frame, 8);
        if (again)
            walk(frame + 30, 4);
        again = !again;
    }
    return keys;
}
const std::string SPIN_BACK_TO_THE_MARKER = SpinBackToTheMarker();

// The spinning boss's arena in a small window, run to the frame with a capture in the first
// strike's sweep; the player does what the keys say (nothing: they linger at the marker).
ProcessResult SpinFight(const GameFolder& game, int32_t frames, std::map<std::string, std::string> environment = {})
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    environment["BRENMORIAT_SHOT_FRAMES"] = FrameList({SPIN_FIGHT_SHOT});
    const ProcessResult run = game.Run({"-area", BOSS_AREA_SPIN_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x8"},
                                       environment, "frame " + std::to_string(frames) + " ", BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    return run;
}

// Blow b a strike's worth, landed in strike b's sweep.
void ExpectEachBlowInItsStrike(const std::vector<std::pair<int32_t, int32_t>>& blows, const std::vector<int32_t>& strikes)
{
    for (size_t b = 0; b < blows.size() && b < strikes.size(); ++b) {
        EXPECT_NEAR(blows[b].second, SPIN_STRIKE_BLOW, 100) << "frame " << blows[b].first;
        EXPECT_GE(blows[b].first, strikes[b]) << "struck in spin " << b;
        EXPECT_LE(blows[b].first, strikes[b] + 30) << "struck in spin " << b;
    }
}

void ExpectSpinningBossInTheSweepsShot(const GameFolder& game)
{
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SPIN_FIGHT_SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_GE(BossPixels(shot), BOSS_LEAST_PIXELS);
}

// A player lingering at the marker (walking back to it after each knock-back) is struck by every
// spin: the strike sweeps the limb round over them and each sweep costs a blow's worth of health
// (the view lines' health; a hurt body's slow drain aside), while the boss's own health, from its
// lines, is untouched; its body is in the picture of its first strike.
TEST(MonsterSpinningBoss, EachSpinsStrikeSweepsItsLimbOverThePlayerAtTheMarkerAndHurtsThem)
{
    GameFolder game(WithBosses());
    const ProcessResult run = SpinFight(game, SPIN_FIGHT_FRAMES, {{"BRENMORIAT_KEYS", SPIN_BACK_TO_THE_MARKER}});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_SPIN_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const std::vector<int32_t> strikes = StartsOf(lines, STRIKE);
    ASSERT_GE(strikes.size(), 3u) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(run.out);
    ASSERT_FALSE(health.empty()) << run.out;
    EXPECT_EQ(health.front().second, PLAYER_FULL);
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, SPIN_FIGHT_FRAMES);
    // A blow in every strike whose sweep the run saw through.
    ASSERT_GE(blows.size(), strikes.size() - 1) << run.out;
    ExpectEachBlowInItsStrike(blows, strikes);
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ASSERT_LT(strikes[0], SPIN_FIGHT_SHOT);
    ExpectSpinningBossInTheSweepsShot(game);
}

// Five blows empty the material health; the fall comes a little after the last, and its grace
// is over by the run's end.
constexpr int32_t SPIN_LOST_FRAMES = 1000;
constexpr int32_t PLAYER_SPECTRAL_FULL = 100000;

// The fight the player loses, as the game gives it: lingering in its sweep (walking back into it
// after each knock-back) they are struck by spin after spin, each blow in a strike and a blow's
// worth of health (the view lines' health; the body's slow drain aside), until the material
// health is gone and the fallen body throws them into the spectral plane with what a forced shift
// leaves, where no blow lands (the material world stands still there). The boss's own health is
// untouched (its lines), and its body is in the picture of the first sweep.
TEST(MonsterSpinningBoss, APlayerWhoLingersInItsSweepIsStruckUntilTheirMaterialBodyFalls)
{
    GameFolder game(WithBosses());
    const ProcessResult run = SpinFight(game, SPIN_LOST_FRAMES, {{"BRENMORIAT_KEYS", SPIN_BACK_TO_THE_MARKER}});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_SPIN_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(run.out);
    ASSERT_FALSE(health.empty()) << run.out;
    EXPECT_EQ(health.front().second, PLAYER_FULL);
    // The fall: the first line at the forced shift's health, below the spectral plane's full.
    const auto fell = std::find_if(health.begin(), health.end(), [](const auto& h) { return h.second == PLAYER_SHIFTED; });
    ASSERT_NE(fell, health.end()) << "the material body never fell" << run.out;
    ASSERT_NE(fell, health.begin());
    EXPECT_LT((fell - 1)->second, PLAYER_SPECTRAL_FULL) << "the material health gone before the fall";
    const int32_t fall = fell->first;
    // Every strike begun before the fall landed its blow, and nothing else took more than the drain.
    std::vector<int32_t> strikes = StartsOf(lines, STRIKE);
    strikes.erase(std::find_if(strikes.begin(), strikes.end(), [&](int32_t s) { return s >= fall; }), strikes.end());
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, fall - 1);
    ASSERT_EQ(blows.size(), strikes.size()) << run.out;
    EXPECT_GE(blows.size(), 5u) << "five blows or more empty the material health";
    ExpectEachBlowInItsStrike(blows, strikes);
    EXPECT_LE(fall - blows.back().first, 100) << "the body falls soon after the last blow";
    // Thrown into the spectral plane: the shift's health held through its grace, then only rising.
    for (auto h = fell + 1; h != health.end(); ++h)
        EXPECT_GE(h->second, (h - 1)->second) << "frame " << h->first;
    EXPECT_GT(health.back().second, PLAYER_SHIFTED) << run.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ASSERT_LT(strikes[0], SPIN_FIGHT_SHOT);
    ExpectSpinningBossInTheSweepsShot(game);
}

constexpr int32_t DEFEATED = 16, DEAD = 23;
// Spun at by the marker until the first strike has landed, then a walk left to the arena's lever.
constexpr int32_t SPIN_LEVER_WALK = 208, SPIN_LEVER_WALK_FRAMES = 52;
constexpr int32_t SPIN_LEVER_PULL = 320, SPIN_LEVER_HELD = 60, SPIN_LEVER_FRAMES = 560;

// The spinning boss's defeat as its arena gives it: the player lingers by the marker, is spun
// at and struck (a blow beyond the drain, the boss's pixels in the sweep's picture), walks off
// to the lever beyond the sweep's reach and pulls it; the arena's event then orders the defeat,
// and the boss, whole until then, dies on its spot. No defeat before the pull.
TEST(MonsterSpinningBoss, StruckAtTheMarkerThePlayerPullsTheArenasLeverAndItsEventDefeatsTheBoss)
{
    GameFolder game(WithBosses());
    const std::string keys = std::to_string(SPIN_LEVER_WALK) + ":A:" + std::to_string(SPIN_LEVER_WALK_FRAMES) + "," +
                             std::to_string(SPIN_LEVER_PULL) + ":V:" + std::to_string(SPIN_LEVER_HELD);
    const ProcessResult run =
        SpinFight(game, SPIN_LEVER_FRAMES,
                  {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_STATEWATCH", std::to_string(BOSS_AREA_SPIN_LEVER_INTRO)}});
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_SPIN_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(lines.front().state, WATCH);
    const size_t spin = FirstIn(lines, SPIN), strike = FirstIn(lines, STRIKE, spin);
    ASSERT_LT(strike, lines.size()) << run.out;
    EXPECT_LT(lines[strike].frame, SPIN_LEVER_WALK);
    EXPECT_LT(FirstIn(lines, WATCH, strike), lines.size()) << "watching again after the strike";
    // A blow landed at the marker (the drain's bound takes a little of it); none once away.
    EXPECT_GE(HealthLostBeyondDrain(run.out, 10, SPIN_LEVER_WALK), SPIN_STRIKE_BLOW / 2) << run.out;
    EXPECT_LE(HealthLostBeyondDrain(run.out, SPIN_LEVER_WALK + 20, SPIN_LEVER_FRAMES), 0) << run.out;
    ExpectSpinningBossInTheSweepsShot(game);
    // At the lever and pulling it on.
    const StateLine reached = StateAt(run.out, SPIN_LEVER_PULL - 10);
    EXPECT_LT(std::abs(reached.player[0] - BOSS_AREA_SPIN_LEVER_AT[0]), GAME_DISC_LEVER_REACH) << run.out;
    const PlayerLine pulled = PlayerAt(run.out, SPIN_LEVER_PULL + 30);
    ASSERT_TRUE(pulled.hasWatch) << run.out;
    EXPECT_EQ(pulled.watchAnimation, GAME_DISC_LEVER_ON) << run.out;
    // Whole and undefeated until the pull; defeated after it, and dead on its spot.
    const size_t defeated = FirstIn(lines, DEFEATED);
    ASSERT_LT(defeated, lines.size()) << run.out;
    EXPECT_GT(lines[defeated].frame, SPIN_LEVER_PULL) << run.out;
    for (size_t i = 0; i < defeated; ++i) {
        EXPECT_NE(lines[i].state, DEAD) << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].health, lines.front().health) << "frame " << lines[i].frame;
    }
    EXPECT_LT(FirstIn(lines, DEAD, defeated), lines.size()) << run.out;
    EXPECT_NEAR(lines.back().position[0], BOSS_AREA_SPIN_AT[0], SPOT_DRIFT);
    EXPECT_NEAR(lines.back().position[1], BOSS_AREA_SPIN_AT[1], SPOT_DRIFT);
}

// The player takes mana by the cheat, opens the glyph ring, turns it to the stun glyph and casts
// it at the frame: the keys.
std::string StunGlyphCastAt(int32_t frame)
{
    return ManaCheatAt(frame - 110) + "," + std::to_string(frame - 30) + ":Tab:2," + std::to_string(frame - 15) +
           ":Right:2," + std::to_string(frame) + ":V:2";
}
const std::string BLADE_AND_STUN_GLYPH = std::to_string(0x8 | STUN_GLYPH_ABILITY);

// A player who fights back and loses. Its hurts count only from the blade while it charges or
// strikes. The player casts the stun glyph at it as it charges at its marker in front of them: a
// glyph is only blocked (its charge broken off, it stands blocking on its marker, then vanishes
// into a new round), and the blade swung at it as it blocks, where it stands in the blade's reach,
// lands as nothing: it is never hurt, so its event never sends it away. Its rounds come again and
// the player, standing on, is struck in each until the material body falls. Its body is in the
// pictures of its block and of its next charge.
constexpr int32_t VAEL_CAST = 230;
constexpr int32_t VAEL_BLOCK_SWINGS[] = {265, 280, 295, 310};
constexpr int32_t VAEL_BLOCK_SHOT = 290, VAEL_NEXT_CHARGE_SHOT = 500;
constexpr int32_t STRUCK = 8;
constexpr int32_t VAEL_BLOCK_FRAMES = 1320 * TRACE_FRAMES_PER_SECOND / 1000; // its block's time

TEST(MonsterBossFight, TheTeleportingBossBlocksTheGlyphAndTheBladeOfAPlayerWhoFightsBackAndStrikesThemDown)
{
    GameDiscOptions options = WithBosses();
    options.glyphs = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::string keys = StunGlyphCastAt(VAEL_CAST);
    for (const int32_t swing : VAEL_BLOCK_SWINGS)
        keys += "," + std::to_string(swing) + ":V:3";
    const ProcessResult run = game.Run(
        {"-area", BOSS_AREA_VAEL_UNIT, "-skipmenu", "-skiplogos", "-abilities", BLADE_AND_STUN_GLYPH},
        {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", FrameList({VAEL_BLOCK_SHOT, VAEL_NEXT_CHARGE_SHOT})}},
        " health " + std::to_string(PLAYER_SHIFTED) + " ", BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_VAEL_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    // Blocked: charging when the glyph is cast, in its block soon after, at its marker.
    const size_t blocked = FirstIn(lines, STRUCK);
    ASSERT_LT(blocked, lines.size()) << run.out;
    ASSERT_GT(blocked, 0u);
    EXPECT_EQ(lines[blocked - 1].state, CHARGE) << run.out;
    EXPECT_GT(lines[blocked].frame, VAEL_CAST);
    EXPECT_LT(lines[blocked].frame, VAEL_CAST + 30);
    EXPECT_EQ(FirstIn(lines, STRIKE), FirstIn(lines, STRIKE, blocked)) << "no strike before the block";
    // Each swing falls in the block, the boss on its marker in front of the player (where a swing
    // lands on a charging boss); then it vanishes into a new round and charges again.
    for (const int32_t swing : VAEL_BLOCK_SWINGS) {
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const MonsterLine& l) { return l.frame >= swing; });
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(at->state, STRUCK) << "frame " << at->frame;
        EXPECT_EQ(at->position[0], BOSS_AREA_VAEL_MARKER[0]);
        EXPECT_EQ(at->position[1], BOSS_AREA_VAEL_MARKER[1]);
    }
    const size_t vanished = FirstIn(lines, PURSUE, blocked);
    ASSERT_LT(vanished, lines.size()) << run.out;
    EXPECT_NEAR(lines[vanished].frame - lines[blocked].frame, VAEL_BLOCK_FRAMES, 20);
    const size_t charge = FirstIn(lines, CHARGE, vanished);
    ASSERT_LT(charge, lines.size()) << run.out;
    // Never hurt: its strikes come round after round, each a strike's worth of the player's
    // health, until the material body falls; the boss is there to the end.
    const std::vector<int32_t> strikes = StartsOf(lines, STRIKE);
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, lines.back().frame);
    ASSERT_EQ(blows.size(), 3u) << run.out;
    ASSERT_GE(strikes.size(), blows.size()) << run.out;
    for (size_t b = 0; b < blows.size(); ++b) {
        EXPECT_NEAR(blows[b].second, VAEL_STRIKE_BLOW, 100) << "frame " << blows[b].first;
        EXPECT_GE(blows[b].first, strikes[b]) << "struck in round " << b;
        EXPECT_LE(blows[b].first, strikes[b] + VAEL_FIGHT_STRIKE_FRAMES) << "struck in round " << b;
    }
    EXPECT_GT(blows.front().first, lines[charge].frame) << "struck only after the block";
    EXPECT_EQ(ViewAt(run.out, lines.back().frame).health, PLAYER_SHIFTED) << run.out;
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    EXPECT_GE(lines.back().frame, blows.back().first) << "never sent away";
    ASSERT_TRUE(lines[blocked].frame < VAEL_BLOCK_SHOT && VAEL_BLOCK_SHOT < lines[vanished].frame) << run.out;
    ASSERT_TRUE(lines[charge].frame < VAEL_NEXT_CHARGE_SHOT && VAEL_NEXT_CHARGE_SHOT < strikes[0]) << run.out;
    for (const int32_t frame : {VAEL_BLOCK_SHOT, VAEL_NEXT_CHARGE_SHOT}) {
        SCOPED_TRACE(frame);
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
        EXPECT_GE(BossPixels(shot), BOSS_LEAST_PIXELS);
    }
}

// A player who fights back and loses. Lingering in its sweep, the player casts the stun glyph at
// it as it spins: a glyph only makes it growl (the stun a monster would take it refuses), so it
// spins on, whole, and its strike sweeps its limb over them. Each blow knocks them off the marker,
// and they walk back up to it (up and to the right) once the knock-back is over, so that spin
// after spin strikes them until the material body falls, each blow in a strike. Its body is in the
// picture of the sweep after the cast.
constexpr int32_t SPIN_CAST = 230, SPIN_AFTER_CAST_SHOT = 270;
std::string SpinCastAndBackToTheMarker()
{
    std::string keys = StunGlyphCastAt(SPIN_CAST);
    for (const int32_t frame : {290, 430, 580, 730, 880, 1030, 1180})
        keys += "," + std::to_string(frame) + ":W:12," + std::to_string(frame) + ":D:12";
    return keys;
}

TEST(MonsterSpinningBoss, AGlyphCastAtItOnlyMakesItGrowlAndItStrikesThePlayerWhoFightsBackUntilTheirBodyFalls)
{
    GameDiscOptions options = WithBosses();
    options.glyphs = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run = game.Run(
        {"-area", BOSS_AREA_SPIN_UNIT, "-skipmenu", "-skiplogos", "-abilities", BLADE_AND_STUN_GLYPH},
        {{"BRENMORIAT_KEYS", SpinCastAndBackToTheMarker()},
         {"BRENMORIAT_SHOT_FRAMES", std::to_string(SPIN_AFTER_CAST_SHOT)}},
        " health " + std::to_string(PLAYER_SHIFTED) + " ", BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, BOSS_AREA_SPIN_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    // Spinning when the glyph is cast; it spins on into its strike, and watches again after it.
    const auto cast = std::find_if(lines.begin(), lines.end(), [](const MonsterLine& l) { return l.frame >= SPIN_CAST; });
    ASSERT_NE(cast, lines.end()) << run.out;
    EXPECT_EQ(cast->state, SPIN) << run.out;
    const size_t strike = FirstIn(lines, STRIKE, size_t(cast - lines.begin()));
    ASSERT_LT(strike, lines.size()) << run.out;
    for (auto l = cast; l != lines.begin() + std::ptrdiff_t(strike); ++l)
        EXPECT_EQ(l->state, SPIN) << "frame " << l->frame;
    EXPECT_LT(FirstIn(lines, WATCH, strike), lines.size()) << run.out;
    // Struck by every spin until the material body falls; whole and alive throughout.
    const int32_t fall = lines.back().frame;
    EXPECT_EQ(ViewAt(run.out, fall).health, PLAYER_SHIFTED) << run.out;
    std::vector<int32_t> strikes = StartsOf(lines, STRIKE);
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, fall - 1);
    EXPECT_GE(blows.size(), 5u) << "five blows or more empty the material health" << run.out;
    strikes.erase(std::find_if(strikes.begin(), strikes.end(), [&](int32_t s) { return s > blows.back().first; }),
                  strikes.end());
    ASSERT_EQ(blows.size(), strikes.size()) << run.out;
    ExpectEachBlowInItsStrike(blows, strikes);
    EXPECT_GT(blows.front().first, SPIN_CAST) << "the glyph came before its first blow";
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
        EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
    }
    ASSERT_TRUE(lines[strike].frame <= SPIN_AFTER_CAST_SHOT && SPIN_AFTER_CAST_SHOT < lines[strike].frame + 30)
        << run.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SPIN_AFTER_CAST_SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_GE(BossPixels(shot), BOSS_LEAST_PIXELS);
}

} // namespace
