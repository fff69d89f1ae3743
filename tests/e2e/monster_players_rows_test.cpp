// The README's rows of monsters and bosses played as a player meets them, one run a unit, on the
// disc tools/make_game_disc writes: started in the row's unit with the row's options, the keys the
// row gives (walk, swing, dive, finish, lift, throw, feed, pull) on the fixed step; the monster is in
// a captured picture, and the fight goes as the row says: its blows take the player's health, the
// player's blade takes its health, the player's material body falls into the spectral plane, the
// monster comes back after its death, or falls to the lever, the sun or a lit projectile, where the
// row says so.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/boss_area.h"
#include "tests/support/game_disc.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/monster_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/possession_area.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int ROW_RUN_SECONDS = 300;      // a hang limit: the runs stop at their frames
constexpr int32_t PLAYER_SHIFTED = 83334; // what a material body's fall leaves in the spectral plane
constexpr int32_t PLAYER_SPECTRAL_FULL = 100000;
constexpr int32_t ATTACK = 6, STUNNED = 9, LANDING = 15, DEFEATED = 16, DEAD = 23, FEED = 27;
constexpr int32_t SPIN = 13, CIRCLE = 13; // the spinning and the circling boss's state 13
constexpr int32_t FRAMES_PER_SECOND = 60; // the fixed step's
constexpr int32_t BLOW = 20000;           // 16 x 256 of an impact's strength, as the disc's monsters and bosses strike

// How the row's monster's body shows in the capture: a monster's grey (fogged from afar) or a
// boss's green.
enum class Body { GREY, BOSS };

struct Row {
    const char* name = "";
    const char* unit = "";
    std::vector<std::string> options = {}; // after -area <unit> -skipmenu -skiplogos
    std::string keys = "";
    int32_t last = 0;                       // the run's last frame
    int32_t shot = 0;                       // a frame the monster is seen in
    int32_t intro = 0;                      // the row's monster
    Body body = Body::GREY;                 // the colour its body is looked for by
    bool hurtsThePlayer = true;             // its blows take the player's health
    bool bladeHurtsIt = false;              // the player's swings take its health
    bool fellToSpectral = false;            // the player's material body falls
    const char* says = nullptr;             // a line the run prints
    bool seen = true;                       // its body is looked for in the picture
    int32_t finish = 0;                     // the R press that finishes it stunned: dead after it
    bool defeated = false;                  // gone before the run's end
    std::vector<int32_t> states = {};       // states it comes to, in this order
    bool inTheSpectralPlane = false;        // the player is at the shot (a spectral body's health)
    int32_t height = MONSTER_OBJECT_HEIGHT; // its body's, where it is looked for in the picture
    int32_t firstBlow = 0;                  // what its first blow costs the player, give or take the drain
    int32_t backAfter = 0;                  // the frames from its death to its return, whole
    std::vector<int32_t> fallFirst = {};    // others of its fight (a boss's heads) that die before it
};

// The row's monster at a frame: of the lines with its intro id (a neighbouring unit's monster can
// share it), the one nearest the player.
std::optional<MonsterLine> RowMonster(const std::string& out, int32_t intro, int32_t frame)
{
    const StateLine player = StateAt(out, frame);
    std::optional<MonsterLine> best;
    double bestDistance = 1e18;
    for (const MonsterLine& line : MonstersAt(out, frame)) {
        if (line.id != intro)
            continue;
        const double d = std::hypot(line.position[0] - player.player[0], line.position[1] - player.player[1]);
        if (d < bestDistance) {
            best = line;
            bestDistance = d;
        }
    }
    return best;
}

// A monster's grey body: lit or in the shade, its three channels alike; seen from afar, fogged
// part way toward the fog's blue-grey, which moves red to green as far as green to blue (the fog's
// own channels step evenly) and never as far apart as the fog itself. The floor's sand checks
// step unevenly, and the health spiral's pale blue too.
bool IsMonsterPixel(uint32_t colour)
{
    constexpr int32_t FOG_R = GAME_DISC_FOG_COLOUR & 0xFF, FOG_G = GAME_DISC_FOG_COLOUR >> 8 & 0xFF,
                      FOG_B = GAME_DISC_FOG_COLOUR >> 16 & 0xFF;
    static_assert(FOG_G - FOG_R == FOG_B - FOG_G, "the fog's channels step evenly");
    const int32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    if (std::max({r, g, b}) < 0x30)
        return false;
    return g - r >= -2 && std::abs((g - r) - (b - g)) <= 2 && b - r < FOG_B - FOG_R;
}

bool IsBossPixel(uint32_t colour)
{
    const int32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    return g >= 0x30 && g > 2 * r && g > 2 * b;
}

// Where a body stands in a picture: the screen's box round it.
struct ScreenBox {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};

// The box round the monster's body in the view: its column from half its height below its
// position (the swimmer's pose lowers its body so far) to its height above, as wide as its foot
// (a quarter of its height each way), with a little room for its sway; nullopt where the whole
// column lies behind the camera.
std::optional<ScreenBox> BodyBox(const ViewLine& view, const MonsterLine& monster, int32_t height)
{
    constexpr int32_t SWAY = 60, ROOM = 4; // world units round the body, pixels round its box
    const int32_t half = height / 4 + SWAY;
    std::optional<ScreenBox> box;
    for (const int32_t dx : {-half, half})
        for (const int32_t dy : {-half, half})
            for (const int32_t z : {-height / 2, height + SWAY}) {
                const auto p =
                    Project(view, monster.position[0] + dx, monster.position[1] + dy, monster.position[2] + z);
                if (!p)
                    continue;
                if (!box)
                    box = ScreenBox{p->first, p->second, p->first, p->second};
                box->left = std::min(box->left, p->first);
                box->right = std::max(box->right, p->first);
                box->top = std::min(box->top, p->second);
                box->bottom = std::max(box->bottom, p->second);
            }
    if (box) {
        box->left = std::max(box->left - ROOM, 0);
        box->top = std::max(box->top - ROOM, 0);
        box->right = std::min(box->right + ROOM, AREA_WINDOW_W - 1);
        box->bottom = std::min(box->bottom + ROOM, AREA_WINDOW_H - 1);
    }
    return box;
}

// The pixels of the monster's body in the box. Fogged walls and the far floor can take a colour
// of the same kind, even one colour over a stretch where the fog has washed their checker out;
// but the floor and a wall facing the camera keep a colour along a row, and a wall seen aslant down
// a column, running on out of the box, where the monster's body does not. So a pixel is the
// monster's when its colour is not also seen within a box's width beside the box in its row, nor
// within a box's height above or below it in its column; and of those, the monster's faces are
// one colour, lit (or fogged) alike: the pixels of the commonest colour, give or take a little.
int32_t BodyPixels(const CaptureShot& shot, const ScreenBox& box, bool (*kind)(uint32_t))
{
    const int32_t width = box.right - box.left + 1, height = box.bottom - box.top + 1;
    const auto seenAlong = [&](uint32_t colour, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps) {
        for (int32_t i = 1; i <= steps; ++i) {
            const int32_t px = x + i * dx, py = y + i * dy;
            if (px < 0 || py < 0 || px >= AREA_WINDOW_W || py >= AREA_WINDOW_H)
                return false;
            if (NearColour(colour, shot.at(px, py)))
                return true;
        }
        return false;
    };
    std::map<uint32_t, int32_t> colours; // how many of the box's pixels are of each
    for (int32_t y = box.top; y <= box.bottom; ++y)
        for (int32_t x = box.left; x <= box.right; ++x) {
            const uint32_t colour = shot.at(x, y);
            if (!kind(colour) || seenAlong(colour, box.left, y, -1, 0, width) ||
                seenAlong(colour, box.right, y, 1, 0, width) || seenAlong(colour, x, box.top, 0, -1, height) ||
                seenAlong(colour, x, box.bottom, 0, 1, height))
                continue;
            ++colours[colour];
        }
    int32_t most = 0;
    for (const auto& [colour, count] : colours) {
        int32_t near = 0;
        for (const auto& [other, otherCount] : colours)
            near += NearColour(colour, other) ? otherCount : 0;
        most = std::max(most, near);
    }
    return most;
}

// The monster's pixels in the frame's capture (BodyPixels); -1 without the view, -2 when its body
// lies behind the camera, -3 without the capture.
int32_t PixelsAtMonster(const GameFolder& game, const std::string& out, const MonsterLine& monster, int32_t height,
                        Body body)
{
    // The camera's view as the capture drew it; where the camera moved about the capture, the
    // state line's own (the room round the body takes the difference).
    ViewLine view = ViewOfCapture(out, monster.frame);
    if (view.frame == -1)
        view = ViewAt(out, monster.frame);
    if (view.frame == -1)
        return -1;
    const std::optional<ScreenBox> box = BodyBox(view, monster, height);
    if (!box)
        return -2;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(monster.frame) + ".bmp"));
    if (shot.pixels.size() != size_t(AREA_WINDOW_W * AREA_WINDOW_H))
        return -3;
    return BodyPixels(shot, *box, body == Body::BOSS ? IsBossPixel : IsMonsterPixel);
}

class MonsterPlayersRow : public ::testing::TestWithParam<Row> {};

TEST_P(MonsterPlayersRow, PlaysAsTheReadmeSays)
{
    const Row& row = GetParam();
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<std::string> arguments = {"-area", row.unit, "-skipmenu", "-skiplogos"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    std::map<std::string, std::string> environment = {{"BRENMORIAT_SHOT_FRAMES", std::to_string(row.shot)}};
    if (!row.keys.empty())
        environment["BRENMORIAT_KEYS"] = row.keys;
    const ProcessResult r =
        game.Run(arguments, environment, "frame " + std::to_string(row.last) + " ", ROW_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    const std::string& out = r.out;
    if (row.says) {
        EXPECT_NE(out.find(row.says), std::string::npos) << out;
    }

    const std::optional<MonsterLine> seen = RowMonster(out, row.intro, row.shot);
    ASSERT_TRUE(seen) << out;
    if (row.seen) {
        EXPECT_GE(PixelsAtMonster(game, out, *seen, row.height, row.body), 20)
            << "not seen at frame " << row.shot << out;
    }

    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(out, 0, row.last);
    EXPECT_EQ(!blows.empty(), row.hurtsThePlayer) << out;
    if (row.firstBlow && !blows.empty()) {
        EXPECT_NEAR(blows.front().second, row.firstBlow, 100) << "frame " << blows.front().first << out;
    }
    if (row.bladeHurtsIt) {
        const std::optional<MonsterLine> first = RowMonster(out, row.intro, 10);
        ASSERT_TRUE(first) << out;
        int32_t least = first->health;
        for (const int32_t frame : StateFrames(out))
            if (const std::optional<MonsterLine> line = RowMonster(out, row.intro, frame))
                least = std::min(least, line->health);
        EXPECT_LT(least, first->health) << out;
    }
    EXPECT_EQ(FirstFrameAtHealth(out, PLAYER_SHIFTED) > 0, row.fellToSpectral) << out;
    if (row.finish) {
        const std::optional<MonsterLine> before = RowMonster(out, row.intro, row.finish - 10);
        ASSERT_TRUE(before) << out;
        EXPECT_EQ(before->state, STUNNED) << out;
        bool dead = false;
        for (int32_t frame = row.finish; frame <= row.last; frame += 10)
            if (const std::optional<MonsterLine> line = RowMonster(out, row.intro, frame))
                dead = dead || line->state == DEAD;
        EXPECT_TRUE(dead) << "not finished: " << out;
    }
    if (!row.states.empty()) {
        size_t next = 0;
        for (const int32_t frame : StateFrames(out)) {
            const std::optional<MonsterLine> line = RowMonster(out, row.intro, frame);
            if (line && next < row.states.size() && line->state == row.states[next])
                ++next;
        }
        EXPECT_EQ(next, row.states.size()) << "came to " << next << " of its states: " << out;
    }
    if (row.backAfter) {
        // Dead, then gone from the trace, then back whole.
        int32_t died = -1, back = -1;
        for (const int32_t frame : StateFrames(out)) {
            const std::optional<MonsterLine> line = RowMonster(out, row.intro, frame);
            if (died < 0 && line && line->state == DEAD)
                died = frame;
            else if (died > 0 && back < 0 && line && line->state != DEAD)
                back = frame;
        }
        ASSERT_GT(died, 0) << out;
        ASSERT_GT(back, died) << "never back" << out;
        EXPECT_NEAR(back - died, row.backAfter, 30) << out;
        const std::optional<MonsterLine> first = RowMonster(out, row.intro, 10);
        ASSERT_TRUE(first) << out;
        EXPECT_EQ(RowMonster(out, row.intro, back)->health, first->health) << out;
    }
    if (!row.fallFirst.empty()) {
        int32_t died = -1;
        for (const MonsterLine& line : MonsterTrace(out, row.intro))
            if (died < 0 && line.state == DEAD)
                died = line.frame;
        ASSERT_GT(died, 0) << out;
        for (const int32_t other : row.fallFirst) {
            const std::vector<MonsterLine> lines = MonsterTrace(out, other);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const MonsterLine& line) { return line.state == DEAD && line.frame < died; }))
                << "intro " << other << " fell first" << out;
        }
    }
    if (row.inTheSpectralPlane) {
        EXPECT_LE(ViewAt(out, row.shot).health, PLAYER_SPECTRAL_FULL) << out;
    }
    if (row.defeated) {
        EXPECT_FALSE(RowMonster(out, row.intro, row.last - 10)) << out;
    }
}

// A swing (V) every ten frames from the first frame to the last.
std::string Swings(int32_t first, int32_t last)
{
    std::string keys;
    for (int32_t frame = first; frame <= last; frame += 10)
        keys += (keys.empty() ? "" : ",") + std::to_string(frame) + ":V:3";
    return keys;
}

INSTANTIATE_TEST_SUITE_P(MonsterPlayersDisc, MonsterPlayersRow,
                         ::testing::Values(
                             // Ahead (W), away from the stone at the start's right and the lever at its left, and
                             // turned toward it as it comes from the far right corner (D): the blade swung as it
                             // comes, before its first blow, stuns it; a step up to it (D) and R finish it. It comes
                             // back whole and hunts the player, who stands, and its blow costs them its worth.
                             Row{.name = "Under3TheBruteIsStunnedFinishedAndComesBackToStrike",
                                 .unit = "under3",
                                 .keys = "60:W:60,135:D:4,152:V:3,158:V:3,164:V:3,170:V:3,190:D:40,240:R:3",
                                 .last = 1080,
                                 .shot = 150,
                                 .intro = GAME_DISC_MONSTER_INTRO,
                                 .bladeHurtsIt = true,
                                 .finish = 240,
                                 .states = {STUNNED, DEAD, ATTACK},
                                 .firstBlow = BLOW,
                                 .backAfter = GAME_DISC_MONSTER_REVIVAL * FRAMES_PER_SECOND},
                             // Ahead past the wall's end into its view: it closes in and strikes, blow by blow, until
                             // the material body falls.
                             Row{.name = "Mons1TheGhoulStrikesUntilTheBodyFalls",
                                 .unit = MONSTER_AREA_UNIT,
                                 .keys = "20:W:60",
                                 .last = 700,
                                 .shot = 200,
                                 .intro = MONSTER_AREA_MONSTER_INTRO,
                                 .fellToSpectral = true,
                                 .height = MONSTER_AREA_MONSTER_HEIGHT},
                             // Seen once its flame has knocked the player aside: straight ahead of the start, it
                             // is hidden behind them from the camera until then.
                             Row{.name = "Hunt1TheHunterFlamesAtThePlayer",
                                 .unit = HUNT_UNIT,
                                 .last = 480,
                                 .shot = 360,
                                 .intro = HUNTER_INTRO},
                             Row{.name = "Hunt2TheHunterAsideTurnsAndFlames",
                                 .unit = HUNT_ASIDE_UNIT,
                                 .last = 480,
                                 .shot = 100,
                                 .intro = HUNTER_INTRO},
                             // Walked toward, it goes under where it stood, comes out beside the player and hurts them.
                             Row{.name = "Burrow1TheBurrowerComesOutBesideThePlayer",
                                 .unit = BURROW_UNIT,
                                 .keys = "60:W:90",
                                 .last = 400,
                                 .shot = 130,
                                 .intro = SKINNER_INTRO},
                             // The crawler drops from its wall beside the start and fights the player there.
                             Row{.name = "Modmon1TheCrawlerDropsAndFights",
                                 .unit = SWIM_CRAWL_UNIT,
                                 .last = 300,
                                 .shot = 100,
                                 .intro = SWIM_CRAWL_CRAWLER_INTRO},
                             // It hears the player come and chases within its pool (seen from the floor above it); a
                             // diver is bitten.
                             Row{.name = "Swim1TheSwimmerChasesAndBitesADiver",
                                 .unit = SWIM_POOL_UNIT,
                                 .options = {"-abilities", "0x18"},
                                 .keys = "60:W:150,200:C:150",
                                 .last = 400,
                                 .shot = 150,
                                 .intro = SWIM_POOL_SWIMMER_INTRO,
                                 .height = SWIM_POOL_SWIMMER_HEIGHT},
                             // It leaps out at the player on the floor and fights there, where the blade, swung before
                             // it strikes, stuns it; facing it, the blade drawn, R finishes it.
                             Row{.name = "Swim2TheSwimmerLeapsOutTheBladeStunsItAndRFinishesIt",
                                 .unit = SWIM_LEAP_UNIT,
                                 .keys = "60:W:45," + Swings(150, 240) + ",300:R:3",
                                 .last = 400,
                                 .shot = 200,
                                 .intro = SWIM_POOL_SWIMMER_INTRO,
                                 .hurtsThePlayer = false,
                                 .bladeHurtsIt = true,
                                 .finish = 300,
                                 .states = {LANDING, STUNNED, DEAD},
                                 .height = SWIM_POOL_SWIMMER_HEIGHT},
                             // A diver it has bitten is fed on while they stay near it.
                             Row{.name = "Swim3TheFeedingSwimmerBitesADiverAndFeeds",
                                 .unit = SWIM_FEED_UNIT,
                                 .options = {"-abilities", "0x18"},
                                 .keys = "60:W:150,200:C:150",
                                 .last = 400,
                                 .shot = 150,
                                 .intro = SWIM_POOL_SWIMMER_INTRO,
                                 .states = {ATTACK, FEED},
                                 .height = SWIM_POOL_SWIMMER_HEIGHT},
                             // Aimed at with L2 and R2 held (Q and E), Feed (F) possesses it.
                             Row{.name = "Possess1TheBruteIsPossessedWithUncut",
                                 .unit = POSSESSION_UNIT,
                                 .options = {"-uncut"},
                                 .keys = "60:Q:30,60:E:30,75:F:2",
                                 .last = 200,
                                 .shot = 50,
                                 .intro = POSSESSION_MONSTER_INTRO,
                                 .hurtsThePlayer = false,
                                 .says = "[brenmoriat] -uncut: Talvor possesses brute\n"},
                             // One blow while it charges at the spot ahead of the start defeats it.
                             Row{.name = "Boss1OneBlowWhileItChargesDefeatsTheTeleportingBoss",
                                 .unit = BOSS_AREA_VAEL_UNIT,
                                 .keys = "100:V:3",
                                 .last = 400,
                                 .shot = 90,
                                 .intro = BOSS_AREA_VAEL_INTRO,
                                 .body = Body::BOSS,
                                 .hurtsThePlayer = false,
                                 .defeated = true,
                                 .height = BOSS_AREA_VAEL_HEIGHT},
                             // The whole fight: round behind a head (A, W, D), its back struck with the blade (V): it
                             // dies and the boss launches a projectile, lifted (V), carried past the fire, which
                             // lights it, and thrown at the boss (R); the carry's drain made good by a soul drawn in
                             // (F held); the other head likewise from behind, and its projectile; then the blade on
                             // the boss itself from just outside its blow, and the third projectile, lit and thrown,
                             // defeats it. No head ever strikes the player who comes at it from behind.
                             Row{.name = "Walfight1TheHeadsFallFromBehindAndTheThirdLitProjectileDefeatsTheWallBoss",
                                 .unit = WALL_BOSS_AREA_UNIT,
                                 .keys = "30:A:34,80:W:60,155:D:27,187:V:3,202:V:3,217:V:3,360:D:30,395:V:3,420:S:70,"
                                         "495:W:12,510:R:3,560:F:60,700:Q:49,760:W:85,870:E:60,945:W:67,1040:A:42,"
                                         "1087:V:3,1102:V:3,1117:V:3,1290:S:40,1345:A:30,1385:V:3,1410:S:40,1465:A:55,"
                                         "1530:W:12,1530:D:12,1547:R:3,1560:Q:20,1620:W:78,1650:A:18,1710:F:90,"
                                         "1800:S:90,1800:D:90,1900:W:52,1938:D:14,1962:V:3,2080:V:3,2110:S:62,"
                                         "2175:W:12,2192:R:3",
                                 .last = 2270,
                                 .shot = 2000,
                                 .intro = WALL_BOSS_AREA_BOSS_INTRO,
                                 .body = Body::BOSS,
                                 .hurtsThePlayer = false,
                                 .bladeHurtsIt = true,
                                 .states = {DEAD},
                                 .fallFirst = {WALL_BOSS_AREA_HEAD_INTROS[0], WALL_BOSS_AREA_HEAD_INTROS[1]}},
                             // Walked up ahead and to the right to its body (W, D), the blade swung from close by
                             // lands but does not end it; back by the start (S, A) it spins at the player and its
                             // strike's sweep costs a blow; a walk left (A) to the lever, pulled (V held), defeats it.
                             Row{.name = "Boss2TheBladeLandsTheSweepStrikesAndTheLeverDefeatsTheSpinningBoss",
                                 .unit = BOSS_AREA_SPIN_UNIT,
                                 .keys = "20:W:85,20:D:40,110:V:3,120:V:3,130:V:3,150:S:80,150:A:8,370:A:52,470:V:60",
                                 .last = 660,
                                 .shot = 100,
                                 .intro = BOSS_AREA_SPIN_INTRO,
                                 .body = Body::BOSS,
                                 .bladeHurtsIt = true,
                                 .states = {SPIN, ATTACK, DEFEATED, DEAD},
                                 .height = BOSS_AREA_SPIN_HEIGHT,
                                 .firstBlow = BLOW},
                             // Run at as it comes (W, D), the blade swung before it strikes takes its health; its
                             // strike stuns the player, its full circle costs a blow and it drains them; walked
                             // ahead (W) out of its reach over the sunlit threshold, the sun takes it.
                             Row{.name = "Ronin1TheBladeLandsTheCircleHurtsAndTheSunTakesTheCirclingBoss",
                                 .unit = RONIN_AREA_UNIT,
                                 .keys = "50:W:60,50:D:60,115:V:3,121:V:3,127:V:3,133:V:3,360:W:100",
                                 .last = 600,
                                 .shot = 230,
                                 .intro = RONIN_AREA_BOSS_INTRO,
                                 .body = Body::BOSS,
                                 .bladeHurtsIt = true,
                                 .states = {ATTACK, CIRCLE, DEFEATED, DEAD},
                                 .firstBlow = BLOW},
                             // Through the rift ahead into the spectral plane, where it stands at its stand and hunts.
                             Row{.name = "Ronin2TheCirclingBossHuntsInTheSpectralPlane",
                                 .unit = RONIN_SPECTRAL_UNIT,
                                 .keys = "60:W:60",
                                 .last = 450,
                                 .shot = 200,
                                 .intro = RONIN_SPECTRAL_BOSS_INTRO,
                                 .body = Body::BOSS,
                                 .states = {ATTACK},
                                 .inTheSpectralPlane = true}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
