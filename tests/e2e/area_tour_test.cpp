// A tour on the players' disc as a new player makes it: New game from the main menu, then ahead
// from under1's start through under2 into under3, back through under2 into under1, and ahead again
// into under3. Each crossing drops the unit two behind and the pool's compaction slides the units
// after it down over its block, again and again; the run must go on without a fault, the player in
// the unit the walk expects, the held-pointer check finding nothing left in a freed block after
// each crossing, and the entered units' instances processed (under3's riding platform stepping its
// path whenever the player is there).
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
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

// The held-pointer check's summary lines: {frame, unit, bad}.
struct PointerCheck {
    int32_t frame, unit, bad;
};
std::vector<PointerCheck> PointerChecks(const std::string& out)
{
    std::vector<PointerCheck> checks;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        PointerCheck check{};
        int32_t held = 0;
        if (std::sscanf(line.c_str(), "[brenmoriat] held pointers: frame %d unit %d: %d held, %d bad", &check.frame,
                        &check.unit, &held, &check.bad) == 4 &&
            check.unit > 0)
            checks.push_back(check);
    }
    return checks;
}

TEST(AreaTour, ANewGameWalksThereAndBackOverTheCrossingsWhileThePoolMovesTheUnits)
{
    GameFolder game(GameDisc_PlayerDisc());
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // Return on the title and on New game; ahead (W) into under3, where the platform's ride stops
    // the walk; back (S: the player turns to the camera) into under1; ahead again into under3.
    const ProcessResult r = game.Run({"-skiplogos"},
                                     {{"BRENMORIAT_KEYS", "150:Return:2,250:Return:2,320:W:330,700:S:420,1150:W:330"},
                                      {"BRENMORIAT_POINTERCHECK", "1"}},
                                     "frame 1600 ", 300);
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {"[brenmoriat] level under1: unit 1, player born\n"});
    EXPECT_EQ(r.out.find(" in a freed block"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" in a block of type"), std::string::npos) << r.out;

    const std::vector<Stay> stays = Stays(r.out);
    std::vector<int32_t> units;
    for (const Stay& stay : stays)
        units.push_back(stay.unit);
    ASSERT_EQ(units, (std::vector<int32_t>{1, 2, 3, 2, 1, 2, 3})) << r.out;
    EXPECT_GE(stays.back().last, 1590) << "the run ended early";

    // One check at the birth and one after each crossing, in the unit entered, each clean.
    const std::vector<PointerCheck> checks = PointerChecks(r.out);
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
    EXPECT_EQ(under3, 2);
}

} // namespace
