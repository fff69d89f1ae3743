// The display hooks' bookkeeping: page-load bits, frame-copy mode, and the pieces and clipping of
// the direct picture paths.
#include "platform/display_hooks.h"

#include "engine/game_tracker.h"
#include "platform/api/engine_hooks.h"
#include "platform/console_ptr.h"
#include "platform/direct_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An empty table: one end tag, in static data where a 24-bit link reaches it.
const PacketTag EMPTY_TABLE = PACKET_END_LINK;

TEST(DisplayHooks, LoadedImagesMarkTheDisplayPagesTheyReach)
{
    const struct {
        GpuRect rect;
        bool upper, lower;
    } cases[] = {
        {{0, 200, 64, 100}, true, true}, // crosses row 256
        {{0, 0, 64, 256}, true, false},  // ends exactly at row 256
        {{100, 300, 64, 10}, false, true},
        {{512, 0, 64, 512}, false, false}, // right of the display pages
    };
    std::vector<uint16_t> pixels(64 * 512);
    for (const auto& c : cases) {
        Display_DrawOrderingTable(ConsoleAddressOf(&EMPTY_TABLE)); // a new frame clears the bits
        ASSERT_TRUE(Display_PageUntouched(0));
        ASSERT_TRUE(Display_PageUntouched(300));
        Display_LoadVramRect(&c.rect, pixels.data());
        EXPECT_EQ(!Display_PageUntouched(255), c.upper) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(!Display_PageUntouched(256), c.lower) << c.rect.x << "," << c.rect.y;
    }
    Display_DrawOrderingTable(ConsoleAddressOf(&EMPTY_TABLE));
}

TEST(DisplayHooks, FrameCopyCountsAsRecentForNinetyVerticalBlanks)
{
    EngineHooks_Fill();
    std::atomic<uint32_t>& count = Game_GetTracker()->vblankCounter;
    count = 1000;
    Display_SetFrameCopy(1);
    EXPECT_FALSE(Display_PageUntouched(0)); // the renderer must not trust VRAM while copying
    count = 1089;
    Display_SetFrameCopy(1); // still on: the start stays
    EXPECT_TRUE(Display_FrameCopyRecent());
    count = 1090;
    EXPECT_FALSE(Display_FrameCopyRecent());
    Display_SetFrameCopy(0);
    count = 1000;
    EXPECT_FALSE(Display_FrameCopyRecent());
    EXPECT_TRUE(Display_PageUntouched(0));
    g_EngineHooks = {};
}

// The tags of the private chain's packets, following the links from its start.
std::vector<const uint32_t*> ChainPackets()
{
    std::vector<const uint32_t*> packets;
    for (const uint32_t* tag = Display_VramPieceChain(); (*tag & PACKET_END_LINK) != PACKET_END_LINK;) {
        packets.push_back(tag);
        tag = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(*tag & PACKET_END_LINK));
    }
    return packets;
}

TEST(DirectPicture, VramRectangleIsCutAtTheTextureColumnsAndPlacedLessTheOffset)
{
    DrawEnv env{};
    env.offset[0] = 10;
    env.offset[1] = 20;
    ASSERT_EQ(Display_BuildVramPieces(&env, 200, 100, 100, 50), 2);
    const std::vector<const uint32_t*> packets = ChainPackets();
    ASSERT_EQ(packets.size(), 4u); // tile, quad, tile, quad

    const struct {
        int32_t x, w;
        uint32_t page, u0, u1;
    } pieces[] = {{200, 56, 0x100, 200, 255}, {256, 44, 0x104, 0, 43}};
    for (int i = 0; i < 2; i++) {
        const uint32_t* tile = packets[2 * i];
        const uint32_t* quad = packets[2 * i + 1];
        const auto& p = pieces[i];
        const uint32_t xy = static_cast<uint32_t>(p.x - 10) | (100u - 20) << 16;
        EXPECT_EQ(tile[0] >> 24, 3u);
        EXPECT_EQ(tile[1], 0x60000000u); // black
        EXPECT_EQ(tile[2], xy);
        EXPECT_EQ(tile[3], static_cast<uint32_t>(p.w) | 50u << 16);
        EXPECT_EQ(quad[0] >> 24, 9u);
        EXPECT_EQ(quad[1] >> 24, 0x2Du); // raw texture
        EXPECT_EQ(quad[2], xy);
        EXPECT_EQ(quad[3], p.u0 | 100u << 8); // no CLUT
        EXPECT_EQ(quad[4], xy + p.w);
        EXPECT_EQ(quad[5], p.u1 | 100u << 8 | p.page << 16) << "piece " << i;
        EXPECT_EQ(quad[7], p.u0 | 149u << 8);
        EXPECT_EQ(quad[8], xy + p.w + (50u << 16));
        EXPECT_EQ(quad[9], p.u1 | 149u << 8);
    }
}

TEST(DirectPicture, PieceChainLiesWhereItsLinksReachAndEndsWithAnEmptyTag)
{
    DrawEnv env{};
    const struct {
        int32_t x, y, w, h, pieces;
    } cases[] = {
        {0, 0, 256, 256, 1},
        {0, 0, 1024, 512, 8},
        {255, 255, 2, 2, 4},
        {0, 0, 1024, 768, MAX_VRAM_PIECES}, // pieces beyond the ninth are dropped
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Display_BuildVramPieces(&env, c.x, c.y, c.w, c.h), c.pieces);
        EXPECT_EQ(ChainPackets().size(), 2u * c.pieces);
        const uint32_t* last = ChainPackets().back();
        const auto* end = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(*last & PACKET_END_LINK));
        EXPECT_EQ(*end, PACKET_END_LINK); // link end, length 0
    }
    // A link of 24 bits at or above 0x400000 is the address itself.
    const auto address = reinterpret_cast<uintptr_t>(Display_VramPieceChain());
    EXPECT_GE(address, PACKET_STATIC_LINK);
    EXPECT_LT(address + MAX_VRAM_PIECES * 56, 0x1000000u);
}

TEST(DirectPicture, TwentyFourBitPictureIsClippedToTheVramCopy)
{
    const struct {
        int32_t x, y, w, h;
        Rgb24Area area;
    } cases[] = {
        {0, 0, 320, 240, {320, 240, 480}},   {0, 256, 321, 240, {321, 240, 482}}, // odd widths fill their last unit
        {544, 0, 320, 240, {320, 240, 480}},                                      // ends exactly at the right edge
        {900, 0, 320, 240, {82, 240, 123}}, // whole pixels that fit in the 124 units left
        {0, 400, 320, 240, {320, 112, 480}}, {1024, 0, 320, 240, {0, 0, 0}},      {0, 512, 320, 240, {0, 0, 0}},
        {-2, 0, 320, 240, {0, 0, 0}},        {0, 0, 0, 240, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rgb24Area a = Display_ClipRgb24(c.x, c.y, c.w, c.h);
        EXPECT_EQ(a.width, c.area.width) << c.x << "," << c.y;
        EXPECT_EQ(a.height, c.area.height) << c.x << "," << c.y;
        EXPECT_EQ(a.rowUnits, c.area.rowUnits) << c.x << "," << c.y;
        EXPECT_LE(c.x + a.rowUnits, VRAM_WIDTH);
    }
}

} // namespace
