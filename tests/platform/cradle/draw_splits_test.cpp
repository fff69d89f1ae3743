/*
 * Walks small hand-built GPU packets and checks how their primitives are grouped into draw splits
 * and vertices. The arena builds a packet, the walk parses it against the current draw
 * environment, and the splits and vertices still waiting to be drawn are read back. These, the
 * environment and the once-a-frame feedback state carry over from one walk to the next, so a case
 * that needs a clean start calls SetUp or GR_ResetSplits first.
 */
#include "tests/platform/cradle/gpu_fixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using DrawSplits = GpuTest;

// Code 0x20 is an opaque triangle; 0x22 adds the semi-transparency bit, which changes the blend
// mode.
uint32_t* Triangle(PacketArena& arena, uint32_t code = 0x20)
{
    return arena.Packet({PacketColour(code, 1, 1, 1), PacketXY(0, 0), PacketXY(4, 0), PacketXY(0, 4)});
}

// A flat textured triangle with the given page.
uint32_t* TexturedTriangle(PacketArena& arena, uint16_t page)
{
    return arena.Packet({PacketColour(0x24, 1, 1, 1), PacketXY(0, 0), PacketUV(0, 0), PacketXY(4, 0),
                         PacketUV(4, 0, page), PacketXY(0, 4), PacketUV(0, 4)});
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

TEST_F(DrawSplits, PrimitivesShareASplitUntilTheirBlendModeChanges)
{
    Gpu_GetDrawEnv()->texturePage = 2 << 5; // rate 2
    Walk(Triangle(arena));
    Walk(Triangle(arena));
    Walk(Triangle(arena, 0x22));
    // The count is also the index of the last split: primitives start in split 1, and split 0
    // stays ahead of them with format 0xFFFF.
    ASSERT_EQ(GR_GetSplitCount(), 2);
    EXPECT_EQ(Split(0).textureFormat, 0xFFFF);
    EXPECT_EQ(Split(1).firstVertex, 0);
    EXPECT_EQ(Split(1).vertexCount, 6);
    EXPECT_EQ(Split(1).blendMode, 0);
    EXPECT_EQ(Split(1).filterOverride, FILTER_OVERRIDE_NONE);
    EXPECT_EQ(Split(2).firstVertex, 6);
    EXPECT_EQ(Split(2).vertexCount, 3);
    // Opaque takes mode 0, so a semi-transparent primitive gets its rate plus one: rate 2 gives 3.
    EXPECT_EQ(Split(2).blendMode, 3);
}

TEST_F(DrawSplits, StateChangesSplitExactlyWhereTheyMatter)
{
    struct Case {
        const char* name;
        std::function<void(PacketArena&)> change;
        // Split count after a triangle, the change and a second triangle: 1 when the two still
        // share a split, 2 when the change parts them, 3 when the change itself draws a primitive
        // that keeps a split to itself.
        int32_t splits;
    };
    const Case cases[] = {
        {"draw area",
         [](PacketArena& a) {
             // Top left corner at x 8, y 0, then bottom right at x 100, y 100; y starts at bit 10
             // of each word.
             Walk(a.Packet({0xE3000000 | 8, 0xE4000000 | 100 << 10 | 100}));
         },
         2},
        {"draw offset", [](PacketArena& a) { Walk(a.Packet({0xE5000000 | 40})); }, 1},
        {"semi rate of an opaque primitive", [](PacketArena& a) { Walk(a.Packet({0xE1000000 | 3 << 5})); }, 1},
        {"colour depth of an untextured primitive", [](PacketArena& a) { Walk(a.Packet({0xE1000000 | 1 << 7})); }, 1},
        {"label",
         [](PacketArena& a) {
             Walk(a.Packet({0xB2000000, PacketArena::DEFAULT_BASE}));
         },
         2},
        {"draw on display",
         [](PacketArena&) {
             // Changes a copy of the current environment, so that the display flag is the only
             // difference put back.
             DrawEnv env = *Gpu_GetDrawEnv();
             env.drawOnDisplay = 1;
             Gpu_PutDrawEnv(&env);
         },
         2},
        {"single primitive", [](PacketArena& a) { Gpu_DrawPrimitive(Triangle(a)); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row afresh; otherwise the splits and environment of the row before would add
        // to its count.
        SetUp();
        Walk(Triangle(arena));
        c.change(arena);
        Walk(Triangle(arena));
        EXPECT_EQ(GR_GetSplitCount(), c.splits);
    }
}

TEST_F(DrawSplits, NearestPagesOpenTheirOwnSplitAndLoseTheBitInTheirVertices)
{
    const uint16_t page = 0x105; // 16-bit, at x 320 y 0: outside the draw area, so no feedback
    Gpu_GetDrawEnv()->clip = {0, 256, 1024, 256};
    Walk(TexturedTriangle(arena, page));
    Walk(TexturedTriangle(arena, page | 0x4000));
    ASSERT_EQ(GR_GetSplitCount(), 2);
    EXPECT_EQ(Split(1).filterOverride, FILTER_OVERRIDE_NONE);
    EXPECT_EQ(Split(2).filterOverride, FILTER_OVERRIDE_NEAREST);
    EXPECT_EQ(Split(2).textureFormat, TEXTURE_FORMAT_16BIT);
    // Vertex 3 is the first of the second triangle. Its page has lost bit 0x4000, which now lives
    // in the split's filter override, while the environment keeps the full word.
    EXPECT_EQ(GR_GetVertices()[3].page, page);
    EXPECT_EQ(Gpu_GetDrawEnv()->texturePage, page | 0x4000);
}

TEST_F(DrawSplits, AFullSplitTableIsDrawnEarlyAndTheWalkGoesOn)
{
    // Alternate opaque and semi-transparent triangles: every one opens a split.
    uint32_t* opaque = Triangle(arena);
    uint32_t* semi = Triangle(arena, 0x22);
    testing::internal::CaptureStdout();
    // Primitives 0 to 4094 fill splits 1 to 4095. Number 4095 is odd, so the semi-transparent one
    // opens split 1 of the emptied table, and the opaque number 4096 opens split 2.
    for (int32_t i = 0; i < MAX_DRAW_SPLITS + 1; i++)
        ParsePrimitivesLinkedList(i % 2 ? semi : opaque, 0);
    // Split 4096 would not fit: the table was drawn and the last two primitives opened splits 1, 2.
    ASSERT_EQ(GR_GetSplitCount(), 2);
    EXPECT_EQ(GR_GetVertexCount(), 6u);
    EXPECT_NE(Split(1).blendMode, BLEND_OPAQUE);
    EXPECT_EQ(Split(1).vertexCount, 3);
    EXPECT_EQ(Split(2).blendMode, BLEND_OPAQUE);
    EXPECT_EQ(Split(2).firstVertex, 3);
    // Fills the table a second time, so that a single warning in the log proves it is not
    // repeated.
    for (int32_t i = 0; i < MAX_DRAW_SPLITS; i++)
        ParsePrimitivesLinkedList(i % 2 ? semi : opaque, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(log, "split table full"), 1u) << "warned once a run";
}

TEST_F(DrawSplits, UntexturedPrimitivesJoinTheTexturedSplitInHand)
{
    const uint16_t page = 0x105; // 16-bit, outside the draw area: no feedback
    Gpu_GetDrawEnv()->clip = {0, 256, 1024, 256};
    Walk(TexturedTriangle(arena, page));
    Walk(Triangle(arena));
    Walk(TexturedTriangle(arena, page));
    // The untextured triangle neither opens a split nor changes the format, so the third triangle
    // still matches: 3 times 3 vertices in one split.
    ASSERT_EQ(GR_GetSplitCount(), 1);
    EXPECT_EQ(Split(1).vertexCount, 9);
    EXPECT_EQ(Split(1).textureFormat, TEXTURE_FORMAT_16BIT);
}

TEST_F(DrawSplits, AFullVertexArrayIsDrawnEarlyInsteadOfOverrun)
{
    // 51 quads under one tag, 6 vertices each: 10 965 quads cross the array's end once.
    std::vector<uint32_t> words;
    // Each quad is a colour word and four corners, x from the low bit of k and y from the next, so
    // 51 quads make 255 words, the most an 8-bit length can count.
    for (int32_t i = 0; i < 51; i++) {
        words.push_back(PacketColour(0x28, 1, 1, 1));
        for (int32_t k = 0; k < 4; k++)
            words.push_back(PacketXY(i + (k & 1), k >> 1));
    }
    const uint32_t* packet = arena.Packet(words);

    testing::internal::CaptureStdout();
    uint32_t most = 0;
    for (int32_t round = 0; round < 215; round++) {
        ParsePrimitivesLinkedList(packet, 0);
        most = std::max(most, GR_GetVertexCount());
    }
    // Draws the 258 vertices left over, so the second run starts from an empty array; without this
    // the final count would be 516.
    Gpu_DrawSync(0);
    for (int32_t round = 0; round < 215; round++)
        ParsePrimitivesLinkedList(packet, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_LE(most, MAX_VERTEX_BUFFER_SIZE);
    // The run makes 65790 vertices. The first 10922 quads, 65532 vertices, are drawn early and the
    // other 43 quads leave 258.
    EXPECT_EQ(GR_GetVertexCount(), 51u * 215 * 6 - 65532);
    EXPECT_EQ(GR_GetSplitCount(), 1);
    EXPECT_EQ(Split(1).vertexCount, GR_GetVertexCount());
    EXPECT_EQ(Occurrences(log, "vertex array full"), 1u) << log;
}

TEST_F(DrawSplits, SubpixelCorrectionNeedsTwoCachedVertices)
{
    g_PortSettings.pgxp = 1;
    GR_StoreSubpixel(PacketXY(10, 20), 10.25f, 21.5f);
    GR_StoreSubpixel(PacketXY(30, 20), 29.75f, 20.0f);
    Walk(arena.Packet(
        {PacketColour(0x28, 1, 1, 1), PacketXY(10, 20), PacketXY(30, 20), PacketXY(10, 40), PacketXY(30, 40)}));
    // Slots 0 and 1 (the first two packet vertices) were cached; slots 2 and 3 were not.
    const GrVertex& a = Vertex(0);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 21);
    // The x fraction is stored as its bitwise complement: 0.25 * 127 is cut to 31 and becomes -32.
    // A zero fraction thus becomes -1, as in the uncached vertices below, and 0 is left to mean no
    // correction. The y fraction is stored plainly, 0.5 giving 63.
    EXPECT_EQ(a.subpixelX, static_cast<int8_t>(~static_cast<int32_t>(0.25f * 127)));
    EXPECT_EQ(a.subpixelY, static_cast<int32_t>(0.5f * 127));
    const GrVertex& b = Vertex(1);
    EXPECT_EQ(b.x, 29);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(b.subpixelX, static_cast<int8_t>(~static_cast<int32_t>(0.75f * 127)));
    EXPECT_EQ(b.subpixelY, 0);
    for (uint32_t i : {2u, 5u}) {
        EXPECT_EQ(Vertex(i).subpixelX, -1) << i;
        EXPECT_EQ(Vertex(i).subpixelY, 0) << i;
    }

    // One cached vertex is not enough.
    GR_ResetSplits();
    Walk(arena.Packet({PacketColour(0x20, 1, 1, 1), PacketXY(10, 20), PacketXY(50, 60), PacketXY(70, 80)}));
    EXPECT_EQ(Vertex(0).x, 10);
    EXPECT_EQ(Vertex(0).y, 20);
    // The OR is zero only if all three are zero, so even the cached vertex stays at its packet
    // position, y 20 and not 21.
    EXPECT_EQ(Vertex(0).subpixelX | Vertex(1).subpixelX | Vertex(2).subpixelX, 0);
}

TEST_F(DrawSplits, OnlyPositionsNearTheirScreenPixelAreCached)
{
    g_PortSettings.pgxp = 1;
    struct Case {
        float dx, dy;
        bool kept;
    };
    // The rows bracket the accepted offset on its limits: -0.5 is kept and -0.51 refused, 1.99 is
    // kept and 2.0 refused. NAN must be refused too, though it compares false with everything.
    const Case cases[] = {
        {-0.5f, 0, true}, {1.99f, 1.99f, true}, {-0.51f, 0, false}, {2.0f, 0, false},
        {0, 2.0f, false}, {0, -0.6f, false},    {NAN, 0, false},
    };
    int32_t y = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        GR_ResetSplits();
        // A new y for each row gives new packet positions, so a position cached by an earlier row
        // cannot answer for a refused one.
        y += 10;
        // The second vertex is always cached, so the first decides whether anything is corrected.
        GR_StoreSubpixel(PacketXY(-40, y), -40.0f + c.dx, static_cast<float>(y) + c.dy);
        GR_StoreSubpixel(PacketXY(60, y), 60.5f, static_cast<float>(y));
        Walk(arena.Packet({PacketColour(0x20, 1, 1, 1), PacketXY(-40, y), PacketXY(60, y), PacketXY(0, y + 50)}));
        EXPECT_EQ(Vertex(1).subpixelX != 0, c.kept);
        if (c.kept) {
            // Rounds down, not toward zero: an offset of -0.5 puts the vertex at -41, with the
            // fraction counted up from there.
            EXPECT_EQ(Vertex(0).x, -40 + static_cast<int32_t>(std::floor(c.dx)));
        }
    }
}

TEST_F(DrawSplits, FeedbackDrawsWhatIsPendingOncePerPresentedFrame)
{
    struct Case {
        const char* name;
        uint16_t page;
        GpuRect clip;
        bool single;
        bool flushes;
    };
    // Colour depth 2 in bits 7 and 8, the 16-bit format. The low four bits count x in steps of 64,
    // so adding 4 puts the page at x 256, and 0x10 puts it at y 256.
    const uint16_t direct = 2 << 7;
    const Case cases[] = {
        {"16-bit page in the draw area", direct | 4, {256, 0, 320, 240}, false, true},
        {"page below the draw area", direct | 0x10, {0, 0, 512, 240}, false, false},
        {"page just right of the draw area", direct | 4, {0, 0, 256, 240}, false, false},
        {"8-bit page", 1 << 7, {0, 0, 512, 240}, false, false},
        {"RGBA page", direct | 0x8000, {0, 0, 512, 240}, false, false},
        {"single primitive", direct, {0, 0, 512, 240}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Gpu_GetDrawEnv()->clip = c.clip;
        Walk(Triangle(arena));
        ParsePrimitivesLinkedList(TexturedTriangle(arena, c.page), c.single ? 1 : 0);
        // A flush draws the plain triangle first and leaves just the textured one, 3 vertices in
        // one split; otherwise both wait, in two splits.
        EXPECT_EQ(GR_GetVertexCount(), c.flushes ? 3u : 6u);
        EXPECT_EQ(GR_GetSplitCount(), c.flushes ? 1 : 2);
    }

    // Once a frame: the next sampling primitive waits for the next present.
    SetUp();
    Walk(TexturedTriangle(arena, direct));
    Walk(TexturedTriangle(arena, direct));
    EXPECT_EQ(GR_GetVertexCount(), 6u);
    // Allows feedback again without a real present, so the third triangle has the six waiting
    // vertices drawn and only its own three remain.
    GR_ClearVramFeedback();
    Walk(TexturedTriangle(arena, direct));
    EXPECT_EQ(GR_GetVertexCount(), 3u);
}

} // namespace
