// The screen warp's grid triangles and mask packets, as the swirl writes them, and the load of
// the area it leads into.
#include "render/screen_warp.h"

#include "engine/core/game_tracker.h"
#include "engine/level/stream_units.h"
#include "platform/console_ptr.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <array>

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

// The area loaded behind the swirl becomes the current unit, which the streaming code remembers;
// its player intro is marked born and the fade in starts. The darkening's packets are drawn from
// where a console word reaches them.
TEST(ScreenWarpTest, TheAreaLoadedBehindTheSwirlIsRememberedAndFadesIn)
{
    LevelDescription under1;
    under1.name = "under1";
    under1.unitId = 7;
    under1.intros = {"lift", "TALVOR"};
    under1.introPositions = {{0, 0, 0}, {10, 0, 0}};
    ArchiveWriter archive;
    archive.AddAreaFile("under1", "\\vael2\\area\\under\\bin\\under1.drm", LevelWriter_Build(under1));
    DiscWriter disc;
    archive.WriteTo(disc);
    ArchiveSession session(disc);
    InstanceWorld_Start(true);
    GameTracker* tracker = Game_GetTracker();
    tracker->player = nullptr;
    tracker->currentUnitId = -1;
    tracker->currentLevel = nullptr;
    Stream_ClearUnits();
    ASSERT_EQ(Stream_RememberedUnit(), -1);

    StreamUnit* row = ScreenWarp_LoadUnder1("under1", tracker);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->state, STREAM_LOADED);
    EXPECT_EQ(tracker->currentUnitId, 7);
    EXPECT_EQ(Stream_RememberedUnit(), 7);
    EXPECT_EQ((std::array<int32_t, 3>{tracker->fadeValue, tracker->fadeSpeed, tracker->fadeKind}),
              (std::array<int32_t, 3>{30, 30, 10}));
    const Intro* intros = row->level->intros.get();
    EXPECT_FALSE(intros[0].flags & INTRO_BORN);
    EXPECT_TRUE(intros[1].flags & INTRO_BORN); // the player's, whatever its name's case
    Stream_ClearUnits();
    tracker->currentUnitId = -1;
    tracker->currentLevel = nullptr;
}

} // namespace
