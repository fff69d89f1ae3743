// The screen warp's grid triangles and mask packets, as the swirl writes them.
#include "render/screen_warp.h"

#include "platform/console_ptr.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenWarpTest, AGridTriangleTakesThePageOfItsSmallestSourceXAndCapsItsTexels)
{
    Test_MapConsoleMemory();
    PacketArena arena;
    uint32_t* previous = arena.Words(40);
    // The right column of the grid: source x 255 and 509, the page starting at 192.
    const WarpGridPoint a = {255, 1, 250, 10}, b = {509, 1, 500, 12}, c = {509, 120, 505, 130};
    uint32_t* packet = ScreenWarp_GridPolygon(previous, &a, &b, &c, 256);
    EXPECT_EQ(packet, previous + 10);
    EXPECT_EQ(PacketLinkOf(packet[0]), ConsoleAddressOf(previous));
    EXPECT_EQ(packet[0] >> 24, 9u);
    const uint32_t page = 0x100 | 0x20 | 3 | 0x10; // 15-bit, additive, x 192, y 256
    EXPECT_EQ(std::vector<uint32_t>(packet + 1, packet + 10),
              (std::vector<uint32_t>{0x36101010, PacketXY(250, 10), PacketUV(63, 1), 0x101010, PacketXY(500, 12),
                                     PacketUV(255, 1, page), 0x101010, PacketXY(505, 130), PacketUV(255, 120)}));
    const WarpGridPoint left = {1, 239, 0, 0};
    packet = ScreenWarp_GridPolygon(packet, &left, &left, &left, 0);
    EXPECT_EQ((packet[6] >> 16) & 0x1F, 0u); // page 0 of the upper row
    EXPECT_EQ(packet[3], PacketUV(1, 239));
}

TEST(ScreenWarpTest, TheMaskPacketSetsOrClearsTheMaskBit)
{
    uint32_t packet[3];
    ScreenWarp_SetMaskPrim(packet, 1);
    EXPECT_EQ(packet[0] >> 24, 2u);
    EXPECT_EQ(packet[1], 0xE6000001u);
    ScreenWarp_SetMaskPrim(packet, 0);
    EXPECT_EQ(packet[1], 0xE6000000u);
}

} // namespace
