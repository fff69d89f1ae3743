// The brute on the players' disc (what tools/make_game_disc writes), fought as a player meets it in
// possess1, where it stands ahead and hunts the player in its own room: it comes up and strikes, and
// its blows cost the player health; the player's blade, swung where it strikes from, costs it its
// health. Both seen in the trace, the brute in a captured frame of the fight.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/possession_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int BRUTE_RUN_SECONDS = 300;
constexpr int32_t STATE_ATTACK = 6;
constexpr int32_t FULL_HEALTH = 16 * 256; // the disc's brute's
constexpr int32_t PLAYER_FULL = 200000;
constexpr int32_t BRUTE_BLOW = 20000; // its row's damage, 16 x 256 of the impact's strength

// The pixels of the picture's upper two thirds (above the health spiral) of a lit grey, as the
// brute's body is on the players' disc (its floor brown and sand, its fog blue).
int32_t GreyPixels(const GameFolder& game, int32_t frame)
{
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    EXPECT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << "frame " << frame;
    int32_t grey = 0;
    for (int32_t y = 0; y < AREA_WINDOW_H * 2 / 3 && shot.pixels.size() == size_t(AREA_WINDOW_W * AREA_WINDOW_H); ++y)
        for (int32_t x = 0; x < AREA_WINDOW_W; ++x) {
            const uint32_t seen = shot.at(x, y);
            const int32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
            grey += std::abs(r - g) < 12 && std::abs(g - b) < 12 && g >= 0x60 && g <= 0xE0;
        }
    return grey;
}

constexpr int32_t BRUTE_LEAST_PIXELS = 300;

TEST(MonsterBruteFight, TheBrutesBlowsCostThePlayerHealthAndTheBladeCostsItsHealth)
{
    // The player stands at the start, facing the brute as it comes, and swings the blade as it
    // comes into its reach: a blow taken puts the blade away (it is drawn again only at full
    // health), so the blade is swung first.
    constexpr int32_t FIRST_SWING = 126, SWING_EVERY = 6, SWINGS = 6, LAST = 480, SHOT = 180, FAR_SHOT = 20;
    std::string keys;
    for (int32_t i = 0; i < SWINGS; ++i)
        keys += (keys.empty() ? "" : ",") + std::to_string(FIRST_SWING + i * SWING_EVERY) + ":V:3";
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r =
        game.Run({"-area", POSSESSION_UNIT, "-skipmenu", "-skiplogos"},
                 {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", FrameList({FAR_SHOT, SHOT})}},
                 "[player] frame " + std::to_string(LAST) + " ", BRUTE_RUN_SECONDS);
    KeepRunLog(r);
    ExpectClosedCleanly(r, game);
    const std::vector<MonsterLine> lines = MonsterTrace(r.out, POSSESSION_MONSTER_INTRO);
    ASSERT_FALSE(lines.empty()) << r.out;
    EXPECT_EQ(lines.front().health, FULL_HEALTH);
    ASSERT_EQ(ViewAt(r.out, 10).health, PLAYER_FULL) << r.out;
    // The blade swung as it comes lands: the brute's health falls.
    const auto struck =
        std::find_if(lines.begin(), lines.end(), [](const MonsterLine& line) { return line.health < FULL_HEALTH; });
    ASSERT_NE(struck, lines.end()) << "the blade reaches the brute" << r.out;
    EXPECT_GT(struck->frame, FIRST_SWING);
    // Stunned by it, then up again, it strikes the player, and its blow costs the player health
    // (a blow taken while it strikes).
    const std::vector<int32_t> strikes = StartsOf(lines, STATE_ATTACK);
    ASSERT_FALSE(strikes.empty()) << r.out;
    int32_t landed = 0;
    for (const auto& [frame, loss] : BlowsBeyondDrain(r.out, struck->frame, LAST)) {
        bool striking = false;
        for (const int32_t at : {frame - 10, frame - 5, frame})
            for (const MonsterLine& line : MonstersAt(r.out, at))
                striking |= line.id == POSSESSION_MONSTER_INTRO && line.state == STATE_ATTACK;
        landed += striking && loss >= BRUTE_BLOW - 100;
    }
    EXPECT_GT(landed, 0) << "the brute's blow reaches the player" << r.out;
    // The brute in the picture of the fight: its grey body beside the player, where at the start,
    // across the room, it is small.
    EXPECT_GT(GreyPixels(game, SHOT), GreyPixels(game, FAR_SHOT) + BRUTE_LEAST_PIXELS);
}

} // namespace
