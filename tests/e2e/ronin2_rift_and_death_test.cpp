// The spectral plane in play on the players' disc: the player steps through ronin2's rift into
// the spectral plane, where the circling boss stands and then hunts them to their death; the
// death brings them to the underworld's hall. Every picture of it is lit and fogged as the
// material plane's are, with the player and the boss in it, and the hall's arrival puts the
// player at the hall's start with the camera following close behind.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t SPECTRAL_FULL = 100000, PLAYER_DEAD = 50000;
constexpr int32_t HALL_UNIT_ID = 1;
constexpr int32_t STAND_SHOT = 200, HALL_SHOTS[] = {700, 900}, LAST = 920;

double MeanBrightness(const CaptureShot& shot)
{
    double sum = 0;
    for (const uint32_t p : shot.pixels)
        sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
    return shot.pixels.empty() ? 0 : sum / (3.0 * double(shot.pixels.size()));
}

// The player's body is red in the material plane and magenta in the spectral: red well above
// green.
bool IsPlayerPixel(uint32_t colour)
{
    const int32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF;
    return r >= 0x80 && g * 2 < r;
}

int32_t PlayerPixels(const CaptureShot& shot, const std::string& out, int32_t frame)
{
    const ViewLine view = ViewOfCapture(out, frame);
    const StateLine state = StateAt(out, frame);
    if (view.frame == -1 || shot.pixels.empty())
        return 0;
    const auto at = Project(view, state.player[0], state.player[1], state.player[2] + 150);
    if (!at)
        return 0;
    int32_t found = 0;
    for (int32_t y = std::max(0, at->second - 20); y < std::min(AREA_WINDOW_H, at->second + 20); ++y)
        for (int32_t x = std::max(0, at->first - 20); x < std::min(AREA_WINDOW_W, at->first + 20); ++x)
            found += IsPlayerPixel(shot.at(x, y));
    return found;
}

TEST(SpectralPlane, TheBossInItsSpectralArenaAndThePlayerAfterTheirDeathAreSeenInALitPicture)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<int32_t> shots = {STAND_SHOT};
    shots.insert(shots.end(), std::begin(HALL_SHOTS), std::end(HALL_SHOTS));
    const ProcessResult r = game.Run({"-area", RONIN_SPECTRAL_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "20:W:60"}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", 200);
    ExpectClosedCleanly(r, game);

    // Through the rift, in the spectral plane, the boss at its stand before the player.
    EXPECT_LE(ViewAt(r.out, STAND_SHOT).health, SPECTRAL_FULL) << r.out;
    const CaptureShot stand = LoadCaptureShot(game.folder / ("shot_" + std::to_string(STAND_SHOT) + ".bmp"));
    EXPECT_GT(MeanBrightness(stand), 80.0) << "the spectral arena's picture";
    EXPECT_GE(BossPixels(stand), 100);
    EXPECT_GE(PlayerPixels(stand, r.out, STAND_SHOT), 20);

    // Dead, in the hall: at its start, the camera close behind, both seen in a lit picture.
    const int32_t dead = FirstFrameAtHealth(r.out, PLAYER_DEAD);
    ASSERT_GT(dead, STAND_SHOT) << r.out;
    for (const int32_t frame : HALL_SHOTS) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_GT(frame, dead + 60);
        const StateLine state = StateAt(r.out, frame);
        EXPECT_EQ(state.unit, HALL_UNIT_ID);
        EXPECT_EQ(state.player[0], 0);
        EXPECT_EQ(state.player[1], 0);
        const ViewLine view = ViewAt(r.out, frame);
        ASSERT_NE(view.frame, -1);
        EXPECT_LT(std::hypot(view.camera[0] - state.player[0], view.camera[1] - state.player[1]), 2000.0);
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        EXPECT_GT(MeanBrightness(shot), 80.0);
        EXPECT_GE(PlayerPixels(shot, r.out, frame), 20);
    }
}

// The death ends the level and starts it again in the hall: everything the dropped units held is
// let go, and nothing the new level keeps (the tracker's current level, the units' rows, the
// instances) names a block freed on the way. The player stands on the hall's floor after it.
TEST(SpectralPlane, ThePlayersDeathRestartsTheGameInTheHallWithNothingHeldInAFreedBlock)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", RONIN_SPECTRAL_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "20:W:60"}, {"BRENMORIAT_POINTERCHECK", "1"}},
                                     "frame " + std::to_string(LAST) + " ", 200);
    ExpectClosedCleanly(r, game);
    EXPECT_EQ(r.out.find(" in a freed block"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" in a block of type"), std::string::npos) << r.out;

    const int32_t dead = FirstFrameAtHealth(r.out, PLAYER_DEAD);
    ASSERT_GT(dead, 0) << r.out;
    // Every check, the ones while the hall loads among them, finds nothing in a freed block.
    const std::vector<PointerCheck> checks = PointerChecks(r.out);
    ASSERT_TRUE(std::any_of(checks.begin(), checks.end(), [](const PointerCheck& c) { return c.unit == HALL_UNIT_ID; }))
        << "a check in the hall: " << r.out;
    for (const PointerCheck& check : checks)
        EXPECT_EQ(check.bad, 0) << "the check at frame " << check.frame << " in unit " << check.unit;

    // Once in the hall (the level's end fades out first), there to the run's end, on its floor.
    int32_t inTheHall = 0;
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame);
        if (frame <= dead || (inTheHall == 0 && state.unit != HALL_UNIT_ID))
            continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(state.unit, HALL_UNIT_ID);
        EXPECT_GE(state.player[2], 0) << "below the hall's floor";
        ++inTheHall;
    }
    EXPECT_GE(inTheHall, 10);
}

} // namespace
