// The end of a level on the layer under Xvfb: its fade and teardown, and the state each
// level-done code leads to.
#include "game/main/game_states.h"

#include "game/main/game_display.h"
#include "game/main/game_main.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/frame_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

struct GameStates : LayerTest {
    GameTracker* tracker = nullptr;

    void SetUp() override
    {
        Open(512, 240);
        if (HasFatalFailure())
            return;
        FrameSetup_ResetEngine();
        Game_ResetLoop();
        Game_ResetStart();
        tracker = Game_GetTracker();
        Game_LoopInit(tracker);
        Game_DisplayInit();
    }
    void TearDown() override
    {
        Game_ResetDisplay();
        Game_ResetLoop();
        Game_SetState(GameState{});
        Stream_ClearUnits();
        *Game_GetTracker() = {};
        LayerTest::TearDown();
    }
};

// The game loop's blocks, made once in their order; the intro filter starts empty.
TEST_F(GameStates, TheGameLoopBlocksAreMadeInTheirOrder)
{
    const uintptr_t blocks[] = {
        reinterpret_cast<uintptr_t>(tracker->instanceList),    reinterpret_cast<uintptr_t>(tracker->instancePool),
        reinterpret_cast<uintptr_t>(tracker->orderingTable),   reinterpret_cast<uintptr_t>(tracker->introFilter),
        reinterpret_cast<uintptr_t>(tracker->terrainWorkArea), reinterpret_cast<uintptr_t>(tracker->plannerBlock),
        reinterpret_cast<uintptr_t>(tracker->pathBlock),       reinterpret_cast<uintptr_t>(tracker->objectTracker)};
    const bool down = blocks[1] < blocks[0];
    for (size_t i = 0; i < std::size(blocks); ++i) {
        ASSERT_NE(blocks[i], 0u) << i;
        EXPECT_EQ((reinterpret_cast<const MemBlockHeader*>(blocks[i]) - 1)->type, MEM_TYPE_GAME_LOOP) << i;
        if (i > 0) {
            EXPECT_EQ(blocks[i] < blocks[i - 1], down) << i;
        }
    }
    const auto* filter = static_cast<const uint8_t*>(tracker->introFilter);
    EXPECT_TRUE(std::all_of(filter, filter + GAME_INTRO_FILTER_SIZE, [](uint8_t b) { return b == 0; }));
}

TEST_F(GameStates, EachLevelDoneCodeLeadsToItsState)
{
    const struct {
        int16_t code;
        GameState state;
        int32_t introRow; // -1: left as it was
    } cases[] = {
        {GAME_LEVEL_TO_MENU, GAME_STATE_MENU_INIT, -1},
        {GAME_LEVEL_FINISHED, GAME_STATE_INTRO, INTRO_END_ROW},
        {GAME_LEVEL_CHANGE, GAME_STATE_START_LEVEL, -1},
        {GAME_LEVEL_RELOAD, GAME_STATE_START_LEVEL, -1},
        {9, GAME_STATE_START_LEVEL, -1},
    };
    for (const auto& c : cases) {
        Game_ResetLoop();
        Game_SetState(GAME_STATE_PLAY);
        tracker->levelDone = c.code;
        Game_EndLevel(tracker);
        EXPECT_EQ(Game_GetState(), c.state) << c.code;
        EXPECT_EQ(Game_GetLoop()->introRow, c.introRow) << c.code;
    }
}

} // namespace
