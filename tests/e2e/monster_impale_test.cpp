// A monster thrown onto a spike in the monster area (tests/support/monster_area.h): the player,
// bare-handed, beats the grabbable ghoul until it is stunned, grabs it, and throws it toward the
// spike that stands ahead of them beyond it; it flies onto the spike, is impaled and dies there.
// Counted in frames on the fixed step.
#include "tests/e2e/game_run.h"

#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t STUNNED = 9, GRABBED = 10, THROWN = 11, IMPALED = 29;
const std::vector<std::string> AREA_MONS = {"-area", MONSTER_AREA_UNIT, "-skipmenu", "-skiplogos"};
// The player's mode words while it grabs and while it throws.
constexpr uint32_t PLAYER_GRABBING = 0x20000000, PLAYER_THROWING = 0x20000;
// The player's grip (segment 49) above its feet, where a grabbed monster is held.
constexpr int32_t GRIP_HEIGHT = 490;
// The ghoul's soul: the first instance the run makes after the player's own.
constexpr int32_t SOUL_ID = 8193;

// A pixel of the monster's body: darker than every floor texel, the fog, the player and the spike.
bool IsMonsterPixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) < 0x40 && ((colour >> 8) & 0xFF) < 0x40 && (colour & 0xFF) < 0x40;
}

// Pixels of the monster within a box around where its middle is drawn in the capture of that
// (trace) frame; 0 without the monster or a still camera there.
int32_t MonsterPixels(const GameFolder& game, const std::string& out, int32_t frame)
{
    std::vector<MonsterLine> monsters = MonstersAt(out, frame);
    std::erase_if(monsters, [](const MonsterLine& m) { return m.id != MONSTER_AREA_MONSTER_INTRO; });
    const ViewLine view = ViewOfCapture(out, frame);
    if (monsters.size() != 1 || view.frame == -1)
        return 0;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    const auto at = Project(view, monsters[0].position[0], monsters[0].position[1], monsters[0].position[2] + 150);
    if (!at)
        return 0;
    int32_t found = 0;
    for (int32_t y = at->second - 12; y <= at->second + 12; ++y)
        for (int32_t x = at->first - 12; x <= at->first + 12; ++x)
            if (x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && IsMonsterPixel(shot.at(x, y)))
                ++found;
    return found;
}

// The first line from `from` on whose state is that state, or none.
const MonsterLine* FirstIn(const std::vector<MonsterLine>& lines, int32_t state, size_t from = 0)
{
    const auto found = std::find_if(lines.begin() + long(std::min(from, lines.size())), lines.end(),
                                    [state](const MonsterLine& m) { return m.state == state; });
    return found == lines.end() ? nullptr : &*found;
}

// The hunter comes round the wall's end to the player, who walks past it, and fights back; three
// bare-handed blows empty its health and leave it stunned, the player unhurt. The grab key held
// beside it grabs it; the player holds it at their grip, and the key's release throws it: it flies
// the way the player faces, onto the spike ahead beyond where it stood, and is impaled on the tip.
// It dies there: its soul is made beside it, and it stays on the spike.
TEST(MonsterImpale, TheStunnedGhoulGrabbedAndThrownTowardTheSpikeIsImpaledOnItsTipAndDiesThere)
{
    constexpr std::array<int16_t, 3> SPIKE = {1600, 800, 0}; // ahead of the player where the fight ends
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_HUNTER}}};
    area.bareHands = true;
    area.grabbable = true;
    area.spikeAt = SPIKE;
    GameDiscOptions options;
    options.monsterArea = area;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr std::array<int32_t, 3> SWINGS = {172, 180, 190};
    constexpr int32_t GRAB = 230, RELEASE = 250, FLYING = 290, LAST = 480;
    std::string keys = "38:W:62"; // past the wall's end
    for (const int32_t swing : SWINGS)
        keys += "," + std::to_string(swing) + ":V:3";
    keys += "," + std::to_string(GRAB) + ":R:" + std::to_string(RELEASE - GRAB);
    const ProcessResult r = game.Run(AREA_MONS,
                                     {{"BRENMORIAT_FIXEDSTEP", "1"},
                                      {"BRENMORIAT_STATETRACE", "2"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(SOUL_ID)},
                                      {"BRENMORIAT_KEYS", keys},
                                      {"BRENMORIAT_SHOT_FRAMES", FrameList({FLYING})}},
                                     "frame " + std::to_string(LAST) + " ", 120);
    KeepRunLog(r);
    ExpectClosedCleanly(r, game);
    const std::string& out = r.out;
    const std::vector<MonsterLine> lines = MonsterTrace(out, MONSTER_AREA_MONSTER_INTRO);
    ASSERT_GE(lines.size(), 100u) << out;

    // Three blows, each a punch's worth, the third leaving it stunned; the player is not struck.
    std::vector<int32_t> healths;
    for (const MonsterLine& m : lines)
        if (healths.empty() || m.health != healths.back())
            healths.push_back(m.health);
    const int32_t full = MONSTER_AREA_HEALTH * 256;
    ASSERT_EQ(healths, (std::vector<int32_t>{full, full - MONSTER_AREA_PUNCH, full - 2 * MONSTER_AREA_PUNCH, 0})) << out;
    const MonsterLine* stunned = FirstIn(lines, STUNNED);
    ASSERT_NE(stunned, nullptr) << out;
    EXPECT_GT(stunned->frame, SWINGS[2]);
    EXPECT_LE(HealthLostBeyondDrain(out, SWINGS[0], LAST), 0) << "no blow landed on the player";

    // Grabbed while it lies stunned, and held at the player's grip while they grab and throw.
    const MonsterLine* grabbed = FirstIn(lines, GRABBED);
    ASSERT_NE(grabbed, nullptr) << out;
    EXPECT_GT(grabbed->frame, GRAB);
    for (size_t i = size_t(grabbed - lines.data()); i < lines.size() && lines[i].state == GRABBED; ++i) {
        const StateLine player = StateAt(out, lines[i].frame);
        EXPECT_EQ(lines[i].position[0], player.player[0]) << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].position[1], player.player[1]) << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].position[2], player.player[2] + GRIP_HEIGHT) << "frame " << lines[i].frame;
        const uint32_t mode = PlayerAt(out, lines[i].frame).mode;
        EXPECT_TRUE(mode == PLAYER_GRABBING || mode == PLAYER_THROWING) << std::hex << mode;
    }

    // Thrown after the release: it flies up out of the grip and on toward the spike, the way the
    // player faces (+y), and comes down on it.
    const MonsterLine* thrown = FirstIn(lines, THROWN);
    ASSERT_NE(thrown, nullptr) << out;
    EXPECT_GT(thrown->frame, RELEASE);
    const size_t flightStart = size_t(thrown - lines.data());
    int32_t highest = thrown->position[2];
    size_t i = flightStart;
    for (; i < lines.size() && lines[i].state == THROWN; ++i) {
        EXPECT_EQ(lines[i].position[0], SPIKE[0]) << "frame " << lines[i].frame;
        if (i > flightStart) {
            EXPECT_GT(lines[i].position[1], lines[i - 1].position[1]) << "frame " << lines[i].frame;
        }
        highest = std::max(highest, lines[i].position[2]);
    }
    EXPECT_GT(highest, thrown->position[2] + 200) << "thrown up out of the grip";
    EXPECT_GT(i - flightStart, 10u) << "a flight";

    // Impaled on the spike's tip the moment it comes down, and there to the end of the run,
    // emptied of health.
    ASSERT_LT(i, lines.size()) << out;
    const MonsterLine& impaled = lines[i];
    EXPECT_EQ(impaled.state, IMPALED) << out;
    for (; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].state, IMPALED) << "frame " << lines[i].frame;
        EXPECT_EQ(std::vector<int32_t>(lines[i].position, lines[i].position + 3),
                  (std::vector<int32_t>{SPIKE[0], SPIKE[1], SPIKE[2] + MONSTER_AREA_SPIKE_HEIGHT}))
            << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].health, 0);
    }
    EXPECT_EQ(lines.back().frame, LAST) << "the corpse stays while its soul is about";

    // Its death: no soul before the impale; once it is dead its soul is there beside it.
    EXPECT_FALSE(PlayerAt(out, impaled.frame - 2).hasWatch);
    const PlayerLine soul = PlayerAt(out, LAST);
    ASSERT_TRUE(soul.hasWatch) << out;
    EXPECT_LT(std::abs(soul.watch[0] - SPIKE[0]) + std::abs(soul.watch[1] - SPIKE[1]), 400);
    EXPECT_EQ(soul.watch[2], SPIKE[2] + MONSTER_AREA_SPIKE_HEIGHT);

    // Its body in the captured frame as it flies over to the spike (there it lies along the spike's
    // tilt, edge-on to the camera behind the player).
    const MonsterLine* flying = nullptr;
    for (const MonsterLine& m : lines)
        if (m.frame == FLYING)
            flying = &m;
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->state, THROWN);
    EXPECT_GT(MonsterPixels(game, out, FLYING), 100);
}

} // namespace
