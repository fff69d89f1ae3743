// Packets drawn through the whole path (ordering table, parser, splits, GL under Mesa's software
// OpenGL) into VRAM and read back, compared with what the console's rules give: 15-bit colours,
// CLUT decoding, semi-transparency rates, the mask bit, dithering, the stencil rule, off-screen
// drawing and the copies back into the VramCopy.
#include "tests/platform/cradle/renderer_fixture.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t RED = 0x0000FF; // colour words: r bits 0-7, g 8-15, b 16-23
constexpr uint32_t GREEN = 0x00FF00;
constexpr uint32_t BLUE = 0xFF0000;
constexpr uint16_t VRAM_RED = 0x001F;
constexpr uint16_t VRAM_GREEN = 0x03E0;
constexpr uint16_t VRAM_BLUE = 0x7C00;
constexpr uint16_t BACKGROUND = 8 << 10; // the fill (0, 0, 64) as a VRAM pixel

// The console's dither offsets, [VRAM y & 3][VRAM x & 3].
constexpr int DITHER[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

using RendererPathTest = RendererTest;

TEST_F(RendererPathTest, FlatQuadsCoverTheirRectangleAndTrianglesThePixelCentresInside)
{
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), FlatQuad(0x28, RED, 10, 10, 26, 20),
                   arena.Packet({0x20 << 24 | GREEN, PacketXY(40, 10), PacketXY(71, 10), PacketXY(40, 34)})});
        // The vertex colour itself.
        EXPECT_EQ(TestGl_WindowPixel(10, 10), 0xFF0000u);
    });
    for (int y = 8; y < 22; y++)
        for (int x = 8; x < 28; x++) {
            const bool inside = x >= 10 && x < 26 && y >= 10 && y < 20;
            ASSERT_EQ(Vram(x, y), inside ? VRAM_RED : BACKGROUND) << x << ", " << y;
        }
    // Sampled at pixel centres; no centre of this triangle lies on an edge.
    int covered = 0;
    for (int y = 5; y < 40; y++)
        for (int x = 35; x < 80; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double hypotenuse = 31 * (cy - 10) + 24 * (cx - 71); // (71, 10) to (40, 34)
            const bool inside = cx > 40 && cy > 10 && hypotenuse < 0;
            covered += inside;
            ASSERT_EQ(Vram(x, y), inside ? VRAM_GREEN : BACKGROUND) << x << ", " << y;
        }
    EXPECT_GT(covered, 300);
}

TEST_F(RendererPathTest, GouraudColoursInterpolateBetweenTheVertices)
{
    Cradle_BeginFrame();
    // Red on the left, blue on the right, as a gouraud quad and a gouraud triangle.
    DrawTable({arena.Packet({0x38000000 | RED, PacketXY(0, 0), BLUE, PacketXY(64, 0), RED, PacketXY(0, 8), BLUE,
                             PacketXY(64, 8)}),
               arena.Packet({0x30000000 | RED, PacketXY(0, 10), BLUE, PacketXY(64, 10), RED, PacketXY(0, 18)})});
    for (int x = 0; x < 64; x++) {
        const double f = (x + 0.5) / 64;
        const uint32_t p = TestGl_WindowPixel(x, 4);
        EXPECT_NEAR(p >> 16, (1 - f) * 255, 1.0) << x;
        EXPECT_NEAR(p & 0xFF, f * 255, 1.0) << x;
        EXPECT_EQ(p >> 8 & 0xFF, 0u);
    }
    EXPECT_NEAR(TestGl_WindowPixel(2, 11) >> 16, (1 - 2.5 / 64) * 255, 1.0);
    Cradle_EndFrame();
}

// The three VRAM programs drawn one after the other with the same texture and filter: each must
// read its CLUT colours through the lookup on its own unit from its first use.
TEST_F(RendererPathTest, TexturedPolygonsDecodeFourEightAndSixteenBitTexelsThroughTheirClut)
{
    struct Case {
        const char* name;
        uint32_t page;
        std::vector<uint16_t> texels; // at page x, in the case's own row
        int clutY;
        std::vector<uint16_t> clut;
        std::vector<int> expected; // read back for u = 0..7; -1 transparent
    };
    const uint16_t mask = 0x8000;
    const std::vector<Case> cases = {
        // Four texels a pixel, low nibble first: u = 5 is the high nibble of the low byte of page x + 1.
        {"4-bit",
         PAGE_4BIT,
         {0x3210, 0x7654},
         480,
         {0x0000, 0x0001, 0x0022, 0x0063, 0x00A4, 0x0C05, 0x1006, mask | 0x0007},
         {-1, 0x0001, 0x0022, 0x0063, 0x00A4, 0x0C05, 0x1006, 0x0007}},
        // Two texels a pixel, low byte first; index 0 takes the first entry, an entry 0x0000 is transparent.
        {"8-bit",
         PAGE_8BIT,
         {0x0200, 0x0001, 0x0504, 0x0706},
         481,
         {0x1234, 0x0000, VRAM_BLUE, 0x0003, 0x0404, 0x0505, 0x0606, 0x0707},
         {0x1234, VRAM_BLUE, -1, 0x1234, 0x0404, 0x0505, 0x0606, 0x0707}},
        // Direct colours; 0x8000 is black with the mask bit, drawn by an opaque primitive (and read
        // back as black with the mask bit).
        {"16-bit",
         PAGE_16BIT,
         {0x0000, VRAM_RED, VRAM_GREEN, VRAM_BLUE, mask, 0x4210, 0x7FFF, mask | 0x0010},
         482,
         {},
         {-1, VRAM_RED, VRAM_GREEN, VRAM_BLUE, mask, 0x4210, 0x7FFF, 0x0010}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        LoadVram(PAGE_X, static_cast<int>(i), cases[i].texels);
        if (!cases[i].clut.empty())
            LoadVram(0, cases[i].clutY, cases[i].clut);
    }
    DrawFramesIntoVram([&] {
        std::vector<uint32_t*> quads;
        for (size_t i = 0; i < cases.size(); i++) {
            const int v = static_cast<int>(i);
            quads.push_back(TexturedQuad(0x2C, cases[i].page, static_cast<uint32_t>(cases[i].clutY) << 6, 0, 4 * v, 8,
                                         4 * v + 2, 0, v, 8, v + 1));
        }
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), quads[0], quads[1], quads[2]});
    });
    for (size_t i = 0; i < cases.size(); i++)
        for (int u = 0; u < 8; u++) {
            const int expected = cases[i].expected[static_cast<size_t>(u)];
            EXPECT_EQ(Vram(u, 4 * static_cast<int>(i)), expected < 0 ? BACKGROUND : expected)
                << cases[i].name << " u " << u;
        }
}

// Background and front are multiples of 8 so that the renderer's 8-bit blending and the console's
// 5-bit arithmetic give the same 5-bit result.
TEST_F(RendererPathTest, SemiTransparencyRatesBlendAsTheConsoleDoes)
{
    struct Case {
        uint32_t rate;
        uint8_t back; // background grey, 8-bit
        int expected; // of back B and front F = 15 in 5 bits: B/2 + F/2, B + F, B - F, B + F/4
    };
    const Case cases[] = {{0, 96, 13}, {1, 96, 27}, {2, 255, 16}, {3, 96, 15}};
    // Untextured grey 128 is F = 16: B/2 + F/2, B + F, B - F, B + F/4.
    const int untextured[] = {14, 28, 15, 16};
    // Grey 15 with and without the mask bit.
    LoadVram(PAGE_X, 0, {static_cast<uint16_t>(0x8000 | Grey15(15)), Grey15(15)});
    for (const Case& c : cases) {
        const uint32_t page = PAGE_16BIT | c.rate << 5;
        DrawFramesIntoVram([&] {
            DrawTable({Fill(c.back, c.back, c.back, 0, 0, 320, 240), DrawMode(page),
                       FlatQuad(0x2A, 0x808080, 0, 0, 8, 8), TexturedQuad(0x2E, page, 0, 8, 0, 10, 8, 0, 0, 2, 1)});
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        });
        EXPECT_EQ(Vram(4, 4), Grey15(untextured[c.rate])) << "untextured, rate " << c.rate;
        EXPECT_EQ(Vram(8, 4), Grey15(c.expected)) << "mask-bit texel, rate " << c.rate;
        EXPECT_EQ(Vram(9, 4), Grey15(15)) << "a texel without the mask bit is opaque, rate " << c.rate;
    }
    // An opaque split after them turns blending off and the depth test on again.
    Cradle_BeginFrame();
    DrawTable({FlatQuad(0x2A, 0x808080, 0, 0, 8, 8), FlatQuad(0x28, 0x808080, 0, 0, 8, 8)});
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    Cradle_EndFrame();
}

TEST_F(RendererPathTest, MaskBitBlackIsHalfTransparentOnlyInSemiTransparentPrimitives)
{
    LoadVram(PAGE_X, 0, {0x8000});
    DrawFramesIntoVram([&] {
        DrawTable({Fill(96, 96, 96, 0, 0, 320, 240), TexturedQuad(0x2C, PAGE_16BIT, 0, 0, 0, 4, 4, 0, 0, 1, 1),
                   TexturedQuad(0x2E, PAGE_16BIT, 0, 4, 0, 8, 4, 0, 0, 1, 1)});
    });
    EXPECT_EQ(Vram(1, 1), 0x8000) << "opaque black, read back with the mask bit";
    EXPECT_EQ(Vram(5, 1), Grey15(6)) << "half of the grey 12 behind it";
}

// Grey 129: cells with an offset below -1 fall to 15 in 5 bits. The pattern runs from the top
// left of VRAM: rows 2-3 of a display at row 2 start the table's rows 2-3.
TEST_F(RendererPathTest, DitheringOffsetsGouraudPolygonsAndLinesButNotFlatPolygons)
{
    const uint32_t grey = 0x818181;
    ShowDisplay(0, 2, 320, 240);
    DrawArea(0, 2, 320, 240);
    for (int dithering : {0, 1}) {
        g_GrSwitches.dithering = dithering;
        GR_ReloadPrograms();
        DrawFramesIntoVram([&] {
            // Packet positions are offset by the draw area's origin: VRAM rows 2-9, 12 and 13.
            DrawTable({arena.Packet({0x38000000 | grey, PacketXY(0, 0), grey, PacketXY(8, 0), grey, PacketXY(0, 8),
                                     grey, PacketXY(8, 8)}),
                       FlatQuad(0x28, grey, 8, 0, 16, 8),
                       arena.Packet({0x40000000 | grey, PacketXY(0, 10), PacketXY(7, 10)}),
                       arena.Packet({0x50000000 | grey, PacketXY(0, 11), grey, PacketXY(7, 11)})});
        });
        const auto expected = [&](int x, int y) {
            const int offset = dithering ? DITHER[y & 3][x & 3] : 0;
            return Grey15(offset < -1 ? 15 : 16);
        };
        for (int y = 2; y < 10; y++)
            for (int x = 0; x < 8; x++) {
                ASSERT_EQ(Vram(x, y), expected(x, y)) << x << ", " << y << " dithering " << dithering;
                ASSERT_EQ(Vram(8 + x, y), Grey15(16)) << x << ", " << y;
            }
        for (int y : {12, 13})
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(Vram(x, y), expected(x, y)) << "line " << x << ", " << y << " dithering " << dithering;
    }
}

struct LargeWindowRendererTest : RendererPathTest {
    LargeWindowRendererTest()
    {
        windowWidth = 960;
        windowHeight = 720;
    }
};

// A 960 x 720 picture of a 320 x 240 display dithers in cells of 3 window pixels.
TEST_F(LargeWindowRendererTest, DitherPatternScalesWithTheViewport)
{
    g_GrSwitches.dithering = 1;
    GR_ReloadPrograms();
    const uint32_t grey = 0x848484;
    Cradle_BeginFrame();
    DrawTable({arena.Packet(
        {0x38000000 | grey, PacketXY(0, 0), grey, PacketXY(16, 0), grey, PacketXY(0, 16), grey, PacketXY(16, 16)})});
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            const uint32_t expected = static_cast<uint32_t>(132 + DITHER[(y / 3) & 3][(x / 3) & 3]);
            ASSERT_EQ(TestGl_WindowPixel(x, y) >> 16, expected) << x << ", " << y;
        }
    Cradle_EndFrame();
}

TEST_F(RendererPathTest, SpritesAndRectanglesCoverTheirSizeWithoutShading)
{
    // A 4 x 2 16-bit texture; sprites take the current page from the draw mode.
    LoadVram(PAGE_X, 0, {VRAM_RED, VRAM_GREEN, VRAM_BLUE, 0x0000});
    LoadVram(PAGE_X, 1, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF});
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), DrawMode(PAGE_16BIT), Tile(0x60, RED, 10, 10, 5, 3),
                   Tile(0x68, GREEN, 20, 10), Tile(0x70, BLUE, 30, 10), Tile(0x78, RED, 40, 10),
                   arena.Packet({0x64808080, PacketXY(60, 10), PacketUV(0, 0), PacketXY(4, 2)}),
                   // Raw: the texels unmodulated, whatever the colour.
                   arena.Packet({0x65202020, PacketXY(70, 10), PacketUV(0, 0), PacketXY(4, 2)})});
    });
    struct Rect {
        int x, y, w, h;
        uint16_t colour;
    };
    const Rect rects[] = {
        {10, 10, 5, 3, VRAM_RED}, {20, 10, 1, 1, VRAM_GREEN}, {30, 10, 8, 8, VRAM_BLUE}, {40, 10, 16, 16, VRAM_RED}};
    for (const Rect& r : rects)
        for (int y = r.y - 1; y <= r.y + r.h; y++)
            for (int x = r.x - 1; x <= r.x + r.w; x++) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                ASSERT_EQ(Vram(x, y), inside ? r.colour : BACKGROUND) << x << ", " << y;
            }
    for (int sprite : {60, 70}) {
        EXPECT_EQ(Vram(sprite, 10), VRAM_RED);
        EXPECT_EQ(Vram(sprite + 1, 10), VRAM_GREEN);
        EXPECT_EQ(Vram(sprite + 2, 10), VRAM_BLUE);
        EXPECT_EQ(Vram(sprite + 3, 10), BACKGROUND) << "texel 0x0000 is transparent";
        EXPECT_EQ(Vram(sprite + 3, 11), 0x7FFF);
        EXPECT_EQ(Vram(sprite + 4, 10), BACKGROUND);
        EXPECT_EQ(Vram(sprite, 12), BACKGROUND);
    }
}

TEST_F(RendererPathTest, VramMovesCopyTheVramCopyAndReachTheTextureAtTheNextUpload)
{
    LoadVram(704, 0, {VRAM_RED, VRAM_GREEN, VRAM_BLUE, 0x7FFF});
    Cradle_BeginFrame();
    DrawTable({arena.Packet({0x80000000, PacketXY(704, 0), PacketXY(704, 100), PacketXY(4, 1)})});
    EXPECT_EQ(Vram(704, 100), VRAM_RED);
    EXPECT_EQ(Vram(707, 100), 0x7FFF);
    EXPECT_EQ(Vram(708, 100), 0);
    EXPECT_TRUE(g_VramCopy.dirty);
    Cradle_EndFrame();
    // Page 11 at x 704, row 100 of it.
    DrawFramesIntoVram([&] { DrawTable({TexturedQuad(0x2C, 11 | 2 << 7, 0, 0, 0, 4, 1, 0, 100, 4, 101)}); });
    EXPECT_EQ(Vram(0, 0), VRAM_RED);
    EXPECT_EQ(Vram(2, 0), VRAM_BLUE);
    EXPECT_EQ(Vram(3, 0), 0x7FFF);
}

TEST_F(RendererPathTest, StencilKeepsOrderingTableDrawingOffSinglePrimitives)
{
    DrawFramesIntoVram([&] {
        Gpu_DrawPrimitive(FlatQuad(0x28, RED, 0, 0, 16, 8));
        DrawTable({FlatQuad(0x28, GREEN, 8, 0, 24, 8)});
        DrawTable({FlatQuad(0x28, BLUE, 20, 0, 32, 8)});
        Gpu_DrawPrimitive(FlatQuad(0x28, GREEN, 0, 10, 8, 18));
        DrawTable({FlatQuad(0x28, BLUE, 0, 10, 8, 18)});
        Gpu_DrawPrimitive(FlatQuad(0x28, RED, 4, 10, 8, 18));
        Gpu_DrawSync(0);
    });
    EXPECT_EQ(Vram(12, 4), VRAM_RED) << "the table's quad does not overdraw the single one";
    EXPECT_EQ(Vram(18, 4), VRAM_GREEN);
    EXPECT_EQ(Vram(22, 4), VRAM_BLUE) << "table drawing overdraws table drawing";
    EXPECT_EQ(Vram(2, 12), VRAM_GREEN);
    EXPECT_EQ(Vram(6, 12), VRAM_RED) << "single primitives always draw";
    // The stencil is cleared when the next frame starts.
    DrawFramesIntoVram([&] { DrawTable({FlatQuad(0x28, BLUE, 0, 0, 24, 8)}); });
    EXPECT_EQ(Vram(4, 4), VRAM_BLUE);
}

TEST_F(RendererPathTest, DrawAreaSmallerThanTheDisplayScissorsTheDrawing)
{
    DrawFramesIntoVram([&] {
        DrawArea(0, 0, 320, 240);
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240)});
        DrawArea(0, 0, 100, 50);
        DrawTable({FlatQuad(0x28, RED, 0, 0, 200, 100)});
    });
    EXPECT_EQ(Vram(99, 49), VRAM_RED);
    EXPECT_EQ(Vram(100, 10), BACKGROUND);
    EXPECT_EQ(Vram(10, 50), BACKGROUND);
}

// Off screen: a 64 x 32 area at (512, 0), its top half red and its bottom half blue.
void DrawOffScreen(RendererTest* test, int x, int y)
{
    RendererTest::DrawArea(x, y, 64, 32, false);
    test->DrawTable({test->FlatQuad(0x28, RED, 0, 0, 64, 16), test->FlatQuad(0x28, BLUE, 0, 16, 64, 32)});
    RendererTest::DrawArea(0, 0, 320, 240);
}

TEST_F(RendererPathTest, OffScreenDrawingIsInTheVramTextureAtOnceAndInTheVramCopyTwoFramesLater)
{
    Cradle_BeginFrame();
    DrawOffScreen(this, 512, 0);
    // Sampled on the display at once as the 16-bit page at x 512: the picture in VRAM's own form.
    DrawTable({TexturedQuad(0x2C, 8 | 2 << 7, 0, 0, 0, 4, 4, 0, 0, 4, 4)});
    const std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    EXPECT_EQ(texture[0 * VRAM_WIDTH + 512], VRAM_RED);
    EXPECT_EQ(texture[15 * VRAM_WIDTH + 575], VRAM_RED);
    EXPECT_EQ(texture[16 * VRAM_WIDTH + 512], VRAM_BLUE);
    EXPECT_EQ(texture[31 * VRAM_WIDTH + 575], VRAM_BLUE);
    EXPECT_EQ(texture[32 * VRAM_WIDTH + 512], 0);
    EXPECT_EQ(texture[0 * VRAM_WIDTH + 576], 0);
    EXPECT_EQ(TestGl_WindowPixel(1, 1), 0xF90000u);
    Cradle_EndFrame();
    EXPECT_EQ(Vram(512, 0), 0);

    for (int frame = 1; frame <= READBACK_RING_SIZE; frame++) {
        Cradle_BeginFrame();
        DrawOffScreen(this, 512, 0);
        DrawTable({});
        Cradle_EndFrame();
        EXPECT_EQ(Vram(512, 0), frame < READBACK_RING_SIZE ? 0 : VRAM_RED) << frame;
    }
    EXPECT_EQ(Vram(575, 31), VRAM_BLUE);
    EXPECT_EQ(Vram(576, 0), 0);
    EXPECT_EQ(Vram(0, 0), VRAM_RED) << "the first frame's picture, which showed the page";
    EXPECT_EQ(Vram(4, 4), 0x8000) << "its black background";
}

// The end-of-frame copy reaches the VRAM texture in VRAM's own form at once, long before the
// read-back brings it into the VramCopy.
TEST_F(RendererPathTest, LastFramesPictureSamplesAsVramPixelsInTheNextFrame)
{
    Cradle_BeginFrame();
    DrawTable({FlatQuad(0x28, RED, 0, 0, 64, 32), FlatQuad(0x28, GREEN, 0, 32, 64, 64)});
    Cradle_EndFrame();
    EXPECT_EQ(Vram(0, 0), 0);
    const std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    EXPECT_EQ(texture[0], VRAM_RED);
    EXPECT_EQ(texture[63 * VRAM_WIDTH + 63], VRAM_GREEN);
    // Drawn into the other buffer, so that no feedback copy refreshes VRAM meanwhile: page 0 in
    // 16 bits is the first buffer's picture.
    ShowDisplay(256, 256, 320, 240);
    DrawArea(256, 256, 320, 240);
    Cradle_BeginFrame();
    DrawTable({TexturedQuad(0x2C, 2 << 7, 0, 100, 0, 104, 4, 0, 30, 4, 34)});
    EXPECT_FALSE(g_VramCopy.dirty);
    EXPECT_EQ(TestGl_WindowPixel(101, 1), 0xF90000u);
    EXPECT_EQ(TestGl_WindowPixel(101, 3), 0x00F900u);
    Cradle_EndFrame();
}

TEST_F(RendererPathTest, OffScreenReadBacksLandWhereTheyWereDrawn)
{
    // Alternating areas: each read lands at its own area two reads later.
    const int areas[][2] = {{512, 0}, {768, 256}, {512, 0}, {768, 256}};
    for (const auto& area : areas) {
        Cradle_BeginFrame();
        DrawOffScreen(this, area[0], area[1]);
        Cradle_EndFrame();
        if (&area == &areas[2]) {
            EXPECT_EQ(Vram(512, 0), VRAM_RED);
            EXPECT_EQ(Vram(768, 256), 0);
        }
    }
    EXPECT_EQ(Vram(768, 256), VRAM_RED);
    EXPECT_EQ(Vram(831, 287), VRAM_BLUE);
}

TEST_F(RendererPathTest, OffScreenDrawingEndsWithTheFrame)
{
    Cradle_BeginFrame();
    DrawArea(512, 0, 8, 8, false);
    DrawTable({FlatQuad(0x28, GREEN, 0, 0, 8, 8)});
    Cradle_EndFrame();
    EXPECT_EQ(TestGl_ReadVramTexture()[519], VRAM_GREEN);
}

TEST_F(RendererPathTest, OffScreenAreasThatCannotHoldAPictureDrawNothing)
{
    DrawFramesIntoVram([&] {
        const int areas[][4] = {{0, 300, 0, 8}, {0, 300, 8, -1}, {1020, 300, 8, 8}};
        for (const auto& area : areas) {
            DrawArea(area[0], area[1], area[2], area[3], false);
            DrawTable({FlatQuad(0x28, RED, 0, 0, 8, 8)});
        }
        DrawArea(0, 0, 320, 240);
        DrawTable({});
    });
    const std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    for (int y = 300; y < 308; y++)
        for (int x : {0, 7, 1020, 1023})
            EXPECT_EQ(texture[static_cast<size_t>(y) * VRAM_WIDTH + x], 0) << x << ", " << y;
    EXPECT_EQ(Vram(0, 300), 0);
    EXPECT_EQ(Vram(1020, 300), 0);
}

TEST_F(RendererPathTest, PresentedDisplayRectangleIsCopiedBackIntoItsRows)
{
    ShowDisplay(0, 256, 512, 240);
    DrawArea(0, 256, 512, 240);
    DrawFramesIntoVram([&] { DrawTable({FlatQuad(0x28, RED, 0, 0, 512, 240)}); });
    EXPECT_EQ(Vram(0, 255), 0);
    EXPECT_EQ(Vram(0, 256), VRAM_RED);
    EXPECT_EQ(Vram(511, 495), VRAM_RED);
    EXPECT_EQ(Vram(512, 300), 0);
    EXPECT_EQ(Vram(0, 496), 0);
}

// A fill between two quads: drawn after the first and under the second, over its own area only
// (x 20 falls to 16 and the width 8 rises to 16); a fill off the display leaves the picture be.
TEST_F(RendererPathTest, FillsDrawInOrderOverTheirOwnRoundedArea)
{
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), FlatQuad(0x28, RED, 10, 10, 40, 40), Fill(0, 255, 0, 20, 20, 8, 8),
                   FlatQuad(0x28, BLUE, 24, 24, 34, 34), Fill(255, 255, 255, 640, 0, 16, 16)});
        EXPECT_EQ(TestGl_WindowPixel(16, 20), 0x00FF00u);
        EXPECT_EQ(TestGl_WindowPixel(100, 100), 0x000040u);
    });
    for (int y = 8; y < 44; y++)
        for (int x = 8; x < 44; x++) {
            uint16_t expected = BACKGROUND;
            if (x >= 24 && x < 34 && y >= 24 && y < 34)
                expected = VRAM_BLUE;
            else if (x >= 16 && x < 32 && y >= 20 && y < 28)
                expected = VRAM_GREEN;
            else if (x >= 10 && x < 40 && y >= 10 && y < 40)
                expected = VRAM_RED;
            ASSERT_EQ(Vram(x, y), expected) << x << ", " << y;
        }
    EXPECT_EQ(Vram(640, 0), 0x7FFF);
}

// A copy and a store of pixels drawn earlier in the frame read the picture, not the fill that
// the VramCopy held before it; pixels loaded after the drawing stay as loaded, and drawn pixels
// beside the load still read as drawn.
TEST_F(RendererPathTest, CopiesAndStoresOfJustDrawnPixelsReadThePicture)
{
    Cradle_BeginFrame();
    DrawTable({Fill(0, 0, 64, 0, 0, 320, 240),
               arena.Packet({0x20 << 24 | GREEN, PacketXY(0, 0), PacketXY(16, 0), PacketXY(0, 16)}),
               arena.Packet({0x80000000, PacketXY(0, 0), PacketXY(640, 0), PacketXY(8, 8)})});
    std::vector<uint16_t> stored(4);
    Gpu_StoreImage(stored.data(), 0, 0, 4, 1);
    // A load over the drawn area is newer than the picture: a store then reads what it loaded.
    LoadVram(0, 0, {VRAM_BLUE});
    uint16_t loaded = 0;
    Gpu_StoreImage(&loaded, 0, 0, 1, 1);
    EXPECT_EQ(loaded, VRAM_BLUE);
    uint16_t beside = 0;
    Gpu_StoreImage(&beside, 8, 0, 1, 1);
    EXPECT_EQ(beside, VRAM_GREEN);
    Cradle_EndFrame();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(Vram(640 + x, y), x + y < 15 ? VRAM_GREEN : BACKGROUND) << x << ", " << y;
    EXPECT_EQ(stored, (std::vector<uint16_t>{VRAM_GREEN, VRAM_GREEN, VRAM_GREEN, VRAM_GREEN}));
}

// Off screen: a red area with a green fill over its lower rows at x 512-527, copied from while
// the off-screen target is still in use.
TEST_F(RendererPathTest, FillsAndCopiesOffScreenWorkOnTheDrawnArea)
{
    Cradle_BeginFrame();
    DrawArea(512, 0, 64, 32, false);
    DrawTable({FlatQuad(0x28, RED, 0, 0, 64, 32), Fill(0, 255, 0, 512, 16, 16, 16),
               arena.Packet({0x80000000, PacketXY(526, 14), PacketXY(700, 300), PacketXY(4, 4)})});
    DrawArea(0, 0, 320, 240);
    DrawTable({});
    Cradle_EndFrame();
    const uint16_t expected[4][4] = {{VRAM_RED, VRAM_RED, VRAM_RED, VRAM_RED},
                                     {VRAM_RED, VRAM_RED, VRAM_RED, VRAM_RED},
                                     {VRAM_GREEN, VRAM_GREEN, VRAM_RED, VRAM_RED},
                                     {VRAM_GREEN, VRAM_GREEN, VRAM_RED, VRAM_RED}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(Vram(700 + x, 300 + y), expected[y][x]) << x << ", " << y;
    const std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    EXPECT_EQ(texture[16 * VRAM_WIDTH + 527], VRAM_GREEN);
    EXPECT_EQ(texture[16 * VRAM_WIDTH + 528], VRAM_RED);
    EXPECT_EQ(texture[15 * VRAM_WIDTH + 512], VRAM_RED);
}

// Texels 254 and 255 of the page, then 0 and 1: the sprite wraps within its page.
TEST_F(RendererPathTest, SpritesWrapAtTheirTexturePagesEdge)
{
    LoadVram(PAGE_X + 254, 0, {VRAM_RED, VRAM_GREEN});
    LoadVram(PAGE_X, 0, {VRAM_BLUE, 0x7FFF});
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), DrawMode(PAGE_16BIT),
                   arena.Packet({0x64808080, PacketXY(5, 5), PacketUV(254, 0), PacketXY(4, 1)})});
    });
    EXPECT_EQ(Vram(4, 5), BACKGROUND);
    EXPECT_EQ(Vram(5, 5), VRAM_RED);
    EXPECT_EQ(Vram(6, 5), VRAM_GREEN);
    EXPECT_EQ(Vram(7, 5), VRAM_BLUE);
    EXPECT_EQ(Vram(8, 5), 0x7FFF);
    EXPECT_EQ(Vram(9, 5), BACKGROUND);
}

TEST_F(RendererPathTest, BilinearCoverageKeepsHalfwayAndDiscardsNearerTheTransparentTexel)
{
    // Texel 0 transparent, texels 1 and 2 opaque white, in rows 0 and 1.
    LoadVram(PAGE_X, 0, {0x0000, 0x7FFF, 0x7FFF});
    LoadVram(PAGE_X, 1, {0x0000, 0x7FFF, 0x7FFF});
    g_GrSwitches.filtering = 1;
    Cradle_BeginFrame();
    // 1:1, so the first pixel centre lies halfway between texels 0 and 1 (coverage 0.5, kept);
    // scaled by 63/64, the first centre lies at u 0.49 (coverage below 0.5, discarded).
    DrawTable({Fill(0, 0, 255, 0, 0, 320, 240), TexturedQuad(0x2C, PAGE_16BIT, 0, 0, 0, 2, 2, 0, 0, 2, 2),
               TexturedQuad(0x2C, PAGE_16BIT, 0, 0, 4, 64, 6, 0, 0, 63, 2)});
    EXPECT_NEAR(static_cast<int>(TestGl_WindowPixel(0, 0) >> 16), 249 / 2, 2)
        << "kept, and half its taps are transparent black";
    EXPECT_EQ(TestGl_WindowPixel(0, 4), 0x0000FFu);
    EXPECT_EQ(TestGl_WindowPixel(1, 4), 0xF9F9F9u);
    Cradle_EndFrame();
}

TEST_F(RendererPathTest, CustomRgbaPagesDrawTheirSlotsTexture)
{
    const uint8_t orange[4 * 4] = {255, 64, 0, 255, 255, 64, 0, 255, 255, 64, 0, 255, 255, 64, 0, 255};
    const uint8_t clear[4 * 4] = {};
    GR_RegisterCustomTexture(3, orange, 2, 2);
    GR_RegisterCustomTexture(4, clear, 2, 2);
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), TexturedQuad(0x2C, 0x8003, 0, 0, 0, 4, 4, 0, 0, 2, 2),
                   TexturedQuad(0x2C, 0x8004, 0, 4, 0, 8, 4, 0, 0, 2, 2)});
    });
    EXPECT_EQ(Vram(1, 1), 31 | 8 << 5);
    EXPECT_EQ(Vram(5, 1), BACKGROUND) << "alpha below 0.5 is discarded";
}

TEST_F(RendererPathTest, NoTexturesSwitchDrawsTheWhiteTexel)
{
    LoadVram(PAGE_X, 0, {VRAM_RED});
    GR_SetNoTextures(true);
    DrawFramesIntoVram([&] { DrawTable({TexturedQuad(0x2C, PAGE_16BIT, 0, 0, 0, 4, 4, 0, 0, 1, 1)}); });
    GR_SetNoTextures(false);
    EXPECT_EQ(Vram(1, 1), 0x7FFF);
}

// 12 000 one-pixel primitives that change state nearly every time: several times more splits
// than the table holds. Each comes out in its own state.
TEST_F(RendererPathTest, FramesPastTheSplitLimitDrawEveryPrimitiveInItsOwnState)
{
    constexpr int COUNT = 12000;
    LoadVram(PAGE_X, 0, {VRAM_BLUE});
    PacketTag* table = arena.Table(COUNT + 2);
    int entry = COUNT + 1;
    Gpu_AddPrimitive(&table[entry--], Fill(0, 0, 64, 0, 0, 320, 240));
    Gpu_AddPrimitive(&table[entry--], DrawMode(PAGE_16BIT)); // rate 0: B/2 + F/2
    for (int i = 0; i < COUNT; i++) {
        const uint32_t xy = PacketXY(i % 160 * 2, i / 160 * 3);
        uint32_t* packet = i % 3 == 0   ? arena.Packet({0x680000FF, xy})
                           : i % 3 == 1 ? arena.Packet({0x6A008000, xy})
                                        : arena.Packet({0x6C808080, xy, PacketUV(0, 0)});
        Gpu_AddPrimitive(&table[entry--], packet);
    }
    DrawFramesIntoVram([&] { Gpu_DrawOrderingTable(&table[COUNT + 1]); });
    // Green 16 over the background's blue 8, halved: green 8 and blue 4.
    const uint16_t expected[3] = {VRAM_RED, 8 << 5 | 4 << 10, VRAM_BLUE};
    for (int i = 0; i < COUNT; i++) {
        const int x = i % 160 * 2, y = i / 160 * 3;
        ASSERT_EQ(Vram(x, y), expected[i % 3]) << i;
        ASSERT_EQ(Vram(x + 1, y), BACKGROUND) << i;
    }
}

// A frame opened while no layer ran (nothing to begin its scene) is not the new layer's: its
// first frame begins its own scene and so samples the VRAM loaded before it.
TEST_F(RendererPathTest, AFrameOpenedWithoutTheLayerLeavesTheLayersFirstFrameWhole)
{
    Cradle_Shutdown();
    Cradle_BeginFrame();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    LoadVram(PAGE_X, 0, {VRAM_BLUE});
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), DrawMode(PAGE_16BIT),
                   arena.Packet({0x6C808080, PacketXY(5, 5), PacketUV(0, 0)})});
        arena.Reset();
    });
    EXPECT_EQ(Vram(5, 5), VRAM_BLUE);
    EXPECT_EQ(Vram(6, 5), BACKGROUND);
}

// The console drops the low 3 bits of each 8-bit channel.
TEST_F(RendererPathTest, UntexturedColoursKeepTheTopFiveBitsOfEveryValue)
{
    DrawFramesIntoVram([&] {
        PacketTag* table = arena.Table(257);
        for (int v = 0; v < 256; v++) {
            const int x = v % 16 * 4, y = v / 16 * 4;
            Gpu_AddPrimitive(&table[256 - v], FlatQuad(0x28, static_cast<uint32_t>(v * 0x010101), x, y, x + 4, y + 4));
        }
        Gpu_DrawOrderingTable(&table[256]);
        arena.Reset();
    });
    for (int v = 0; v < 256; v++)
        // Black comes back with the mask bit.
        ASSERT_EQ(Vram(v % 16 * 4 + 1, v / 16 * 4 + 1), v >= 8 ? Grey15(v >> 3) : 0x8000) << v;
}

TEST_F(RendererPathTest, OneTexelSpriteDrawsAndThePacketGoesOnAfterIt)
{
    LoadVram(PAGE_X, 0, {VRAM_BLUE});
    testing::internal::CaptureStdout();
    DrawFramesIntoVram([&] {
        DrawTable({Fill(0, 0, 64, 0, 0, 320, 240), DrawMode(PAGE_16BIT),
                   arena.Packet({0x6C808080, PacketXY(5, 5), PacketUV(0, 0), 0x680000FF, PacketXY(7, 5)})});
        arena.Reset();
    });
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("did not output"), std::string::npos) << log;
    EXPECT_EQ(Vram(5, 5), VRAM_BLUE);
    EXPECT_EQ(Vram(6, 5), BACKGROUND);
    EXPECT_EQ(Vram(7, 5), VRAM_RED);
}

} // namespace

// A glow particle as the effects write it: one packet of an additive gouraud quad and a
// subtractive flat quad over the same corners, each with its own draw mode. Stacked glows
// saturate red and drain green, as the console's 5-bit sums do.
TEST_F(RendererPathTest, GlowPacketsAddTheirColourThenSubtractTheirGrey)
{
    const auto glow = [&](int x0, int y0, int x1, int y1) {
        const uint32_t colour = 0x1800D0;
        const uint32_t xy[4] = {PacketXY(x0, y0), PacketXY(x1, y0), PacketXY(x0, y1), PacketXY(x1, y1)};
        return arena.Packet({0xE1000620, 0x3A000000 | colour, xy[0], colour, xy[1], colour, xy[2], colour, xy[3],
                             0xE1000640, 0x2A000000 | 0x1F1F1F, xy[0], xy[1], xy[2], xy[3]});
    };
    DrawFramesIntoVram([&] {
        DrawTable({Fill(64, 64, 64, 0, 0, 320, 240), glow(0, 0, 8, 8), glow(16, 0, 24, 8), glow(16, 0, 24, 8),
                   glow(16, 0, 24, 8), glow(16, 0, 24, 8)});
    });
    const auto rgb = [](int r, int g, int b) { return static_cast<uint16_t>(r | g << 5 | b << 10); };
    // Background 8; the glow is (26, 0, 3) and its grey 3, in 5 bits.
    EXPECT_EQ(Vram(4, 4), rgb(28, 5, 8));
    EXPECT_EQ(Vram(20, 4), rgb(28, 0, 8)) << "four glows on one spot";
    EXPECT_EQ(Vram(12, 4), rgb(8, 8, 8));
}
