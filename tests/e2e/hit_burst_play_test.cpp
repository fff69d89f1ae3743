// The monster's hit burst in play on the players' disc: the blade's blows on the swimmer landed
// out of its pool stun it, and a stunned monster bursts every frame. The burst is the particle
// object's soft round glow added over the swimmer, never a flat quad of one colour.
#include "tests/e2e/game_run.h"

#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/swim_crawl_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t STATE_STUNNED = 9;

struct Region {
    uint32_t colour;
    int32_t pixels;
    int32_t x0, y0, x1, y1;
};

// The regions of one grey or white colour (channels within 6 of each other, none below 0x60) that
// span at least side x side pixels: a flat quad is one that runs along every edge of its
// bounding box (most of its perimeter), where a disc, a triangle or a lit body touches it only
// here and there.
std::vector<Region> FlatGreyQuads(const CaptureShot& shot, int32_t height, int32_t side)
{
    const int32_t width = shot.width;
    const auto grey = [](uint32_t c) {
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return std::max({r, g, b}) >= 0x60 && std::max({r, g, b}) - std::min({r, g, b}) <= 6;
    };
    std::vector<bool> seen(size_t(width) * size_t(height));
    std::vector<Region> quads;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t colour = shot.at(x, y);
            if (seen[size_t(y) * size_t(width) + size_t(x)] || !grey(colour))
                continue;
            Region region{colour, 0, x, y, x, y};
            std::vector<bool> inside(seen.size());
            std::vector<std::pair<int32_t, int32_t>> stack = {{x, y}};
            seen[size_t(y) * size_t(width) + size_t(x)] = inside[size_t(y) * size_t(width) + size_t(x)] = true;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++region.pixels;
                region.x0 = std::min(region.x0, px);
                region.x1 = std::max(region.x1, px);
                region.y0 = std::min(region.y0, py);
                region.y1 = std::max(region.y1, py);
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int32_t nx = px + dx, ny = py + dy;
                    const size_t at = size_t(ny) * size_t(width) + size_t(nx);
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[at] || shot.at(nx, ny) != colour)
                        continue;
                    seen[at] = inside[at] = true;
                    stack.emplace_back(nx, ny);
                }
            }
            if (region.x1 - region.x0 + 1 < side || region.y1 - region.y0 + 1 < side)
                continue;
            int32_t edge = 0, covered = 0;
            const auto count = [&](int32_t ex, int32_t ey) {
                ++edge;
                covered += inside[size_t(ey) * size_t(width) + size_t(ex)];
            };
            for (int32_t ex = region.x0; ex <= region.x1; ++ex) {
                count(ex, region.y0);
                count(ex, region.y1);
            }
            for (int32_t ey = region.y0; ey <= region.y1; ++ey) {
                count(region.x0, ey);
                count(region.x1, ey);
            }
            if (covered * 5 >= edge * 4)
                quads.push_back(region);
        }
    return quads;
}

// The burst's red (0xD0 of its colour, brightened by the glow's texels) saturates where it is
// added over the swimmer's grey: pink to white.
bool IsBurstPixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) >= 0xF0 && (colour & 0xFF) >= 0x90;
}

// The swimmer leaps out after the player on the floor, the player swings until its blows stun
// it, and it is left stunned there, bursting each frame. Every captured frame of the blows and
// the stun holds no flat grey or white quad; the burst's glow is drawn about the swimmer.
TEST(HitBurst, TheStunnedSwimmersBurstIsASoftGlowAndNoFlatQuad)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t FIRST_SWING = 150, LAST_SWING = 240, LAST = 300;
    std::string keys = "60:W:45";
    for (int32_t swing = FIRST_SWING; swing <= LAST_SWING; swing += 10)
        keys += "," + std::to_string(swing) + ":V:3";
    std::vector<int32_t> shots;
    for (int32_t frame = 200; frame <= LAST - 10; frame += 10)
        shots.push_back(frame);
    const ProcessResult r = game.Run({"-area", SWIM_LEAP_UNIT, "-skipmenu", "-skiplogos"},
                                     {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                     "frame " + std::to_string(LAST) + " ", 200);
    ExpectClosedCleanly(r, game);
    int32_t stunnedShots = 0, mostBurst = 0;
    for (const int32_t frame : shots) {
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.width, AREA_WINDOW_W);
        for (const Region& q : FlatGreyQuads(shot, AREA_WINDOW_H, 8))
            ADD_FAILURE() << "frame " << frame << ": a flat quad of " << std::hex << q.colour << std::dec << " at "
                          << q.x0 << "," << q.y0 << " to " << q.x1 << "," << q.y1;
        const std::vector<MonsterLine> monsters = MonstersAt(r.out, frame);
        const auto swimmer = std::find_if(monsters.begin(), monsters.end(), [](const MonsterLine& m) {
            return m.id == SWIM_POOL_SWIMMER_INTRO && m.state == STATE_STUNNED;
        });
        const ViewLine view = ViewOfCapture(r.out, frame);
        if (swimmer == monsters.end() || view.frame == -1)
            continue;
        ++stunnedShots;
        const auto at = Project(view, swimmer->position[0], swimmer->position[1], swimmer->position[2] + 150);
        if (!at)
            continue;
        int32_t burst = 0;
        for (int32_t y = std::max(0, at->second - 40); y < std::min(AREA_WINDOW_H, at->second + 40); ++y)
            for (int32_t x = std::max(0, at->first - 40); x < std::min(AREA_WINDOW_W, at->first + 40); ++x)
                burst += IsBurstPixel(shot.at(x, y));
        mostBurst = std::max(mostBurst, burst);
    }
    EXPECT_GE(stunnedShots, 3) << r.out;
    EXPECT_GT(mostBurst, 20) << "the burst's glow about the stunned swimmer";
}

} // namespace
