// A clean GPU state for each test: console memory mapped, no splits, a full-VRAM draw area
// drawn off screen, a zero display, sub-pixel placement and filtering off, no bound texture.
#pragma once

#include "platform/cradle/cradle.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/render_switches.h"
#include "common/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

class GpuTest : public testing::Test {
protected:
    void SetUp() override
    {
        Test_MapConsoleMemory();
        // Drawing happens inside an open frame, as in the game: opening one resets the splits.
        Cradle_BeginFrame();
        g_PortSettings.pgxp = 0;
        g_GrSwitches.filtering = 0;
        DrawEnv env{};
        env.clip = {0, 0, VRAM_WIDTH, VRAM_HEIGHT};
        Gpu_PutDrawEnv(&env);
        // Twice: the second put of the same buffer makes it the presented one whatever came before.
        const DisplayEnv display{};
        Gpu_PutDisplayEnv(&display);
        Gpu_PutDisplayEnv(&display);
        Gpu_SetDisplayMask(1);
        ParsePrimitive(arena.Packet({0xB1000000, 0})); // unbind any RGBA texture
        GR_ClearVramFeedback();
        GR_ResetSplits();
        GR_ForgetDrawWarnings();
        arena.Reset();
        g_VramCopy.pixels.fill(0);
        g_VramCopy.dirty = false;
    }
    // No split or binding of a made-up texture name is left for a test that draws with GL.
    void TearDown() override
    {
        ParsePrimitive(arena.Packet({0xB1000000, 0}));
        GR_ResetSplits();
    }

    // Walks the chain in list mode and returns what was logged meanwhile.
    static std::string Walk(const uint32_t* chain)
    {
        testing::internal::CaptureStdout();
        ParsePrimitivesLinkedList(chain, 0);
        return testing::internal::GetCapturedStdout();
    }

    // A display buffer of the usual 512 x 240 at row y.
    static DisplayEnv DisplayBuffer(int32_t y)
    {
        DisplayEnv env{};
        Gpu_SetDefaultDisplayEnv(&env, 0, y, 512, 240);
        return env;
    }
    static uint16_t Vram(int32_t x, int32_t y) { return g_VramCopy.pixels[y * VRAM_WIDTH + x]; }
    static const GrVertex& Vertex(uint32_t i) { return GR_GetVertices()[i]; }
    static const DrawSplit& Split(int32_t i) { return GR_GetSplits()[i]; }

    PacketArena arena;
};
