// The camera that follows a diver: out in the swimmer's pool it stands above the water and looks
// down through it, keeping the diver, and the swimmer that comes to bite them, in the picture.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/swim_crawl_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr int32_t STATE_ATTACK = 6;
// Within this of the diver the striking swimmer is biting them (its bite reaches 550 at most).
constexpr int32_t BITE_REACH = 550;

bool InPicture(const std::optional<std::pair<double, double>>& at)
{
    return at && at->first >= 0 && at->first < AREA_WINDOW_W && at->second >= 0 && at->second < AREA_WINDOW_H;
}

// The player's body, the area's only red: how many of its pixels the picture holds, and their
// middle.
struct BodyPixels {
    int32_t count = 0;
    double x = 0, y = 0;
};
BodyPixels PlayerPixels(const CaptureShot& shot)
{
    BodyPixels body;
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const uint32_t seen = shot.pixels[i];
        const uint32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
        if (r >= 0x40 && 3 * g <= r && 3 * b <= r) {
            ++body.count;
            body.x += double(i % AREA_WINDOW_W);
            body.y += double(i / AREA_WINDOW_W);
        }
    }
    if (body.count) {
        body.x /= body.count;
        body.y /= body.count;
    }
    return body;
}

// A monster's body: darker than every floor texel, the fog and the player.
int32_t MonsterPixels(const CaptureShot& shot)
{
    return int32_t(std::count_if(shot.pixels.begin(), shot.pixels.end(), [](uint32_t seen) {
        return (seen >> 16 & 0xFF) < 0x40 && (seen >> 8 & 0xFF) < 0x40 && (seen & 0xFF) < 0x40;
    }));
}

// The player, who can swim, walks into the pool, takes one stroke out over the water and dives
// (C) with open water behind them. From then on, on every state line, the diver stands inside
// the picture as the camera of that line projects them, and so does the swimmer on every line
// where it strikes at them from within its bite's reach; its bites take the diver's health, and
// the captures show the diver's body (and, one of them at least, the swimmer's).
TEST(DiverCamera, TheDiverAndTheSwimmerBitingThemStayInThePicture)
{
    GameDiscOptions options;
    options.moduleMonsters = true;
    options.monster = true;
    GameFolder game(options);
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // Into the water by frame 170; one stroke glides the player out over the
    // water until the dive.
    constexpr int32_t DIVE = 260, LAST = 540;
    std::vector<int32_t> shots;
    for (int32_t frame = 300; frame <= LAST; frame += 20)
        shots.push_back(frame);
    const ProcessResult r = game.Run({"-area", SWIM_POOL_UNIT, "-skipmenu", "-skiplogos", "-abilities", "0x18"},
                                     {{"BRENMORIAT_KEYS", "60:W:110,185:Space:3," + std::to_string(DIVE) + ":C:150"},
                                      {"BRENMORIAT_STATETRACE", "2"},
                                      {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", 200);
    ExpectClosedCleanly(r, game);
    int32_t dived = -1, seen = 0;
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame);
        if (dived < 0 && frame > DIVE && (PlayerAt(r.out, frame).mode & MODE_SWIMMING) && state.player[2] < -300)
            dived = frame;
        if (dived < 0)
            continue;
        ASSERT_EQ(state.unit, SWIM_POOL_UNIT_ID) << "frame " << frame;
        EXPECT_LT(state.player[2], 0) << "frame " << frame << ": the diver stays under the water";
        const ViewLine view = ViewAt(r.out, frame);
        ASSERT_EQ(view.frame, frame) << r.out;
        EXPECT_TRUE(InPicture(ProjectExactly(view, state.player[0], state.player[1], state.player[2])))
            << "frame " << frame << ": the diver at " << state.player[0] << "," << state.player[1] << ","
            << state.player[2] << ", the camera at " << view.camera[0] << "," << view.camera[1] << ","
            << view.camera[2];
        for (const MonsterLine& m : MonstersAt(r.out, frame)) {
            const double dx = m.position[0] - state.player[0], dy = m.position[1] - state.player[1],
                         dz = m.position[2] - state.player[2];
            if (m.id != SWIM_POOL_SWIMMER_INTRO || m.state != STATE_ATTACK || m.target == 0 ||
                dx * dx + dy * dy + dz * dz > double(BITE_REACH) * BITE_REACH)
                continue;
            ++seen;
            EXPECT_TRUE(InPicture(ProjectExactly(view, m.position[0], m.position[1], m.position[2])))
                << "frame " << frame << ": the swimmer biting at " << m.position[0] << "," << m.position[1] << ","
                << m.position[2];
        }
    }
    ASSERT_GT(dived, DIVE) << r.out;
    // Out in the pool, well away from its near wall (where the camera would be pulled in close).
    EXPECT_GT(StateAt(r.out, dived).player[1], SWIM_POOL_SWIMMER_AT[1] + 400);
    EXPECT_GT(seen, 5) << "the swimmer comes to bite the diver";
    EXPECT_LT(ViewAt(r.out, LAST).health, ViewAt(r.out, 10).health) << "and its bites take the diver's health";
    int32_t mostSwimmer = 0;
    for (const int32_t frame : shots) {
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << frame;
        // The diver's body is drawn where that frame's camera puts it: about a quarter of its
        // height above its root.
        const BodyPixels body = PlayerPixels(shot);
        EXPECT_GE(body.count, 20) << "frame " << frame << ": the diver is not in the picture";
        const StateLine state = StateAt(r.out, frame);
        const auto at = ProjectExactly(ViewAt(r.out, frame), state.player[0], state.player[1],
                                       state.player[2] + GAME_DISC_PLAYER_HEIGHT / 4);
        ASSERT_TRUE(at) << frame;
        EXPECT_LT(std::hypot(body.x - at->first, body.y - at->second), 40)
            << "frame " << frame << ": the diver's body at " << body.x << "," << body.y << ", its place at "
            << at->first << "," << at->second;
        mostSwimmer = std::max(mostSwimmer, MonsterPixels(shot));
    }
    EXPECT_GT(mostSwimmer, 100) << "the swimmer is never in the picture";
}

} // namespace
