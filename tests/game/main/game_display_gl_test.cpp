// Frames of the frame display drawn by the layer under Xvfb and read back from the window
// captures: the letterbox bars and a screen fade over a grey scene.
#include "game/main/game_display.h"

#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "platform/api/gpu.h"
#include "common/settings_record.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/frame_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t s_now;

uint32_t FakeTime()
{
    return s_now += 33;
}

struct GameDisplayGl : CaptureTest {
    GameTracker* tracker = nullptr;
    GameTimeSource previousSource = nullptr;
    int32_t savedLimit = 0;

    void SetUp() override
    {
        OpenCapturing("3,5,6,7", 512, 240);
        if (HasFatalFailure())
            return;
        FrameSetup_ResetEngine();
        previousSource = Game_SetTimeSource(FakeTime);
        savedLimit = g_PortSettings.fpsLimit;
        g_PortSettings.fpsLimit = 60;
        tracker = Game_GetTracker();
        Game_LoopInit(tracker);
        Game_InitDisplayBuffers();
        Gpu_SetDisplayMask(1);
    }
    void TearDown() override
    {
        Game_SetTimeSource(previousSource);
        g_PortSettings.fpsLimit = savedLimit;
        Game_ResetDisplay();
        Stream_ClearUnits();
        *Game_GetTracker() = {};
        CaptureTest::TearDown();
    }

    // A frame as Game_Process gives it to the display: the buffers swapped, a grey quad over the
    // screen from x0 to x1, then Game_Display.
    void Frame(uint32_t x0 = 0, uint32_t x1 = 512)
    {
        Game_SwapPrimBuffers(tracker);
        uint32_t* quad = Game_AllocPrims(1);
        const uint32_t y = static_cast<uint32_t>(240) << 16;
        const uint32_t words[] = {5u << 24, 0x28C8C8C8, x0, x1, y | x0, y | x1};
        std::copy(std::begin(words), std::end(words), quad);
        Gpu_AddPrimitive(&tracker->orderingTable[100], quad);
        Game_Display(tracker);
    }
};

int Red(uint32_t pixel)
{
    return static_cast<int>(pixel >> 16 & 0xFF);
}

TEST_F(GameDisplayGl, LetterboxBarsCoverTheTopAndBottom)
{
    tracker->letterboxColour = 0x0000F8; // red in the packet's byte order
    Game_SetLetterbox(1);
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_EQ(ShotPixel(3, 256, 10), 0xF80000u);
    EXPECT_EQ(ShotPixel(3, 256, 229), 0xF80000u);
    EXPECT_EQ(ShotPixel(3, 256, 120), 0xC8C8C8u);
    EXPECT_EQ(ShotPixel(3, 256, 31), 0xC8C8C8u);
}

TEST_F(GameDisplayGl, FadeDarkensTheSceneStepByStep)
{
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_EQ(ShotPixel(3, 256, 120), 0xC8C8C8u);
    // Held at level 30 x 255 / 30 = 255 while no step completes: the scene subtracted to black.
    Game_SetScreenFade(30, 30, FADE_KIND_SCREEN);
    for (int frame = 4; frame <= 6; ++frame)
        Frame();
    EXPECT_EQ(ShotPixel(6, 256, 120), 0x000000u);
    // Half way: 15 x 255 / 30 = 127 taken from 200.
    Game_SetScreenFade(15, 30, FADE_KIND_SCREEN);
    Frame();
    const int red = Red(ShotPixel(7, 256, 120));
    EXPECT_GE(red, 64);
    EXPECT_LE(red, 80);
}

TEST_F(GameDisplayGl, PausedFramesShowTheFrozenFrameBehindTheirOwnPackets)
{
    for (int32_t buffer = 0; buffer < 2; ++buffer)
        Game_FillPacket(buffer)[1] = 0x020000F8; // a red clear: the frozen scene's first packet
    Frame();
    Frame();
    tracker->pads[0].pressed = tracker->pads[0].held = BUTTON_START;
    Game_PadAndPause(tracker);
    ASSERT_EQ(tracker->gameMode, GAME_MODE_PAUSE);
    // The pause menu's stand-in moves between the halves, so that a buffer left uncleared
    // would still show its last frame's half.
    Frame(256, 512);
    Frame(0, 256);
    Frame(0, 256);
    Frame(256, 512);
    EXPECT_FALSE(Game_CaptureRequested());
    ASSERT_NE(tracker->frozenFirst, nullptr);
    // Two later frames, one in each buffer: the frozen clear under each frame's own packets.
    EXPECT_EQ(ShotPixel(5, 100, 120), 0xC8C8C8u);
    EXPECT_EQ(ShotPixel(5, 400, 120), 0xF80000u);
    EXPECT_EQ(ShotPixel(6, 100, 120), 0xF80000u);
    EXPECT_EQ(ShotPixel(6, 400, 120), 0xC8C8C8u);
}

} // namespace
