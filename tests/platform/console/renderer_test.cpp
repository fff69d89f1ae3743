// The OpenGL renderer under Mesa's software OpenGL: hand-built splits drawn into a hidden window,
// read back from the window, the VRAM texture and the VramCopy, and compared with the console's
// rules (15-bit colours, CLUT decoding, semi-transparency rates, the mask bit, dithering).
#include "platform/console/renderer.h"

#include "platform/console/cradle_log.h"
#include "platform/console/gpu.h"
#include "platform/console/shaders.h"
#include "tests/support/gl_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Page numbers step 64 VRAM pixels across, so page 10 starts at x = 10 * 64 = 640.
constexpr int PAGE_X = 640; // texture page 10
// The low bits hold the page number and the bits from 7 up the texel depth: 0 for 4-bit, 1 for
// 8-bit, 2 for 16-bit.
constexpr int PAGE_4BIT = 10;
constexpr int PAGE_8BIT = 10 | 1 << 7;
constexpr int PAGE_16BIT = 10 | 2 << 7;

// The console's dither offsets as the programs index them: [window x & 3][window y & 3].
constexpr int DITHER[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

// With multiplier 1 the colour only scales the texel: 128 over the white texel's 248 gives 248 *
// 128 / 255 = 124.5.
GrVertex Untextured(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t dither = 0)
{
    GrVertex v{};
    v.x = static_cast<int16_t>(x);
    v.y = static_cast<int16_t>(y);
    v.multiplier = 1;
    v.dither = dither;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = 255;
    return v;
}

// Colour 0x80 with multiplier 2 scales by 2 * 128 / 255, about 1.004, so the texel's 5-bit colour
// comes out unchanged. Position and texel coordinates stay zero until Quad sets them.
GrVertex Textured(int page, int clut, uint8_t colour = 0x80)
{
    GrVertex v = Untextured(0, 0, colour, colour, colour);
    v.page = static_cast<int16_t>(page);
    v.clut = static_cast<int16_t>(clut);
    v.multiplier = 2;
    return v;
}

// A rectangle as the two triangles of a quad, corners (x0, y0) to (x1, y1) with texels (u0, v0)
// to (u1, v1); colours and texture fields come from the base vertex.
std::vector<GrVertex> Quad(int x0, int y0, int x1, int y1, GrVertex base, int u0 = 0, int v0 = 0, int u1 = 0,
                           int v1 = 0)
{
    // Only position and texel differ between corners; page, CLUT, colour and the dither flag are
    // copied from the base. Texel coordinates are bytes, so u1 and v1 must stay below 256.
    auto corner = [&](int x, int y, int u, int v) {
        GrVertex c = base;
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(y);
        c.u = static_cast<uint8_t>(u);
        c.v = static_cast<uint8_t>(v);
        return c;
    };
    // The two triangles share the diagonal from tr to bl and wind in opposite directions, so a
    // whole quad shows only while face culling is off.
    const GrVertex tl = corner(x0, y0, u0, v0), tr = corner(x1, y0, u1, v0);
    const GrVertex bl = corner(x0, y1, u0, v1), br = corner(x1, y1, u1, v1);
    return {tl, tr, bl, tr, bl, br};
}

// Defaults to an opaque split over the whole window. Blend mode 0 is opaque and a
// semi-transparency rate r is passed as r + 1. Without a texture the white one is used, so
// untextured colours still go through a texel.
DrawSplit Split(int blendMode = 0, int format = 0, GLuint texture = 0, int single = 0)
{
    DrawSplit split{};
    split.clipW = TEST_WINDOW_WIDTH;
    split.clipH = TEST_WINDOW_HEIGHT;
    split.drawOnDisplay = 1;
    split.blendMode = blendMode;
    split.textureFormat = format;
    split.texture = texture ? texture : GR_GetWhiteTexture();
    split.singlePrimitive = single;
    // A value of -1 leaves the choice of filter to GR_SetFiltering, as the bilinear test relies
    // on.
    split.filterOverride = -1;
    return split;
}

// The clip rectangle is the target area in VRAM, and the vertices drawn with it count from its top
// left corner: (0, 0) lands at (x, y).
DrawSplit OffScreen(int x, int y, int w, int h)
{
    DrawSplit split = Split();
    split.clipX = static_cast<int16_t>(x);
    split.clipY = static_cast<int16_t>(y);
    split.clipW = static_cast<int16_t>(w);
    split.clipH = static_cast<int16_t>(h);
    split.drawOnDisplay = 0;
    return split;
}

// Draw fills in firstVertex and vertexCount on a copy of the split, so values set here for those
// two are ignored.
struct Batch {
    DrawSplit split;
    std::vector<GrVertex> vertices;
};

// Uploads the batches' vertices as one frame's array and draws their splits in order.
void Draw(const std::vector<Batch>& batches)
{
    std::vector<GrVertex> all;
    std::vector<DrawSplit> splits;
    for (const Batch& batch : batches) {
        DrawSplit split = batch.split;
        // The size before the insert is the batch's start: two quads of six vertices begin at 0
        // and 6. Both fields are 16 bits wide, which limits how much one Draw can hold.
        split.firstVertex = static_cast<uint16_t>(all.size());
        split.vertexCount = static_cast<uint16_t>(batch.vertices.size());
        all.insert(all.end(), batch.vertices.begin(), batch.vertices.end());
        splits.push_back(split);
    }
    // The joint array goes up before the first split is drawn, because firstVertex counts from the
    // start of that array.
    GR_UpdateVertexBuffer(all.data(), static_cast<uint32_t>(all.size()));
    for (const DrawSplit& split : splits)
        GR_DrawSplit(&split);
}

uint8_t Red(uint32_t pixel)
{
    return static_cast<uint8_t>(pixel >> 16);
}

// A window pixel as the 15-bit colour the VRAM read-back makes of it (no mask bit).
uint16_t Pixel15(int x, int y)
{
    // Keeps the top five bits of each channel and puts red lowest: 0xF80000 becomes 0x001F and
    // 0x0000F8 becomes 0x7C00.
    const uint32_t p = TestGl_WindowPixel(x, y);
    return static_cast<uint16_t>((p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10);
}

// Takes a 5-bit level from 0 to 31; a larger one would spill into the next channel. Level 15 gives
// 0x3DEF.
uint16_t Grey15(int level)
{
    return static_cast<uint16_t>(level | level << 5 | level << 10);
}

// Writes one run of pixels to the right of (x, y) in the CPU-side copy, without a bounds check.
// The dirty mark says the VRAM texture is behind, so a test calls GR_UploadVram before it draws
// with these pixels.
void PutVram(int x, int y, const std::vector<uint16_t>& pixels)
{
    std::copy(pixels.begin(), pixels.end(), &g_VramCopy.pixels[y * VRAM_WIDTH + x]);
    g_VramCopy.dirty = 1;
}

// Reads the CPU-side copy, which can lag behind the VRAM texture after off-screen drawing.
uint16_t VramCopyAt(int x, int y)
{
    return g_VramCopy.pixels[y * VRAM_WIDTH + x];
}

void ClearWindow(uint8_t r, uint8_t g, uint8_t b)
{
    // glClear obeys the scissor test, so a clip left by an earlier split would leave part of the
    // window uncleared. The former state is put back because the scissor is part of what the tests
    // examine.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void SetDithering(int on)
{
    // The switch comes before the reload, so that the programs are built again under the new
    // setting.
    GR_SetDithering(on);
    GR_ReloadPrograms();
}

// Gives each test newly made renderer resources, an empty VRAM and a black window, and turns GL
// errors left at the end into failures.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test draws without a
        // window.
        ASSERT_TRUE(TestGl_Open()) << "needs a display with OpenGL 3.3 core (run under xvfb-run)";
        ASSERT_EQ(GR_InitialiseResources(), 1);
        // The VRAM copy is global and keeps the last test's pixels; the dirty mark makes the next
        // upload replace the texture's contents too.
        std::fill(std::begin(g_VramCopy.pixels), std::end(g_VramCopy.pixels), 0);
        g_VramCopy.dirty = 1;
        // The display area matches the window and interlace is 0. The scissor test changes this
        // setting, so it has to be set again for each test.
        const DisplayEnv display{{0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT}, {}, 0};
        Gpu_PutDisplayEnv(&display);
        GR_BeginScene();
        glViewport(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
        ClearWindow(0, 0, 0);
    }
    void TearDown() override
    {
        // Resources go first, so that errors raised while destroying them are collected as well.
        GR_DestroyResources();
        for (const std::string& error : TestGl_TakeErrors())
            ADD_FAILURE() << "GL error: " << error;
    }
};

TEST_F(RendererTest, FlatQuadCoversItsRectangleInTheColourOfTheWhiteTexel)
{
    Draw({{Split(), Quad(10, 10, 26, 20, Untextured(0, 0, 255, 0, 0))}});
    // The white texture reads as 0xFFFF, so full red is 31 << 3.
    for (int y = 8; y < 22; y++)
        for (int x = 8; x < 28; x++) {
            // Right and bottom edges are exclusive: x = 25 is red and x = 26 is not. The loops run
            // two pixels past each side to catch an overdraw.
            const bool inside = x >= 10 && x < 26 && y >= 10 && y < 20;
            ASSERT_EQ(TestGl_WindowPixel(x, y), inside ? 0xF80000u : 0u) << x << ", " << y;
        }
}

// Triangles are sampled at pixel centres; this one has no centre on an edge.
TEST_F(RendererTest, FlatTriangleCoversThePixelCentresInsideIt)
{
    const int vx[3] = {40, 71, 40}, vy[3] = {10, 10, 34};
    std::vector<GrVertex> triangle;
    for (int i = 0; i < 3; i++)
        triangle.push_back(Untextured(vx[i], vy[i], 0, 255, 0));
    Draw({{Split(), triangle}});
    int covered = 0;
    for (int y = 5; y < 40; y++)
        for (int x = 35; x < 80; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Inside the legs and above the hypotenuse from (71, 10) to (40, 34).
            const double edge = (71 - 40) * (cy - 10) + (34 - 10) * (cx - 71);
            // With centres at half pixels the edge value is a whole number plus 27.5, so it cannot
            // be zero for these corners. The check guards against new corners that put a centre on
            // the edge, where coverage would depend on the tie rule.
            ASSERT_GT(std::abs(edge), 1e-9);
            const bool inside = cx > 40 && cy > 10 && edge < 0;
            covered += inside;
            ASSERT_EQ(TestGl_WindowPixel(x, y), inside ? 0x00F800u : 0u) << x << ", " << y;
        }
    // The triangle's area is 31 * 24 / 2 = 372 pixels, so this fails if the loops miss the
    // triangle and compare mostly background.
    EXPECT_GT(covered, 300);
}

TEST_F(RendererTest, GouraudColoursInterpolateBetweenTheVertices)
{
    // Red on the left, blue on the right: each pixel centre takes the mix of its x.
    std::vector<GrVertex> quad = Quad(0, 0, 64, 8, Untextured(0, 0, 0, 0, 0));
    for (GrVertex& v : quad) {
        // The left corners are told by x = 0, so this works only for a quad that starts at the
        // window's left edge.
        v.r = v.x == 0 ? 255 : 0;
        v.b = v.x == 0 ? 0 : 255;
    }
    Draw({{Split(), quad}});
    for (int x = 0; x < 64; x++) {
        // Pixel 0 has its centre at 0.5 / 64, so red is about 246 and blue about 2; the tolerance
        // of 1 leaves room for rounding to 8 bits.
        const double f = (x + 0.5) / 64;
        const uint32_t p = TestGl_WindowPixel(x, 4);
        EXPECT_NEAR(Red(p), (1 - f) * 248, 1.0) << x;
        EXPECT_NEAR(p & 0xFF, f * 248, 1.0) << x;
        EXPECT_EQ(p >> 8 & 0xFF, 0u);
    }
}

TEST_F(RendererTest, DitheringAddsTheMatrixToDitheredPrimitivesOnly)
{
    // Grey 128 through the white texel is 124.5, so each pixel is 124 plus its matrix value.
    const GrVertex gouraud = Untextured(0, 0, 128, 128, 128, 1);
    const GrVertex flat = Untextured(0, 0, 128, 128, 128, 0);
    for (int dithering : {0, 1}) {
        SetDithering(dithering);
        // Both quads go through one Draw and differ only in the vertices' dither flag, which shows
        // that the flag decides per primitive and not per frame.
        Draw({{Split(), Quad(0, 0, 8, 8, gouraud)}, {Split(), Quad(8, 0, 16, 8, flat)}});
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // OpenGL counts window rows from the bottom. For a height of 240, pixel (0, 0) has
                // windowY 239, takes DITHER[0][3] = 1 and must read 125.
                const int windowY = TEST_WINDOW_HEIGHT - 1 - y;
                const int expected = 124 + (dithering ? DITHER[x & 3][windowY & 3] : 0);
                ASSERT_EQ(Red(TestGl_WindowPixel(x, y)), expected) << x << ", " << y << " dithering " << dithering;
                ASSERT_EQ(Red(TestGl_WindowPixel(8 + x, y)), 124) << x << ", " << y;
            }
    }
    // The switch is not part of the fixture, so dithering is turned on again for the tests that
    // follow.
    SetDithering(1);
}

// The three VRAM programs drawn one after the other with the same texture and filter: each
// must read its CLUT colours through the lookup on its own unit from its first use.
TEST_F(RendererTest, TexturedFormatsDecodeVramThroughTheirClut)
{
    struct Case {
        const char* name;
        int page;
        std::vector<uint16_t> pagePixels; // at page x, in the case's own row
        int clutY;
        std::vector<uint16_t> clut; // at x 0
        std::vector<int> expected;  // for u = 0..7: a 15-bit colour, or -1 when discarded
    };
    const uint16_t blue = 0x7C00, mask = 0x8000;
    const std::vector<Case> cases = {
        // Four texels a pixel, low nibble first: u = 5 is the high nibble of the low byte of page x + 1.
        {"4-bit",
         PAGE_4BIT,
         {0x3210, 0x7654},
         480,
         {0x0000, 0x0001, 0x0022, 0x0063, 0x00A4, 0x0C05, 0x1006, mask | 0x0007},
         {-1, 0x0001, 0x0022, 0x0063, 0x00A4, 0x0C05, 0x1006, 0x0007}},
        // Two texels a pixel, low byte first; index 0 takes the first entry, an entry 0x0000 is discarded.
        {"8-bit",
         PAGE_8BIT,
         {0x0200, 0x0001, 0x0504, 0x0706},
         481,
         {0x1234, 0x0000, blue, 0x0003, 0x0404, 0x0505, 0x0606, 0x0707},
         {0x1234, blue, -1, 0x1234, 0x0404, 0x0505, 0x0606, 0x0707}},
        // Direct colours; 0x8000 is black with the mask bit, drawn by an opaque primitive.
        {"16-bit",
         PAGE_16BIT,
         {0x0000, 0x001F, 0x03E0, blue, mask, 0x4210, 0x7FFF, mask | 0x0010},
         482,
         {},
         {-1, 0x001F, 0x03E0, blue, 0x0000, 0x4210, 0x7FFF, 0x0010}},
    };
    // Every case has a page row and a CLUT row of its own, so the three sets of data lie in VRAM
    // together and one upload serves them. The 16-bit case has no CLUT, and its empty list writes
    // nothing.
    for (size_t i = 0; i < cases.size(); i++) {
        PutVram(PAGE_X, static_cast<int>(i), cases[i].pagePixels);
        PutVram(0, cases[i].clutY, cases[i].clut);
    }
    GR_UploadVram();
    // Blue 64 reads back as 8 << 10 = 0x2000, which is none of the expected colours, so a
    // discarded texel cannot be mistaken for a drawn one.
    ClearWindow(0, 0, 64);
    std::vector<Batch> batches;
    for (size_t i = 0; i < cases.size(); i++) {
        // The CLUT word holds the row from bit 6 up and the column below it, here 0: row 480 gives
        // 0x7800.
        const int clutWord = cases[i].clutY << 6;
        const int y = static_cast<int>(i) * 4, v = static_cast<int>(i);
        // The index i is also the split's texture format, so the cases must stay in the order
        // 4-bit, 8-bit, 16-bit.
        batches.push_back({Split(0, static_cast<int>(i), GR_GetVramTexture()),
                           Quad(0, y, 8, y + 2, Textured(cases[i].page, clutWord), 0, v, 8, v + 1)});
    }
    Draw(batches);
    for (size_t i = 0; i < cases.size(); i++)
        for (int u = 0; u < 8; u++) {
            const int expected = cases[i].expected[static_cast<size_t>(u)];
            const uint16_t background = 64 >> 3 << 10;
            EXPECT_EQ(Pixel15(u, static_cast<int>(i) * 4), expected < 0 ? background : expected)
                << cases[i].name << " u " << u;
        }
}

// Background and front values are multiples of 8 so that the renderer's 8-bit blending and the
// console's 5-bit arithmetic give the same 5-bit result.
TEST_F(RendererTest, SemiTransparencyRatesBlendAsTheConsoleDoes)
{
    struct Case {
        int rate;     // the page's semi-transparency rate
        uint8_t back; // background grey, 8-bit
        int expected; // 5-bit grey of back B and front F = 15: B/2 + F/2, B + F, B - F, B + F/4
    };
    // Grey 96 is 12 in 5 bits: 12/2 + 15/2 = 13.5 is cut to 13, 12 + 15 = 27, and 12 + 15/4 =
    // 15.75 is cut to 15. Rate 2 starts from white, 31 - 15 = 16, so that the difference stays
    // above zero.
    const Case cases[] = {{0, 96, 13}, {1, 96, 27}, {2, 255, 16}, {3, 96, 15}};
    // Two texels of the same grey, with and without the mask bit, so a difference between window
    // columns 8 and 9 can come only from that bit.
    PutVram(PAGE_X, 0, {static_cast<uint16_t>(0x8000 | Grey15(15)), Grey15(15)});
    GR_UploadVram();
    for (const Case& c : cases) {
        // The background is laid down anew per case, since blending would otherwise build on the
        // previous result.
        ClearWindow(c.back, c.back, c.back);
        // Untextured grey 128 is 124.5, 15 in 5 bits; the texel is 15 with and without the mask bit.
        Draw({{Split(c.rate + 1), Quad(0, 0, 8, 8, Untextured(0, 0, 128, 128, 128))},
              {Split(c.rate + 1, GR_FORMAT_16BIT, GR_GetVramTexture()),
               Quad(8, 0, 10, 8, Textured(PAGE_16BIT, 0), 0, 0, 2, 1)}});
        EXPECT_EQ(Pixel15(4, 4), Grey15(c.expected)) << "untextured, rate " << c.rate;
        EXPECT_EQ(Pixel15(8, 4), Grey15(c.expected)) << "mask-bit texel, rate " << c.rate;
        // Blending at rate 0 would give 13 here; 15 shows that the texel replaced the background.
        if (c.rate == 0) {
            EXPECT_EQ(Pixel15(9, 4), Grey15(15)) << "a texel without the mask bit is opaque at rate 0";
        }
        // Looks at the GL state the last semi-transparent split left behind, so it must come
        // before another split is drawn.
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
    // An opaque split after them turns blending off and the depth test on again.
    Draw({{Split(), Quad(0, 0, 8, 8, Untextured(0, 0, 128, 128, 128))}});
    EXPECT_EQ(Pixel15(4, 4), Grey15(15));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(RendererTest, MaskBitBlackIsHalfTransparentOnlyInSemiTransparentPrimitives)
{
    PutVram(PAGE_X, 0, {0x8000});
    GR_UploadVram();
    // Grey 96 is 12 in 5 bits, so black blended at half gives 6 while opaque black gives 0, and
    // the two results cannot be confused.
    ClearWindow(96, 96, 96);
    const GrVertex texel = Textured(PAGE_16BIT, 0);
    Draw({{Split(0, GR_FORMAT_16BIT, GR_GetVramTexture()), Quad(0, 0, 4, 4, texel, 0, 0, 1, 1)},
          {Split(1, GR_FORMAT_16BIT, GR_GetVramTexture()), Quad(4, 0, 8, 4, texel, 0, 0, 1, 1)}});
    EXPECT_EQ(TestGl_WindowPixel(1, 1), 0u);
    EXPECT_EQ(Pixel15(5, 1), Grey15(6));
}

TEST_F(RendererTest, StencilKeepsOrderingTableDrawingOffSinglePrimitives)
{
    const GrVertex red = Untextured(0, 0, 255, 0, 0), green = Untextured(0, 0, 0, 255, 0);
    const GrVertex blue = Untextured(0, 0, 0, 0, 255);
    // The first split is marked as a single primitive and the second is not. They overlap from x =
    // 8 to 16, which is where x = 12 is read.
    Draw({{Split(0, 0, 0, 1), Quad(0, 0, 16, 8, red)}, {Split(), Quad(8, 0, 24, 8, green)}});
    EXPECT_EQ(TestGl_WindowPixel(12, 4), 0xF80000u) << "the table's quad does not overdraw the single one";
    EXPECT_EQ(TestGl_WindowPixel(20, 4), 0x00F800u);
    // A separate Draw in the same frame: the protection of the single quad must last until the
    // frame ends, not just for one upload.
    Draw({{Split(), Quad(0, 0, 24, 8, blue)}});
    EXPECT_EQ(TestGl_WindowPixel(4, 4), 0xF80000u);
    EXPECT_EQ(TestGl_WindowPixel(20, 4), 0x0000F8u) << "table drawing overdraws table drawing";
    Draw({{Split(0, 0, 0, 1), Quad(0, 0, 24, 8, green)}});
    EXPECT_EQ(TestGl_WindowPixel(4, 4), 0x00F800u) << "single primitives always draw";
    // The stencil is cleared when the next frame starts.
    GR_EndScene();
    // The same blue quad that was held off above now covers x = 4, because the new frame has
    // dropped the marks.
    GR_BeginScene();
    Draw({{Split(), Quad(0, 0, 24, 8, blue)}});
    EXPECT_EQ(TestGl_WindowPixel(4, 4), 0x0000F8u);
}

TEST_F(RendererTest, ScissorOnlyWhenTheClipIsSmallerThanTheDisplay)
{
    struct Case {
        int16_t x, y, w, h;
        uint32_t interlace;
        uint8_t onDisplay;
        bool scissor;
    };
    // A clip one pixel short in each direction still counts as the full display, so 319 x 239
    // needs no scissor and 318 does. An offset or interlace turns it on even at full size, and an
    // off-screen split leaves it off.
    const Case cases[] = {
        {0, 0, 320, 240, 0, 1, false}, {0, 0, 319, 239, 0, 1, false}, {0, 0, 318, 240, 0, 1, true},
        {0, 0, 320, 238, 0, 1, true},  {1, 0, 320, 240, 0, 1, true},  {0, 1, 320, 240, 0, 1, true},
        {0, 0, 320, 240, 1, 1, true},  {0, 0, 100, 100, 0, 0, false},
    };
    for (const Case& c : cases) {
        const DisplayEnv display{{0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT}, {}, c.interlace};
        Gpu_PutDisplayEnv(&display);
        DrawSplit split = Split();
        split.clipX = c.x;
        split.clipY = c.y;
        split.clipW = c.w;
        split.clipH = c.h;
        split.drawOnDisplay = c.onDisplay;
        // The split has no vertices; the call is made only for the state it sets.
        GR_DrawSplit(&split);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, c.scissor)
            << c.x << ", " << c.y << ", " << c.w << " x " << c.h << " interlace " << c.interlace;
    }
    // The last case is an off-screen split, so the frame is closed here to end that pass before
    // TearDown.
    GR_EndScene();
}

// One off-screen pass: the top half red, the bottom half blue, then back on the display.
void DrawOffScreenRoundTrip(int x, int y, int w, int h)
{
    // The empty display split at the end matters: returning to the display ends the off-screen
    // pass and starts its read-back. Without it the two halves would stay in an open pass.
    Draw({{OffScreen(x, y, w, h), Quad(0, 0, w, h / 2, Untextured(0, 0, 255, 0, 0))},
          {OffScreen(x, y, w, h), Quad(0, h / 2, w, h, Untextured(0, 0, 0, 0, 255))},
          {Split(), {}}});
    // Puts the viewport back to the window's size for the display drawing that follows.
    glViewport(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
}

TEST_F(RendererTest, OffScreenDrawingIsInTheVramTextureAtOnceAndInTheVramCopyTwoTripsLater)
{
    GR_UploadVram();
    DrawOffScreenRoundTrip(512, 0, 64, 32);
    // The rectangle covers x 512 to 575 and y 0 to 31, split at row 16. The checks take its
    // corners, both sides of the split, and the first pixel beyond the right and bottom edges.
    std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    // In the VRAM's own 16-bit form, rows top-down.
    EXPECT_EQ(texture[0 * VRAM_WIDTH + 512], 0x001F);
    EXPECT_EQ(texture[15 * VRAM_WIDTH + 575], 0x001F);
    EXPECT_EQ(texture[16 * VRAM_WIDTH + 512], 0x7C00);
    EXPECT_EQ(texture[31 * VRAM_WIDTH + 575], 0x7C00);
    EXPECT_EQ(texture[32 * VRAM_WIDTH + 512], 0x0000);
    EXPECT_EQ(texture[0 * VRAM_WIDTH + 576], 0x0000);
    // The texture has the picture already, but the read-back to the CPU side is still under way,
    // so code that reads the VRAM copy right after drawing gets the old pixels.
    EXPECT_EQ(VramCopyAt(512, 0), 0x0000);

    // Sampled at once as a 16-bit page at x 512, the picture is red, not its raw bytes.
    ClearWindow(0, 0, 0);
    // Page 8 begins at x = 8 * 64 = 512, and 2 << 7 selects 16-bit texels, so the quad samples the
    // picture just drawn.
    Draw({{Split(0, GR_FORMAT_16BIT, GR_GetVramTexture()), Quad(0, 0, 4, 4, Textured(8 | 2 << 7, 0), 0, 0, 4, 4)}});
    EXPECT_EQ(Pixel15(1, 1), 0x001F);

    DrawOffScreenRoundTrip(512, 0, 64, 32);
    EXPECT_EQ(VramCopyAt(512, 0), 0x0000);
    // The third trip delivers the read started by the first; the second trip still left the copy
    // empty.
    DrawOffScreenRoundTrip(512, 0, 64, 32);
    EXPECT_EQ(VramCopyAt(512, 0), 0x001F);
    EXPECT_EQ(VramCopyAt(575, 31), 0x7C00);
    EXPECT_EQ(VramCopyAt(576, 0), 0x0000);
    EXPECT_EQ(g_VramCopy.dirty, 0) << "the VRAM texture already holds the picture";
}

TEST_F(RendererTest, ReadBacksLandAtTheRectangleTheyWereDrawnInto)
{
    GR_UploadVram();
    DrawOffScreenRoundTrip(512, 0, 64, 32);
    DrawOffScreenRoundTrip(768, 256, 16, 8);
    // The first read lands during this trip, two trips after it was started, though a different
    // rectangle was drawn in between. A read therefore has to keep its own rectangle and size;
    // using the newest one would put pixels in the wrong place.
    DrawOffScreenRoundTrip(512, 0, 64, 32);
    EXPECT_EQ(VramCopyAt(512, 0), 0x001F);
    EXPECT_EQ(VramCopyAt(575, 31), 0x7C00);
    EXPECT_EQ(VramCopyAt(768, 256), 0x0000);
    // The fourth trip delivers the second trip's 16 x 8 picture, whose last pixel is (768 + 15,
    // 256 + 7) = (783, 263).
    DrawOffScreenRoundTrip(512, 0, 64, 32);
    EXPECT_EQ(VramCopyAt(768, 256), 0x001F);
    EXPECT_EQ(VramCopyAt(783, 263), 0x7C00);
    EXPECT_EQ(VramCopyAt(784, 256), 0x0000);
}

TEST_F(RendererTest, OffScreenDrawingEndsWithTheFrameOrALaterRectangle)
{
    GR_UploadVram();
    // The second rectangle begins while the first is still open, so changing rectangles must
    // finish the first, and GR_EndScene finishes the second. No display split is involved.
    Draw({{OffScreen(512, 0, 8, 8), Quad(0, 0, 8, 8, Untextured(0, 0, 255, 0, 0))},
          {OffScreen(520, 0, 8, 8), Quad(0, 0, 8, 8, Untextured(0, 0, 0, 255, 0))}});
    GR_EndScene();
    std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    EXPECT_EQ(texture[512], 0x001F);
    EXPECT_EQ(texture[527], 0x03E0);
    // Opens a frame again, leaving the renderer as SetUp did.
    GR_BeginScene();
}

TEST_F(RendererTest, OffScreenRectangleOutsideVramDrawsNothing)
{
    GR_UploadVram();
    // Covers an empty width, a negative height and a width beyond VRAM.
    for (DrawSplit split : {OffScreen(0, 0, 0, 8), OffScreen(0, 0, 8, -1), OffScreen(0, 0, 2000, 8)})
        Draw({{split, Quad(0, 0, 8, 8, Untextured(0, 0, 255, 0, 0))}, {Split(), {}}});
    // Starts inside VRAM but ends at 1020 + 8 = 1028, past the width of 1024; the drawing is
    // dropped whole, not cut to the part that fits.
    Draw({{OffScreen(1020, 0, 8, 8), Quad(0, 0, 8, 8, Untextured(0, 0, 255, 0, 0))}, {Split(), {}}});
    std::vector<uint16_t> texture = TestGl_ReadVramTexture();
    EXPECT_TRUE(std::all_of(texture.begin(), texture.end(), [](uint16_t p) { return p == 0; }));
    // A refused off-screen split must not fall through to the window either.
    EXPECT_EQ(TestGl_WindowPixel(1, 1), 0u);
}

TEST_F(RendererTest, BilinearCoverageKeepsHalfwayAndDiscardsNearerTheTransparentTexel)
{
    // Texel 0 transparent, texels 1 and 2 opaque white, in rows 0 and 1.
    PutVram(PAGE_X, 0, {0x0000, 0x7FFF, 0x7FFF});
    // Row 1 repeats row 0, so blending between rows changes nothing and only the horizontal
    // position decides the coverage.
    PutVram(PAGE_X, 1, {0x0000, 0x7FFF, 0x7FFF});
    GR_UploadVram();
    ClearWindow(0, 0, 255);
    DrawSplit split = Split(0, GR_FORMAT_16BIT, GR_GetVramTexture());
    split.filterOverride = -1;
    GR_SetFiltering(1);
    const GrVertex texel = Textured(PAGE_16BIT, 0);
    // 1:1, so the first pixel centre lies halfway between texels 0 and 1 (coverage 0.5, kept);
    // scaled by 63/64, the first centre lies at u = 0.49 (coverage below 0.5, discarded).
    Draw({{split, Quad(0, 0, 2, 2, texel, 0, 0, 2, 2)}, {split, Quad(0, 4, 64, 6, texel, 0, 0, 63, 2)}});
    // The filter setting is global, so it is switched off again before the checks; the quads are
    // already drawn.
    GR_SetFiltering(0);
    const uint32_t halfway = TestGl_WindowPixel(0, 0);
    EXPECT_NEAR(Red(halfway), 249 / 2, 2) << "kept, and half its taps are transparent black";
    EXPECT_EQ(TestGl_WindowPixel(0, 4), 0x0000FFu);
    // The second centre lies at u = 1.5 * 63 / 64 = 1.48, between texels 1 and 2, which are both
    // opaque, so it is kept.
    EXPECT_NE(TestGl_WindowPixel(1, 4), 0x0000FFu);
}

TEST_F(RendererTest, RgbaTexturesComeFromTheirSlots)
{
    const uint8_t orange[4 * 4] = {255, 64, 0, 255, 255, 64, 0, 255, 255, 64, 0, 255, 255, 64, 0, 255};
    const uint8_t clear[4 * 4] = {};
    GR_RegisterCustomTexture(3, orange, 2, 2);
    GR_RegisterCustomTexture(3, clear, 2, 2); // a used slot is left alone
    GR_RegisterCustomTexture(4, clear, 2, 2);
    GR_RegisterCustomTexture(32, orange, 2, 2);
    int width = 0, height = 0;
    // Slot 32 is past the end, -1 is negative and slot 5 was never filled; all three give texture
    // 0 instead of an error.
    EXPECT_EQ(GR_GetCustomTexture(32, &width, &height), 0u);
    EXPECT_EQ(GR_GetCustomTexture(-1, &width, &height), 0u);
    EXPECT_EQ(GR_GetCustomTexture(5, &width, &height), 0u);
    const GLuint texture = GR_GetCustomTexture(3, &width, &height);
    ASSERT_NE(texture, 0u);
    // A second request returns the same GL name, so asking repeatedly does not create more
    // textures.
    EXPECT_EQ(GR_GetCustomTexture(3, &width, &height), texture);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    const GLuint transparent = GR_GetCustomTexture(4, &width, &height);
    ClearWindow(0, 0, 64);
    DrawSplit split = Split(0, GR_FORMAT_RGBA, texture);
    // The texel coordinates here run from 0 to 2, and the split carries the texture's size
    // alongside them.
    split.textureWidth = 2;
    split.textureHeight = 2;
    DrawSplit clearSplit = split;
    clearSplit.texture = transparent;
    // The page word has bit 15 set and the slot number in its low bits, which sets it apart from a
    // VRAM page.
    Draw({{split, Quad(0, 0, 4, 4, Textured(0x8003, 0), 0, 0, 2, 2)},
          {clearSplit, Quad(4, 0, 8, 4, Textured(0x8004, 0), 0, 0, 2, 2)}});
    // All 8 bits per channel survive: 255, 64, 0 comes back as written, unlike VRAM colours that
    // are cut to 5 bits.
    EXPECT_EQ(TestGl_WindowPixel(1, 1), 0xFF4000u);
    EXPECT_EQ(TestGl_WindowPixel(5, 1), 0x000040u) << "alpha below 0.5 is discarded";
}

TEST_F(RendererTest, NoTexturesSwitchDrawsTheWhiteTexel)
{
    PutVram(PAGE_X, 0, {0x001F});
    GR_UploadVram();
    GR_SetNoTextures(1);
    // The texel is red in VRAM, so a white result can only mean that the texture was left out.
    Draw({{Split(0, GR_FORMAT_16BIT, GR_GetVramTexture()), Quad(0, 0, 4, 4, Textured(PAGE_16BIT, 0), 0, 0, 1, 1)}});
    GR_SetNoTextures(0);
    EXPECT_EQ(Pixel15(1, 1), 0x7FFF);
}

TEST(RendererVram, RgbaPixelsConvertToVramPixels)
{
    // The filler 0x1234 makes a stray write visible. This test uses only the CPU-side copy and so
    // needs neither the window nor the fixture.
    std::fill(std::begin(g_VramCopy.pixels), std::end(g_VramCopy.pixels), 0x1234);
    g_VramCopy.dirty = 0;
    // Two rows of two pixels: top row red and black, bottom row white and (7, 8, 9).
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 7, 8, 9, 255};
    // The last two arguments are the switches for flipping the rows and for marking the copy
    // dirty; both are off here and on in the second call.
    GR_WriteRgbaToVram(pixels, 10, 20, 2, 2, 0, 0);
    EXPECT_EQ(VramCopyAt(10, 20), 0x001F);
    EXPECT_EQ(VramCopyAt(11, 20), 0x8000) << "black keeps the mask bit so that it is not transparent";
    EXPECT_EQ(VramCopyAt(10, 21), 0x7FFF);
    // Channels lose their low three bits: 7 becomes 0, while 8 and 9 both become 1.
    EXPECT_EQ(VramCopyAt(11, 21), 1 << 5 | 1 << 10);
    EXPECT_EQ(VramCopyAt(12, 20), 0x1234);
    EXPECT_EQ(g_VramCopy.dirty, 0);

    GR_WriteRgbaToVram(pixels, 10, 20, 2, 2, 1, 1);
    EXPECT_EQ(VramCopyAt(10, 20), 0x7FFF) << "flipped: the bottom row first";
    EXPECT_EQ(VramCopyAt(10, 21), 0x001F);
    EXPECT_EQ(g_VramCopy.dirty, 1);

    // Rectangles that cross the right or bottom edge, start below zero or have no width. The first
    // two begin on valid pixels that must still hold the filler, so such a rectangle is refused
    // whole and not clipped.
    const int outside[][4] = {{1023, 0, 2, 1}, {0, 511, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}};
    for (const auto& r : outside)
        GR_WriteRgbaToVram(pixels, r[0], r[1], r[2], r[3], 1, 0);
    EXPECT_EQ(VramCopyAt(1023, 0), 0x1234);
    EXPECT_EQ(VramCopyAt(0, 511), 0x1234);
    EXPECT_EQ(VramCopyAt(0, 0), 0x1234);
}

TEST_F(RendererTest, FramebufferReadsScaleIntoTheVramCopy)
{
    GLuint texture, framebuffer;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> green(8 * 8 * 4);
    // Only green and alpha are set; red and blue keep the vector's zeros.
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The test has bound a texture and a framebuffer directly, so what the renderer remembers
    // about GL state no longer holds and must be forgotten before it works again.
    GR_ForgetProgramState();
    g_VramCopy.dirty = 0;

    // 1020 + 8 passes the VRAM width of 1024, and the dirty mark staying 0 shows that nothing was
    // written.
    GR_ReadFramebufferToVram(framebuffer, 8, 8, 1020, 0, 8, 8);
    EXPECT_EQ(g_VramCopy.dirty, 0) << "outside VRAM: ignored";
    // The 8 x 8 source is shrunk to 4 x 4, so x = 104 must stay untouched; an unscaled copy would
    // reach it.
    GR_ReadFramebufferToVram(framebuffer, 8, 8, 100, 100, 4, 4);
    EXPECT_EQ(g_VramCopy.dirty, 1);
    for (int y = 100; y < 104; y++)
        for (int x = 100; x < 104; x++)
            EXPECT_EQ(VramCopyAt(x, y), 0x03E0) << x << ", " << y;
    EXPECT_EQ(VramCopyAt(104, 100), 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST_F(RendererTest, PixelPackRingsRefuseBadSetUps)
{
    struct Case {
        GLenum format;
        int width, height, count;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {GL_RGBA, 4, 4, 0, -2, "[Cradle] [PBO_Init] - Invalid number of PBOs: 0"},
        {GL_RG, 4, 4, 2, -3, "[Cradle] [PBO_Init] - Unhandled pixel format, use GL_R, GL_RG, GL_RGB or GL_RGBA."},
        {GL_RGB, 0, 4, 2, -4, "[Cradle] [PBO_Init] - Invalid width or height given: 0 x 4"},
        {GL_BGRA, 4, 4, 2, 0, nullptr},
    };
    // One ring goes through the cases in turn, so a refused set-up must leave it unset, or the
    // last row could not succeed.
    PboRing ring{};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(PBO_Init(&ring, c.format, c.width, c.height, c.count), c.result);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
    // BGRA takes 4 bytes a pixel: 4 * 4 * 4 = 64.
    EXPECT_EQ(ring.byteSize, 4 * 4 * 4);
    testing::internal::CaptureStdout();
    // The ring still holds the set-up from the last case; it must be destroyed before it can be
    // set up again.
    EXPECT_EQ(PBO_Init(&ring, GL_RGBA, 4, 4, 2), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Already initialized"), std::string::npos);
    PBO_Destroy(&ring);
    EXPECT_TRUE(ring.buffers.empty());
}

TEST_F(RendererTest, PixelPackRingHoldsTheReadOfTwoCallsEarlier)
{
    PboRing ring{};
    ASSERT_EQ(PBO_Init(&ring, GL_RGBA, 2, 1, 2), 0);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The red value numbers the picture, so the byte found in staging tells which call it came
    // from.
    for (uint8_t picture = 1; picture <= 4; picture++) {
        const uint8_t pixels[8] = {picture, 0, 0, 0, picture, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        const int refreshed = PBO_ReadTexture(&ring);
        // With two buffers, calls 1 and 2 have nothing to deliver; call 3 gives picture 1 and call
        // 4 picture 2.
        EXPECT_EQ(refreshed, picture > 2 ? 1 : 0) << int{picture};
        if (refreshed) {
            // Byte 4 is the red of the second pixel, so the check also covers the step from one
            // pixel to the next.
            EXPECT_EQ(ring.staging[4], picture - 2);
        }
    }
    glDeleteTextures(1, &texture);
    PBO_Destroy(&ring);
    // Reading through the ring and binding a texture here bypass the renderer, so its remembered
    // state is dropped before TearDown.
    GR_ForgetProgramState();
}

TEST_F(RendererTest, VertexUploadIsCutAtTheBufferSize)
{
    // Ten vertices more than the buffer holds. Besides the log line, a GL error raised by the
    // upload would fail the test in TearDown.
    std::vector<GrVertex> vertices(MAX_VERTEX_BUFFER_SIZE + 10, Untextured(0, 0, 255, 255, 255));
    testing::internal::CaptureStdout();
    GR_UpdateVertexBuffer(vertices.data(), static_cast<uint32_t>(vertices.size()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "[Cradle] [GR_UpdateVertexBuffer] - MAX_VERTEX_BUFFER_SIZE reached, expect rendering errors"),
              std::string::npos);
}

TEST_F(RendererTest, ShaderFailuresAreLoggedAndTheProgramNameKept)
{
    testing::internal::CaptureStdout();
    // Only the fragment source is broken, so the log must name the fragment stage and the link but
    // not the vertex stage.
    const GLuint program = GR_Shader_Compile("void main() { this is not a shader; }\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // The name is returned even after a failed build, so a nonzero result does not mean a usable
    // program, and the caller still has to delete it.
    EXPECT_NE(program, 0u);
    EXPECT_NE(out.find("[Cradle] [GR_Shader_Compile] - Failed to compile Fragment Shader!"), std::string::npos);
    EXPECT_NE(out.find("[Cradle] [GR_Shader_Compile] - Failed to link Shader!"), std::string::npos);
    EXPECT_EQ(out.find("Vertex Shader"), std::string::npos);
    glDeleteProgram(program);
    // Taking the messages here empties the list; otherwise TearDown would report these expected
    // errors as failures.
    TestGl_TakeErrors(); // the compiler's own messages
}

} // namespace
