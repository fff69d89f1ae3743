// The display hooks' bookkeeping: page-load bits and frame-copy mode.
#include "platform/display_hooks.h"

#include "engine/game_tracker.h"
#include "platform/api/engine_hooks.h"
#include "platform/console_ptr.h"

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
    std::atomic<uint32_t>& count = Game_GetHandOff()->vblankCounter;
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

} // namespace
