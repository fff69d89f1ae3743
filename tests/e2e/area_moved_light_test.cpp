// The light of a unit the memory pool moved: walked into from under1, under3 is entered as under1
// is dropped, so the pool slides it down over under1's block, and its neighbours' loads then fill
// the place it left. Its objects must be drawn as lit as in the same unit started where it was
// loaded (-area under3), which the pool never moves: the player's body and the stone beside the
// way in, both lit from above by the unit's light groups (on the players' disc).
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The mean colour of the player's body (the area's only red).
std::array<double, 3> PlayerColour(const CaptureShot& shot)
{
    std::array<double, 3> sum = {};
    int32_t count = 0;
    for (const uint32_t seen : shot.pixels) {
        const uint32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
        if (r >= 0x40 && 3 * g <= r && 3 * b <= r) {
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
            ++count;
        }
    }
    EXPECT_GE(count, 200) << "the player is not in the picture";
    for (double& channel : sum)
        channel /= count ? count : 1;
    return sum;
}

// The shades of grey (red, green and blue equal) that cover at least 100 pixels: the grey objects
// near the camera (the fog and the floor tint everything else).
std::map<int32_t, int32_t> GreyShades(const CaptureShot& shot)
{
    std::map<int32_t, int32_t> shades;
    for (const uint32_t seen : shot.pixels) {
        const int32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
        if (r == g && g == b && r >= 0x20 && r < 0xFF)
            ++shades[r];
    }
    std::erase_if(shades, [](const auto& shade) { return shade.second < 100; });
    return shades;
}

CaptureShot Shot(const GameFolder& game, int32_t frame)
{
    return LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
}

TEST(AreaMovedLight, AUnitWalkedIntoIsLitAsWhenStartedInIt)
{
    // Ahead from under1's start through under2 into under3, just past its crossing, in view of the
    // stone; the pictures come after the neighbours of under3 have loaded.
    constexpr int32_t WALKED[] = {450, 500};
    GameFolder walked(GameDisc_PlayerDisc());
    walked.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult w = walked.Run(
        AREA_UNDER1, {{"BRENMORIAT_KEYS", "60:W:290"}, {"BRENMORIAT_SHOT_FRAMES", FrameList({WALKED[0], WALKED[1]})}},
        "frame 510 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(w, walked);
    for (const int32_t frame : WALKED)
        ASSERT_EQ(StateAt(w.out, frame).unit, 3) << w.out;

    // Started there, a step ahead so that the player turns the same way (born, it faces the camera).
    constexpr int32_t STARTED = 150;
    GameFolder started(GameDisc_PlayerDisc());
    started.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult s =
        started.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                    {{"BRENMORIAT_KEYS", "60:W:20"}, {"BRENMORIAT_SHOT_FRAMES", std::to_string(STARTED)}}, "frame 160 ",
                    AREA_RUN_SECONDS);
    ExpectClosedCleanly(s, started);
    const CaptureShot reference = Shot(started, STARTED);
    const std::array<double, 3> lit = PlayerColour(reference);
    const std::map<int32_t, int32_t> shades = GreyShades(reference);
    ASSERT_FALSE(shades.empty()) << "the stone is not in the started run's picture";

    for (const int32_t frame : WALKED) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const CaptureShot shot = Shot(walked, frame);
        const std::array<double, 3> colour = PlayerColour(shot);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colour[c], lit[c], 6.0) << "channel " << c;
        // The stone's lit shades are in the walked run's picture too (a shade of rounding apart).
        // The brute, grey as well, comes at the player and may stand in one picture and not the
        // other, so most shades, not each, must be seen; unlit, none would be.
        const std::map<int32_t, int32_t> seen = GreyShades(shot);
        size_t found = 0;
        std::string missing;
        for (const auto& [shade, pixels] : shades) {
            bool match = false;
            for (const auto& [other, count] : seen)
                match = match || std::abs(other - shade) <= 2;
            found += match ? 1 : 0;
            if (!match)
                missing += " " + std::to_string(shade) + " (" + std::to_string(pixels) + " pixels)";
        }
        EXPECT_GE(2 * found, shades.size()) << "greys started in under3 not seen:" << missing;
    }
}

} // namespace
