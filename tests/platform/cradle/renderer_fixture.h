// The layer opened on the test display for one renderer test, with packets drawn through the whole
// path (ordering table, parser, splits, GL) and read back from the window, the VRAM texture or
// the VramCopy. Dithering, filtering, pillarboxing and sub-pixel placement start off.
#pragma once

#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "common/settings.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/gl_probe.h"
#include "tests/support/gpu_packets.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

struct RendererTest : LayerTest {
    int windowWidth = 320;
    int windowHeight = 240;
    PacketArena arena;

    void SetUp() override
    {
        Test_MapConsoleMemory();
        g_GrSwitches = {0, 0, 0, 0};
        g_PortSettings.pgxp = 0;
        ParsePrimitive(arena.Packet({0xB1000000, 0})); // no bound RGBA texture
        GR_ResetSplits();
        Open(windowWidth, windowHeight);
        if (HasFatalFailure())
            return;
        TestGl_WatchErrors();
        Gpu_SetDisplayMask(1);
        GR_ClearVramFeedback();
        GR_ForgetDrawWarnings();
        arena.Reset();
        g_VramCopy.pixels.fill(0);
        g_VramCopy.dirty = true;
        ShowDisplay(0, 0, 320, 240);
        DrawArea(0, 0, 320, 240);
    }
    void TearDown() override
    {
        for (const std::string& error : TestGl_TakeErrors())
            ADD_FAILURE() << "GL error: " << error;
        LayerTest::TearDown();
    }

    // Puts the display environment twice, so that it is the presented one whatever came before.
    static void ShowDisplay(int x, int y, int w, int h)
    {
        DisplayEnv display{};
        Gpu_SetDefaultDisplayEnv(&display, x, y, w, h);
        Gpu_PutDisplayEnv(&display);
        Gpu_PutDisplayEnv(&display);
    }
    // A default draw environment over the rectangle, drawn on the display unless asked otherwise.
    static void DrawArea(int x, int y, int w, int h, bool onDisplay = true)
    {
        DrawEnv env{};
        Gpu_SetDefaultDrawEnv(&env, x, y, w, h);
        env.drawOnDisplay = onDisplay ? 1 : 0;
        Gpu_PutDrawEnv(&env);
    }
    // An ordering table holding the packets, drawn in the order given.
    void DrawTable(std::initializer_list<uint32_t*> packets)
    {
        const int32_t n = static_cast<int32_t>(packets.size()) + 1;
        PacketTag* table = arena.Table(n);
        int32_t entry = n - 1;
        for (uint32_t* packet : packets)
            Gpu_AddPrimitive(&table[entry--], packet);
        Gpu_DrawOrderingTable(&table[n - 1]);
    }
    // Frames of the same drawing, as many as the read-back ring needs for the first frame's
    // picture to reach the VramCopy.
    template <typename Draw> void DrawFramesIntoVram(Draw draw)
    {
        for (int frame = 0; frame <= READBACK_RING_SIZE; frame++) {
            Cradle_BeginFrame();
            draw();
            Cradle_EndFrame();
        }
    }
    static void LoadVram(int x, int y, const std::vector<uint16_t>& pixels)
    {
        const GpuRect rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(pixels.size()), 1};
        Gpu_LoadImage(&rect, pixels.data());
    }
    static uint16_t Vram(int x, int y) { return g_VramCopy.pixels[static_cast<size_t>(y) * VRAM_WIDTH + x]; }

    // Packets as the engine writes them.
    uint32_t* Fill(uint8_t r, uint8_t g, uint8_t b, int x, int y, int w, int h)
    {
        return arena.Packet({PacketColour(0x02, r, g, b), PacketXY(x, y), PacketXY(w, h)});
    }
    uint32_t* Tile(uint32_t code, uint32_t colour, int x, int y, int w = 0, int h = 0)
    {
        if (code == 0x60)
            return arena.Packet({code << 24 | colour, PacketXY(x, y), PacketXY(w, h)});
        return arena.Packet({code << 24 | colour, PacketXY(x, y)});
    }
    // An axis-aligned quad: vertices top-left, top-right, bottom-left, bottom-right.
    uint32_t* FlatQuad(uint32_t code, uint32_t colour, int x0, int y0, int x1, int y1)
    {
        return arena.Packet(
            {code << 24 | colour, PacketXY(x0, y0), PacketXY(x1, y0), PacketXY(x0, y1), PacketXY(x1, y1)});
    }
    // A textured quad mapping texels (u0, v0)-(u1, v1) of the page onto (x0, y0)-(x1, y1).
    uint32_t* TexturedQuad(uint32_t code, uint32_t page, uint32_t clut, int x0, int y0, int x1, int y1, int u0, int v0,
                           int u1, int v1, uint32_t colour = 0x808080)
    {
        return arena.Packet({code << 24 | colour, PacketXY(x0, y0), PacketUV(u0, v0, clut), PacketXY(x1, y0),
                             PacketUV(u1, v0, page), PacketXY(x0, y1), PacketUV(u0, v1), PacketXY(x1, y1),
                             PacketUV(u1, v1)});
    }
    uint32_t* DrawMode(uint32_t page) { return arena.Packet({0xE1000000 | (page & 0x3FF)}); }
};

constexpr uint32_t PAGE_X = 640; // texture page 10
constexpr uint32_t PAGE_4BIT = 10;
constexpr uint32_t PAGE_8BIT = 10 | 1 << 7;
constexpr uint32_t PAGE_16BIT = 10 | 2 << 7;

constexpr uint16_t Grey15(int level)
{
    return static_cast<uint16_t>(level | level << 5 | level << 10);
}
