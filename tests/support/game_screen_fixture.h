// A renderer test on the game's 512 x 240 screen: the window of that size, and the display and
// the draw area over VRAM's top-left 512 x 240, shown 1:1.
#pragma once

#include "tests/platform/cradle/renderer_fixture.h"

struct GameScreenTest : RendererTest {
    static constexpr int SCREEN_WIDTH = 512;
    static constexpr int SCREEN_HEIGHT = 240;

    GameScreenTest()
    {
        windowWidth = SCREEN_WIDTH;
        windowHeight = SCREEN_HEIGHT;
    }
    void SetUp() override
    {
        RendererTest::SetUp();
        if (HasFatalFailure())
            return;
        ShowDisplay(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        DrawArea(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
};
