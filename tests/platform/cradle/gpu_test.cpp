/*
 * Exercises the emulated GPU's library calls and checks what they leave behind: packet and
 * ordering-table words, display environments, pixels in g_VramCopy, and vertex and split counts.
 * Table-driven cases carry expected values worked out by hand, with rectangles that cross the
 * edges of the 1024 x 512 VRAM. Tests that loop over image cases refill g_VramCopy before each
 * case, because every case shares that one buffer. Drawing tests queue splits first and look at
 * pixels or counts after a sync, a reset or a table draw.
 */
#include "tests/platform/cradle/gpu_fixture.h"

#include "platform/console_ptr.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Gpu = GpuTest;

TEST_F(Gpu, ClearedTableLinksEachEntryToThePreviousAndDrawsNothing)
{
    // The chain runs from the last entry down to entry 0, so the walk below starts at table[4].
    // Entry 0 holds the end mark 0x00FFFFFF.
    PacketTag* table = arena.Table(5);
    EXPECT_EQ(table[0], 0x00FFFFFFu);
    // A link is the low 24 bits of the previous entry's console address. The top byte, the packet
    // length, stays 0, so the walk finds nothing to draw.
    for (int32_t i = 1; i < 5; i++)
        EXPECT_EQ(table[i], ConsoleAddressOf(&table[i - 1]) & 0xFFFFFF) << i;
    EXPECT_EQ(Walk(&table[4]), "");
    EXPECT_EQ(GR_GetVertexCount(), 0u);
    EXPECT_EQ(GR_GetSplitCount(), 0);

    // A count of 0 must write nothing, not even the end mark in entry 0.
    table[0] = 0x12345678;
    Gpu_ClearOrderingTableReverse(table, 0);
    EXPECT_EQ(table[0], 0x12345678u);
}

TEST_F(Gpu, TexturePageWord)
{
    struct Case {
        int32_t depth, rate, x, y;
        uint16_t page;
    };
    // Bits 0-3 are x / 64, bit 4 is y's 256, bits 5-6 the rate, bits 7-8 the depth and bit 11 y's
    // 512. For the first case: 10 + 0x10 + 0x20 + 0x100 = 0x13A. Larger inputs are masked: depth 6
    // counts as 2 and rate 5 as 1, giving 0x931.
    const Case cases[] = {
        {2, 1, 640, 256, 0x13A},  {0, 0, 0, 0, 0x000},   {1, 3, 960, 0, 0x0EF},
        {3, 2, 1023, 511, 0x1DF}, {0, 0, 0, 512, 0x800}, {6, 5, 64, 768, 0x931},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gpu_GetTexturePage(c.depth, c.rate, c.x, c.y), c.page) << c.depth << " " << c.x << " " << c.y;
}

TEST_F(Gpu, PacketBuildersKeepTheLinkAndSetLengthAndCode)
{
    // Only the length byte of the tag changes, 5 to 2; the 24-bit link survives. The second corner
    // is x + w and y + h with nothing subtracted: 512 | 496 << 10 = 0x7C200.
    uint32_t* area = arena.Words(3);
    area[0] = 0x05123456;
    const GpuRect rect = {0, 256, 512, 240};
    Gpu_SetDrawAreaPacket(area, &rect);
    EXPECT_EQ(area[0], 0x02123456u);
    EXPECT_EQ(area[1], 0xE3040000u);
    EXPECT_EQ(area[2], 0xE407C200u);

    // The code 0x2C goes into the top byte of the first colour word, so a colour written
    // beforehand is kept.
    uint32_t* quad = arena.Words(10);
    quad[0] = 0x00ABCDEF;
    quad[1] = 0x00808080;
    Gpu_InitPolyFT4(quad);
    EXPECT_EQ(quad[0], 0x09ABCDEFu);
    EXPECT_EQ(quad[1], 0x2C808080u);
}

TEST_F(Gpu, DisplayEnvironmentsFlipBetweenTwoBuffers)
{
    const DisplayEnv top = DisplayBuffer(0);
    const DisplayEnv bottom = DisplayBuffer(256);
    Gpu_PutDisplayEnv(&top);
    // Each put presents the environment put before it: after bottom is put, top at y 0 is
    // presented.
    for (int32_t i = 0; i < 4; i++) {
        const bool showBottom = i % 2 == 0;
        Gpu_PutDisplayEnv(showBottom ? &bottom : &top);
        // The engine draws into the buffer it does not show.
        EXPECT_EQ(Gpu_GetPresentedDisplayEnv()->display.y, showBottom ? 0 : 256) << i;
    }
    // The loop ended on top, so this is a second put of the same buffer. It becomes the presented
    // one itself, which its flags show.
    DisplayEnv interlaced = top;
    interlaced.flags = 1;
    Gpu_PutDisplayEnv(&interlaced);
    EXPECT_EQ(Gpu_GetPresentedDisplayEnv()->display.y, 0);
    EXPECT_EQ(Gpu_GetPresentedDisplayEnv()->flags, 1u);
}

// The vertical-blank handler puts display environments on its own thread while the main thread
// draws: each read sees one whole environment (under ThreadSanitizer, also no race).
TEST_F(Gpu, DisplayEnvironmentsPutOnAnotherThreadAreReadWhole)
{
    // Each y gets its own width, 0 with 320 and 256 with 512, so a mix of two environments shows
    // as a wrong pair.
    DisplayEnv top = DisplayBuffer(0);
    top.display.w = 320;
    const DisplayEnv bottom = DisplayBuffer(256);
    // The zero display from SetUp has y 0 and width 0 and would fail the width check, so top
    // replaces it before the first read.
    Gpu_PutDisplayEnv(&top);
    std::atomic<bool> done{false};
    std::thread vblank([&] {
        for (int i = 0; i < 20000; ++i)
            Gpu_PutDisplayEnv(i & 1 ? &bottom : &top);
        done = true;
    });
    int reads = 0;
    // The reads == 0 part forces one pass even if the other thread has already finished.
    while (!done || reads == 0) {
        const GpuRect shown = Gpu_GetPresentedDisplayEnv()->display;
        const GpuRect put = Gpu_GetDisplayEnv()->display;
        ASSERT_EQ(shown.w, shown.y == 0 ? 320 : 512) << reads;
        ASSERT_EQ(put.w, put.y == 0 ? 320 : 512) << reads;
        ++reads;
    }
    vblank.join();
    // The last put has i 19999, which is odd, so bottom must be the one left.
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 256);
}

TEST_F(Gpu, DefaultEnvironments)
{
    // The 0x55 fill makes a field that the call forgets to set show up as a wrong value.
    DrawEnv env;
    std::memset(&env, 0x55, sizeof(env));
    EXPECT_EQ(Gpu_SetDefaultDrawEnv(&env, 0, 256, 512, 240), &env);
    EXPECT_EQ(env.clip.x, 0);
    EXPECT_EQ(env.clip.y, 256);
    EXPECT_EQ(env.clip.w, 512);
    EXPECT_EQ(env.clip.h, 240);
    EXPECT_EQ(env.offset[0], 0);
    EXPECT_EQ(env.offset[1], 256);
    EXPECT_EQ(env.textureWindow.x | env.textureWindow.y | env.textureWindow.w | env.textureWindow.h, 0);
    EXPECT_EQ(env.texturePage, 10);
    EXPECT_EQ(env.dither, 1);
    EXPECT_EQ(env.drawOnDisplay, 1);
    EXPECT_EQ(env.clearBackground | env.r0 | env.g0 | env.b0, 0);
    // With 240 lines drawOnDisplay is 1; with 480 it is 0.
    Gpu_SetDefaultDrawEnv(&env, 0, 0, 512, 480);
    EXPECT_EQ(env.drawOnDisplay, 0);

    DisplayEnv display;
    std::memset(&display, 0x55, sizeof(display));
    Gpu_SetDefaultDisplayEnv(&display, 0, 256, 512, 240);
    EXPECT_EQ(display.display.y, 256);
    EXPECT_EQ(display.display.w, 512);
    EXPECT_EQ(display.screen.x | display.screen.y | display.screen.w | display.screen.h, 0);
    EXPECT_EQ(display.flags, 0u);
}

struct Pixel {
    int32_t x, y;
    uint16_t value;
};

// Only the listed pixels of VRAM hold something.
void ExpectVramHolds(const std::vector<Pixel>& pixels)
{
    // Counting the non-zero pixels catches stray writes anywhere in VRAM. It also means that a
    // listed pixel must have a non-zero value.
    size_t used = 0;
    for (const uint16_t value : g_VramCopy.pixels)
        used += value != 0;
    EXPECT_EQ(used, pixels.size());
    for (const Pixel& p : pixels)
        EXPECT_EQ(g_VramCopy.pixels[p.y * VRAM_WIDTH + p.x], p.value) << p.x << "," << p.y;
}

TEST_F(Gpu, LoadImageWrapsAtEveryEdge)
{
    struct Case {
        GpuRect rect;
        std::vector<Pixel> expected; // source pixels are 1, 2, 3... row after row
    };
    // Coordinates wrap modulo 1024 and 512: (1027, 516) lands at (3, 4) and -1 becomes 1023 or
    // 511. A zero or negative size writes no pixel, yet the dirty flag is still set.
    const Case cases[] = {
        {{10, 20, 2, 2}, {{10, 20, 1}, {11, 20, 2}, {10, 21, 3}, {11, 21, 4}}},
        {{1022, 5, 3, 2}, {{1022, 5, 1}, {1023, 5, 2}, {0, 5, 3}, {1022, 6, 4}, {1023, 6, 5}, {0, 6, 6}}},
        {{7, 510, 1, 4}, {{7, 510, 1}, {7, 511, 2}, {7, 0, 3}, {7, 1, 4}}},
        {{1024 + 3, 512 + 4, 2, 1}, {{3, 4, 1}, {4, 4, 2}}},
        {{-1, -1, 2, 2}, {{1023, 511, 1}, {0, 511, 2}, {1023, 0, 3}, {0, 0, 4}}},
        {{5, 5, 0, 3}, {}},
        {{5, 5, 3, -1}, {}},
    };
    std::vector<uint16_t> source(64);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = static_cast<uint16_t>(i + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h);
        g_VramCopy.pixels.fill(0);
        g_VramCopy.dirty = false;
        EXPECT_EQ(Gpu_LoadImage(&c.rect, source.data()), 0);
        ExpectVramHolds(c.expected);
        EXPECT_TRUE(g_VramCopy.dirty);
    }
}

TEST_F(Gpu, MoveImageWrapsBothRectanglesAtTheEdges)
{
    struct Case {
        GpuRect source;
        int32_t x, y;
        std::vector<Pixel> expected; // besides the source row 1, 2, 3, 4 at (1020, 0)
    };
    // Rows wrap like columns: a source starting at row 511 reads row 0 as its second row, so the
    // values land on row 51, not 50.
    const Case cases[] = {
        {{1020, 0, 4, 1}, 100, 7, {{100, 7, 1}, {101, 7, 2}, {102, 7, 3}, {103, 7, 4}}},
        {{1020, 0, 4, 1}, 1022, 9, {{1022, 9, 1}, {1023, 9, 2}, {0, 9, 3}, {1, 9, 4}}},
        // The source wraps too: past x 1023 it reads the empty pixels at x 0.
        {{1020, 0, 8, 1}, 0, 3, {{0, 3, 1}, {1, 3, 2}, {2, 3, 3}, {3, 3, 4}}},
        {{1020 - 1024, 512, 2, 2}, 1024 + 5, -511, {{5, 1, 1}, {6, 1, 2}}},
        {{1020, 511, 4, 2}, 100, 50, {{100, 51, 1}, {101, 51, 2}, {102, 51, 3}, {103, 51, 4}}},
        {{1020, 0, 4, 2}, 8, 511, {{8, 511, 1}, {9, 511, 2}, {10, 511, 3}, {11, 511, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        g_VramCopy.pixels.fill(0);
        for (uint16_t i = 0; i < 4; i++)
            g_VramCopy.pixels[1020 + i] = static_cast<uint16_t>(i + 1);
        EXPECT_EQ(Gpu_MoveImage(&c.source, c.x, c.y), 0);
        // The source row must survive, since a move copies.
        std::vector<Pixel> expected = {{1020, 0, 1}, {1021, 0, 2}, {1022, 0, 3}, {1023, 0, 4}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        ExpectVramHolds(expected);
    }
}

TEST_F(Gpu, StoreImageWrapsAtTheEdges)
{
    // 0x4444 sits at x 0 of row 510: a read that ran on past x 1023 into the next row would miss
    // it.
    g_VramCopy.pixels[510 * VRAM_WIDTH + 1023] = 0x1111;
    g_VramCopy.pixels[511 * VRAM_WIDTH + 1023] = 0x2222;
    g_VramCopy.pixels[510 * VRAM_WIDTH] = 0x4444;
    g_VramCopy.pixels[0] = 0x3333;
    std::vector<uint16_t> out(8, 0xAAAA);
    Gpu_StoreImage(out.data(), 1022, 510, 4, 2);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0x1111, 0x4444, 0, 0, 0x2222, 0, 0}));

    out.assign(4, 0xAAAA);
    Gpu_StoreImage(out.data(), -2, 0, 4, 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0x3333, 0}));

    out.assign(2, 0xAAAA);
    Gpu_StoreImage(out.data(), 0, 512, 2, 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{0x3333, 0}));
}

// The console fills whole runs of 16 pixels: x rounded down, the width up.
TEST_F(Gpu, ClearImageRoundsToSixteenPixelsConvertsTheColourAndWraps)
{
    struct Case {
        GpuRect rect;
        int32_t x, y, w, h; // the pixels filled
    };
    // For example x 1022 rounds down to 1008 and width 8 up to 16, while width 0x3F1 (1009)
    // becomes the whole 1024. A width of 0 or a height of 512 fills nothing.
    const Case cases[] = {
        {{1022, 3, 8, 1}, 1008, 3, 16, 1},   {{-2, -2, 3, 3}, 1008, 510, 16, 3}, {{1016, 8, 17, 1}, 1008, 8, 32, 1},
        {{40, 9, 0x3F1, 1}, 32, 9, 1024, 1}, {{5, 5, 0, 4}, 0, 0, 0, 0},         {{0, 9, 16, 512}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h);
        g_VramCopy.pixels.fill(0);
        Gpu_ClearImage(&c.rect, 8, 16, 248);
        std::vector<Pixel> expected;
        // Each component drops to 5 bits: 8, 16 and 248 become 1, 2 and 31.
        for (int32_t row = 0; row < c.h; row++)
            for (int32_t column = 0; column < c.w; column++)
                expected.push_back({(c.x + column) % VRAM_WIDTH, (c.y + row) % VRAM_HEIGHT, 1 | 2 << 5 | 31 << 10});
        ExpectVramHolds(expected);
    }
    EXPECT_TRUE(g_VramCopy.dirty);
}

TEST_F(Gpu, MaskedDisplayDropsDrawingUntilUnmasked)
{
    uint32_t* fill = arena.Packet({PacketColour(0x02, 255, 255, 255), PacketXY(0, 0), PacketXY(4, 4)});
    uint32_t* triangle = arena.Packet({PacketColour(0x20, 1, 2, 3), PacketXY(0, 0), PacketXY(4, 0), PacketXY(0, 4)});
    // The call returns the previous mask, which SetUp left at 1.
    EXPECT_EQ(Gpu_SetDisplayMask(0), 1);
    Gpu_DrawPrimitive(triangle);
    Gpu_DrawOrderingTable(fill);
    ExpectVramHolds({});
    EXPECT_EQ(GR_GetVertexCount(), 0u);

    EXPECT_EQ(Gpu_SetDisplayMask(1), 0);
    Gpu_DrawPrimitive(triangle);
    EXPECT_EQ(GR_GetSplitCount(), 1);
    // The first split counted sits at index 1, not 0.
    EXPECT_EQ(Split(1).singlePrimitive, 1);
    // The sync draws what is queued, which empties the split list.
    EXPECT_EQ(Gpu_DrawSync(0), 0);
    EXPECT_EQ(GR_GetSplitCount(), 0);
    Gpu_DrawOrderingTable(fill);
    EXPECT_EQ(Vram(3, 3), 0x7FFF);
}

TEST_F(Gpu, ResetGraphUnmasksBlacksOutTheDrawAreaAndDropsTheSplits)
{
    g_VramCopy.pixels.fill(0x1234);
    DrawEnv env{};
    env.clip = {20, 4, 2, 2}; // filled as x 16-31
    Gpu_PutDrawEnv(&env);
    uint32_t* triangle = arena.Packet({PacketColour(0x20, 1, 2, 3), PacketXY(0, 0), PacketXY(4, 0), PacketXY(0, 4)});
    Gpu_DrawPrimitive(triangle);
    // Masked on purpose: the triangle drawn after the reset counts only if the reset unmasks.
    Gpu_SetDisplayMask(0);
    EXPECT_EQ(Gpu_ResetGraph(0), 0);
    EXPECT_EQ(GR_GetVertexCount(), 0u);
    // The two opposite corners of the filled block are black; the next three checks are neighbours
    // left, right and below that must keep 0x1234.
    EXPECT_EQ(Vram(16, 4) | Vram(31, 5), 0);
    EXPECT_EQ(Vram(15, 5), 0x1234);
    EXPECT_EQ(Vram(32, 5), 0x1234);
    EXPECT_EQ(Vram(20, 6), 0x1234);
    Gpu_DrawPrimitive(triangle);
    EXPECT_EQ(GR_GetVertexCount(), 3u);

    // Mode 5 leaves the queued triangle alone, while mode 1 drops it.
    Gpu_ResetGraph(5);
    EXPECT_EQ(GR_GetVertexCount(), 3u);
    Gpu_ResetGraph(1);
    EXPECT_EQ(GR_GetVertexCount(), 0u);
    EXPECT_EQ(Vram(32, 5), 0x1234);
}

} // namespace
