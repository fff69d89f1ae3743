// The plane-walking boss's fights in its arena of the synthetic disc ("skinb1"), played on the
// fixed step: it walks through its gates' walls of phasing faces, the arena's gate watch holds
// it in each gate and shatters it in its last, its blows land on a player who stays in its reach,
// and a player who draws it through one gate only is struck down in both planes, the blade
// hurting it in the spectral plane but not ending it (the monster lines and view lines of the
// state trace, its body in captured frames).
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t ATTACK = 6, CHOOSE = 13, DEAD = 23;
// Its blow, 16 x 256, takes 20000 of the player's health (x 20000 / 4096).
constexpr int32_t PLANE_BOSS_BLOW = 20000;

GameDiscOptions WithBossAreas()
{
    GameDiscOptions options;
    options.roninSkinnerBosses = true;
    return options;
}

ProcessResult Fight(const GameFolder& game, const std::string& keys, const std::string& shots, const std::string& stop)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult run =
        game.Run({"-area", SKINNER_AREA_UNIT, "-skipmenu", "-skiplogos"},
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
    int32_t fallen = -1;
    for (const TraceFields& view : TraceLines(run.out, "view"))
        if (fallen < 0 && view.Number("health") == PLAYER_SHIFTED)
            fallen = int32_t(view.Number("frame"));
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
// health falls, but a blade cannot end it (at no health it only refuses the stun; its end is the
// gates'), and it strikes on until the player dies, never shattered. Its first spectral blow
// knocks the player back out of the blade's reach, so they walk back in to swing at it.
const std::string SKINNER_FIGHT_BACK = [] {
    std::string keys = "196:W:40";
    for (int32_t frame = 760; frame < 935; frame += 15)
        keys += "," + std::to_string(frame) + ":V:3";
    keys += ",935:S:30";
    for (int32_t frame = 975; frame < 1200; frame += 15)
        keys += "," + std::to_string(frame) + ":V:3";
    return keys;
}();
constexpr int32_t HELD_SHOT = 420, STRIKING_SHOT = 650, SPECTRAL_SHOT = 990;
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
    int32_t fallen = -1, dead = -1;
    for (const TraceFields& view : TraceLines(run.out, "view")) {
        const int32_t frame = int32_t(view.Number("frame"));
        if (fallen < 0 && view.Number("health") == PLAYER_SHIFTED)
            fallen = frame;
        if (fallen > 0 && dead < 0 && view.Number("health") == PLAYER_DEAD)
            dead = frame;
    }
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
    // Unhurt until the spectral blade strikes it; hurt, it fights on.
    const auto hurt = std::find_if(lines.begin(), lines.end(),
                                   [&](const MonsterLine& l) { return l.health < lines.front().health; });
    ASSERT_NE(hurt, lines.end()) << run.out;
    EXPECT_GT(hurt->frame, fallen);
    EXPECT_LT(hurt->frame, spectral.back().first) << "struck before its last blow";
    for (const MonsterLine& line : lines)
        EXPECT_NE(line.state, DEAD) << "frame " << line.frame;
    ASSERT_LT(STRIKING_SHOT, fallen);
    ASSERT_GT(SPECTRAL_SHOT, fallen);
    ExpectBossInShot(game, HELD_SHOT);
    ExpectBossInShot(game, STRIKING_SHOT);
    ExpectBossInShot(game, SPECTRAL_SHOT);
}

} // namespace
