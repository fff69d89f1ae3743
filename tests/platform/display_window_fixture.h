// A real window for the display paths' tests: the layer opened windowed with pillarboxing, the
// window's pixels read back, and the pictures the tests put in VRAM.
#pragma once

#include "platform/cradle/gpu.h"
#include "platform/cradle/window.h"
#include "platform/display_hooks.h"
#include "common/settings.h"
#include "tests/platform/cradle/layer_fixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

using Rgb = std::array<int, 3>;

// Within the few steps that the renderer's dithering adds to a 5-bit colour.
inline ::testing::AssertionResult Near(const Rgb& seen, const Rgb& wanted)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(seen[i] - wanted[i]) > 4)
            return ::testing::AssertionFailure()
                   << "(" << seen[0] << "," << seen[1] << "," << seen[2] << ") is not near (" << wanted[0] << ","
                   << wanted[1] << "," << wanted[2] << ")";
    return ::testing::AssertionSuccess();
}

// The window's pixel at (x, y), y counted from the top, from the picture not yet presented.
inline Rgb WindowPixel(int x, int y)
{
    int w = 0, h = 0;
    GR_GetWindowSize(&w, &h);
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

struct DisplayWindowTest : LayerTest {
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_PortSettings.displayMode = DISPLAY_WINDOWED;
        g_PortSettings.pillarboxing = 1;
        g_PortSettings.scaling = 0;
    }
    void TearDown() override
    {
        Display_ResetHooks();
        LayerTest::TearDown();
    }
};

// A 320 x 240 24-bit picture in VRAM whose quadrants are red, green, blue and white.
inline void Load24BitQuadrants(int32_t x, int32_t y)
{
    constexpr std::array<Rgb, 4> COLOURS = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}};
    std::vector<uint8_t> bytes(320 * 3 * 240);
    for (int row = 0; row < 240; row++)
        for (int column = 0; column < 320; column++) {
            const Rgb& c = COLOURS[(row >= 120) * 2 + (column >= 160)];
            for (int i = 0; i < 3; i++)
                bytes[(row * 320 + column) * 3 + i] = static_cast<uint8_t>(c[i]);
        }
    const GpuRect rect{static_cast<int16_t>(x), static_cast<int16_t>(y), 480, 240};
    Gpu_LoadImage(&rect, reinterpret_cast<const uint16_t*>(bytes.data()));
}

// The display at the top left of VRAM, as large as the engine's, drawn 1:2 into a 640 x 480 window.
inline void ShowDisplayAtOrigin(bool putDrawEnv)
{
    DisplayEnv display{};
    Gpu_SetDefaultDisplayEnv(&display, 0, 0, 320, 240);
    Gpu_PutDisplayEnv(&display);
    Gpu_PutDisplayEnv(&display);
    static DrawEnv env{};
    Gpu_SetDefaultDrawEnv(&env, 0, 0, 320, 240);
    if (putDrawEnv)
        Display_ApplyDrawEnvironment(&env);
}

// The window asked to keep its next presented picture, and that picture drawn again to be read.
inline void KeepNextPicture()
{
    GR_RequestCapture();
}
inline Rgb PresentedPixel(int x, int y)
{
    EXPECT_TRUE(GR_RedrawCapturedFrame());
    return WindowPixel(x, y);
}
