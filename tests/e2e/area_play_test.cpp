// The real program in the synthetic disc's area, as a player sees it: the picture from the
// camera (the floor's checker where the camera's matrix puts it, the fog's colour above the
// horizon, the player's body), runs that repeat exactly, a save in the second unit restored by a
// fresh run, and a long wander with its keys looped.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The texel coordinates (u, v) of a point of a unit's floor as the perspective gives them: the
// grid's cells start at the floor's edge, and each cell's face pair spans texels 0-63 in x and y.
std::pair<double, double> PerspectiveTexel(double x, double y)
{
    const double edge = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL;
    const auto texel = [&](double d) {
        return std::fmod(d + edge, GAME_DISC_FLOOR_CELL) * (GAME_DISC_TEXTURE_SIZE - 1) / GAME_DISC_FLOOR_CELL;
    };
    return {texel(x), texel(y)};
}

// The same as the console draws it: texture coordinates run linearly across the screen between
// the corners of the point's face (a cell's a b c below its diagonal, a c d above), so that
// they drift from the perspective's across a near face. None when a corner is behind the camera.
std::optional<std::pair<double, double>> ScreenTexel(const ViewLine& view, double x, double y, double px, double py);

// The checker square of a texel, or -1 within 1.5 texels of a square's edge.
int32_t Square(double t)
{
    const double inSquare = std::fmod(t, GAME_DISC_CHECKER);
    return inSquare < 1.5 || inSquare > GAME_DISC_CHECKER - 1.5 ? -1 : int32_t(t) / GAME_DISC_CHECKER;
}

// A corner of a drawn triangle: where it lies and its texel.
struct TexelCorner {
    double x, y, z, u, v;
};

// The texel the console draws at a window point inside the triangle: texture coordinates run
// linearly across the screen between its corners. None when a corner is behind the camera.
std::optional<std::pair<double, double>> LinearTexel(const ViewLine& view, const std::array<TexelCorner, 3>& face,
                                                     double px, double py)
{
    double sx[3], sy[3];
    for (size_t i = 0; i < 3; ++i) {
        const auto at = ProjectExactly(view, face[i].x, face[i].y, face[i].z);
        if (!at)
            return std::nullopt;
        sx[i] = at->first;
        sy[i] = at->second;
    }
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    const double w1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / area;
    const double w2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / area;
    const double w0 = 1 - w1 - w2;
    return std::pair{w0 * face[0].u + w1 * face[1].u + w2 * face[2].u,
                     w0 * face[0].v + w1 * face[1].v + w2 * face[2].v};
}

std::optional<std::pair<double, double>> ScreenTexel(const ViewLine& view, double x, double y, double px, double py)
{
    const double edge = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL, cell = GAME_DISC_FLOOR_CELL;
    const double x0 = std::floor((x + edge) / cell) * cell - edge, y0 = std::floor((y + edge) / cell) * cell - edge;
    const double last = GAME_DISC_TEXTURE_SIZE - 1;
    const TexelCorner a{x0, y0, 0, 0, 0}, b{x0 + cell, y0, 0, last, 0}, c{x0 + cell, y0 + cell, 0, last, last},
        d{x0, y0 + cell, 0, 0, last};
    const bool below = x - x0 >= y - y0;
    return LinearTexel(view, {a, below ? b : c, below ? c : d}, px, py);
}

std::string Hex(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%06x", colour);
    return text;
}

TEST(AreaPlay, ThePictureIsTheAreaSeenFromTheCamera)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_SHOT_FRAMES", "100"}}, "frame 120 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const ViewLine view = ViewOfCapture(r.out, 100);
    ASSERT_NE(view.frame, -1) << r.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / "shot_100.bmp");
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    const auto inside = [](const std::pair<int32_t, int32_t>& p) {
        return p.first >= 2 && p.first < AREA_WINDOW_W - 2 && p.second >= 2 && p.second < AREA_WINDOW_H - 2;
    };

    // The checker between the camera and the player, at points two texels apart.
    const double square = double(GAME_DISC_FLOOR_CELL) * GAME_DISC_CHECKER / (GAME_DISC_TEXTURE_SIZE - 1);
    const double edge = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL;
    int32_t checked = 0;
    for (double y = -edge + square / 4; y < -100; y += square / 4)
        for (double x = -edge + square / 4; x < edge; x += square / 4) {
            const auto at = Project(view, x, y, 0);
            if (!at || !inside(*at))
                continue;
            // Where the perspective and the screen's linear spread agree on the square, whatever
            // splits of the face the terrain drew.
            const auto [u, v] = PerspectiveTexel(x, y);
            const auto drawn = ScreenTexel(view, x, y, at->first + 0.5, at->second + 0.5);
            if (!drawn || Square(u) < 0 || Square(v) < 0 || Square(drawn->first) != Square(u) ||
                Square(drawn->second) != Square(v))
                continue;
            const uint32_t expected = WindowColour(GameDisc_FloorTexel(int32_t(u), int32_t(v)));
            const uint32_t seen = shot.at(at->first, at->second);
            EXPECT_TRUE(NearColour(seen, expected)) << Hex(seen) << " for " << Hex(expected) << " at floor " << x << ","
                                                    << y << " pixel " << at->first << "," << at->second;
            ++checked;
        }
    EXPECT_GT(checked, 60);

    // Above the horizon (where the floor's far direction meets the screen) the fog's colour.
    const double horizon =
        (SCREEN_Y + PROJECTION * view.matrix[1][1] / double(view.matrix[2][1])) * AREA_WINDOW_H / 240;
    ASSERT_GT(horizon, 60) << "the camera looks too far up";
    for (int32_t x : {20, AREA_WINDOW_W / 2, AREA_WINDOW_W - 20})
        EXPECT_TRUE(NearColour(shot.at(x, 20), FogWindowColour())) << Hex(shot.at(x, 20)) << " at " << x;

    // The player's body stands where it is: red over the floor, neither checker colour.
    const StateLine state = StateAt(r.out, view.frame);
    ASSERT_EQ(state.unit, 1) << r.out;
    for (int32_t height : {GAME_DISC_PLAYER_HEIGHT / 4, GAME_DISC_PLAYER_HEIGHT / 2}) {
        const auto at = Project(view, state.player[0], state.player[1], state.player[2] + height);
        ASSERT_TRUE(at && inside(*at));
        const uint32_t seen = shot.at(at->first, at->second);
        const int32_t red = seen >> 16 & 0xFF, green = seen >> 8 & 0xFF, blue = seen & 0xFF;
        EXPECT_GT(red, green + 0x20) << Hex(seen);
        EXPECT_GT(red, blue + 0x20) << Hex(seen);
        for (uint16_t floor : GAME_DISC_FLOOR_COLOURS)
            EXPECT_FALSE(NearColour(seen, WindowColour(floor))) << Hex(seen);
    }
}

// The pixels of the player's body (the area's only red). Its face is side-on to the area's
// lights, so only the ambient lights it: a dark red.
int32_t PlayerPixels(const CaptureShot& shot)
{
    int32_t red = 0;
    for (const uint32_t seen : shot.pixels) {
        const uint32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
        red += r >= 0x40 && 3 * g <= r && 3 * b <= r;
    }
    return red;
}

// The camera a new player meets: ahead from the start, a turn to the right, then standing still.
// In every captured frame the player's body (the area's only red) is in the picture.
TEST(AreaPlay, ThePlayerStaysInThePictureWalkingTurningAndStanding)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::vector<int32_t> shots = {70, 100, 150, 200, 250, 300, 330, 360, 400, 500, 600, 700, 800, 900};
    const ProcessResult r = game.Run(
        AREA_UNDER1,
        {{"BRENMORIAT_KEYS", "60:W:250,310:D:30"}, {"BRENMORIAT_FIXEDSTEP", "1"}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
        "frame 910 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    for (const int32_t frame : shots) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
        EXPECT_GE(PlayerPixels(shot), 20) << "the player is not in the picture";
    }
}

// The brightest channel of a captured colour.
int32_t Brightest(uint32_t colour)
{
    return std::max({colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF});
}

// The level's fade-in takes one grey off the whole picture (a subtractive quad) and lessens it
// step by step: on the players' disc, whose lights shine on the objects, they come out of it with
// the floor, not black while the floor is already lit.
TEST(AreaPlay, TheFadeInBringsTheObjectsOutWithTheFloor)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    constexpr int32_t FADING = 40, SHOWN = 100; // the fade runs for its first 60 frames or so
    const ProcessResult r =
        game.Run(AREA_UNDER1, {{"BRENMORIAT_SHOT_FRAMES", FrameList({FADING, SHOWN})}}, "frame 110 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const ViewLine view = ViewOfCapture(r.out, FADING);
    ASSERT_NE(view.frame, -1) << r.out;
    const CaptureShot fading = LoadCaptureShot(game.folder / ("shot_" + std::to_string(FADING) + ".bmp"));
    const CaptureShot shown = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SHOWN) + ".bmp"));
    ASSERT_EQ(fading.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    ASSERT_EQ(shown.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
    const StateLine state = StateAt(r.out, view.frame);
    ASSERT_EQ(state.unit, 1) << r.out;

    // The floor beside the player: lit in the fading frame, and darker than once the fade is over.
    const auto floorAt = Project(view, -300, 0, 0);
    ASSERT_TRUE(floorAt);
    const uint32_t floorFading = fading.at(floorAt->first, floorAt->second);
    const uint32_t floorShown = shown.at(floorAt->first, floorAt->second);
    EXPECT_GE(Brightest(floorFading), 0x40) << Hex(floorFading);
    EXPECT_LE(Brightest(floorFading) + 0x30, Brightest(floorShown)) << Hex(floorFading) << " then " << Hex(floorShown);

    struct Object {
        const char* name;
        int32_t x, y, z;
    };
    const Object objects[] = {
        {"the player's body", state.player[0], state.player[1], state.player[2] + GAME_DISC_PLAYER_HEIGHT / 4},
        {"the torch", GAME_DISC_TORCH_AT[0], GAME_DISC_TORCH_AT[1], GAME_DISC_TORCH_AT[2] + 150},
    };
    for (const Object& object : objects) {
        SCOPED_TRACE(object.name);
        const auto at = Project(view, object.x, object.y, object.z);
        ASSERT_TRUE(at && at->first >= 0 && at->first < AREA_WINDOW_W && at->second >= 0 && at->second < AREA_WINDOW_H);
        const uint32_t seen = shown.at(at->first, at->second);
        // Once shown, the point is the object's: neither the floor's nor the fog's colour.
        for (uint16_t floor : GAME_DISC_FLOOR_COLOURS)
            ASSERT_FALSE(NearColour(seen, WindowColour(floor))) << Hex(seen);
        ASSERT_FALSE(NearColour(seen, FogWindowColour())) << Hex(seen);
        const uint32_t whileFading = fading.at(at->first, at->second);
        EXPECT_GE(Brightest(whileFading), 0x30) << Hex(whileFading) << " while the floor shows " << Hex(floorFading);
    }
}

// The checker squares along a row of floor quads of the area's texture: the quads start at
// x = -edge and y0 and are a cell wide, and the texture's squares are a cell's eighth, as deep
// as they are wide whatever the quad's depth.
struct CheckerRow {
    const char* what;
    double y0;
    int32_t squares; // in depth
};

// Walking toward under1's far crossing and standing short of it: the crossing strips on both
// sides of the portal show the floor's square checks, not squares stretched across the unit,
// and under2's floor beyond them is drawn through the portal.
TEST(AreaPlay, TowardTheCrossingTheFloorIsCheckedOnIntoTheNextUnit)
{
    GameFolder game;
    constexpr int32_t SHOT = 250, W = 640, H = 480;
    const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "60:W:104"}, {"BRENMORIAT_SHOT_FRAMES", FrameList({SHOT})}},
                                     "frame 260 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const ViewLine view = ViewOfCapture(r.out, SHOT);
    ASSERT_NE(view.frame, -1) << r.out;
    const StateLine state = StateAt(r.out, view.frame);
    ASSERT_EQ(state.unit, 1) << r.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(W * H));

    // A floor point in this run's window (twice the area's usual size in each direction).
    const auto inWindow = [&](double x, double y) -> std::optional<std::pair<int32_t, int32_t>> {
        const auto at = ProjectExactly(view, x, y, 0);
        if (!at)
            return std::nullopt;
        return std::pair{int32_t(at->first * W / AREA_WINDOW_W), int32_t(at->second * H / AREA_WINDOW_H)};
    };
    const double edge = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL;
    const double square = double(GAME_DISC_FLOOR_CELL) * GAME_DISC_CHECKER / (GAME_DISC_TEXTURE_SIZE - 1);
    // under1's strip and under2's (through the portal, under2's origin 4400 ahead of under1's).
    const CheckerRow rows[] = {{"under1's strip", edge, 3}, {"under2's strip", edge + 200, 3}};
    for (const CheckerRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Each square's centre: which of the two colours it shows, -1 neither (the player, a glow).
        constexpr int32_t IN_CELL = (GAME_DISC_TEXTURE_SIZE - 1) / GAME_DISC_CHECKER + 1;
        const int32_t columns = GAME_DISC_FLOOR_CELLS * IN_CELL;
        std::vector<std::vector<int32_t>> seen(size_t(row.squares), std::vector<int32_t>(size_t(columns), -1));
        for (int32_t j = 0; j < row.squares; ++j)
            for (int32_t i = 0; i < columns; ++i) {
                const double x = -edge + i / IN_CELL * GAME_DISC_FLOOR_CELL + (i % IN_CELL + 0.5) * square;
                const double y = row.y0 + (j + 0.5) * square;
                const auto at = inWindow(x, y);
                const auto nearSide = inWindow(x, y - square / 2), farSide = inWindow(x, y + square / 2);
                if (!at || at->first < 0 || at->first >= W || at->second < 0 || at->second >= H || !nearSide ||
                    !farSide)
                    continue;
                // Too thin on the screen to take the centre's colour for the square's.
                if (nearSide->second - farSide->second < 3)
                    continue;
                const uint32_t colour = shot.at(at->first, at->second);
                for (int32_t k = 0; k < 2; ++k)
                    if (NearColour(colour, WindowColour(GAME_DISC_FLOOR_COLOURS[k])))
                        seen[size_t(j)][size_t(i)] = k;
            }
        // Neighbouring squares, across and in depth, show the two colours.
        int32_t pairs = 0;
        for (int32_t j = 0; j < row.squares; ++j)
            for (int32_t i = 0; i < columns; ++i) {
                const int32_t here = seen[size_t(j)][size_t(i)];
                if (here < 0)
                    continue;
                for (const auto& [dj, di] : {std::pair{0, 1}, {1, 0}}) {
                    if (j + dj >= row.squares || i + di >= columns || seen[size_t(j + dj)][size_t(i + di)] < 0)
                        continue;
                    ++pairs;
                    EXPECT_NE(here, seen[size_t(j + dj)][size_t(i + di)]) << "square " << i << "," << j;
                }
            }
        EXPECT_GE(pairs, 40);
    }

    // Beyond the strips, under2's floor (seen through the portal's doorway) where the fog's
    // colour would show if the portal's clip left it out.
    int32_t inView = 0, floor = 0;
    for (double y = edge + 400 + square / 2; y < edge + 400 + GAME_DISC_FLOOR_CELL; y += square)
        for (double x = -edge + square / 2; x < edge; x += square) {
            const auto at = inWindow(x, y);
            if (!at || at->first < 0 || at->first >= W || at->second < 0 || at->second >= H)
                continue;
            ++inView;
            const uint32_t colour = shot.at(at->first, at->second);
            floor += NearColour(colour, WindowColour(GAME_DISC_FLOOR_COLOURS[0])) ||
                     NearColour(colour, WindowColour(GAME_DISC_FLOOR_COLOURS[1]));
        }
    EXPECT_GE(inView, 100);
    EXPECT_GE(floor * 4, inView * 3) << floor << " of " << inView;
}

// How far a captured colour lies from the fog's mix of a floor colour (the colour itself at the
// near end, the fog's at the far): the largest channel's difference from the nearest mix.
int32_t OffTheFogMix(uint32_t seen, uint16_t texel)
{
    const uint32_t fog = FogWindowColour(), base = WindowColour(texel);
    double along = 0, length = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double(base >> shift & 0xFF), f = double(fog >> shift & 0xFF),
                     c = double(seen >> shift & 0xFF);
        along += (c - t) * (f - t);
        length += (f - t) * (f - t);
    }
    const double share = std::clamp(along / length, 0.0, 1.0);
    int32_t off = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double(base >> shift & 0xFF), f = double(fog >> shift & 0xFF);
        off = std::max(off, int32_t(std::lround(std::abs(double(seen >> shift & 0xFF) - (t + share * (f - t))))));
    }
    return off;
}

// Whether the line from the camera to the point passes through the box (lowest corner, highest).
bool ThroughBox(const int32_t (&camera)[3], const std::array<double, 3>& point, const std::array<double, 3>& low,
                const std::array<double, 3>& high)
{
    double enter = 0, leave = 1;
    for (size_t i = 0; i < 3; ++i) {
        const double from = camera[i], way = point[i] - from;
        if (std::abs(way) < 1e-9) {
            if (from < low[i] || from > high[i])
                return false;
            continue;
        }
        const double a = (low[i] - from) / way, b = (high[i] - from) / way;
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave;
}

// The counter's frame at the top left of the screen (512 x 240): its pieces, the particle
// object's glow, slide in from beyond the left edge to x 24 + 51 and stand 22 to 55 down.
bool UnderTheCounter(int32_t x, int32_t y)
{
    return x <= 24 + 51 && y >= 22 && y <= 55;
}

// On the players' disc, from under1's start: through the far crossing under2's left rim runs
// away from the camera deep into the fog (4000 to 8000 off). Each of its squares shows its texel
// in the fog's mix, not darkened toward black: the rim is built of pieces a cell each way (a long
// face is split for its size, and split pieces take no fog layer), and the texels blend with the
// fog's layer as a game's do.
TEST(AreaPlay, FarOffInTheFogTheRimsSquaresFadeIntoTheFog)
{
    GameFolder game(GameDisc_PlayerDisc());
    constexpr int32_t SHOT = 100, W = 640, H = 480;
    const ProcessResult r =
        game.Run(AREA_UNDER1, {{"BRENMORIAT_SHOT_FRAMES", FrameList({SHOT})}}, "frame 110 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const ViewLine view = ViewOfCapture(r.out, SHOT);
    ASSERT_NE(view.frame, -1) << r.out;
    ASSERT_EQ(StateAt(r.out, view.frame).unit, 1) << r.out;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(SHOT) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(W * H));
    const auto inWindow = [&](double x, double y, double z) -> std::optional<std::pair<double, double>> {
        const auto at = ProjectExactly(view, x, y, z);
        if (!at)
            return std::nullopt;
        return std::pair{at->first * W / AREA_WINDOW_W, at->second * H / AREA_WINDOW_H};
    };

    const double edge = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL, cell = GAME_DISC_FLOOR_CELL;
    const double under2 = 2 * edge + 400; // its origin ahead of under1's
    const int32_t last = GAME_DISC_TEXTURE_SIZE - 1;
    // under1's ramp and torch, on the left of the way ahead, hide some of the rim's foot (a pixel's
    // room round each).
    constexpr double ROOM = 50;
    const std::array<std::array<double, 3>, 4> hiding = {{
        {GAME_DISC_RAMP_AT[0] - GAME_DISC_RAMP_HALF - ROOM, GAME_DISC_RAMP_AT[1] - GAME_DISC_RAMP_HALF - ROOM, 0},
        {GAME_DISC_RAMP_AT[0] + GAME_DISC_RAMP_HALF + ROOM, GAME_DISC_RAMP_AT[1] + GAME_DISC_RAMP_HALF + ROOM,
         GAME_DISC_RAMP_RISE + ROOM},
        {GAME_DISC_TORCH_AT[0] - ROOM, GAME_DISC_TORCH_AT[1] - ROOM, 0},
        {GAME_DISC_TORCH_AT[0] + ROOM, GAME_DISC_TORCH_AT[1] + ROOM, 300 + ROOM},
    }};
    // A mix of the brown (0xA0, 0x60, 0x20) with the fog (0x38, 0x58, 0x70) is never dimmer than
    // 0x57 in its brightest channel (red meets blue about seven tenths of the way), the sand's
    // brighter still; darkened toward black, a far square falls below.
    constexpr int32_t DIMMEST_MIX = 0x50;
    int32_t inView = 0, checked = 0;
    // The rim's left side runs from the near corner to the far one, round under2's pool: a stretch
    // from the corner to the pool and one from the pool on. Each is built of pieces a cell along
    // and up to a cell high, each piece's texture a cell's: u along from the piece's near end, v up
    // from its foot. The top row, shorter than a cell, takes a part of the texture as tall as it is.
    const std::array<std::pair<double, double>, 2> stretches = {
        {{-edge, GAME_DISC_POOL_AT[1] - GAME_DISC_POOL_HALF}, {GAME_DISC_POOL_AT[1] + GAME_DISC_POOL_HALF, edge}}};
    for (const auto& [from, to] : stretches)
        for (double start = from; start < to; start += cell)
            for (double foot = 0; foot < GAME_DISC_RIM_HEIGHT; foot += cell) {
                const double height = std::min(cell, GAME_DISC_RIM_HEIGHT - foot);
                const int32_t rowTexels = std::min<int32_t>(last, int32_t(std::lround(last * height / cell)));
                // Each square's middle texel.
                for (int32_t u = GAME_DISC_CHECKER / 2; u < last; u += GAME_DISC_CHECKER)
                    for (int32_t v = GAME_DISC_CHECKER / 2; v < rowTexels - 1; v += GAME_DISC_CHECKER) {
                        const double y = under2 + start + u * cell / last, z = foot + v * height / rowTexels;
                        if (ThroughBox(view.camera, {-edge, y, z}, hiding[0], hiding[1]) ||
                            ThroughBox(view.camera, {-edge, y, z}, hiding[2], hiding[3]))
                            continue;
                        const auto at = inWindow(-edge, y, z);
                        if (!at || at->first < 0 || at->first >= W || at->second < 0 || at->second >= H)
                            continue;
                        const int32_t px = int32_t(at->first), py = int32_t(at->second);
                        if (UnderTheCounter(px * 512 / W, py * 240 / H))
                            continue;
                        const uint32_t seen = shot.at(px, py);
                        // Never darker than the dimmest mix of a floor colour with the fog.
                        ++inView;
                        EXPECT_GE(Brightest(seen), DIMMEST_MIX)
                            << Hex(seen) << " at rim " << y << "," << z << " pixel " << px << "," << py;
                        // Where a square spans a few of the screen's whole points along the rim, its
                        // middle is its own colour: the corners' screen points are whole, which moves
                        // the texture across a smaller square by more than a texel.
                        const double half = GAME_DISC_CHECKER / 2 * cell / last;
                        const auto back = ProjectExactly(view, -edge, y - half, z),
                                   on = ProjectExactly(view, -edge, y + half, z);
                        if (!back || !on || std::abs(on->first - back->first) * SCREEN_X * 2 / AREA_WINDOW_W < 3.5)
                            continue;
                        // The piece's two faces a b c and a c d (a its near foot, b its far foot).
                        const double far = start + cell, top = foot + height;
                        const TexelCorner a{-edge, under2 + start, foot, 0, 0}, b{-edge, under2 + far, foot, last, 0},
                            c{-edge, under2 + far, top, last, double(rowTexels)},
                            d{-edge, under2 + start, top, 0, double(rowTexels)};
                        const bool below = u * double(rowTexels) >= v * double(last);
                        const auto drawn = LinearTexel(view, {a, below ? b : c, below ? c : d},
                                                       (px + 0.5) * AREA_WINDOW_W / W, (py + 0.5) * AREA_WINDOW_H / H);
                        // Where the screen's linear spread keeps the pixel well inside the square.
                        if (!drawn || Square(drawn->first) != u / GAME_DISC_CHECKER ||
                            Square(drawn->second) != v / GAME_DISC_CHECKER)
                            continue;
                        ++checked;
                        EXPECT_LE(OffTheFogMix(seen, GameDisc_FloorTexel(u, v)), 16)
                            << Hex(seen) << " for texel " << Hex(WindowColour(GameDisc_FloorTexel(u, v))) << " at rim "
                            << y << "," << z << " pixel " << px << "," << py;
                    }
            }
    EXPECT_GE(inView, 300);
    EXPECT_GE(checked, 40);
}

// Back from the start over under1's near edge into the void, walking off or in a running jump, and
// a fall as deep as the world goes: the camera follows the player down and looks at it, and the
// fall ends at the world's lowest height instead of coming back from the top.
TEST(AreaPlay, AFallOffAnEdgeIntoTheVoidKeepsThePlayerInThePicture)
{
    std::vector<int32_t> shots;
    for (int32_t frame = 170; frame <= 400; frame += 10)
        shots.push_back(frame);
    for (const auto& [how, keys] : {std::pair{"walking off", "60:S:110"}, {"in a running jump", "60:S:110,140:Space:3"}}) {
        SCOPED_TRACE(how);
        GameFolder game;
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", keys}, {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                         "frame 460 ", AREA_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        int32_t lowest = 0;
        for (const int32_t frame : StateFrames(r.out)) {
            const StateLine state = StateAt(r.out, frame);
            if (lowest < -1000) {
                EXPECT_LE(state.player[2], lowest) << "frame " << frame << ": the fall came back up";
            }
            lowest = std::min(lowest, state.player[2]);
        }
        EXPECT_EQ(lowest, INT16_MIN) << r.out;
        for (const int32_t frame : shots) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
            ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
            EXPECT_GE(PlayerPixels(shot), 20) << "the player is not in the picture";
        }
    }
}

// Forward from the start through under1's far crossing into under2, and on through under2's
// into under3: the player's unit changes at each, the unit behind stays while a portal of the
// new one names it and is unloaded once none does, and the camera follows the player.
TEST(AreaPlay, WalkingForwardCrossesIntoTheNextUnitsAndTheCameraFollows)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "60:W:400"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
                                     "unit 3\n", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    int32_t entered2 = -1, entered3 = -1, previous = 1;
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame);
        const ViewLine view = ViewAt(r.out, frame);
        ASSERT_NE(view.frame, -1) << frame;
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Units are entered in their order, one step at a time.
        ASSERT_TRUE(state.unit == previous || state.unit == previous + 1) << r.out;
        if (state.unit == 2 && entered2 < 0)
            entered2 = frame;
        if (state.unit == 3 && entered3 < 0)
            entered3 = frame;
        previous = state.unit;
        const auto has = [&](int32_t unit) {
            return std::find(view.units.begin(), view.units.end(), unit) != view.units.end();
        };
        EXPECT_TRUE(has(state.unit));
        EXPECT_EQ(has(1), state.unit < 3) << "under1 is named by under2's portal only";
        // Behind the walking player (who faces +y) and near: the camera follows through each unit.
        if (state.player[1] != StateAt(r.out, frame - 10).player[1] && StateAt(r.out, frame - 10).unit == state.unit) {
            EXPECT_LT(view.camera[1], state.player[1]);
            EXPECT_LT(std::hypot(view.camera[0] - state.player[0], view.camera[1] - state.player[1]), 2500.0);
        }
    }
    EXPECT_GT(entered2, 0) << r.out;
    EXPECT_GT(entered3, entered2) << r.out;
}

// Back from the start of under2 and of under3 (the player turns to the camera and walks toward
// the near edge): the crossing there takes the player into the unit behind, whose floor holds
// them, and the picture shows them on the way, at the start (the camera behind them stands beyond
// the crossing, in the unit behind) as well as after the crossing.
TEST(AreaPlay, WalkingBackCrossesIntoTheUnitBehind)
{
    const std::vector<int32_t> shots = {70, 150, 250, 350};
    for (const int32_t start : {2, 3}) {
        SCOPED_TRACE("from under" + std::to_string(start));
        GameFolder game;
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const ProcessResult r = game.Run({"-area", "under" + std::to_string(start), "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", "60:S:160"},
                                          {"BRENMORIAT_FIXEDSTEP", "1"},
                                          {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}},
                                         "frame 400 ", AREA_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        const CrossingWalk walk = WalkOverCrossing(r.out, start, start - 1, -10);
        EXPECT_EQ(walk.faults, std::vector<std::string>{}) << r.out;
        ASSERT_GT(walk.entered, 0) << r.out;
        for (const int32_t frame : shots) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
            ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H));
            EXPECT_GE(PlayerPixels(shot), 20) << "the player is not in the picture";
        }
    }
}

// Ahead through the three units and over under3's far edge into its pool: the player goes under
// the surface, sinks far slower than a fall through air, and stays in the pool above its floor.
TEST(AreaPlay, WalkingOffTheLastUnitsEdgeFallsIntoItsPool)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "60:W:500"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
                                     "frame 700 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    int32_t underwater = 0, lowest = 0;
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame), before = StateAt(r.out, frame - 10);
        if (state.unit != 3 || state.player[2] >= 0)
            continue;
        ++underwater;
        lowest = std::min(lowest, state.player[2]);
        EXPECT_GE(state.player[2], -GAME_DISC_POOL_DEPTH) << "frame " << frame;
        if (before.unit == 3 && before.player[2] < -100) {
            EXPECT_LT(before.player[2] - state.player[2], 250) << "frame " << frame; // air: over 1000
        }
        const int32_t fromPool = std::abs(state.player[1] - GAME_DISC_END_POOL_AT[1]);
        EXPECT_LT(fromPool, GAME_DISC_POOL_HALF) << "frame " << frame;
    }
    EXPECT_GT(underwater, 10) << r.out;
    EXPECT_LT(lowest, -100);
}

// To the right, ahead toward the ledge and a jump at its foot: the player ends standing on its
// top, inside its square.
TEST(AreaPlay, AJumpAtTheLedgesFootLandsOnItsTop)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const ProcessResult r =
        game.Run(AREA_UNDER1, {{"BRENMORIAT_KEYS", "68:D:37,105:W:56,146:Space:3"}, {"BRENMORIAT_FIXEDSTEP", "1"}},
                 "frame 260 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const StateLine before = StateAt(r.out, 140), after = StateAt(r.out, 260);
    ASSERT_EQ(before.unit, 1) << r.out;
    EXPECT_LT(before.player[2], 10) << "on the floor before the jump";
    EXPECT_EQ(after.unit, 1);
    EXPECT_GE(after.player[2], GAME_DISC_LEDGE_HEIGHT);
    EXPECT_LT(after.player[2], GAME_DISC_LEDGE_HEIGHT + 20);
    for (int axis = 0; axis < 2; ++axis)
        EXPECT_LT(std::abs(after.player[axis] - GAME_DISC_LEDGE_AT[size_t(axis)]), GAME_DISC_LEDGE_HALF)
            << "axis " << axis;
}

// The state and view lines up to the frame.
std::string TraceUpTo(const std::string& out, int32_t frame)
{
    std::string trace;
    std::istringstream lines(out);
    const TextPattern time("^\\[state\\] t [0-9]+ ");
    const std::string last = "frame " + std::to_string(frame) + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[state] ", 0) != 0 && line.rfind("[view] ", 0) != 0)
            continue;
        trace += time.Replace(line, "[state] ") + "\n";
        if (line.rfind("[view] " + last, 0) == 0)
            break;
    }
    return trace;
}

TEST(AreaPlay, TwoRunsWithTheSameKeysGiveTheSameTracesAndFrames)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // Forward, a turn to the left, forward again and a jump. The engine's clock steps with the
    // presented frames, so that a busy machine's slower frames do not lengthen the steps.
    const std::map<std::string, std::string> environment = {
        {"BRENMORIAT_KEYS", "70:W:40,110:A:10,120:W:30,150:Space:2"},
        {"BRENMORIAT_SHOT_FRAMES", "100,170"},
        {"BRENMORIAT_FIXEDSTEP", "1"}};
    const ProcessResult first = game.Run(AREA_UNDER1, environment, "frame 200 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    const CaptureShot shots[2] = {LoadCaptureShot(game.folder / "shot_100.bmp"),
                                  LoadCaptureShot(game.folder / "shot_170.bmp")};
    const ProcessResult second = game.Run(AREA_UNDER1, environment, "frame 200 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(second, game);
    const std::string trace = TraceUpTo(first.out, 200);
    ASSERT_NE(trace.find("[view] frame 200 "), std::string::npos) << first.out;
    EXPECT_EQ(trace, TraceUpTo(second.out, 200));
    for (int i = 0; i < 2; ++i) {
        const CaptureShot again = LoadCaptureShot(game.folder / (i == 0 ? "shot_100.bmp" : "shot_170.bmp"));
        ASSERT_FALSE(shots[i].pixels.empty());
        EXPECT_TRUE(again.pixels == shots[i].pixels) << "frame " << (i == 0 ? 100 : 170);
    }
}

// The save line's record bytes and game clock.
std::string SavedLine(const std::string& out, const std::string& what)
{
    std::vector<std::string> match;
    const TextPattern line("\\[brenmoriat\\] " + what + ": ([^\\n]*)\\n");
    return line.Search(out, &match) ? match[1] : "";
}

// A loaded game starts again in the area's first unit, as the game restarts every load in
// "under" 1, with the game clock the save holds and the player restored from its record.
TEST(AreaPlay, ASaveInTheSecondUnitIsLoadedByAFreshRunWithItsClockAndHealth)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // In play in under2 once it has faded in: pause, down to save, a new save on the empty card,
    // its OK.
    const std::string saveKeys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
    const ProcessResult first = game.Run({"-area", "under2", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 300 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    const std::string saved = SavedLine(first.out, "saved info written");
    ASSERT_NE(saved, "") << first.out;
    const std::string beforeSave = first.out.substr(0, first.out.find("[brenmoriat] saved info written"));
    const size_t lastView = beforeSave.rfind("[view] frame ");
    ASSERT_NE(lastView, std::string::npos) << first.out;
    const int32_t savedFrame = std::stoi(beforeSave.substr(lastView + std::strlen("[view] frame ")));
    EXPECT_EQ(StateAt(first.out, savedFrame).unit, 2) << first.out;
    const ViewLine before = ViewAt(first.out, savedFrame);
    ASSERT_NE(before.frame, -1) << first.out;

    // A fresh run from the title: start, new game opens the card's load page; up to the save.
    const std::string loadKeys = "60:Return:2,110:Return:2,150:Up:2,170:Return:2";
    const ProcessResult second =
        game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", loadKeys}}, "frame 320 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(second, game);
    ExpectInOrder(second.out, {"[brenmoriat] saved game loaded: " + saved + "\n",
                               "[brenmoriat] level under1: unit 1, player born\n", "[brenmoriat] game state 1\n"});
    EXPECT_EQ(StateAt(second.out, 320).unit, 1) << second.out;
    const ViewLine after = ViewAt(second.out, 320);
    ASSERT_NE(after.frame, -1) << second.out;
    // Saved in the material plane at level 1 (two levels of 100000); a load in "under" puts the
    // player in the spectral plane at that plane's full health.
    EXPECT_EQ(before.health, 200000);
    EXPECT_EQ(after.health, 100000);
}

// The least heap in use over the memory lines of frames [from, to], -1 when there is none. The
// least, because a renderer's work in flight at one sample is not a leak.
int64_t HeapFloorKb(const std::string& out, int32_t from, int32_t to)
{
    int64_t floor = -1;
    for (const TraceFields& line : TraceLines(out, "memory")) {
        const int64_t frame = line.Number("frame"), heap = line.Number("heap");
        if (line.Has("heap") && frame >= from && frame <= to && (floor < 0 || heap < floor))
            floor = heap;
    }
    return floor;
}

// A wander of the keys looped every 8 seconds of frames: the program keeps running without an
// error line, and its memory does not grow once play has settled.
TEST(AreaPlay, AWanderWithLoopedKeysLogsNoErrorAndHoldsItsMemory)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::map<std::string, std::string> environment = {
        {"BRENMORIAT_KEYS", "10:W:90,100:D:20,120:W:60,180:A:40,220:S:60,280:Space:2,300:W:100,400:D:30,430:F:2,"
                            "440:W:40"},
        {"BRENMORIAT_KEYS_LOOP", "480"},
        {"BRENMORIAT_MEMTRACE", "1"}};
    constexpr int32_t SETTLED = 300, LAST = 900;
    const ProcessResult r = game.Run(AREA_UNDER1, environment, "[memory] frame " + std::to_string(LAST) + " ", 280);
    ExpectClosedCleanly(r, game);
    const TextPattern error("error|fatal|crash|cannot|refused");
    std::istringstream lines(r.out + r.err);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_FALSE(error.Search(lower)) << line;
    }
    const int64_t settled = HeapFloorKb(r.out, SETTLED, SETTLED + 100), last = HeapFloorKb(r.out, LAST - 100, LAST);
    ASSERT_GT(settled, 0) << r.out;
    ASSERT_GT(last, 0) << r.out;
    // Nothing is allocated in the frame: a little room for GL's own caches.
    EXPECT_LE(last - settled, 2048) << settled << " kB of heap from frame " << SETTLED << ", " << last << " kB by "
                                    << LAST;
}

} // namespace
