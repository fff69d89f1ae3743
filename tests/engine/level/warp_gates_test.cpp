// Warp gates over the real load queue on a test disc: a gate cycle through its states to an
// inactive and to an active destination, the room selection's wrap and skip of the current
// area, the fade, and the backdrop drawn into a private table spliced into the frame's.
#include "engine/level/warp_gates.h"

#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/portal_visibility.h"
#include "engine/level/stream_units.h"
#include "engine/level/instances.h"
#include "game/front_end/menu.h"
#include "game/main/game_main.h"
#include "platform/api/gte.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

LevelDescription Room(const std::string& name, int32_t id, int16_t active)
{
    LevelDescription description;
    description.name = name;
    description.unitId = id;
    description.portals = {{"warpgate", 0, 0, {0, 0, 0}}};
    description.treeKinds = {WARP_TREE_SURFACE, WARP_TREE_FRAME};
    description.warpEventValue = active;
    return description;
}

class WarpGates : public ::testing::Test {
protected:
    void SetUp() override
    {
        const struct {
            const char* area;
            LevelDescription level;
        } rooms[] = {
            {"under", Room("under3", 1, 1)}, {"clfpil", Room("clfpil3", 2, 0)}, {"chrono", Room("chrono17", 3, 1)}};
        for (const auto& room : rooms)
            archive.AddAreaFile(room.area,
                                "\\vael2\\area\\" + std::string(room.area) + "\\bin\\" + room.level.name + ".drm",
                                LevelWriter_Build(room.level));
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        InstanceWorld_Start(true);
        tracker = Game_GetTracker();
        tracker->currentUnitId = -1;
        tracker->currentLevel = nullptr;
        tracker->primPool = nullptr;
        tracker->streamStamp = 0;
        Stream_ClearUnits();
        Warp_Reset();
        for (const auto& room : rooms)
            Load_QueueDirectory(room.area);
        current = Stream_LoadArea("under3", nullptr, 0);
        InstanceWorld_PumpLoads();
        ASSERT_EQ(current->state, STREAM_LOADED);
        portal = &current->level->terrain->portals->portals[0];
    }

    void TearDown() override
    {
        tracker->levelDone = GAME_LEVEL_RUNNING;
        tracker->changePending = 0;
        Menu_SetTitleMessage(nullptr);
        Warp_Reset();
        Stream_ClearUnits();
        tracker->primPool = nullptr;
        session.reset();
    }

    // Runs gate steps (with the loads in between) until the condition holds; false after 200.
    bool StepUntil(const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 200; ++frame) {
            if (done())
                return true;
            Warp_DrawUnitThroughPortal(nullptr, portal, current, &rect);
            InstanceWorld_PumpLoads();
        }
        return done();
    }

    uint16_t SurfaceFlags() const { return current->level->terrain->bsps.get()[1].drawFlags; }

    ArchiveWriter archive;
    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
    GameTracker* tracker = nullptr;
    StreamUnit* current = nullptr;
    Portal* portal = nullptr;
    PortalRect rect{0, 0, 512, 240};
};

TEST_F(WarpGates, AGateCyclesThroughItsStatesAndSkipsTheCurrentRoom)
{
    EXPECT_EQ(Warp_SelectNext(), 1); // idle: nothing happens
    EXPECT_EQ(Stream_SelectedWarpRoom(), 0);
    Warp_DrawUnitThroughPortal(nullptr, portal, current, &rect);
    EXPECT_NE(SurfaceFlags() & WARP_SURFACE_OPEN, 0); // idle, loop off: the gate is open
    EXPECT_FALSE(Warp_IsGateBusy());

    Warp_StartLoopSound();
    Warp_DrawUnitThroughPortal(nullptr, portal, current, &rect);
    EXPECT_EQ(Warp_State().state, WARP_FADING_OUT);
    EXPECT_EQ(Stream_SelectedWarpRoom(), 1); // under3 is here: clfpil3
    ASSERT_TRUE(StepUntil([] { return Warp_State().state == WARP_LOADING; }));
    EXPECT_EQ(Warp_State().elapsed, 65536); // sixteen steps of 4096 passed the 61440
    ASSERT_TRUE(StepUntil([] { return Warp_IsActive() != 0; }));
    EXPECT_LT(Warp_State().elapsed, 0);
    ASSERT_NE(portal->attached.get(), nullptr);
    EXPECT_STREQ(portal->attached->name, "clfpil3");
    EXPECT_EQ(Stream_WarpRooms()[1].unit.get(), portal->attached.get());
    EXPECT_FALSE(Warp_IsReady()); // its gate is inactive: ours stays closed
    EXPECT_EQ(SurfaceFlags() & WARP_SURFACE_OPEN, 0);

    EXPECT_EQ(Warp_SelectPrevious(), 1); // past under3, where we stand, to chrono17
    EXPECT_EQ(Stream_SelectedWarpRoom(), 13);
    EXPECT_EQ(Warp_State().turn, 8192);
    EXPECT_EQ(Warp_SelectNext(), 1); // fading: nothing happens
    EXPECT_EQ(Stream_SelectedWarpRoom(), 13);
    ASSERT_TRUE(StepUntil([] { return Warp_IsActive() != 0; }));
    EXPECT_STREQ(portal->attached->name, "chrono17");
    EXPECT_EQ(Stream_FindUnitRow(2), nullptr); // clfpil3 was unloaded
    EXPECT_TRUE(Warp_IsReady());
    EXPECT_NE(SurfaceFlags() & WARP_SURFACE_OPEN, 0);

    EXPECT_EQ(Warp_SelectNext(), 1); // wraps past under3 to clfpil3
    EXPECT_EQ(Stream_SelectedWarpRoom(), 1);
    EXPECT_EQ(Warp_State().turn, -8192);

    Warp_StopLoopSound(); // the gate comes back to this room and rests
    ASSERT_TRUE(StepUntil([] { return Warp_IsActive() != 0 || !Warp_IsGateBusy(); }));
    ASSERT_TRUE(StepUntil([] { return !Warp_IsGateBusy(); }));
    EXPECT_EQ(Stream_SelectedWarpRoom(), 0);
    EXPECT_EQ(current->state, STREAM_LOADED);
    EXPECT_NE(SurfaceFlags() & WARP_SURFACE_OPEN, 0);
}

// A room whose unit the disc does not hold: the gate does not wait for it for ever. The level
// ends for the title, which names the unit, with one line.
TEST_F(WarpGates, ARoomWhoseUnitDoesNotLoadEndsTheLevelForTheTitle)
{
    Stream_SelectedWarpRoom() = 2; // huba8, which the disc does not hold
    Warp_StartLoopSound();
    testing::internal::CaptureStderr();
    const bool ended = StepUntil([this] { return tracker->levelDone != GAME_LEVEL_RUNNING; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_STREQ(Stream_WarpRooms()[Stream_SelectedWarpRoom()].name, "huba8");
    EXPECT_EQ(tracker->levelDone, GAME_LEVEL_TO_MENU);
    EXPECT_STREQ(Menu_TitleMessage(), "area 'huba8' cannot be loaded");
    EXPECT_EQ(err, "[brenmoriat] area 'huba8' cannot be loaded (its unit file could not be read): back to the title\n");
    // The frames until the level has ended say nothing more.
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 10; ++frame)
        Warp_DrawUnitThroughPortal(nullptr, portal, current, &rect);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(WarpGates, TheDestinationGoesIntoAPrivateTableSplicedAtItsDepth)
{
    const uint32_t poolBytes = 3072 * 4 + 0x3000 + 256;
    auto* bytes = static_cast<uint8_t*>(Mem_Alloc(poolBytes, MEM_TYPE_GAME_LOOP));
    PrimPool pool{0, bytes, bytes + poolBytes - 48};
    auto* frame = static_cast<PacketTag*>(Mem_Alloc(3072 * 4, MEM_TYPE_GAME_LOOP));
    Gpu_ClearOrderingTableReverse(frame, 3072);
    Warp_StartLoopSound();
    ASSERT_TRUE(StepUntil([] { return Warp_IsActive() != 0; }));
    const PacketTag before = frame[0];

    tracker->primPool = &pool;
    for (int reg : {GTE_TRX, GTE_TRY, GTE_TRZ})
        Gte_WriteControl(0, reg);
    Warp_DrawDestination(frame, portal, current, &rect);
    // The portal's triangles are all at the camera: depth 128, so entry 32 leads to the private table.
    const auto* own = reinterpret_cast<const PacketTag*>(bytes);
    EXPECT_EQ(PacketTag_Link(frame[32]), ConsoleAddressOf(&own[3071]) & 0xFFFFFF);
    EXPECT_EQ(PacketTag_Link(own[0]), ConsoleAddressOf(&frame[31]) & 0xFFFFFF);
    EXPECT_EQ(frame[0], before);
    // Backdrop quad at the last entry, the two draw-area packets, and the inactive gate's two
    // translucent greys (a mode packet and a flat quad each).
    EXPECT_EQ(pool.next.get(), bytes + 3072 * 4 + 36 + 12 + 12 + 2 * 28);

    pool.next = bytes + 64; // too little room: not drawn this frame
    pool.end = bytes + 0x3000 + 63;
    Warp_DrawDestination(frame, portal, current, &rect);
    EXPECT_EQ(pool.next.get(), bytes + 64);
}

TEST_F(WarpGates, APendingWarpMovesThePlayerAndSelectsTheRoomItLeft)
{
    Instance* player = Instance_TakeFree(tracker->instanceList);
    player->currentUnit = 1;
    player->cachedFloorFace = 4;
    player->firstChild = nullptr;
    tracker->player = player;
    tracker->warpPending = 1;
    tracker->warpUnit = 3;
    tracker->warpRoom = 13;
    tracker->warpAreaName[0] = '\0'; // no area to load: the move and the room alone
    Warp_FinishPending();
    EXPECT_EQ(tracker->warpPending, 0);
    EXPECT_EQ(player->currentUnit, 3);
    EXPECT_EQ(player->cachedFloorFace, -1);
    EXPECT_EQ(Stream_SelectedWarpRoom(), 13);
    tracker->player = nullptr;
}

TEST(WarpFade, StepsDownFromFullAndStopsAtZero)
{
    Stream_ClearUnits();
    Warp_Reset();
    EXPECT_EQ(Warp_State().fade, 4096);
    Warp_StepFade(30720);
    EXPECT_EQ(Warp_State().fade, 2048);
    Warp_StepFade(30720);
    EXPECT_EQ(Warp_State().fade, 0);
    Warp_StepFade(4096);
    EXPECT_EQ(Warp_State().fade, 0);
    Warp_StepFade(-65536 - 4096);
    EXPECT_EQ(Warp_State().fade, 4096); // never above full
    EXPECT_EQ(Warp_FindRoom("CHRONO17"), 13);
    EXPECT_EQ(Warp_FindRoom("under1"), -1);
}

} // namespace
