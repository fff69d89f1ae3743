// Monsters in the monster area (tests/support/monster_area.h): a patroller idles, walks its
// marker list and dies by a script's kill; a tracker goes round the wall to the player by the
// planner's path, drawn as it comes; a hunter sees the player come past the wall's end, turns to
// them and is struck down by their blade; an armed villager hunts, throws, falls to the blade, is
// born again and lands its knife's blow; a wraith kills the player in the spectral plane. Each
// run is counted in frames on the fixed step.
#include "tests/e2e/game_run.h"

#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/monster_object.h"
#include "tests/support/monster_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int MONSTER_AREA_RUN_SECONDS = 120; // a hang limit: the runs stop at their frames
const std::vector<std::string> AREA_MONS = {"-area", MONSTER_AREA_UNIT, "-skipmenu", "-skiplogos"};
constexpr int32_t PURSUE = 1, WATCH = 2, WANDER = 5, ATTACK = 6, STUNNED = 9, CHOOSE_ATTACK = 13, FATAL_HIT = 16,
                  DEAD = 23, NOTICE_CLOSE = 24, CALL = 25, MISSILE = 28;
constexpr int32_t DEATH_SHATTERED = 6;
constexpr int32_t PLAYER_FULL = 200000, PLAYER_SHIFTED = 83334, PLAYER_SPECTRAL_FULL = 100000;
// A death leaves this spectral health; below the floor the spectral body collapses.
constexpr int32_t PLAYER_DEAD = 50000, SPECTRAL_FLOOR = 526;

GameDiscOptions InTheMonsterArea(const MonsterAreaOptions& area)
{
    GameDiscOptions options;
    options.monsterArea = area;
    return options;
}

// A script that kills the area's monster once the game clock (30 Hz ticks) passes the tick.
std::string KillAfter(const std::string& name, int32_t tick)
{
    return "event 1\n"
           "ref " + name + " instance unit=" + std::to_string(MONSTER_AREA_UNIT_ID) +
           " intro=" + std::to_string(MONSTER_AREA_MONSTER_INTRO) +
           "\n"
           "pair\n"
           "if game.1 " + std::to_string(tick) + " > ;\n"
           "do @" + name + ".4 256 = ; finish\n"; // 256 + 0: the first hazard kind, the sun's
}

// A run in the monster area's small window on the fixed step, with scripted keys and frames
// captured, up to its last frame, closed cleanly; the monster's lines of its trace.
struct AreaRun {
    GameFolder game;
    ProcessResult r;
    std::vector<MonsterLine> lines;

    // traceEvery: a state line every that many frames, 0 for the runs' usual spacing.
    AreaRun(const MonsterAreaOptions& area, const std::vector<int32_t>& shots, int32_t lastFrame,
            const std::string& keys = "", int32_t traceEvery = 0)
        : game(InTheMonsterArea(area))
    {
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        std::map<std::string, std::string> environment = {{"BRENMORIAT_FIXEDSTEP", "1"},
                                                          {"BRENMORIAT_SHOT_FRAMES", FrameList(shots)}};
        if (traceEvery != 0)
            environment["BRENMORIAT_STATETRACE"] = std::to_string(traceEvery);
        if (!keys.empty())
            environment["BRENMORIAT_KEYS"] = keys;
        r = game.Run(AREA_MONS, environment, "frame " + std::to_string(lastFrame) + " ", MONSTER_AREA_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        lines = MonsterTrace(r.out, MONSTER_AREA_MONSTER_INTRO);
    }
    AreaRun(const MonsterAreaOptions& area, int32_t shot, int32_t lastFrame) : AreaRun(area, std::vector{shot}, lastFrame)
    {
    }
};

// The player's health on each view line of the run, {frame, health}.
std::vector<std::pair<int32_t, int32_t>> PlayerHealth(const std::string& out)
{
    std::vector<std::pair<int32_t, int32_t>> healths;
    for (const int32_t frame : StateFrames(out))
        if (const ViewLine view = ViewAt(out, frame); view.frame != -1)
            healths.emplace_back(frame, view.health);
    return healths;
}


// A pixel of the monster's body: darker than every floor texel, the fog and the player, whose
// red is brighter (the floor's darkest channel is 0x57, the player's red 0x52).
bool IsMonsterPixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) < 0x40 && ((colour >> 8) & 0xFF) < 0x40 && (colour & 0xFF) < 0x40;
}

// The death's glow: bright yellow.
bool IsGlowPixel(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) > 0xC0 && ((colour >> 8) & 0xFF) > 0xC0 && (colour & 0xFF) < 0x90;
}

// Pixels of the kind within a box around where the monster's middle is drawn in the capture of
// that frame (a trace frame, when the camera stood still around it); 0 without the monster or
// the view. The monster: the one with that id, or the run's only one.
int32_t PixelsNear(const AreaRun& run, int32_t frame, bool (*kind)(uint32_t), int32_t id = 0)
{
    std::vector<MonsterLine> monsters = MonstersAt(run.r.out, frame);
    if (id != 0)
        std::erase_if(monsters, [id](const MonsterLine& m) { return m.id != id; });
    const ViewLine view = ViewOfCapture(run.r.out, frame);
    if (monsters.size() != 1 || view.frame == -1)
        return 0;
    const MonsterLine& monster = monsters[0];
    const CaptureShot shot = LoadCaptureShot(run.game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    const auto at = Project(view, monster.position[0], monster.position[1], monster.position[2] + 150);
    if (!at)
        return 0;
    int32_t found = 0;
    for (int32_t y = at->second - 12; y <= at->second + 12; ++y)
        for (int32_t x = at->first - 12; x <= at->first + 12; ++x)
            if (x >= 0 && y >= 0 && x < AREA_WINDOW_W && y < AREA_WINDOW_H && kind(shot.at(x, y)))
                ++found;
    return found;
}

int32_t Distance(const MonsterLine& m, int32_t x, int32_t y)
{
    return int32_t(std::hypot(m.position[0] - x, m.position[1] - y));
}

// The patroller stands at its intro, walks to marker 5 and on toward marker 6 (along the wall,
// edge-on to the camera): the way between them runs along the wall's line, so the wall holds its
// body sphere against its face and it slides along it, never through. The script's kill at game
// clock 330 (the sun's kind), past the wall's end, puts it in the fatal hit with death mode 1,
// drawn as its glow, and its end takes it from the trace.
TEST(MonsterArea, APatrollerWalksItsMarkersHeldByTheWallAndDiesByTheScriptsKillInItsGlow)
{
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_PATROL}}, {10, {5, 6}}};
    area.events = KillAfter(MONSTER_AREA_MONSTER, 330);
    constexpr int32_t DYING = 740;
    const AreaRun run(area, DYING, 860);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine>& lines = run.lines;
    ASSERT_GE(lines.size(), 30u) << out;

    EXPECT_EQ(lines[0].state, WATCH);
    EXPECT_EQ(lines[0].position[0], MONSTER_AREA_MONSTER_AT[0]);
    EXPECT_EQ(lines[0].position[1], MONSTER_AREA_MONSTER_AT[1]);
    const LevelPlannerMarker& five = MONSTER_AREA_MARKERS[0];
    size_t atFive = lines.size(), onward = lines.size(), fatal = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].target, 0) << "frame " << lines[i].frame;
        if (atFive == lines.size() && lines[i].state == WANDER) {
            EXPECT_LE(Distance(lines[i], five.x, five.y), Distance(lines[i ? i - 1 : 0], five.x, five.y));
        }
        if (atFive == lines.size() && Distance(lines[i], five.x, five.y) < 150)
            atFive = i;
        if (i > atFive && onward == lines.size() && lines[i].position[0] > five.x + 500)
            onward = i;
        if (fatal == lines.size() && lines[i].state == FATAL_HIT)
            fatal = i;
    }
    ASSERT_LT(atFive, onward) << "it reached marker 5 and went on toward marker 6";
    ASSERT_LT(onward, fatal) << out;
    // Toward marker 6 along the wall: on one side of it, its body against the wall's face.
    constexpr int32_t SLACK = 10; // the walk's step into the face before the push-out
    int32_t pressedLines = 0;
    for (size_t i = atFive + 1; i < fatal; ++i) {
        const MonsterLine &m = lines[i], &before = lines[i - 1];
        if ((before.position[1] > 0) != (m.position[1] > 0)) {
            EXPECT_GT(std::max(std::abs(m.position[0]), std::abs(before.position[0])), MONSTER_AREA_WALL_HALF)
                << "frame " << m.frame << ": through the wall";
        }
        if (std::abs(m.position[0]) >= MONSTER_AREA_WALL_HALF)
            continue;
        EXPECT_GE(std::abs(m.position[1]), MONSTER_AREA_BODY - SLACK) << "frame " << m.frame << ": in the wall";
        if (std::abs(m.position[1]) <= MONSTER_AREA_BODY + SLACK)
            ++pressedLines;
    }
    EXPECT_GT(pressedLines, 20) << "held against the wall's face";
    EXPECT_EQ(lines[fatal].death, 1);
    // Dead at the run's end: the corpse lies until its soul has gone, and the disc's soul object
    // is an empty prop that stays.
    EXPECT_EQ(lines.back().state, DEAD);

    // Its glow while it dies.
    EXPECT_EQ(MonstersAt(out, DYING).at(0).state, FATAL_HIT);
    EXPECT_GT(PixelsNear(run, DYING, IsGlowPixel), 10);
}

// The tracker senses the player through the wall from the start; the way straight at them is
// walled, so it follows the planner's route by marker 6 round the wall's end and comes to them,
// its walk drawn as it comes toward the camera.
TEST(MonsterArea, ATrackerReachesThePlayerRoundTheWallByThePlannersPathDrawnOnItsWay)
{
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_TRACKER}}};
    constexpr int32_t COMING = 130;
    const AreaRun run(area, COMING, 260);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine>& lines = run.lines;
    ASSERT_GE(lines.size(), 20u) << out;
    const LevelPlannerMarker& six = MONSTER_AREA_MARKERS[1];
    const int32_t px = MONSTER_AREA_PLAYER_AT[0], py = MONSTER_AREA_PLAYER_AT[1];
    int32_t nearestSix = INT32_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        const MonsterLine& m = lines[i];
        EXPECT_NE(m.target, 0) << "frame " << m.frame; // sensed from the first line
        nearestSix = std::min(nearestSix, Distance(m, six.x, six.y));
        // Never through the wall: where it crosses y = 0 it is past the wall's end.
        if (i > 0 && (lines[i - 1].position[1] > 0) != (m.position[1] > 0)) {
            EXPECT_GT(std::max(std::abs(m.position[0]), std::abs(lines[i - 1].position[0])), MONSTER_AREA_WALL_HALF)
                << "frame " << m.frame;
        }
    }
    EXPECT_LT(nearestSix, 150) << "its way runs by marker 6";
    const MonsterLine& last = lines.back();
    EXPECT_LT(last.position[1], 0) << "on the player's side";
    EXPECT_LT(Distance(last, px, py), 500) << out;
    EXPECT_TRUE(last.state == ATTACK || last.state == CHOOSE_ATTACK) << last.state;

    EXPECT_EQ(MonstersAt(out, COMING).at(0).state, PURSUE);
    EXPECT_GT(PixelsNear(run, COMING, IsMonsterPixel), 10);
}

// The armed villager: behaviour 1 senses the player through the wall, carries two knives and
// throws the one in its second hand; it revives 3 s after its end.
MonsterAreaOptions VillagerArea()
{
    MonsterAreaOptions area;
    MonsterObjectOptions villager = VillagerObject_Options();
    MonsterBehaviourRecord& hunting = villager.attributes.behaviours[1];
    hunting.senseTuning->closeRange = 4000; // the whole room, through the wall
    hunting.memorySeconds = 30;
    villager.attributes.missiles[0].lastOne = 1; // one throw, then the other knife goes to the throwing hand
    area.monster = villager.name;
    area.objects = {MonsterObject_Description(villager)};
    MonsterArea_KeepAwake(area.objects[0]);
    area.discObjects = {KnifeObject_Description().name};
    area.monsterTags = {{9, {3}}};
    area.bladeAtStart = true;
    return area;
}

// Tag 9 brings it back 3 s after its end; the player's swing comes as it starts its strike, before
// the knife comes down.
constexpr int32_t VILLAGER_SWING = 296, VILLAGER_REVIVAL_FRAMES = 3 * 60;
constexpr int32_t DEATH_STRUCK = 7; // the fatal hit of a blow
// The knife's blow on the player: its strength x 20000 / 4096 of the player's health.
constexpr int32_t KNIFE_BLOW = KNIFE_OBJECT_STRENGTH * 20000 / 4096;
// Captured: the villager closing in on the player in its first life, and again in its second
// (its strike itself stands behind the player from the camera).
constexpr int32_t VILLAGER_COMING = 280, VILLAGER_AGAIN = 900;

// The villager senses the player through the wall (24 or 25, then pursuit), goes by marker 5
// round the wall's end, throws its knife from afar (1 -> 28), closes in and strikes with the
// other (6); the player's blade, drawn as a new game gives it, strikes it down as its strike
// begins (16, 23, faded out and ended: a villager is fragile), the player unhurt; 3 s later it is
// born again at its intro, takes up the hunt, and this time its knife comes down on the player:
// the blow takes the knife's strength from the player's health, struck beside them.
TEST(MonsterVillager, NoticesPursuesThrowsFallsToTheBladeAndBornAgainItsKnifeHurtsThePlayer)
{
    const AreaRun run(VillagerArea(), {VILLAGER_COMING, VILLAGER_AGAIN}, 1100,
                      std::to_string(VILLAGER_SWING) + ":V:3", 2);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine>& lines = run.lines;
    ASSERT_GE(lines.size(), 300u) << out;
    const int32_t px = MONSTER_AREA_PLAYER_AT[0], py = MONSTER_AREA_PLAYER_AT[1];
    const LevelPlannerMarker& five = MONSTER_AREA_MARKERS[0];

    auto first = [&](size_t from, auto&& test) {
        size_t i = from;
        while (i < lines.size() && !test(lines[i]))
            ++i;
        return i;
    };
    const size_t noticed = first(0, [](const MonsterLine& m) { return m.state != WATCH; });
    ASSERT_LT(noticed, lines.size()) << out;
    EXPECT_TRUE(lines[noticed].state == NOTICE_CLOSE || lines[noticed].state == CALL) << lines[noticed].state;
    EXPECT_EQ(lines[noticed].position[1], MONSTER_AREA_MONSTER_AT[1]);
    const size_t pursuit = first(0, [](const MonsterLine& m) { return m.state == PURSUE; });
    const size_t thrown = first(pursuit, [](const MonsterLine& m) { return m.state == MISSILE; });
    const size_t strike = first(thrown, [](const MonsterLine& m) { return m.state == ATTACK; });
    const size_t fatal = first(strike, [](const MonsterLine& m) { return m.state == FATAL_HIT; });
    const size_t reborn = first(fatal, [](const MonsterLine& m) { return m.state != FATAL_HIT && m.state != DEAD; });
    ASSERT_LT(reborn, lines.size()) << out;

    int32_t nearestFive = INT32_MAX;
    for (size_t i = noticed + 1; i < fatal; ++i) {
        const MonsterLine& m = lines[i];
        EXPECT_NE(m.target, 0) << "frame " << m.frame;
        nearestFive = std::min(nearestFive, Distance(m, five.x, five.y));
        if ((lines[i - 1].position[1] > 0) != (m.position[1] > 0)) {
            EXPECT_GT(std::max(std::abs(m.position[0]), std::abs(lines[i - 1].position[0])), MONSTER_AREA_WALL_HALF)
                << "frame " << m.frame << ": not through the wall";
        }
    }
    EXPECT_LT(nearestFive, 200) << "its way runs by marker 5";
    // The throw from the player's side, far beyond its reach; the strike beside the player.
    EXPECT_LT(lines[thrown].position[1], 0);
    EXPECT_GT(Distance(lines[thrown], px, py), 2000);
    EXPECT_LT(Distance(lines[strike], px, py), 500);
    const size_t thrownEnd = first(thrown, [](const MonsterLine& m) { return m.state != MISSILE; });
    EXPECT_EQ(lines[thrownEnd].state, PURSUE) << "frame " << lines[thrownEnd].frame;
    for (size_t i = thrownEnd; i < strike; ++i)
        EXPECT_NE(lines[i].state, MISSILE) << "one throw: the other knife is kept for the strike, frame " << lines[i].frame;

    // Struck down by the swing as it began to strike, the player unhurt (full, less the drain of
    // the first steps before the blade is drawn).
    EXPECT_GT(lines[fatal].frame, VILLAGER_SWING);
    EXPECT_LT(lines[fatal].frame, VILLAGER_SWING + 20);
    EXPECT_EQ(lines[fatal - 1].state, ATTACK);
    EXPECT_EQ(lines[fatal].health, 0);
    EXPECT_EQ(lines[fatal].death, DEATH_STRUCK);
    for (size_t i = fatal; i < reborn; ++i)
        EXPECT_TRUE(lines[i].state == FATAL_HIT || lines[i].state == DEAD) << "frame " << lines[i].frame;
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(out);
    for (const auto& [frame, h] : health) {
        if (frame < lines[reborn].frame) {
            EXPECT_GT(h, PLAYER_FULL - 100) << "frame " << frame;
        }
    }
    // Born again at its intro, its revival time after the corpse's end (the last dead line).
    const MonsterLine& lastDead = lines[reborn - 1];
    EXPECT_EQ(lastDead.state, DEAD);
    EXPECT_GE(lines[reborn].frame - lastDead.frame, VILLAGER_REVIVAL_FRAMES - 10);
    EXPECT_LE(lines[reborn].frame - lastDead.frame, VILLAGER_REVIVAL_FRAMES + 20);
    EXPECT_EQ(lines[reborn].position[0], MONSTER_AREA_MONSTER_AT[0]);
    EXPECT_EQ(lines[reborn].position[1], MONSTER_AREA_MONSTER_AT[1]);
    EXPECT_EQ(lines[reborn].health, lines[0].health);
    EXPECT_NE(std::find_if(lines.begin() + long(reborn), lines.end(), [](const MonsterLine& m) { return m.state == PURSUE; }),
              lines.end())
        << "the hunt again";

    // Its knife's blow in its second life: a fall beyond the drain between two lines, a knife's
    // worth, struck in its attack beside the player.
    size_t blow = 1;
    while (blow < health.size() && (health[blow].first < lines[reborn].frame ||
                                    health[blow - 1].second - health[blow].second <= 1000))
        ++blow;
    ASSERT_LT(blow, health.size()) << out;
    const int32_t blowFrame = health[blow].first;
    EXPECT_NEAR(HealthLostBeyondDrain(out, health[blow - 1].first, blowFrame), KNIFE_BLOW, 100) << "frame " << blowFrame;
    const std::vector<MonsterLine> striking = MonstersAt(out, blowFrame);
    ASSERT_EQ(striking.size(), 1u);
    EXPECT_EQ(striking[0].state, ATTACK) << "frame " << blowFrame;
    const StateLine player = StateAt(out, blowFrame);
    EXPECT_LT(Distance(striking[0], player.player[0], player.player[1]), 500) << "frame " << blowFrame;

    // Drawn as it closes in, in each life.
    for (const int32_t frame : {VILLAGER_COMING, VILLAGER_AGAIN}) {
        EXPECT_EQ(MonstersAt(out, frame).at(0).state, PURSUE) << "frame " << frame;
        EXPECT_GT(PixelsNear(run, frame, IsMonsterPixel), 10) << "frame " << frame;
    }
    EXPECT_LT(VILLAGER_AGAIN, blowFrame);
}

// The same area twice with the same (no) keys: the villager's hunt, throw and strike are the
// same, line for line.
TEST(MonsterVillager, TheHuntIsTheSameTwice)
{
    constexpr int32_t STRUCK = 400;
    const AreaRun once(VillagerArea(), 200, STRUCK);
    const AreaRun again(VillagerArea(), 200, STRUCK);
    ASSERT_GE(once.lines.size(), 30u) << once.r.out;
    ASSERT_EQ(once.lines.size(), again.lines.size());
    for (size_t i = 0; i < once.lines.size(); ++i) {
        const MonsterLine &a = once.lines[i], &b = again.lines[i];
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.state, b.state) << "frame " << a.frame;
        EXPECT_EQ(std::vector<int32_t>(a.position, a.position + 3), std::vector<int32_t>(b.position, b.position + 3))
            << "frame " << a.frame;
        EXPECT_EQ(a.facing, b.facing) << "frame " << a.frame;
    }
    EXPECT_NE(std::find_if(once.lines.begin(), once.lines.end(), [](const MonsterLine& m) { return m.state == ATTACK; }),
              once.lines.end());
}

// The heading (12-bit, 0 toward -y, as the trace gives it) from the monster toward a point.
int32_t HeadingTo(const MonsterLine& m, int32_t x, int32_t y)
{
    constexpr double TURN = 4096, PI = 3.14159265358979;
    return (int32_t(std::lround(std::atan2(x - m.position[0], m.position[1] - y) * TURN / (2 * PI))) + 4096) % 4096;
}

// The hunter sees nothing while the wall hides the player; the player, the blade drawn as a new
// game gives it, walks past the wall's end into its view, and it turns to them and comes. As it
// comes into reach the player swings, and chains a swing at each swing's chain frame: each blow
// takes a blade's strength from its health. Struck, it fights back (its attack between the
// blows), but each swing lands before its own blow, so the player's health stays full and the
// blade stays drawn (a blow in the material plane would sheathe it); the third blow, emptying it,
// leaves it stunned. The grab key beside the stunned hunter is the blade's finish, which
// shatters it.
TEST(MonsterArea, AHunterNoticesThePlayerWalkingIntoViewTurnsToThemAndTheirBladeKillsIt)
{
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_HUNTER}}};
    area.bladeAtStart = true;
    constexpr std::array<int32_t, 3> SWINGS = {172, 180, 190}; // the first as it comes, then chained
    std::string keys = "30:W:70"; // past the wall's end
    for (const int32_t swing : SWINGS)
        keys += "," + std::to_string(swing) + ":V:3";
    constexpr int32_t FINISH = 240, CLOSE = 180;
    keys += "," + std::to_string(FINISH) + ":R:3";
    // A line every other frame: the blows come a few frames apart.
    const AreaRun run(area, {CLOSE}, 420, keys, 2);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine>& lines = run.lines;
    ASSERT_GE(lines.size(), 30u) << out;

    // Unaware while the wall stands between them; then the player is its target.
    size_t noticed = lines.size();
    for (size_t i = 0; i < lines.size() && noticed == lines.size(); ++i)
        if (lines[i].target != 0)
            noticed = i;
    ASSERT_LT(noticed, lines.size()) << out;
    EXPECT_GT(lines[noticed].frame, 60) << "not while the wall hides the player";
    const int32_t full = MONSTER_AREA_HEALTH * 256;
    for (size_t i = 0; i < noticed; ++i) {
        EXPECT_EQ(lines[i].state, WATCH) << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].facing, MONSTER_AREA_MONSTER_FACING) << "frame " << lines[i].frame;
        EXPECT_EQ(lines[i].health, full);
    }
    // Turned toward the player as it sets off after them.
    const auto pursuit = std::find_if(lines.begin() + long(noticed), lines.end(),
                                      [](const MonsterLine& m) { return m.state == PURSUE; });
    ASSERT_NE(pursuit, lines.end()) << out;
    EXPECT_LT(pursuit->frame, lines[noticed].frame + 30);
    const StateLine player = StateAt(out, pursuit->frame);
    EXPECT_NEAR(pursuit->facing, HeadingTo(*pursuit, player.player[0], player.player[1]), 64) << out;

    // Each swing a blow: its health falls by a blade's strength, to none at the third.
    std::vector<int32_t> healths;
    std::vector<size_t> blows;
    for (size_t i = 0; i < lines.size(); ++i)
        if (healths.empty() || lines[i].health != healths.back()) {
            healths.push_back(lines[i].health);
            if (healths.size() > 1) {
                EXPECT_GT(lines[i].frame, SWINGS.at(healths.size() - 2)) << "struck by that swing";
                blows.push_back(i);
            }
        }
    ASSERT_EQ(healths, (std::vector<int32_t>{full, full - 0x3000, full - 2 * 0x3000, 0})) << out;
    // It fights back: after each of the first two blows it goes into its attack.
    for (size_t b = 0; b + 1 < blows.size(); ++b)
        EXPECT_NE(std::find_if(lines.begin() + long(blows[b]), lines.begin() + long(blows[b + 1]),
                               [](const MonsterLine& m) { return m.state == ATTACK; }),
                  lines.begin() + long(blows[b + 1]))
            << "after the blow at frame " << lines[blows[b]].frame;
    // The player, struck by none of its blows, keeps full health and the drawn blade.
    for (const auto& [frame, health] : PlayerHealth(out))
        if (frame > SWINGS[0] && frame <= FINISH) {
            EXPECT_EQ(health, PLAYER_FULL) << "frame " << frame;
        }

    // Stunned from the third blow until the finish; then it lies shattered and is gone.
    for (size_t i = blows[2]; i < lines.size() && lines[i].frame <= FINISH; ++i)
        EXPECT_EQ(lines[i].state, STUNNED) << "frame " << lines[i].frame;
    const MonsterLine& last = lines.back();
    EXPECT_GT(last.frame, FINISH);
    EXPECT_EQ(last.state, DEAD) << out;
    EXPECT_EQ(last.death, DEATH_SHATTERED);
    EXPECT_LT(last.frame, 400) << "the shattered body ends";

    // Its body beside the player as the blows begin.
    EXPECT_GT(PixelsNear(run, CLOSE, IsMonsterPixel), 10);
}

} // namespace

// The camera's own position decides who is awake. The tracker, which senses the player through
// the wall, lies beyond its activation radius of the camera (and of the player) at the start: it
// sleeps at its intro while the camera is far, and wakes and goes for the player once the player
// walks past the wall's end and the camera behind them comes within the radius.
TEST(MonsterArea, AMonsterBeyondItsActivationRadiusOfTheStartWakesWhenThePlayerWalksUpToIt)
{
    constexpr int16_t RADIUS = 3000;
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_TRACKER}}};
    area.ghoulAwake = RADIUS;
    const AreaRun run(area, {250}, 260, "40:W:130");
    const std::string& out = run.r.out;
    ASSERT_GE(run.lines.size(), 20u) << out;
    size_t within = run.lines.size(), moved = run.lines.size();
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const MonsterLine& m = run.lines[i];
        const ViewLine view = ViewAt(out, m.frame);
        ASSERT_NE(view.frame, -1) << out;
        const double camera = std::hypot(std::hypot(view.camera[0] - m.position[0], view.camera[1] - m.position[1]),
                                         view.camera[2] - m.position[2]);
        if (within == run.lines.size() && camera < RADIUS)
            within = i;
        if (moved == run.lines.size() &&
            (m.position[0] != MONSTER_AREA_MONSTER_AT[0] || m.position[1] != MONSTER_AREA_MONSTER_AT[1]))
            moved = i;
    }
    ASSERT_GT(within, 5u) << "the camera far from it for a while at the start";
    ASSERT_LT(within, run.lines.size()) << "the camera came within its radius";
    ASSERT_LT(moved, run.lines.size()) << "woken, it went for the player";
    EXPECT_GE(moved, within) << "asleep at its intro while the camera was far";
    EXPECT_LE(run.lines[moved].frame - run.lines[within].frame, 40) << "woken soon after";
    EXPECT_EQ(run.lines[moved].target, MONSTER_AREA_PLAYER_INTRO) << "its target the player";
}

// The player walks up from the start, where a blow or two would knock them off the floor's edge
// behind them, to meet the monster with room behind them for the fight's knock-backs.
constexpr const char* FIGHT_AWAY_FROM_THE_EDGE = "20:W:35,20:A:35";

// A heavy ghoul: its blow's strength 64 x 256 takes 80000 of the player's health (x 20000 / 4096).
constexpr int8_t HEAVY_DAMAGE = 64;
constexpr int32_t HEAVY_BLOW = 80000;

// The tracker comes round the wall, drawn as it comes, and fights the player, who does not fight
// back: each blow takes a blow's worth of the player's health (a hurt body's slow drain aside), and
// the knock-back does not end the fight: it strikes again. When the material health is gone the
// player is thrown into the spectral plane with what a forced shift leaves, holds it through the
// shift's grace and recovers to the spectral plane's full health.
TEST(MonsterFight, AMonsterStrikesThePlayerBlowByBlowUntilTheirBodyFallsAndTheyAreThrownIntoTheSpectralPlane)
{
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_TRACKER}}};
    area.ghoulDamage = HEAVY_DAMAGE;
    constexpr int32_t COMING = 130;
    const AreaRun run(area, {COMING}, 1150, FIGHT_AWAY_FROM_THE_EDGE);
    const std::string& out = run.r.out;
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(out);
    ASSERT_GE(health.size(), 100u) << out;
    EXPECT_GT(health[0].second, PLAYER_FULL - 100) << "full, less a step's drain";

    const auto shifted = std::find_if(health.begin(), health.end(), [](const auto& h) { return h.second == PLAYER_SHIFTED; });
    ASSERT_NE(shifted, health.end()) << out;
    const size_t shift = size_t(shifted - health.begin());
    // The blows before it: falls of more than the drain between two lines, each a blow's worth,
    // struck by the monster beside the player in its attack.
    std::vector<size_t> blows;
    for (size_t i = 1; i < shift; ++i)
        if (health[i - 1].second - health[i].second > 1000)
            blows.push_back(i);
    ASSERT_EQ(blows.size(), 2u) << "two blows empty the material health";
    for (const size_t b : blows) {
        EXPECT_NEAR(health[b - 1].second - health[b].second, HEAVY_BLOW, 100) << "frame " << health[b].first;
        const std::vector<MonsterLine> monsters = MonstersAt(out, health[b].first);
        ASSERT_EQ(monsters.size(), 1u);
        EXPECT_EQ(monsters[0].state, ATTACK) << "frame " << health[b].first;
        const StateLine player = StateAt(out, health[b].first);
        EXPECT_LT(Distance(monsters[0], player.player[0], player.player[1]), 700) << "frame " << health[b].first;
    }
    EXPECT_LT(health[shift - 1].second, PLAYER_SPECTRAL_FULL) << "the material health gone";
    // The forced shift's grace, then the spectral recovery, up to full and no further.
    for (size_t j = shift; j < shift + 8 && j < health.size(); ++j)
        EXPECT_EQ(health[j].second, PLAYER_SHIFTED) << "frame " << health[j].first;
    for (size_t j = shift + 1; j < health.size(); ++j) {
        EXPECT_GE(health[j].second, health[j - 1].second) << "frame " << health[j].first;
        EXPECT_LE(health[j].second, PLAYER_SPECTRAL_FULL) << "frame " << health[j].first;
    }
    EXPECT_EQ(health.back().second, PLAYER_SPECTRAL_FULL);

    EXPECT_EQ(MonstersAt(out, COMING).at(0).state, PURSUE);
    EXPECT_GT(PixelsNear(run, COMING, IsMonsterPixel), 10);
}

// Where the player can die: the ghoul's blows throw them into the spectral plane, where the
// wraith, still while the world was material, wakes and hunts them. Its first blow takes a blow's
// worth of the spectral health; the next empties it: the body collapses at the spectral floor, what
// is left ebbs away, and the death takes the player out of the area to the underworld's first unit
// with the health a death leaves, which recovers from there.
TEST(MonsterFight, TheWraithHuntsThePlayerInTheSpectralPlaneAndTheirDeathTakesThemToTheUnderworld)
{
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_TRACKER}}};
    area.ghoulDamage = HEAVY_DAMAGE;
    area.wraith = true;
    constexpr int32_t COMING = 550;
    const AreaRun run(area, std::vector<int32_t>{COMING}, 900, FIGHT_AWAY_FROM_THE_EDGE);
    const std::string& out = run.r.out;
    const std::vector<MonsterLine> wraith = MonsterTrace(out, MONSTER_AREA_WRAITH_INTRO);
    const std::vector<std::pair<int32_t, int32_t>> health = PlayerHealth(out);
    ASSERT_GE(health.size(), 80u) << out;
    const auto shifted = std::find_if(health.begin(), health.end(), [](const auto& h) { return h.second == PLAYER_SHIFTED; });
    ASSERT_NE(shifted, health.end()) << out;
    const int32_t shiftFrame = shifted->first;

    // Still at its intro while the world is material; hunting once it is spectral.
    ASSERT_GE(wraith.size(), 20u) << out;
    for (const MonsterLine& m : wraith)
        if (m.frame < shiftFrame) {
            EXPECT_EQ(m.state, WATCH) << "frame " << m.frame;
            EXPECT_EQ(m.position[0], MONSTER_AREA_WRAITH_AT[0]) << "frame " << m.frame;
            EXPECT_EQ(m.target, 0) << "frame " << m.frame;
        }
    EXPECT_NE(std::find_if(wraith.begin(), wraith.end(),
                           [&](const MonsterLine& m) { return m.frame > shiftFrame && m.state == PURSUE; }),
              wraith.end())
        << out;

    // Its blow in the spectral plane, struck beside the player.
    const size_t shift = size_t(shifted - health.begin());
    size_t blow = shift + 1;
    while (blow < health.size() && health[blow - 1].second - health[blow].second <= 1000)
        ++blow;
    ASSERT_LT(blow, health.size()) << out;
    // Between the lines about it the spectral health also recovers, by up to a line's worth: 60 a
    // 30 Hz step over the ten 60 Hz frames from one line to the next.
    constexpr int32_t RECOVERY_PER_LINE = 300;
    const int32_t loss = health[blow - 1].second - health[blow].second;
    EXPECT_GE(loss, HEAVY_BLOW - RECOVERY_PER_LINE - 100) << "frame " << health[blow].first;
    EXPECT_LE(loss, HEAVY_BLOW + 100) << "frame " << health[blow].first;
    const auto striking = std::find_if(wraith.begin(), wraith.end(), [&](const MonsterLine& m) { return m.frame == health[blow].first; });
    ASSERT_NE(striking, wraith.end());
    EXPECT_EQ(striking->state, ATTACK);
    const StateLine player = StateAt(out, health[blow].first);
    EXPECT_LT(Distance(*striking, player.player[0], player.player[1]), 700);

    // The collapse: at the floor what is left ebbs away; then the death, out of the area.
    const auto ebbing = std::find_if(health.begin() + long(blow), health.end(),
                                     [](const auto& h) { return h.second >= 0 && h.second < SPECTRAL_FLOOR; });
    ASSERT_NE(ebbing, health.end()) << out;
    const auto dead = std::find_if(ebbing, health.end(), [](const auto& h) { return h.second == PLAYER_DEAD; });
    ASSERT_NE(dead, health.end()) << out;
    EXPECT_LE(dead->first - ebbing->first, 30) << "the floor ebbs away within a second";
    EXPECT_NE(StateAt(out, dead->first).unit, MONSTER_AREA_UNIT_ID) << "taken out of the area";
    EXPECT_TRUE(MonstersAt(out, dead->first).empty()) << "the area's monsters are left behind";
    for (auto h = dead + 1; h != health.end(); ++h) {
        EXPECT_GE(h->second, (h - 1)->second) << "frame " << h->first;
        EXPECT_LE(h->second, PLAYER_SPECTRAL_FULL) << "frame " << h->first;
    }
    EXPECT_GT(health.back().second, PLAYER_DEAD) << "recovering";

    // The wraith as it comes.
    EXPECT_GT(PixelsNear(run, COMING, IsMonsterPixel, MONSTER_AREA_WRAITH_INTRO), 10);
}
