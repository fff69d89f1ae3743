// The renderer's own rules where the whole path does not reach them directly: the scissor rule,
// the conversion of read-back pixels, synchronous framebuffer reads, the pixel-pack rings, the
// vertex upload bound, shader failures and the custom texture slots.
#include "tests/platform/cradle/renderer_fixture.h"

#include "platform/cradle/shaders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Drives the renderer with small hand-made inputs and checks what it leaves behind: GL state,
// window pixels, parsed vertices, the VRAM copy or captured standard output. Drawing and packet
// parsing happen between Cradle_BeginFrame and Cradle_EndFrame. The wireframe switch,
// g_PortSettings.pgxp and g_VramCopy are globals, so the tests that turn the first two on turn
// them off again at the end. Tests that bind textures with plain GL calls follow them with
// GR_ForgetProgramState, because the renderer did not make those changes itself.
bool Logged(const std::string& out, const char* line)
{
    // A substring match, so other output around the line does not matter.
    return out.find(line) != std::string::npos;
}

TEST_F(RendererTest, ScissorOnlyWhenTheClipIsSmallerThanTheDisplay)
{
    struct Case {
        GpuRect clip;
        uint32_t interlace;
        uint8_t onDisplay;
        bool scissor;
    };
    // A clip may fall one pixel short of the 320 x 240 display and still count as all of it: 319 x
    // 239 needs no scissor, a width of 318 does. An origin off 0 or an interlaced display turns
    // the scissor on even when the size is full. A split that is not drawn on the display gets
    // none, however small its clip.
    const Case cases[] = {
        {{0, 0, 320, 240}, 0, 1, false}, {{0, 0, 319, 239}, 0, 1, false}, {{0, 0, 318, 240}, 0, 1, true},
        {{0, 0, 320, 238}, 0, 1, true},  {{1, 0, 320, 240}, 0, 1, true},  {{0, 1, 320, 240}, 0, 1, true},
        {{0, 0, 320, 240}, 1, 1, true},  {{0, 0, 100, 100}, 0, 0, false},
    };
    Cradle_BeginFrame();
    for (const Case& c : cases) {
        DisplayEnv display{};
        Gpu_SetDefaultDisplayEnv(&display, 0, 0, 320, 240);
        display.flags = c.interlace;
        Gpu_PutDisplayEnv(&display);
        Gpu_PutDisplayEnv(&display);
        DrawSplit split{};
        split.clip = c.clip;
        split.drawOnDisplay = c.onDisplay;
        split.texture = GR_GetWhiteTexture();
        split.filterOverride = FILTER_OVERRIDE_NONE;
        GR_DrawSplit(&split);
        // Read straight after the draw, so this is the state GR_DrawSplit itself leaves.
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, c.scissor)
            << c.clip.x << ", " << c.clip.y << ", " << c.clip.w << " x " << c.clip.h << " interlace " << c.interlace;
    }
    Cradle_EndFrame();
}

TEST_F(RendererTest, WireframeFramesDrawOutlinesOnDarkGrey)
{
    GR_SetWireframeFrames(true);
    Cradle_BeginFrame();
    // The packet colour has red in its low byte, while TestGl_WindowPixel gives red in the high
    // one: 0x0000FF here is 0xFF0000 below.
    DrawTable({FlatQuad(0x28, 0x0000FF, 10, 10, 60, 60)});
    EXPECT_EQ(TestGl_WindowPixel(35, 35), 0x1A1A1Au) << "inside: the background";
    int edge = 0;
    for (int x = 8; x <= 12; x++)
        edge += TestGl_WindowPixel(x, 35) == 0xFF0000u;
    // Counting over x 8 to 12 leaves open which column the line falls in, but it must be exactly
    // one pixel wide.
    EXPECT_EQ(edge, 1) << "the quad's left edge";
    Cradle_EndFrame();
    GR_SetWireframeFrames(false);
    Cradle_BeginFrame();
    DrawTable({FlatQuad(0x28, 0x0000FF, 10, 10, 60, 60)});
    EXPECT_EQ(TestGl_WindowPixel(35, 35), 0xFF0000u) << "filled again";
    Cradle_EndFrame();
}

TEST(RendererVram, RgbaPixelsConvertToVramPixels)
{
    // A value that none of the conversions below produces, so an untouched pixel can be told from
    // a written one.
    g_VramCopy.pixels.fill(0x1234);
    g_VramCopy.dirty = false;
    // Two rows of two pixels: top row red and black, bottom row white and (7, 8, 9).
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 7, 8, 9, 255};
    const auto at = [](int x, int y) { return g_VramCopy.pixels[static_cast<size_t>(y) * VRAM_WIDTH + x]; };
    // With both last arguments 0 the rows keep their order and dirty stays false; with both 1, as
    // further down, the rows are flipped and dirty is set.
    GR_WriteRgbaToVram(pixels, 10, 20, 2, 2, 0, 0);
    // Each channel keeps its top five bits, red lowest: 255 >> 3 is 31, or 0x001F.
    EXPECT_EQ(at(10, 20), 0x001F);
    EXPECT_EQ(at(11, 20), 0x8000) << "black keeps the mask bit so that it is not transparent";
    EXPECT_EQ(at(10, 21), 0x7FFF);
    // 7 >> 3 is 0, while 8 >> 3 and 9 >> 3 are both 1, so only the lowest green and blue bits are
    // set. The result is not black and gets no mask bit.
    EXPECT_EQ(at(11, 21), 1 << 5 | 1 << 10);
    EXPECT_EQ(at(12, 20), 0x1234);
    EXPECT_FALSE(g_VramCopy.dirty);

    GR_WriteRgbaToVram(pixels, 10, 20, 2, 2, 1, 1);
    EXPECT_EQ(at(10, 20), 0x7FFF) << "flipped: the bottom row first";
    EXPECT_EQ(at(10, 21), 0x001F);
    EXPECT_TRUE(g_VramCopy.dirty);

    // Past the right edge (1023 + 2 > 1024), past the bottom (511 + 2 > 512), a negative x and an
    // empty width.
    const int outside[][4] = {{1023, 0, 2, 1}, {0, 511, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}};
    for (const auto& r : outside)
        GR_WriteRgbaToVram(pixels, r[0], r[1], r[2], r[3], 1, 0);
    // This pixel lies inside VRAM, yet keeps its value: a rectangle that crosses an edge is
    // dropped whole, neither clipped nor wrapped.
    EXPECT_EQ(at(1023, 0), 0x1234);
    EXPECT_EQ(at(0, 511), 0x1234);
    EXPECT_EQ(at(0, 0), 0x1234);
}

TEST_F(RendererTest, SubpixelPositionsServeTheFrameThatStoredThemAndTheNext)
{
    g_PortSettings.pgxp = 1;
    uint32_t* triangle =
        arena.Packet({PacketColour(0x20, 1, 1, 1), PacketXY(10, 20), PacketXY(30, 20), PacketXY(10, 40)});
    Cradle_BeginFrame();
    // The packet's own position is the key under which the finer one is found again when the
    // triangle is parsed.
    GR_StoreSubpixel(PacketXY(10, 20), 9.75f, 20.5f);
    GR_StoreSubpixel(PacketXY(30, 20), 30.5f, 20.0f);
    int32_t presented = 0;
    // One entry for each pass, with 0, 1 and 2 frames presented since the store; the third pass
    // must fall back to the packet's whole position.
    for (const bool corrected : {true, true, false}) {
        SCOPED_TRACE(testing::Message() << "frames presented since the store: " << presented);
        ParsePrimitive(triangle);
        const GrVertex& first = GR_GetVertices()[0];
        EXPECT_EQ(first.x, corrected ? 9 : 10);
        // For 9.75 the whole part 9 goes to x, and the fraction is stored inverted: 0.75 * 127 is
        // cut to 95, and ~95 is -96.
        EXPECT_EQ(first.subpixelX, corrected ? static_cast<int8_t>(~static_cast<int32_t>(0.75f * 127)) : 0);
        // The next pass reads vertex 0 again, so this pass's splits are cleared first.
        GR_ResetSplits();
        Cradle_EndFrame();
        presented++;
        Cradle_BeginFrame();
    }
    Cradle_EndFrame();
    g_PortSettings.pgxp = 0;
}

TEST_F(RendererTest, FramebufferReadsScaleIntoTheVramCopy)
{
    GLuint texture, framebuffer;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> green(8 * 8 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GR_ForgetProgramState();
    g_VramCopy.dirty = false;

    // 1020 + 8 passes the VRAM width of 1024, so the whole read is refused.
    GR_ReadFramebufferToVram(framebuffer, 8, 8, 1020, 0, 8, 8);
    EXPECT_FALSE(g_VramCopy.dirty) << "outside VRAM: ignored";
    GR_ReadFramebufferToVram(framebuffer, 8, 8, 100, 100, 4, 4);
    EXPECT_TRUE(g_VramCopy.dirty);
    for (int y = 100; y < 104; y++)
        for (int x = 100; x < 104; x++)
            EXPECT_EQ(Vram(x, y), 0x03E0) << x << ", " << y;
    // An unscaled 8 x 8 copy would have reached x 107; this pixel shows that the picture was
    // shrunk to 4 x 4.
    EXPECT_EQ(Vram(104, 100), 0);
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
    // Each refused row has one bad argument. All rows share one ring, so a refusal must leave it
    // uninitialised, or the last row would get -1 instead of 0.
    const Case cases[] = {
        {GL_RGBA, 4, 4, 0, -2, "[Cradle] [PBO_Init] - Invalid number of PBOs: 0"},
        {GL_RG, 4, 4, 2, -3, "[Cradle] [PBO_Init] - Unhandled pixel format, use GL_R, GL_RG, GL_RGB or GL_RGBA."},
        {GL_RGB, 0, 4, 2, -4, "[Cradle] [PBO_Init] - Invalid width or height given: 0 x 4"},
        {GL_BGRA, 4, 4, 2, 0, nullptr},
    };
    PboRing ring{};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(PBO_Init(&ring, c.format, c.width, c.height, c.count), c.result);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.line) {
            EXPECT_TRUE(Logged(out, c.line)) << out;
        }
    }
    // Four bytes a pixel for GL_BGRA: 4 x 4 x 4 is 64.
    EXPECT_EQ(ring.byteSize, 4 * 4 * 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PBO_Init(&ring, GL_RGBA, 4, 4, 2), -1);
    EXPECT_TRUE(Logged(testing::internal::GetCapturedStdout(),
                       "[Cradle] [PBO_Init] - Already initialized. Not necessary to initialize again; or shutdown "
                       "first."));
    PBO_Destroy(&ring);
    EXPECT_TRUE(ring.buffers.empty());
}

// The ring holds pictures up to 4 x 2; each read is of a 2 x 1 picture, and only its 8 bytes
// come back into the staging copy.
TEST_F(RendererTest, PixelPackRingHoldsTheReadOfTwoCallsEarlier)
{
    PboRing ring{};
    ASSERT_EQ(PBO_Init(&ring, GL_RGBA, 4, 2, 2), 0);
    // A marker in the staging copy shows which bytes a read has overwritten.
    std::fill(ring.staging.begin(), ring.staging.end(), uint8_t{0xEE});
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (uint8_t picture = 1; picture <= 4; picture++) {
        const uint8_t pixels[8] = {picture, 0, 0, 0, picture, 0, 0, 0};
        // PBO_ReadTexture is given no texture name, so this one has to stay bound through the
        // loop.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        const int refreshed = PBO_ReadTexture(&ring, 2, 1);
        // Each read has landed before the next call maps its buffer: what is checked is the
        // ring's order, which must not depend on how far a loaded driver has got.
        glFinish();
        // With two buffers, calls 1 and 2 have nothing to hand back. Call 3 returns picture 1 and
        // call 4 picture 2.
        EXPECT_EQ(refreshed, picture > 2 ? 1 : 0) << int{picture};
        if (refreshed) {
            // Byte 4 is the red of the second pixel, so the whole 2 x 1 row has arrived.
            EXPECT_EQ(ring.staging[4], picture - 2);
            EXPECT_EQ(ring.staging[8], 0xEE) << "past the picture read";
        }
    }
    testing::internal::CaptureStdout();
    // Wider than the ring's 4 pixels: refused even though its 20 bytes are fewer than the ring's
    // 32.
    EXPECT_EQ(PBO_ReadTexture(&ring, 5, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("does not fit"), std::string::npos);
    glDeleteTextures(1, &texture);
    PBO_Destroy(&ring);
    GR_ForgetProgramState();
}

TEST_F(RendererTest, VertexUploadIsCutAtTheBufferSize)
{
    // Ten vertices over the limit; the cut is seen here only through its log line.
    std::vector<GrVertex> vertices(MAX_VERTEX_BUFFER_SIZE + 10, GrVertex{});
    testing::internal::CaptureStdout();
    GR_UpdateVertexBuffer(vertices.data(), static_cast<uint32_t>(vertices.size()));
    EXPECT_TRUE(Logged(testing::internal::GetCapturedStdout(),
                       "[Cradle] [GR_UpdateVertexBuffer] - MAX_VERTEX_BUFFER_SIZE reached, expect rendering errors"));
}

TEST_F(RendererTest, ShaderFailuresAreLoggedAndTheProgramNameKept)
{
    testing::internal::CaptureStdout();
    const GLuint program = GR_Shader_Compile("void main() { this is not a shader; }\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // A failed build still returns a program name, which the caller has to delete.
    EXPECT_NE(program, 0u);
    EXPECT_TRUE(Logged(out, "[Cradle] [GR_Shader_Compile] - Failed to compile Fragment Shader!"));
    EXPECT_TRUE(Logged(out, "[Cradle] [GR_Shader_Compile] - Failed to link Shader!"));
    EXPECT_FALSE(Logged(out, "Vertex Shader"));
    glDeleteProgram(program);
    TestGl_TakeErrors(); // the compiler's own messages
}

TEST_F(RendererTest, CustomTextureSlotsTakeTheFirstRegistrationOnly)
{
    const uint8_t pixels[4 * 4] = {};
    int32_t width = 0, height = 0;
    GR_RegisterCustomTexture(3, pixels, 2, 2);
    GR_RegisterCustomTexture(3, pixels, 1, 1); // a used slot is left alone
    GR_RegisterCustomTexture(32, pixels, 2, 2);
    GR_RegisterCustomTexture(5, pixels, 0, 2);
    // Below the range, refused for its zero width, never registered, and one past the last slot.
    for (int slot : {-1, 5, 6, 32})
        EXPECT_EQ(GR_GetCustomTexture(slot, &width, &height), 0u) << slot;
    const uint32_t texture = GR_GetCustomTexture(3, &width, &height);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(GR_GetCustomTexture(3, &width, &height), texture) << "made once";
    // The size of the first registration, not the 1 x 1 of the second.
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
}

} // namespace
