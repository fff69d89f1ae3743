// The real program on the synthetic game disc with -uncut: the restored content runs from the
// pad reading of every frame and says so once, and play goes on.
#include "tests/e2e/game_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MonsterUncut, TheOptionSaysItsPossessionOnceAndPlayGoesOn)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<std::string> arguments = AREA_UNDER1;
    arguments.push_back("-uncut");
    const ProcessResult r = game.Run(arguments, {}, "frame 120 ", AREA_RUN_SECONDS);
    ExpectClosedCleanly(r, game);
    EXPECT_EQ(CountOf(r.out, "[brenmoriat] -uncut: possession (aim, then Feed)\n"), 1u);
    EXPECT_EQ(r.out.find("Uncut_"), std::string::npos) << "no restored-content entry point says it is not built";
    ExpectInOrder(StateTrace(r.out), {"frame 100 mode 0 ", "frame 120 mode 0 "});
}

} // namespace
