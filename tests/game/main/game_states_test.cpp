// The end of a level on the layer under Xvfb: its fade and teardown, and the state each
// level-done code leads to; the menu state's frame and its hand-off to the display.
#include "game/main/game_states.h"

#include "game/main/game_display.h"
#include "game/main/game_main.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "engine/core/game_requests.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/frame_setup.h"
#include "tests/support/front_end_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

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

namespace {

// What the draw-done handler saw at each drawing of a menu frame: whether that drawing answered the
// hand-off, and the pixel of the frame's own page at a point of the title picture then.
struct DrawDoneSeen {
    bool answered;
    uint16_t pixel;
};
std::vector<DrawDoneSeen> s_seen;
constexpr int32_t PICTURE_X = 40, PICTURE_Y = 72;

void SeeDrawDone()
{
    const GameTracker* tracker = Game_GetTracker();
    uint16_t pixel = 0;
    Gpu_StoreImage(&pixel, PICTURE_X, DISPLAY_PAGE_HEIGHT * tracker->drawBuffer + PICTURE_Y, 1, 1);
    s_seen.push_back({Game_GetHandOff()->drawTimeTarget.load() != nullptr, pixel});
    Game_DrawSyncCallback();
}

// The hand-off the last menu frame made names this frame's page: it is answered once, by the
// frame's last drawing, when the page holds the title picture over the fill, so that the page
// switch never shows the fill colour alone.
TEST_F(GameStates, AMenuFrameIsHandedToTheDisplayOnlyOnceItsPictureIsDrawn)
{
    constexpr uint16_t FIRST = 0x7C00, SECOND = 0x03E0; // blue and green squares over a black fill
    const std::vector<uint8_t> tim = ScreenPicture_Write(FIRST, SECOND);
    GameStartFlags* flags = Game_GetStartFlags();
    flags->titlePicture = Mem_Alloc(uint32_t(tim.size()), MEM_TYPE_PICTURE);
    ASSERT_NE(flags->titlePicture, nullptr);
    std::memcpy(flags->titlePicture, tim.data(), tim.size());
    // As the menu's first frame leaves it: the upper page shown, the lower one drawn next and
    // named by the hand-off.
    Gpu_PutDisplayEnv(&tracker->displayEnvs[1]);
    Gpu_PutDisplayEnv(&tracker->displayEnvs[0]);
    tracker->drawBuffer = 1;
    Display_ApplyDrawEnvironment(Game_DrawEnv(1));
    Game_HandOffToDisplay(tracker);
    Game_SetState(GAME_STATE_MENU);
    Display_SetDrawDoneHandler(SeeDrawDone);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        s_seen.clear();
        Game_StateMenu(tracker);
        const auto answer =
            std::find_if(s_seen.begin(), s_seen.end(), [](const DrawDoneSeen& seen) { return seen.answered; });
        ASSERT_NE(answer, s_seen.end());
        EXPECT_EQ(answer->pixel, ScreenPicture_Colour(PICTURE_X, PICTURE_Y, FIRST, SECOND));
        EXPECT_EQ(answer - s_seen.begin(), std::ptrdiff_t(s_seen.size()) - 1) << "drawn after the answer";
    }
    Display_SetDrawDoneHandler(nullptr);
    Mem_Free(flags->titlePicture);
    flags->titlePicture = nullptr;
}

} // namespace
