// The plane-walking boss's fights in its arena of the synthetic disc ("skinb1"), played on the
// fixed step: it walks through its gates' walls of phasing faces, the arena's gate watch holds
// it in each gate and shatters it in its last, and answered "before" a gate it waits and walks on
// into it; its blows land on a player who stays in its reach, a player who draws it through one
// gate only is struck down in both planes, the blade hurting it in the spectral plane but not
// ending it, and a player at full health who strikes first makes it flinch (the monster lines and
// view lines of the state trace, its body in captured frames).
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t PURSUE = 1, ATTACK = 6, HIT = 8, CHOOSE = 13, DEAD = 23;
// Its blow, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t PLANE_BOSS_BLOW = 20000;
// The blade's blow on it in each plane, and its health.
constexpr int32_t MATERIAL_BLADE_BLOW = 0x3000, SPECTRAL_BLADE_BLOW = 0x2000;
constexpr int32_t PLANE_BOSS_FULL = SKINNER_BOSS_HEALTH * 256;
// The fixed step's frames a blow on it counts for at most once (6930 ms at 60 a second).
constexpr int32_t BLOW_COOLDOWN_FRAMES = 6930 * 60 / 1000;

GameDiscOptions WithBossAreas()
{
    GameDiscOptions options;
    options.roninSkinnerBosses = true;
    return options;
}

// watch: the instance whose position and animation the player lines carry (0 none).
ProcessResult Fight(const GameFolder& game, const std::string& keys, const std::string& shots, const std::string& stop,
                    int32_t watch = 0)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::map<std::string, std::string> environment = {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", shots}};
    if (watch)
        environment.emplace("BRENMORIAT_STATEWATCH", std::to_string(watch));
    const ProcessResult run =
        game.Run({"-area", SKINNER_AREA_UNIT, "-skipmenu", "-skiplogos"}, environment, stop, BOSS_RUN_SECONDS);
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

int32_t FirstFrameIn(const std::vector<MonsterLine>& lines, int32_t state)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const MonsterLine& l) { return l.state == state; });
    return at == lines.end() ? -1 : at->frame;
}

// Walking ahead past its second gate draws it through both: the boss's lines go through its first
// gate's wall of phasing faces within the wall's width (where a body of the material plane is pushed
// back), vanishing from the picture while it is phased, then on through its second gate (past the
// wall's end, the way the player went), where it is held and shattered. The arena's event shatters
// it only when query 30 gives the final stage while a gate holds it (bits 0 and 3): two gate
// sequences counted, a phasing in the arena ended, the boss held in its gate. The player walks
// off before the boss is on them; it strikes them once it has come through.
constexpr const char* SKINNER_WALK = "98:W:97";
constexpr int32_t SKINNER_SHOT = 160;  // through its first gate, out of phase
constexpr int32_t SKINNER_PHASED = 90; // in its first gate's wall, wholly spectral

// Where the boss's lines cross the gate's plane between two points along it: the first frame on
// its far side (-1 never).
int32_t Crossing(const std::vector<MonsterLine>& lines, std::array<int16_t, 2> from, std::array<int16_t, 2> to)
{
    const bool acrossX = from[0] == to[0];
    const int32_t plane = acrossX ? from[0] : from[1];
    const int32_t lo = std::min(acrossX ? from[1] : from[0], acrossX ? to[1] : to[0]);
    const int32_t hi = std::max(acrossX ? from[1] : from[0], acrossX ? to[1] : to[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const int32_t a = lines[i - 1].position[acrossX ? 0 : 1] - plane,
                      b = lines[i].position[acrossX ? 0 : 1] - plane;
        const int32_t along = (lines[i - 1].position[acrossX ? 1 : 0] + lines[i].position[acrossX ? 1 : 0]) / 2;
        if ((a < 0) != (b < 0) && along > lo && along < hi)
            return lines[i].frame;
    }
    return -1;
}

// The falls of its health from one line to the next: {the frame, the index of its line, the loss}.
struct HealthFall {
    int32_t frame;
    size_t line;
    int32_t loss;
};
std::vector<HealthFall> HealthFalls(const std::vector<MonsterLine>& lines)
{
    std::vector<HealthFall> falls;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].health < lines[i - 1].health)
            falls.push_back({lines[i].frame, i, lines[i - 1].health - lines[i].health});
    return falls;
}

// Each fall is one blade blow's worth, comes no sooner than the cooldown after the one before, and
// leaves it health: it flinches (on the fall's line or the next) and then closes in again.
void ExpectEachFallAFlinchingBlow(const std::vector<MonsterLine>& lines, const std::vector<HealthFall>& falls,
                                  int32_t blow)
{
    for (size_t f = 0; f < falls.size(); ++f) {
        const HealthFall& fall = falls[f];
        SCOPED_TRACE("fall at frame " + std::to_string(fall.frame));
        EXPECT_EQ(fall.loss, blow);
        EXPECT_GT(lines[fall.line].health, 0);
        if (f > 0) {
            EXPECT_GE(fall.frame - falls[f - 1].frame, BLOW_COOLDOWN_FRAMES);
        }
        size_t at = fall.line;
        if (lines[at].state != HIT && at + 1 < lines.size())
            ++at;
        ASSERT_EQ(lines[at].state, HIT);
        while (at < lines.size() && lines[at].state == HIT)
            ++at;
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(lines[at].state, CHOOSE) << "frame " << lines[at].frame;
    }
}

TEST(MonsterPlaneBoss, DrawnThroughItsTwoGatesItPhasesThroughEachWallAndIsShatteredInTheLast)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run = Fight(game, SKINNER_WALK, FrameList({SKINNER_PHASED, SKINNER_SHOT}), " state 23 health ");
    EXPECT_EQ(run.out.find("monster skinbos_:"), std::string::npos) << run.out; // nothing refused
    EXPECT_EQ(run.out.find("overlay 'skinbos' not"), std::string::npos);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    const SkinnerArenaGate &gate0 = SKINNER_AREA_GATES[0], &gate1 = SKINNER_AREA_GATES[1];
    const int32_t first = Crossing(lines, gate0.wallFrom, gate0.wallTo);
    const int32_t second = Crossing(lines, gate1.widthFrom, gate1.widthTo);
    ASSERT_GT(first, 0) << run.out;
    ASSERT_GT(second, first) << run.out;
    // The shatter's fatal hit goes on to the death within the frame: no line holds it.
    const int32_t dead = FirstFrameIn(lines, DEAD);
    ASSERT_GT(dead, second) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, dead);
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

// A player who steps up the floor as it comes on draws it into its first gate, where it is held
// where its way on lies before the second, and then walks off up the floor's left past that gate.
// Released, it is answered "before" by the release's test of the next gate: it stands where it
// was for its wait of 1980 ms and then goes on (turning its way there, it is answered "before"
// again by the watch's later tests and waits again), and walks into the second gate, where it is
// held and shattered (the monster lines, its stand in the watched animation, its body in the
// picture while it is held).
TEST(MonsterPlaneBoss, ReleasedBeforeItsSecondGateItWaitsAndThenWalksOnIntoIt)
{
    constexpr const char* STEP_UP_THEN_PAST = "30:W:46,200:W:70";
    constexpr int32_t STAND = 0;        // its stand animation, the wait's
    constexpr int32_t HELD_SHOT = 1000; // held in the second gate (the player, beyond it, looks away while it waits)
    constexpr int32_t WAIT_FRAMES = 1980 * 60 / 1000, TRACE_PERIOD = 10;
    GameFolder game(WithBossAreas());
    const ProcessResult run =
        Fight(game, STEP_UP_THEN_PAST, std::to_string(HELD_SHOT), " state 23 health ", SKINNER_AREA_BOSS_INTRO);
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_GE(lines.size(), 5u) << run.out;
    // The zone before the second gate, as the gate test measures it across the wall.
    const SkinnerTuningRecord tuning = SkinnerArena_Tuning();
    const int32_t wall = SKINNER_AREA_GATES[1].wallFrom[1];
    const auto before = [&](const MonsterLine& l) {
        return l.position[1] < wall - tuning.halfDepth && l.position[1] > wall - tuning.halfDepth - tuning.beforeDepth;
    };
    const auto in = [&](const MonsterLine& l) { return std::abs(l.position[1] - wall) < tuning.halfDepth; };
    // Its first wait: pursuing, still, standing, before the second gate, from one line to the next.
    size_t first = 0, last = 0;
    for (size_t i = 1; i < lines.size() && !last; ++i) {
        const MonsterLine &a = lines[i - 1], &b = lines[i];
        const bool waiting = b.state == PURSUE && before(b) && b.position[0] == a.position[0] &&
                             b.position[1] == a.position[1] && PlayerAt(run.out, b.frame).watchAnimation == STAND;
        if (waiting && !first)
            first = i;
        else if (!waiting && first)
            last = i - 1;
    }
    ASSERT_GT(first, 0u) << run.out;
    ASSERT_GT(last, first) << run.out;
    const int32_t waited = lines[last].frame - lines[first].frame;
    EXPECT_GE(waited, WAIT_FRAMES - TRACE_PERIOD) << "from frame " << lines[first].frame;
    EXPECT_LE(waited, WAIT_FRAMES + TRACE_PERIOD) << "from frame " << lines[first].frame;
    // Then on into the gate, where it is held and shattered.
    const auto into = std::find_if(lines.begin() + std::ptrdiff_t(last), lines.end(), in);
    ASSERT_NE(into, lines.end()) << run.out;
    EXPECT_EQ(lines.back().state, DEAD);
    EXPECT_TRUE(in(lines.back())) << lines.back().position[0] << "," << lines.back().position[1];
    ASSERT_GT(HELD_SHOT, into->frame);
    ASSERT_LT(HELD_SHOT, lines.back().frame);
    ExpectBossInShot(game, HELD_SHOT);
}

// Walking ahead past its second gate, the player is struck where it catches them: each fall of the
// health beyond the drain comes in one of its attacks, with its own health untouched (its lines).
TEST(MonsterPlaneBoss, ItClosesInOnThePlayerAndItsAttackHurtsThem)
{
    GameFolder game(WithBossAreas());
    const ProcessResult run = Fight(game, SKINNER_WALK, std::to_string(SKINNER_SHOT), " state 23 health ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    const std::vector<int32_t> attacks = StartsOf(lines, ATTACK);
    ASSERT_FALSE(attacks.empty()) << run.out;
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, FirstFrameIn(lines, DEAD));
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

// A player who stands where they start is struck again and again until their material body
// falls: the boss closes in to the edge of its reach and strikes, each blow knocking them back
// against the arena's rim and costing a blow's worth of health, every one in an attack that began
// just before, until the health is the fallen body's (the plane change of the material death);
// its own health is untouched and its body is in the picture of the blows.
TEST(MonsterPlaneBoss, APlayerWhoStandsIsStruckUntilTheirMaterialBodyFalls)
{
    constexpr int32_t PLAYER_FULL = 200000, PLAYER_SHIFTED = 83334; // the health a material body's fall leaves
    constexpr int32_t BLOWS_SHOT = 300;                             // between two of its blows
    GameDiscOptions options = WithBossAreas();
    options.closedFloors = true; // knocked back, the player stays on the floor
    GameFolder game(options);
    const ProcessResult run =
        Fight(game, "", std::to_string(BLOWS_SHOT), " health " + std::to_string(PLAYER_SHIFTED) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const int32_t fallen = FirstFrameAtHealth(run.out, PLAYER_SHIFTED);
    ASSERT_GT(fallen, 0) << run.out;
    const std::vector<int32_t> attacks = StartsOf(lines, ATTACK);
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, fallen);
    // Blows of 20000 from full health; the last takes what is left down to the fallen body's.
    ASSERT_EQ(blows.size(), size_t((PLAYER_FULL - PLAYER_SHIFTED) / PLANE_BOSS_BLOW + 1)) << run.out;
    for (size_t i = 0; i + 1 < blows.size(); ++i) {
        const int32_t frame = blows[i].first;
        EXPECT_NEAR(blows[i].second, PLANE_BOSS_BLOW, 100) << "frame " << frame;
        const auto begun = std::find_if(attacks.rbegin(), attacks.rend(), [&](int32_t a) { return a <= frame; });
        ASSERT_NE(begun, attacks.rend()) << "frame " << frame;
        EXPECT_LE(frame - *begun, 60) << "frame " << frame;
    }
    // The last blow throws the player out of the material plane, out of its sight, so its attack
    // may begin and end between two lines: the line before has it closing in or striking.
    EXPECT_EQ(blows.back().first, fallen);
    const auto before =
        std::find_if(lines.rbegin(), lines.rend(), [&](const MonsterLine& l) { return l.frame < fallen; });
    ASSERT_NE(before, lines.rend());
    EXPECT_TRUE(before->state == CHOOSE || before->state == ATTACK)
        << "frame " << before->frame << " state " << before->state;
    EXPECT_GE(StateAt(run.out, fallen).player[2], 0) << "on the floor";
    for (const MonsterLine& line : lines) {
        EXPECT_EQ(line.health, lines.front().health) << "frame " << line.frame;
        EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
    }
    ASSERT_LT(blows.front().first, BLOWS_SHOT) << run.out;
    ExpectBossInShot(game, BLOWS_SHOT);
}

// A player who fights back and loses. Its blows count only while it stands wholly in the player's
// plane: in the material plane it strikes from the edge of its reach, past the blade's, and its
// first blow puts the material blade away (drawn only at full health), so what the player has there
// are the gates. A player who, struck once, walks off up the floor's left draws it into its first
// gate, where it is held, but stops short of the second: released, it catches them there and
// strikes until the material body falls. In the spectral plane it phases in after them and the
// drawn spectral blade, swung again and again, strikes it while it stands wholly spectral: its
// health falls by the blow and it flinches, but a blade does not end it (its end is the gates'),
// and it strikes on until the player dies, never shattered. Its first spectral blow knocks the
// player back out of the blade's reach, so they walk back in to swing at it.
const std::string SKINNER_FIGHT_BACK = [] {
    std::string keys = "196:W:40";
    for (int32_t frame = 760; frame < 935; frame += 15)
        keys += "," + std::to_string(frame) + ":V:3";
    keys += ",935:S:30";
    for (int32_t frame = 975; frame < 1200; frame += 15)
        keys += "," + std::to_string(frame) + ":V:3";
    return keys;
}();
constexpr int32_t HELD_SHOT = 420, STRIKING_SHOT = 650, SPECTRAL_SHOT = 1040;
// The fixed step runs 60 frames a second; the scripts' waits count 30 Hz frames.
constexpr int32_t TRACE_FRAMES_PER_SCRIPT_FRAME = 2;

// Each blow lands within 60 frames of the start of one of its attacks.
void ExpectEachBlowInAnAttack(const std::vector<std::pair<int32_t, int32_t>>& blows, const std::vector<int32_t>& attacks)
{
    for (const auto& blow : blows) {
        const auto begun = std::find_if(attacks.rbegin(), attacks.rend(), [&](int32_t a) { return a <= blow.first; });
        ASSERT_NE(begun, attacks.rend()) << "frame " << blow.first;
        EXPECT_LE(blow.first - *begun, 60) << "frame " << blow.first;
    }
}

TEST(MonsterPlaneBoss, APlayerWhoDrawsItThroughOneGateOnlyAndStrikesItWithTheBladeIsHuntedToDeath)
{
    constexpr int32_t PLAYER_FULL = 200000, PLAYER_SHIFTED = 83334, PLAYER_DEAD = 50000;
    GameDiscOptions options = WithBossAreas();
    options.closedFloors = true;
    options.bladeAtStart = true; // the player carries the blade, as the players' disc gives it
    GameFolder game(options);
    const ProcessResult run = Fight(game, SKINNER_FIGHT_BACK, FrameList({HELD_SHOT, STRIKING_SHOT, SPECTRAL_SHOT}),
                                    " health " + std::to_string(PLAYER_DEAD) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    const int32_t fallen = FirstFrameAtHealth(run.out, PLAYER_SHIFTED);
    const int32_t dead = FirstFrameAtHealth(run.out, PLAYER_DEAD, fallen);
    ASSERT_GT(fallen, 0) << run.out;
    ASSERT_GT(dead, fallen) << run.out;
    const std::vector<int32_t> attacks = StartsOf(lines, ATTACK);

    // The material body: blows of 20000 from full health, the last down to the fallen body's.
    const std::vector<std::pair<int32_t, int32_t>> material = BlowsBeyondDrain(run.out, 0, fallen);
    ASSERT_EQ(material.size(), size_t((PLAYER_FULL - PLAYER_SHIFTED) / PLANE_BOSS_BLOW + 1)) << run.out;
    for (size_t i = 0; i + 1 < material.size(); ++i)
        EXPECT_NEAR(material[i].second, PLANE_BOSS_BLOW, 100) << "frame " << material[i].first;
    // The last throws the player out of its sight, so its attack may begin and end between two
    // lines: the line before has it closing in or striking.
    ExpectEachBlowInAnAttack({material.begin(), material.end() - 1}, attacks);
    const auto before =
        std::find_if(lines.rbegin(), lines.rend(), [&](const MonsterLine& l) { return l.frame < fallen; });
    ASSERT_NE(before, lines.rend());
    EXPECT_TRUE(before->state == CHOOSE || before->state == ATTACK)
        << "frame " << before->frame << " state " << before->state;
    // Held in its first gate between two of them: it stands in the gate's zone for its hold.
    const SkinnerArenaGate& gate0 = SKINNER_AREA_GATES[0];
    int32_t heldFrom = -1, held = 0;
    for (size_t i = 1; i < lines.size() && lines[i].frame < fallen; ++i) {
        const MonsterLine &a = lines[i - 1], &b = lines[i];
        const bool inGate = std::abs(b.position[0] - gate0.wallFrom[0]) < SKINNER_AREA_GATE_HALF_DEPTH &&
                            b.position[1] > gate0.widthFrom[1] && b.position[1] < gate0.widthTo[1];
        const bool still = a.position[0] == b.position[0] && a.position[1] == b.position[1];
        if (!inGate || !still)
            heldFrom = -1;
        else if (heldFrom < 0)
            heldFrom = a.frame;
        if (heldFrom >= 0)
            held = std::max(held, b.frame - heldFrom);
    }
    EXPECT_GE(held, SKINNER_AREA_GATE_HOLD * TRACE_FRAMES_PER_SCRIPT_FRAME) << run.out;
    // The player never gets past the second gate.
    for (const int32_t frame : StateFrames(run.out)) {
        if (frame < dead) {
            EXPECT_LT(StateAt(run.out, frame).player[1], SKINNER_AREA_GATES[1].wallFrom[1]) << "frame " << frame;
        }
    }

    // The spectral body: struck on in its attacks until the player dies, out of the arena.
    const std::vector<std::pair<int32_t, int32_t>> spectral = BlowsBeyondDrain(run.out, fallen, dead);
    ASSERT_FALSE(spectral.empty()) << run.out;
    ExpectEachBlowInAnAttack(spectral, attacks);
    EXPECT_NE(StateAt(run.out, dead).unit, SKINNER_AREA_UNIT_ID) << "taken out of the arena";
    // Unhurt until the spectral blade strikes it: each blow that lands a spectral blade's worth,
    // one in its cooldown, with a flinch; hurt, it fights on, health left.
    EXPECT_EQ(lines.front().health, PLANE_BOSS_FULL);
    const std::vector<HealthFall> falls = HealthFalls(lines);
    ASSERT_FALSE(falls.empty()) << run.out;
    EXPECT_GT(falls.front().frame, fallen);
    EXPECT_LT(falls.front().frame, spectral.back().first) << "struck before its last blow";
    ExpectEachFallAFlinchingBlow(lines, falls, SPECTRAL_BLADE_BLOW);
    for (const MonsterLine& line : lines)
        EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
    ASSERT_LT(STRIKING_SHOT, fallen);
    ASSERT_GT(SPECTRAL_SHOT, fallen);
    ExpectBossInShot(game, HELD_SHOT);
    ExpectBossInShot(game, STRIKING_SHOT);
    ExpectBossInShot(game, SPECTRAL_SHOT);
}

// A player at full health, whose material blade is drawn, who steps up to it as it closes in and
// swings strikes it before its first blow: its health falls by a material blade's blow and it
// flinches, the swings after it within its cooldown cost it nothing, and it closes in again and
// strikes on, its first blow putting the blade away. The fall is the only one of the run.
TEST(MonsterPlaneBoss, APlayerAtFullHealthWhoStrikesFirstMakesItFlinchOnceInItsCooldown)
{
    constexpr int32_t PLAYER_FULL = 200000;
    constexpr const char* STRIKE_FIRST = "100:W:46,100:D:46,147:V:3,159:V:3,171:V:3,183:V:3,195:V:3";
    constexpr int32_t FLINCH_SHOT = 170, STOP = 420;
    GameDiscOptions options = WithBossAreas();
    options.closedFloors = true;
    options.bladeAtStart = true;
    GameFolder game(options);
    const ProcessResult run =
        Fight(game, STRIKE_FIRST, std::to_string(FLINCH_SHOT), " frame " + std::to_string(STOP) + " ");
    const std::vector<MonsterLine> lines = MonsterTrace(run.out, SKINNER_AREA_BOSS_INTRO);
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(lines.front().health, PLANE_BOSS_FULL);
    const std::vector<HealthFall> falls = HealthFalls(lines);
    ASSERT_EQ(falls.size(), 1u) << run.out;
    ExpectEachFallAFlinchingBlow(lines, falls, MATERIAL_BLADE_BLOW);
    // Struck before it struck: the player's health full until after the fall.
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, STOP);
    ASSERT_FALSE(blows.empty()) << run.out;
    EXPECT_GT(blows.front().first, falls.front().frame);
    EXPECT_NEAR(blows.front().second, PLANE_BOSS_BLOW, 100);
    for (const TraceFields& view : TraceLines(run.out, "view")) {
        if (view.Number("frame") <= falls.front().frame) {
            EXPECT_EQ(view.Number("health"), PLAYER_FULL) << "frame " << view.Number("frame");
        }
    }
    ExpectEachBlowInAnAttack(blows, StartsOf(lines, ATTACK));
    ExpectBossInShot(game, FLINCH_SHOT);
}

} // namespace
