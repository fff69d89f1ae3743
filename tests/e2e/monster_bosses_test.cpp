// The two bosses' fights of the synthetic disc's boss areas, played by the player to their end:
// each boss is born from its intro with the unit, its arena's events answer what the player and
// the boss do with the boss orders, and the defeat order takes it through the fatal hit to its
// death (the monster lines of the state trace).
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t WATCH = 2, FATAL_HIT = 16, DEAD = 23;
// Its blow, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t PLANE_BOSS_BLOW = 20000;

GameDiscOptions WithBossAreas()
{
    GameDiscOptions options;
    options.roninSkinnerBosses = true;
    return options;
}

ProcessResult Fight(const GameFolder& game, const char* unit, const std::string& keys, const std::string& shots,
                    const std::string& stop)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run =
        game.Run({"-area", unit, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", shots}}, stop, BOSS_RUN_SECONDS);
    ExpectClosedCleanly(run, game);
    return run;
}

void ExpectBossInShot(const GameFolder& game, int32_t frame)
{
    SCOPED_TRACE("shot " + std::to_string(frame));
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_GE(BossPixels(shot), 100);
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

constexpr int32_t PURSUE = 1, ATTACK = 6, CHOOSE = 13;
constexpr int32_t PLAYER_SHIFTED = 83334; // the health a material body's fall leaves
// The circle's impact, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t CIRCLE_BLOW = 20000;
constexpr int32_t CIRCLE_SHOT = 230; // half way round
constexpr int32_t DRAIN_SHOT = 350;  // in the drain
// Stunned by the strike, circled and drained, the player walks ahead out of the drain's reach
// and over the sunlit threshold.
constexpr const char* RONIN_ESCAPE = "360:W:100";

// The health lost beyond the material body's drain between two view lines, where more than a
// little: {frame of the later line, loss}.
std::vector<std::pair<int32_t, int32_t>> Falls(const std::string& out, int32_t from, int32_t to)
{
    std::vector<std::pair<int32_t, int32_t>> falls;
    const std::vector<TraceFields> views = TraceLines(out, "view");
    for (size_t i = 1; i < views.size(); ++i) {
        const int32_t before = int32_t(views[i - 1].Number("frame")), frame = int32_t(views[i].Number("frame"));
        if (frame <= from || frame > to)
            continue;
        const int32_t lost = HealthLostBeyondDrain(out, before, frame);
        if (lost > 1000)
            falls.push_back({frame, lost});
    }
    return falls;
}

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
    const std::vector<std::pair<int32_t, int32_t>> blows = Falls(run.out, 0, DRAIN_SHOT - 30);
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
    const std::vector<std::pair<int32_t, int32_t>> falls = Falls(run.out, 0, STAND_FRAMES);
    ASSERT_GE(falls.size(), 3u) << run.out;
    EXPECT_NEAR(falls[0].second, CIRCLE_BLOW, 100);
    // Drained from the circle's blow to the fall, a little each view line.
    EXPECT_GT(HealthLostBeyondDrain(run.out, falls[1].first, falls.back().first - 10), 60000) << run.out;
    const std::vector<TraceFields> views = TraceLines(run.out, "view");
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](const TraceFields& v) {
        return v.Number("health") == PLAYER_SHIFTED;
    })) << run.out;
}

// Walking ahead past its second gate draws it through both: the boss's lines go through each gate's
// wall of phasing faces within the wall's width (where a body of the material plane is pushed back),
// vanishing from the picture while it is phased, it strikes the player, and it is shattered after
// it has come through the second. The arena's
// event shatters it only when query 30 gives the final stage while a gate holds it (bits 0 and 3):
// two gate sequences counted, a phasing in the arena ended, the boss held in its gate.
constexpr const char* SKINNER_WALK = "200:W:105";
constexpr int32_t SKINNER_SHOT = 160;  // through its first gate, out of phase
constexpr int32_t SKINNER_PHASED = 90; // in its first gate's wall, wholly spectral

// Where the boss's lines pass through the wall: the first frame on its far side (-1 never).
int32_t ThroughWall(const std::vector<MonsterLine>& lines, const SkinnerArenaGate& gate)
{
    const bool acrossX = gate.wallFrom[0] == gate.wallTo[0];
    const int32_t plane = acrossX ? gate.wallFrom[0] : gate.wallFrom[1];
    const int32_t lo =
        std::min(acrossX ? gate.wallFrom[1] : gate.wallFrom[0], acrossX ? gate.wallTo[1] : gate.wallTo[0]);
    const int32_t hi =
        std::max(acrossX ? gate.wallFrom[1] : gate.wallFrom[0], acrossX ? gate.wallTo[1] : gate.wallTo[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const int32_t a = lines[i - 1].position[acrossX ? 0 : 1] - plane,
                      b = lines[i].position[acrossX ? 0 : 1] - plane;
        const int32_t along = (lines[i - 1].position[acrossX ? 1 : 0] + lines[i].position[acrossX ? 1 : 0]) / 2;
        if ((a < 0) != (b < 0) && along > lo && along < hi)
            return lines[i].frame;
    }
    return -1;
}

TEST(MonsterPlaneBoss, DrawnThroughItsTwoGatesItPhasesThroughEachWallAndIsShatteredInTheLast)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, SKINNER_AREA_UNIT, SKINNER_WALK, FrameList({SKINNER_PHASED, SKINNER_SHOT}), " state 23 health ");
    EXPECT_EQ(run.out.find("monster skinbos_:"), std::string::npos) << run.out; // nothing refused
    EXPECT_EQ(run.out.find("overlay 'skinbos' not"), std::string::npos);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    const int32_t first = ThroughWall(lines, SKINNER_AREA_GATES[0]);
    const int32_t second = ThroughWall(lines, SKINNER_AREA_GATES[1]);
    ASSERT_GT(first, 0) << run.out;
    ASSERT_GT(second, first) << run.out;
    // The shatter's fatal hit goes on to the death within the frame: no line holds it.
    const int32_t dead = FirstFrameIn(lines, DEAD);
    ASSERT_GT(dead, second) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> blows = Falls(run.out, 0, dead);
    ASSERT_FALSE(blows.empty()) << run.out;
    EXPECT_NEAR(blows[0].second, PLANE_BOSS_BLOW, 100);
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    EXPECT_EQ(lines.back().state, DEAD);
    // Phased it is gone from the material plane's picture; out of phase, a few steps on, it is back.
    ASSERT_LT(first, SKINNER_SHOT) << run.out;
    const CaptureShot phased = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SKINNER_PHASED) + ".bmp"));
    ASSERT_EQ(phased.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    EXPECT_EQ(BossPixels(phased), 0);
    ExpectBossInShot(game, SKINNER_SHOT);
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
    const std::vector<std::pair<int32_t, int32_t>> blows = Falls(run.out, 0, CIRCLE_END);
    ASSERT_EQ(blows.size(), 1u) << run.out;
    EXPECT_NEAR(blows[0].second, CIRCLE_BLOW, 100);
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, CIRCLE_SHOT);
}

// Walking ahead past its second gate, the player is struck when it has come through: each fall of
// the health beyond the drain comes in one of its attacks, with its own health untouched (its
// lines).
TEST(MonsterPlaneBoss, ItClosesInOnThePlayerAndItsAttackHurtsThem)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, SKINNER_AREA_UNIT, SKINNER_WALK, std::to_string(SKINNER_SHOT), " state 23 health ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    const std::vector<int32_t> attacks = StartsOf(lines, ATTACK);
    ASSERT_FALSE(attacks.empty()) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> blows = Falls(run.out, 0, FirstFrameIn(lines, DEAD));
    ASSERT_GE(blows.size(), 1u) << run.out;
    for (const auto& blow : blows) {
        const int32_t frame = blow.first;
        EXPECT_NEAR(blow.second, PLANE_BOSS_BLOW, 100) << "frame " << frame;
        // Struck in an attack that began shortly before.
        const auto begun = std::find_if(attacks.rbegin(), attacks.rend(), [&](int32_t a) { return a <= frame; });
        ASSERT_NE(begun, attacks.rend()) << "frame " << frame;
        EXPECT_LE(frame - *begun, 60) << "frame " << frame;
    }
    for (const MonsterLine& line : lines)
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
    ExpectBossInShot(game, SKINNER_SHOT);
}

} // namespace
