// A tour on the players' disc as a new player makes it: New game from the main menu, then from
// under1's start ahead through under2 into under3, right from there through every room of the
// chain on that side (modmon1, the swimmers' pools, mons1, the hunters' rooms, burrow1) into
// possess1, and straight back through them all, out over hunt2's far edge into ronin2 and back on
// the way, and on over under3's other side through the bosses' arenas into crawl1, pulling boss2's
// lever on the way (which defeats the spinning boss, as a player wins that fight) and out over
// boss2's far edge into ronin1 and back (where the sun takes the circling boss), and from crawl1
// back through the arenas, under3 and under2 to under1. Each crossing drops the unit two behind
// and the pool's compaction slides the units after it down over its block, again and again; the
// run must go on without a fault, the player in the unit the walk expects, the held-pointer check
// finding nothing left in a freed block after each crossing, and the entered units' instances
// processed (under3's riding platform stepping its path whenever the player is there).
//
// The walk keys go where the camera looks: Q (Look Right) and E (Look Left) turn it, by about 15.5
// of the 4096 units of a turn for each frame held past the first two, and W walks where it looks.
// A long turn while standing (Q for 134 frames, half a turn) sends the walk back the way it came;
// the walk back toward the camera (S) would swing the camera round as the player came up to it.
// The fixed step makes every frame of the run the same on any machine, so the turns are counted to
// the frame: each one, held for these frames, leaves the walk running straight along the rooms.
#include "tests/e2e/game_run.h"
#include "tests/support/boss_area.h"
#include "tests/support/ronin_skinner_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t PLATFORM_INTRO = 302;

// The runs of the state lines' units in order, from the birth on: {unit, first frame, last frame}.
struct Stay {
    int32_t unit, first, last;
};
std::vector<Stay> Stays(const std::string& out)
{
    std::vector<Stay> stays;
    for (const int32_t frame : StateFrames(out)) {
        const int32_t unit = StateAt(out, frame).unit;
        if (unit <= 0)
            continue;
        if (stays.empty() || stays.back().unit != unit)
            stays.push_back({unit, frame, frame});
        stays.back().last = frame;
    }
    return stays;
}

// The units the tour walks through, by id, in order: under1 to under3 (1-3), modmon1 (40), swim1
// to swim3 (41-43), mons1 (20), hunt1 (21), hunt2 (14), burrow1 (22), possess1 (13), back to
// hunt2, out to ronin2 (62) and back, on the same way to under3, then boss1 (11), boss2 (12), out
// to ronin1 (60) and back, walfight1 (9) and crawl1 (30), and back through walfight1, boss2, boss1,
// under3 and under2 to under1.
const std::vector<int32_t> TOUR_UNITS = {1,  2,  3,  40, 41, 42, 43, 20, 21, 14, 22, 13, 22, 14, 62, 14, 21, 20,
                                         43, 42, 41, 40, 3,  11, 12, 60, 12, 9,  30, 9,  12, 11, 3,  2,  1};
constexpr int32_t TOUR_LAST_FRAME = 7190;
constexpr int32_t SPIN_BOSS_UNIT = 12, RONIN_UNIT = 60;
constexpr int32_t MONSTER_DEAD = 23; // a monster's state once it has died

// The tour's keys by presented frame: the menu and the walk out to possess1, the half turn there,
// then from frame 2260 one press after another (each held so long, the next pressed so many frames
// after it ends; a turn while walking pressed so many frames into the walk and held so long).
std::string TourKeys()
{
    struct Press {
        const char* key;
        int32_t frames, gap;
        int32_t turnAt = 0, turnFrames = 0; // Q (Look Right) held while the walk goes on
    };
    static const Press BACK[] = {
        {"W", 452, 10}, // back over possess1's and burrow1's left edges to the middle of hunt2
        {"Q", 66, 10},  // a quarter turn right: the far edge ahead
        {"W", 150, 10}, // over it into ronin2, a step in, short of the rift
        {"Q", 129, 10}, // half a turn
        {"W", 150, 10}, // back into hunt2, to where the walk turned
        {"Q", 66, 10},  // a quarter turn right: the way back again
        // On over every left edge to under3, through boss1 into boss2, a short walk past its start
        // to just before its lever (beside the way, beyond the spinning boss's sweep), which stands
        // ahead and a little to the right then: a lever is worked from within a quarter turn of
        // facing it.
        {"W", 1385, 10},
        // The lever pulled (V held): the arena's event defeats the boss. Held a while, at the lever:
        // the spin the boss began as the player came by its start still ends in a strike that
        // sweeps the way on.
        {"V", 100, 10},
        {"Q", 66, 10}, // a quarter turn right: boss2's far edge ahead
        // Over it into ronin1 and on over its sunlit threshold: the circling boss comes at the
        // player, who is out of its reach beyond the threshold, and the sun takes it.
        {"W", 307, 10},
        {"Q", 134, 10}, // half a turn
        {"W", 305, 10}, // back into boss2, to the lever's side
        {"Q", 66, 10},  // a quarter turn right: the way on again
        {"W", 335, 11}, // on through walfight1 into crawl1
        {"Q", 134, 10}, // half a turn
        // Back over every right edge to under3, where the walk turns a quarter right (so that the
        // brute, which hunts a player who stands there, never comes near), over its near edge and
        // straight on through under2 into under1.
        {"W", 900, 10, 663, 66},
    };
    std::string keys = "150:Return:2,250:Return:2,320:W:250,575:Q:32,615:W:1485,720:Q:37,2110:Q:134";
    int32_t at = 2260;
    for (const Press& press : BACK) {
        keys += "," + std::to_string(at) + ":" + press.key + ":" + std::to_string(press.frames);
        if (press.turnFrames)
            keys += "," + std::to_string(at + press.turnAt) + ":Q:" + std::to_string(press.turnFrames);
        at += press.frames + press.gap;
    }
    return keys;
}

TEST(AreaTour, ANewGameWalksThereAndBackOverTheCrossingsWhileThePoolMovesTheUnits)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // Return on the title and on New game; ahead (W) through under1 to the door of under2; the
    // camera turned right by an eighth (Q), on (W) over under2's far edge and across under3 to
    // its right edge, turned by another eighth on the way, so that the walk runs straight ahead
    // over each room's right edge into possess1; there, a step in, half a turn standing (Q), and
    // back (W), with the way out to ronin2 and back on it, the lever of boss2 pulled on the way on,
    // and the way back from crawl1 to under1 (TourKeys). The lever is watched.
    const ProcessResult r = game.Run({"-skiplogos"},
                                     {{"BRENMORIAT_KEYS", TourKeys()},
                                      {"BRENMORIAT_POINTERCHECK", "1"},
                                      {"BRENMORIAT_STATEWATCH", std::to_string(BOSS_AREA_SPIN_LEVER_INTRO)}},
                                     "frame " + std::to_string(TOUR_LAST_FRAME) + " ", 300, TOUR_LAST_FRAME + 500);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] level under1: unit 1, player born\n"});
    EXPECT_EQ(r.out.find(" in a freed block"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" in a block of type"), std::string::npos) << r.out;

    const std::vector<Stay> stays = Stays(r.out);
    std::vector<int32_t> units;
    for (const Stay& stay : stays)
        units.push_back(stay.unit);
    ASSERT_EQ(units, TOUR_UNITS) << r.out;
    EXPECT_GE(stays.back().last, TOUR_LAST_FRAME - 10) << "the run ended early";
    // No blow and no fall on the way: the walk keeps to the floors, out of the brute's and the
    // circling boss's reach, and the spinning boss, its lever pulled on the first pass, strikes at no
    // one on the second.
    for (const int32_t frame : StateFrames(r.out)) {
        const StateLine state = StateAt(r.out, frame);
        if (state.unit > 0) {
            ASSERT_GE(state.player[2], 0) << "below the floor at frame " << frame;
        }
    }
    EXPECT_TRUE(BlowsBeyondDrain(r.out, stays.front().first, stays.back().last).empty());

    // The lever pulled on in the first stay in boss2.
    const auto boss2 =
        std::find_if(stays.begin(), stays.end(), [](const Stay& stay) { return stay.unit == SPIN_BOSS_UNIT; });
    ASSERT_NE(boss2, stays.end());
    bool pulled = false;
    for (int32_t frame = boss2->first; frame <= boss2->last; frame += 10) {
        const PlayerLine line = PlayerAt(r.out, frame);
        pulled = pulled || (line.hasWatch && line.watchAnimation == GAME_DISC_LEVER_ON);
    }
    EXPECT_TRUE(pulled) << r.out;

    // The circling boss dead in the stay in ronin1: the sun took it.
    const auto ronin1 =
        std::find_if(stays.begin(), stays.end(), [](const Stay& stay) { return stay.unit == RONIN_UNIT; });
    ASSERT_NE(ronin1, stays.end());
    const std::vector<MonsterLine> circling = MonsterTrace(r.out, RONIN_AREA_BOSS_INTRO);
    EXPECT_TRUE(std::any_of(circling.begin(), circling.end(), [&](const MonsterLine& line) {
        return line.state == MONSTER_DEAD && line.frame >= ronin1->first && line.frame <= ronin1->last;
    })) << r.out;

    // One check at the birth and one after each crossing, in the unit entered, each clean.
    // (The checks before the birth, in no unit, are the front end's.)
    std::vector<PointerCheck> checks = PointerChecks(r.out);
    std::erase_if(checks, [](const PointerCheck& check) { return check.unit <= 0; });
    ASSERT_EQ(checks.size(), stays.size()) << r.out;
    for (size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE("check at frame " + std::to_string(checks[i].frame));
        EXPECT_EQ(checks[i].unit, stays[i].unit);
        EXPECT_LE(checks[i].frame, stays[i].first);
        EXPECT_EQ(checks[i].bad, 0);
    }

    // Each stay in under3 steps the platform's path.
    int32_t under3 = 0;
    for (const Stay& stay : stays) {
        if (stay.unit != 3)
            continue;
        ++under3;
        SCOPED_TRACE("under3 from frame " + std::to_string(stay.first));
        std::map<int32_t, int32_t> xs; // frame -> the platform's x
        for (int32_t frame = stay.first; frame <= stay.last; frame += 10)
            if (const MovingLine::Path* path = MovingAt(r.out, frame).FindPath(PLATFORM_INTRO))
                xs[frame] = path->position[0];
        ASSERT_GE(xs.size(), 3u) << r.out;
        EXPECT_NE(xs.begin()->second, xs.rbegin()->second);
    }
    EXPECT_EQ(under3, 3);
}

// The lines of a run that say what it did frame by frame, up to the state line of that frame:
// the state lines with the engine's clock (which steps with the presented frames), the view,
// player, moving and monster lines, the key presses and the held-pointer checks.
std::string FrameTraceUpTo(const std::string& out, int32_t last)
{
    static const char* const KINDS[] = {"[state] ",
                                        "[view] ",
                                        "[player] ",
                                        "[moving] ",
                                        "[monster] ",
                                        "[brenmoriat] key ",
                                        "[brenmoriat] held pointers: "};
    const std::string end = " frame " + std::to_string(last) + " ";
    std::string trace;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (std::none_of(std::begin(KINDS), std::end(KINDS),
                         [&](const char* kind) { return line.rfind(kind, 0) == 0; }))
            continue;
        trace += line + "\n";
        if (line.rfind("[state] ", 0) == 0 && line.find(end) != std::string::npos)
            break;
    }
    return trace;
}

// On the fixed step a run shows the same frames however busy the machine is: three new games
// side by side (each loading the machine for the others), through the menu and the new game's
// movie, then ahead over four crossings (under1 to under2, under3, modmon1 and swim1), each
// loading the units beyond, give the same trace to the frame, the engine's clock with it.
TEST(AreaTour, NewGamesSideBySideWalkOverTheCrossingsFrameForFrame)
{
    constexpr int RUNS = 3;
    constexpr int32_t LAST = 900;
    std::vector<std::unique_ptr<GameFolder>> games;
    for (int i = 0; i < RUNS; ++i) {
        games.push_back(std::make_unique<GameFolder>(GameDisc_PlayerDisc()));
        games.back()->SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    }
    std::vector<ProcessResult> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i)
        runs.emplace_back([&, i] {
            results[i] =
                games[i]->Run({"-skiplogos"},
                              {{"BRENMORIAT_KEYS", "150:Return:2,250:Return:2,320:W:250,575:Q:32,615:W:400,720:Q:37"},
                               {"BRENMORIAT_POINTERCHECK", "1"}},
                              "frame " + std::to_string(LAST) + " mode ", 300, LAST + 100);
        });
    for (std::thread& run : runs)
        run.join();
    const std::string first = FrameTraceUpTo(results[0].out, LAST);
    // The walk came into swim1 (the trace's last state line is that of the last frame).
    ASSERT_NE(first.find(" frame " + std::to_string(LAST) + " "), std::string::npos) << results[0].out;
    ASSERT_EQ(StateAt(results[0].out, LAST).unit, 41) << results[0].out;
    for (int i = 1; i < RUNS; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_EQ(FrameTraceUpTo(results[i].out, LAST), first);
    }
}

} // namespace
