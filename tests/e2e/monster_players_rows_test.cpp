// The README's rows of monsters played as a player meets them, on the disc tools/make_game_disc
// writes: started in the row's unit with the row's options, the keys the row gives (walk, swing,
// dive, finish) on the fixed step; the monster is in a captured picture, and the fight goes as the
// row says: its blows take the player's health, the player's blade takes its health, the player's
// material body falls into the spectral plane where the row says so.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/boss_area.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/monster_area.h"
#include "tests/support/possession_area.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"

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
constexpr int32_t ATTACK = 6, STUNNED = 9, LANDING = 15, DEAD = 23, FEED = 27;

// How the row's monster's body shows in the capture: a monster's grey (fogged from afar) or a
// boss's green.
enum class Body { GREY, BOSS };

struct Row {
    const char* name = "";
    const char* unit = "";
    std::vector<std::string> options = {}; // after -area <unit> -skipmenu -skiplogos
    std::string keys = "";
    int32_t last = 0;                 // the run's last frame
    int32_t shot = 0;                 // a frame the monster is seen in
    int32_t intro = 0;                // the row's monster
    Body body = Body::GREY;           // the colour its body is looked for by
    bool hurtsThePlayer = true;       // its blows take the player's health
    bool bladeHurtsIt = false;        // the player's swings take its health
    bool fellToSpectral = false;      // the player's material body falls
    const char* says = nullptr;       // a line the run prints
    bool seen = true;                 // its body is looked for in the picture
    int32_t finish = 0;               // the R press that finishes it stunned: dead after it
    bool defeated = false;            // gone before the run's end
    std::vector<int32_t> states = {}; // states it comes to, in this order
    bool inTheSpectralPlane = false;  // the player is at the shot (a spectral body's health)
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

// A monster's grey body, lit or in the shade, or seen from afar fogged part way toward the fog's
// blue-grey (red below green below blue, as in the fog, but far less apart than the fog itself):
// not the floor's brown and sand checks (red above green above blue) nor the fog.
bool IsMonsterPixel(uint32_t colour)
{
    const int32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    if (std::max({r, g, b}) < 0x30)
        return false;
    const bool grey = std::max({r, g, b}) - std::min({r, g, b}) <= 4;
    const bool fogged = r <= g + 2 && g <= b + 2 && b - r <= 0x20;
    return grey || fogged;
}

bool IsBossPixel(uint32_t colour)
{
    const int32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    return g >= 0x30 && g > 2 * r && g > 2 * b;
}

// Pixels of the kind in a box round where the monster stands in the frame's capture; -1 without
// the view, -2 when the point lies behind the camera, -3 without the capture.
int32_t PixelsAtMonster(const GameFolder& game, const std::string& out, const MonsterLine& monster, Body body)
{
    // The camera's view as the capture drew it; where the camera moved about the capture, the
    // state line's own (the box round the point takes the difference).
    ViewLine view = ViewOfCapture(out, monster.frame);
    if (view.frame == -1)
        view = ViewAt(out, monster.frame);
    if (view.frame == -1)
        return -1;
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(monster.frame) + ".bmp"));
    const auto p = Project(view, monster.position[0], monster.position[1], monster.position[2] + 150);
    if (!p)
        return -2;
    if (shot.pixels.size() != size_t(AREA_WINDOW_W * AREA_WINDOW_H))
        return -3;
    bool (*const kind)(uint32_t) = body == Body::BOSS ? IsBossPixel : IsMonsterPixel;
    int32_t found = 0;
    for (int32_t y = p->second - 32; y <= p->second + 32; ++y)
        for (int32_t x = p->first - 32; x <= p->first + 32; ++x)
            if (x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && kind(shot.at(x, y)))
                ++found;
    return found;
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
        EXPECT_GE(PixelsAtMonster(game, out, *seen, row.body), 20) << "not seen at frame " << row.shot << out;
    }

    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(out, 0, row.last);
    EXPECT_EQ(!blows.empty(), row.hurtsThePlayer) << out;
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
                             // Ahead past the wall's end into its view: it closes in and strikes, blow by blow, until
                             // the material body falls.
                             Row{.name = "Mons1TheGhoulStrikesUntilTheBodyFalls",
                                 .unit = MONSTER_AREA_UNIT,
                                 .keys = "20:W:60",
                                 .last = 700,
                                 .shot = 200,
                                 .intro = MONSTER_AREA_MONSTER_INTRO,
                                 .fellToSpectral = true},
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
                                 .intro = SWIM_POOL_SWIMMER_INTRO},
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
                                 .states = {LANDING, STUNNED, DEAD}},
                             // A diver it has bitten is fed on while they stay near it.
                             Row{.name = "Swim3TheFeedingSwimmerBitesADiverAndFeeds",
                                 .unit = SWIM_FEED_UNIT,
                                 .options = {"-abilities", "0x18"},
                                 .keys = "60:W:150,200:C:150",
                                 .last = 400,
                                 .shot = 150,
                                 .intro = SWIM_POOL_SWIMMER_INTRO,
                                 .states = {ATTACK, FEED}},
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
                                 .defeated = true},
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
