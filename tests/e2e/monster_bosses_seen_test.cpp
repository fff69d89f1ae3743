// Every boss of the synthetic disc is seen from the player's start: in a frame captured soon after
// its fight unit is entered, the boss's body (the only green of its unit) fills part of the
// picture, neither hidden behind the player's body nor turned edge-on to the camera.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/boss_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int BOSS_RUN_SECONDS = 280;
constexpr int32_t SHOT_FRAME = 100; // once the unit's fade-in is over
// The plane-walking boss phases through the gate on its way to the player's start at that time:
// it is seen once it has come through.
constexpr int32_t PLANE_BOSS_SHOT_FRAME = 160;
constexpr int32_t LEAST_PIXELS = 400; // a few hundred pixels of a body at its distance

TEST(MonsterBossesSeen, EachBossIsInThePictureFromThePlayersStart)
{
    struct Case {
        const char* unit;
        bool bosses, roninSkinner, wallBoss;
    };
    const Case cases[] = {
        {BOSS_AREA_VAEL_UNIT, true, false, false},  {BOSS_AREA_SPIN_UNIT, true, false, false},
        {RONIN_AREA_UNIT, false, true, false},      {SKINNER_AREA_UNIT, false, true, false},
        {WALL_BOSS_AREA_UNIT, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        GameDiscOptions options;
        options.bosses = c.bosses;
        options.roninSkinnerBosses = c.roninSkinner;
        options.wallBoss = c.wallBoss;
        GameFolder game(options);
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const int32_t frame = std::string(c.unit) == SKINNER_AREA_UNIT ? PLANE_BOSS_SHOT_FRAME : SHOT_FRAME;
        const ProcessResult run =
            game.Run({"-area", c.unit, "-skipmenu", "-skiplogos"}, {{"BRENMORIAT_SHOT_FRAMES", std::to_string(frame)}},
                     "frame " + std::to_string(frame + 10) + " ", BOSS_RUN_SECONDS);
        ExpectClosedCleanly(run, game);
        const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
        ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << run.out;
        EXPECT_GE(BossPixels(shot), LEAST_PIXELS) << run.out;
    }
}

} // namespace
