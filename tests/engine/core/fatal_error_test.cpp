// The fatal-error screen on the test display: the frame's handlers are removed while the
// vertical-blank thread runs, and the message's band is drawn into VRAM.
#include "engine/core/fatal_error.h"

#include "game/main/game_display.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/core/memory_pool.h"
#include "platform/api/display.h"
#include "platform/pacing.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

std::atomic<int> s_vblankCalls;
std::atomic<int> s_drawDoneCalls;

void CountVBlank()
{
    ++s_vblankCalls;
}

void CountDrawDone()
{
    ++s_drawDoneCalls;
}

class FatalError : public LayerTest {
protected:
    void SetUp() override
    {
        Open(640, 480);
        Test_MapConsoleMemory();
        Mem_Init();
        tracker = Game_GetTracker();
        *tracker = {};
        Game_ResetDisplay();
        Game_LoopInit(tracker);
        Game_InitDisplayBuffers();
        tracker->displayEnvs = displays;
        s_vblankCalls = 0;
        s_drawDoneCalls = 0;
        Pace_StartVBlank();
    }
    void TearDown() override
    {
        Pace_StopVBlank();
        Display_ClearHandlers();
        Game_ResetDisplay();
        *tracker = {};
        LayerTest::TearDown();
    }
    GameTracker* tracker = nullptr;
    DisplayEnv displays[2] = {};
};

TEST_F(FatalError, HandlersStopAndTheMessageShowsOnAGreyBand)
{
    displays[0].display = {0, 0, 512, 240};
    displays[1].display = {0, 256, 512, 240};
    Display_SetVBlankHandler(CountVBlank);
    Display_SetDrawDoneHandler(CountDrawDone);
    for (int i = 0; i < 200 && s_vblankCalls.load() == 0; ++i)
        SDL_Delay(10);
    ASSERT_GT(s_vblankCalls.load(), 0);

    testing::internal::CaptureStdout();
    Debug_FatalError("cannot load %s", "under1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[brenmoriat] fatal error: cannot load under1\n");

    // Six vertical blanks later, no handler has been called again.
    const int calls = s_vblankCalls.load();
    SDL_Delay(100);
    EXPECT_EQ(s_vblankCalls.load(), calls);
    EXPECT_EQ(Display_SetVBlankHandler(nullptr), nullptr);
    EXPECT_EQ(Display_SetDrawDoneHandler(nullptr), nullptr);

    // One line of text: the band covers y 14 to 26 in grey 32, drawn first from the table's end.
    const PacketTag* table = tracker->orderingTable;
    const auto* band =
        HostPointerOf<uint32_t>(PacketTag_LinkAddress(PacketTag_Link(table[ORDERING_TABLE_ENTRIES - 1])));
    EXPECT_EQ(PacketTag_Length(band[0]), 5u);
    EXPECT_EQ(band[1], 0x28202020u);
    EXPECT_EQ(band[2], 14u << 16);
    EXPECT_EQ(band[3], 14u << 16 | 511);
    EXPECT_EQ(band[4], 26u << 16);
    EXPECT_EQ(band[5], 26u << 16 | 511);
    // The message's characters follow at the table's head.
    EXPECT_NE(PacketTag_Link(table[0]), PACKET_END_LINK);
}

} // namespace
