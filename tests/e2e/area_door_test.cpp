// The moving parts of the synthetic disc's area in the real program: under2's door, a section
// raised by its event when the player crosses the signal face before it, and under3's platform,
// which rides its path and carries the player standing on it.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> AREA_UNDER2 = {"-area", "under2", "-skipmenu", "-skiplogos"};
// Under ThreadSanitizer on a busy machine the area runs at a few frames a second.
constexpr int MOVING_RUN_SECONDS = 240;

// The door's green: its tint keeps green and quarters red and blue, which nothing else in
// under2 (floor, fog, sky, player, block) comes near.
bool IsDoorColour(uint32_t colour)
{
    const int32_t red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
    return green >= 0x30 && green > 2 * red && green > 2 * blue;
}

// Of the door's face, points beside the player's body (which stands in its middle) between the
// heights, in the window; each is door-coloured in the shot or not, as said.
int32_t CheckDoorPoints(const CaptureShot& shot, const ViewLine& view, int32_t low, int32_t high, bool door)
{
    int32_t checked = 0;
    for (int32_t x : {-450, -300, 300, 450})
        for (int32_t z = low; z <= high; z += 50) {
            const auto at = Project(view, x, GAME_DISC_DOOR_Y, z);
            if (!at || at->first < 0 || at->first >= AREA_WINDOW_W || at->second < 0 || at->second >= AREA_WINDOW_H)
                continue;
            const uint32_t seen = shot.at(at->first, at->second);
            EXPECT_EQ(IsDoorColour(seen), door) << std::hex << seen << std::dec << " at door point " << x << "," << z
                                                << " pixel " << at->first << "," << at->second;
            ++checked;
        }
    return checked;
}

// From under2's start ahead over the signal face and a stop before the door; it rises by its
// height in a second, is drawn where it rose to, and the way where it stood is free.
TEST(AreaDoor, TheDoorRisesWhenThePlayerCrossesItsSignalFace)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(
        AREA_UNDER2,
        {{"BRENMORIAT_KEYS", "60:W:122,255:W:50"}, {"BRENMORIAT_FIXEDSTEP", "1"}, {"BRENMORIAT_SHOT_FRAMES", "50,250"}},
        "frame 340 ", MOVING_RUN_SECONDS);
    ExpectClosedCleanly(r, game);

    // Shut while the player is short of the signal face; up from the first step past it, never
    // down, by its rise over a second of frames.
    int32_t lastShut = -1, firstOpen = -1, crossed = -1, height = 0;
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame);
        const MovingLine moving = MovingAt(r.out, frame);
        ASSERT_EQ(state.unit, 2) << r.out;
        const MovingLine::Section* door = moving.FindSection(2, GAME_DISC_DOOR_SECTION);
        ASSERT_NE(door, nullptr) << "frame " << frame << "\n" << r.out;
        EXPECT_EQ(door->origin[0], 0);
        EXPECT_EQ(door->origin[1], 0);
        if (state.player[1] < GAME_DISC_DOOR_SIGNAL_Y) {
            EXPECT_EQ(door->origin[2], 0) << "frame " << frame;
        } else if (crossed < 0) {
            crossed = frame;
        }
        EXPECT_GE(door->origin[2], height) << "frame " << frame;
        height = door->origin[2];
        if (height == 0)
            lastShut = frame;
        if (height == GAME_DISC_DOOR_RISE && firstOpen < 0)
            firstOpen = frame;
        EXPECT_LE(height, GAME_DISC_DOOR_RISE);
    }
    ASSERT_GT(crossed, 0) << r.out;
    ASSERT_GT(firstOpen, 0) << r.out;
    EXPECT_LE(lastShut, crossed + 10);
    EXPECT_GE(firstOpen - lastShut, 50); // 30 steps of 30 Hz: 60 frames
    EXPECT_LE(firstOpen - lastShut, 70);

    // Drawn shut at the start, drawn raised once open: its green at its face's place, then
    // above it, and not where it stood.
    const ViewLine shut = ViewOfCapture(r.out, 50), open = ViewOfCapture(r.out, 250);
    ASSERT_NE(shut.frame, -1) << r.out;
    ASSERT_NE(open.frame, -1) << r.out;
    ASSERT_LE(firstOpen, open.frame);
    const CaptureShot before = LoadCaptureShot(game.folder / "shot_50.bmp");
    const CaptureShot after = LoadCaptureShot(game.folder / "shot_250.bmp");
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_FALSE(after.pixels.empty());
    EXPECT_GT(CheckDoorPoints(before, shut, 100, GAME_DISC_DOOR_HEIGHT - 100, true), 10);
    EXPECT_GT(CheckDoorPoints(before, shut, GAME_DISC_DOOR_HEIGHT + 100, GAME_DISC_DOOR_HEIGHT + 500, false), 10);
    EXPECT_GT(CheckDoorPoints(after, open, 100, GAME_DISC_DOOR_RISE - 100, false), 10);
    EXPECT_GT(CheckDoorPoints(after, open, GAME_DISC_DOOR_RISE + 50, GAME_DISC_DOOR_RISE + 150, true), 4);

    // On ahead through where it stood.
    EXPECT_GT(StateAt(r.out, 340).player[1], GAME_DISC_DOOR_Y + 200) << r.out;
}

// Ahead from under3's start onto the platform's way as it comes by, and a stop on it: from the
// step on, the player stands on its top and goes where it goes, out to its path's end and back.
TEST(AreaDoor, ThePlatformCarriesThePlayerStandingOnIt)
{
    constexpr int32_t PLATFORM_ID = 302; // its intro's
    constexpr int32_t STOPPED = 23 + 77; // past the key's release
    constexpr int32_t LAST = 200;        // the platform is back from its path's end
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run({"-area", "under3", "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "23:W:67"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
                                     "frame " + std::to_string(LAST) + " ", MOVING_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    int32_t boarded = -1, carried = -1, lowest = GAME_DISC_PLATFORM_TO[0], highest = GAME_DISC_PLATFORM_FROM[0];
    int32_t offset[2] = {};
    for (const int32_t frame : StateFrames(r.out)) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const StateLine state = StateAt(r.out, frame);
        const MovingLine moving = MovingAt(r.out, frame);
        const MovingLine::Path* platform = moving.FindPath(PLATFORM_ID);
        ASSERT_EQ(state.unit, 3) << r.out;
        ASSERT_NE(platform, nullptr) << r.out;
        // On its path between its two ends.
        EXPECT_GE(platform->position[0], GAME_DISC_PLATFORM_FROM[0]);
        EXPECT_LE(platform->position[0], GAME_DISC_PLATFORM_TO[0]);
        EXPECT_EQ(platform->position[1], GAME_DISC_PLATFORM_FROM[1]);
        EXPECT_EQ(platform->position[2], GAME_DISC_PLATFORM_FROM[2]);
        const int32_t dx = state.player[0] - platform->position[0], dy = state.player[1] - platform->position[1];
        const int32_t above = state.player[2] - platform->position[2] - GAME_DISC_PLATFORM_HEIGHT;
        const bool onTop = std::abs(dx) < GAME_DISC_PLATFORM_HALF && std::abs(dy) < GAME_DISC_PLATFORM_HALF &&
                           above >= 0 && above <= 2;
        if (boarded < 0 && onTop)
            boarded = frame;
        if (boarded < 0 || frame < STOPPED)
            continue;
        if (carried < 0) {
            carried = frame;
            offset[0] = dx;
            offset[1] = dy;
        }
        // Standing still on its top, where it stepped on: every move of the platform's is the
        // player's too.
        EXPECT_TRUE(onTop) << "player " << state.player[0] << "," << state.player[1] << "," << state.player[2]
                           << " platform " << platform->position[0];
        EXPECT_LE(std::abs(dx - offset[0]), 2);
        EXPECT_LE(std::abs(dy - offset[1]), 2);
        lowest = std::min(lowest, platform->position[0]);
        highest = std::max(highest, platform->position[0]);
    }
    ASSERT_GT(boarded, 0) << r.out;
    ASSERT_GT(carried, 0) << r.out;
    // Carried to the path's end, and back from it.
    EXPECT_GE(highest, GAME_DISC_PLATFORM_TO[0] - 20);
    EXPECT_GE(highest - lowest, 600);
    const MovingLine end = MovingAt(r.out, LAST);
    const MovingLine::Path* last = end.FindPath(PLATFORM_ID);
    ASSERT_NE(last, nullptr) << r.out;
    EXPECT_LT(last->position[0], highest - 30);
}

} // namespace
