#include "game/main/game_display.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/level/level.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "platform/api/engine_hooks.h"
#include "platform/api/gpu.h"
#include "common/settings_record.h"
#include "platform/cradle/gpu_state.h"
#include "platform/display_hooks.h"
#include "platform/pacing.h"
#include "platform/console_ptr.h"
#include "platform/traces.h"
#include "render/effects/fx_records.h"
#include "render/effects/spiral_gauge.h"
#include "world/camera.h"
#include "tests/support/frame_setup.h"
#include "tests/support/level_writer.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t LAST = ORDERING_TABLE_ENTRIES - 1;

uint32_t s_now;

uint32_t FakeTime()
{
    return s_now;
}

uint32_t* Packet(uint32_t link)
{
    return HostPointerOf<uint32_t>(PacketTag_LinkAddress(link));
}

// The game loop's blocks in fresh console memory, the display buffers set and the clock injected.
class GameDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = FrameSetup_Start(FakeTime);
        tracker = setup.tracker;
        s_now = 0;
        g_PortSettings.fpsLimit = 60;
        g_PortSettings.disableLetterboxing = 0;
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
    }
    void TearDown() override
    {
        FrameSetup_End(setup);
        g_EngineHooks = {};
    }

    // The packets linked at a table entry, first to last.
    std::vector<uint32_t*> EntryPackets(int32_t entry)
    {
        std::vector<uint32_t*> packets;
        const uint32_t next = entry > 0 ? ConsoleAddressOf(&tracker->orderingTable[entry - 1]) : 0;
        uint32_t link = PacketTag_Link(tracker->orderingTable[entry]);
        while (link != PACKET_END_LINK && PacketTag_LinkAddress(link) != next) {
            uint32_t* packet = Packet(link);
            packets.push_back(packet);
            link = PacketTag_Link(*packet);
        }
        return packets;
    }

    // The fade's colour words this frame: a fresh table and pool, then Game_DrawFade.
    std::vector<uint32_t> FadeFrame()
    {
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        Game_UseOtherPool(tracker);
        Game_DrawFade(tracker->orderingTable);
        std::vector<uint32_t> colours;
        for (uint32_t* packet : EntryPackets(0)) {
            const bool blended = packet[1] >> 24 == 0xE1;
            colours.push_back(packet[blended ? 2 : 1]);
        }
        return colours;
    }

    FrameSetup setup;
    GameTracker* tracker = nullptr;
};

TEST_F(GameDisplayTest, LoopInitLeavesBothPoolsEmptyWithTheirEndMarks)
{
    for (PrimPool* pool : Game_PrimPools()) {
        const uint32_t base = ConsoleAddressOf(pool);
        EXPECT_EQ(pool->count, 0u);
        EXPECT_EQ(pool->next.address, base + 12);
        EXPECT_EQ(pool->end.address, base + PRIM_POOL_SIZE - 48);
    }
    EXPECT_EQ(tracker->primPool, Game_PrimPools()[0]);
    EXPECT_EQ(tracker->timeMultiplier, 10);
    EXPECT_EQ(tracker->shiftProgress, SHIFT_PROGRESS_IDLE);
    EXPECT_EQ(tracker->blendWeights[1], 4096);
    EXPECT_EQ(tracker->frameLock, 1);
    EXPECT_NE(tracker->orderingTable, tracker->otherOrderingTable);
}

TEST_F(GameDisplayTest, AllocPrimsNeverReachesTheEndMark)
{
    PrimPool* pool = tracker->primPool;
    const uint32_t room = pool->end.address - pool->next.address; // 255952 bytes: 7998.5 units
    EXPECT_EQ(room, PRIM_POOL_SIZE - 12 - 48);
    EXPECT_EQ(Game_AllocPrims(int32_t(room / 32) + 1), nullptr);
    uint32_t* first = Game_AllocPrims(int32_t(room / 32) - 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ConsoleAddressOf(first), ConsoleAddressOf(pool) + 12);
    // 48 bytes are left: one more unit ends 16 bytes short of the mark; then nothing fits.
    ASSERT_NE(Game_AllocPrims(1), nullptr);
    EXPECT_EQ(pool->end.address - pool->next.address, 16u);
    EXPECT_EQ(Game_AllocPrims(1), nullptr);
    EXPECT_NE(Game_AllocPrims(0), nullptr);

    // Exactly reaching the mark is refused too.
    Game_UseOtherPool(tracker);
    PrimPool* other = tracker->primPool;
    other->end.address = other->next.address + 64;
    EXPECT_EQ(Game_AllocPrims(2), nullptr);
    EXPECT_NE(Game_AllocPrims(1), nullptr);
}

TEST_F(GameDisplayTest, SwapsAlternatePoolsUnlessTheFrozenFrameHoldsOne)
{
    PrimPool* first = tracker->primPool;
    uint32_t* table = tracker->orderingTable;
    Game_AllocPrims(3);
    Game_SwapPrimBuffers(tracker);
    EXPECT_NE(tracker->primPool, first);
    EXPECT_EQ(tracker->otherOrderingTable, table);
    EXPECT_EQ(tracker->drawBuffer, 1);
    Game_SwapPrimBuffers(tracker);
    EXPECT_EQ(tracker->primPool, first);
    EXPECT_EQ(first->next.address, ConsoleAddressOf(first) + 12); // emptied
    EXPECT_EQ(tracker->drawBuffer, 0);

    tracker->gameFlags |= GAME_FLAG_FROZEN_FRAME;
    Game_SwapPrimBuffers(tracker);
    EXPECT_EQ(tracker->primPool, first);
    EXPECT_EQ(first->next.address, ConsoleAddressOf(first) + 12 + 66000); // draw buffer 1
    Game_SwapPrimBuffers(tracker);
    EXPECT_EQ(first->next.address, ConsoleAddressOf(first) + 12 + 36000);

    Game_SwapOrderingTables(tracker);
    EXPECT_EQ(tracker->displayBuffer, 0);
    EXPECT_EQ(tracker->drawBuffer, 1);
    EXPECT_NE(tracker->primPool, first);
}

TEST_F(GameDisplayTest, FindLastPrimChainsThePacketsOfAHandBuiltTable)
{
    uint32_t* table = tracker->orderingTable;
    // Packets at entries 3000, 1500 (two) and 10; the walk goes from the last entry down.
    auto add = [&](int32_t entry, uint32_t marker) {
        uint32_t* packet = Game_AllocPrims(1);
        packet[0] = 1u << 24;
        packet[1] = marker;
        Gpu_AddPrimitive(&table[entry], packet);
        return packet;
    };
    uint32_t* a = add(3000, 0xA);
    uint32_t* b = add(1500, 0xB);
    uint32_t* c = add(1500, 0xC); // in front of b
    uint32_t* d = add(10, 0xD);
    Game_FindLastPrim(tracker);
    ASSERT_EQ(tracker->frozenFirst, a);
    EXPECT_EQ(tracker->frozenLast, d);
    std::vector<uint32_t> markers;
    for (uint32_t* p = tracker->frozenFirst;; p = Packet(PacketTag_Link(*p))) {
        markers.push_back(p[1]);
        EXPECT_EQ(PacketTag_Length(*p), 1u);
        if (PacketTag_Link(*p) == PACKET_END_LINK)
            break;
    }
    EXPECT_EQ(markers, (std::vector<uint32_t>{0xA, 0xC, 0xB, 0xD}));
    EXPECT_EQ(PacketTag_Link(*a), ConsoleAddressOf(c) & 0xFFFFFF);
    (void)b;

    // An empty table gives no chain.
    Gpu_ClearOrderingTableReverse(table, ORDERING_TABLE_ENTRIES);
    Game_FindLastPrim(tracker);
    EXPECT_EQ(tracker->frozenFirst, nullptr);
    EXPECT_EQ(tracker->frozenLast, nullptr);
}

TEST_F(GameDisplayTest, FadeOutRisesToBlackAndStays)
{
    Game_SetScreenFade(-30, 30, 10);
    tracker->stepFlag = 1;
    std::vector<uint32_t> levels;
    for (int i = 0; i < 29; ++i) {
        const std::vector<uint32_t> colours = FadeFrame();
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0] >> 24, 0x2Au); // blended flat quad
        levels.push_back(colours[0] & 0xFF);
    }
    EXPECT_EQ(levels.front(), 17u);
    EXPECT_EQ(levels[1], 25u);
    EXPECT_EQ(levels.back(), 255u);
    EXPECT_EQ(tracker->fadeValue, -1);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint32_t> colours = FadeFrame();
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0], 0x28000000u); // opaque black in the letterbox colour
    }
    EXPECT_EQ(tracker->fadeValue, -1);
}

TEST_F(GameDisplayTest, FadeInFallsFromBlackOnStepFramesOnly)
{
    Game_SetScreenFade(30, 30, 10);
    tracker->stepFlag = 0;
    EXPECT_EQ(FadeFrame()[0] & 0xFF, 255u);
    EXPECT_EQ(tracker->fadeValue, 30);
    tracker->stepFlag = 1;
    std::vector<uint32_t> levels;
    for (int i = 0; i < 30; ++i)
        levels.push_back(FadeFrame()[0] & 0xFF);
    EXPECT_EQ(levels.front(), 255u);
    EXPECT_EQ(levels.back(), 8u); // 1 x 255 / 30
    EXPECT_EQ(tracker->fadeValue, 0);
    EXPECT_TRUE(FadeFrame().empty());
}

// The front end runs without frame times: its title page's word steps the fade on every frame,
// so that the fade to the main menu ends.
TEST_F(GameDisplayTest, TheFrontEndWordStepsTheFadeWithoutAStepFrame)
{
    Game_SetScreenFade(-20, 20, 10);
    tracker->stepFlag = 0;
    tracker->frameWord = 1;
    for (int i = 0; i < 19; ++i)
        FadeFrame();
    EXPECT_EQ(tracker->fadeValue, -1);
    Game_SetScreenFade(20, 20, 10);
    for (int i = 0; i < 20; ++i)
        FadeFrame();
    EXPECT_EQ(tracker->fadeValue, 0);
}

TEST_F(GameDisplayTest, LetterboxBarsAndTheBarFade)
{
    tracker->letterboxColour = 0x102030;
    Game_SetLetterbox(1);
    std::vector<uint32_t> colours = FadeFrame();
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], 0x28102030u);
    std::vector<uint32_t*> bars = EntryPackets(0);
    std::vector<uint32_t> tops = {bars[0][2] >> 16, bars[1][2] >> 16};
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<uint32_t>{0, 210}));

    g_PortSettings.disableLetterboxing = 1;
    EXPECT_TRUE(FadeFrame().empty());
    g_PortSettings.disableLetterboxing = 0;

    // The bars fading out end with the letterbox on; fading in clears it.
    Game_SetLetterbox(0);
    Game_SetScreenFade(-3, 2, FADE_KIND_LETTERBOX);
    tracker->stepFlag = 1;
    EXPECT_EQ(FadeFrame().size(), 2u);
    EXPECT_FALSE(Game_IsLetterboxOn());
    FadeFrame(); // v = -2
    EXPECT_TRUE(Game_IsLetterboxOn());
    Game_SetScreenFade(2, 2, FADE_KIND_LETTERBOX);
    FadeFrame();
    EXPECT_FALSE(Game_IsLetterboxOn());
}

// A run of frames with the pause pressed and released by script; the state lines it prints.
std::string TraceRun(GameTracker* tracker)
{
    Trace_Reset();
    EngineHooks_Fill();
    s_now = 5000;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 120; ++frame) {
        s_now += 30 + frame % 7 * 3;
        PadBuffer* pad = Gamepad_Buffer(0);
        pad->status = 0;
        pad->id = PAD_ID_DIGITAL;
        pad->buttons = frame == 30 || frame == 70 ? uint16_t(~0x0008) : uint16_t(0xFFFF); // Start
        Game_ProcessFrame(tracker);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.rfind("[state]", 0) == 0 || line.rfind("[cd]", 0) == 0)
            kept += line + "\n";
    g_EngineHooks = {};
    return kept;
}

TEST_F(GameDisplayTest, StateTraceRepeatsLineForLine)
{
    ScopedEnv trace("BRENMORIAT_STATETRACE", "10");
    g_PortSettings.fpsLimit = 30;
    const GameTracker start = *tracker;
    const std::string first = TraceRun(tracker);
    *tracker = start;
    Gamepad_Reset();
    Game_ResetDisplay();
    Game_InitDisplayBuffers();
    const std::string second = TraceRun(tracker);
    EXPECT_EQ(first, second);
    // 12 state lines with their CD lines; the pause shows in the mode and the flags.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 24);
    EXPECT_NE(first.find("frame 10 mode 0 flags 00000000"), std::string::npos) << first;
    EXPECT_NE(first.find("mode 6 flags 18000000"), std::string::npos) << first;
    EXPECT_NE(first.find("frame 80 mode 0 flags 00000000"), std::string::npos) << first;
    EXPECT_NE(first.find("player 0,0,0 unit -1"), std::string::npos);
}

} // namespace

namespace {

// The keys of a frame as the pads give them to Game_PadAndPause.
void Press(GameTracker* tracker, uint32_t pressed, uint32_t held = 0)
{
    tracker->pads[0].pressed = pressed;
    tracker->pads[0].held = held | pressed;
}

TEST_F(GameDisplayTest, StartPausesAndLeavesWithTheFrozenFrame)
{
    Press(tracker, BUTTON_START);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PAUSE);
    EXPECT_EQ(tracker->gameFlags, GAME_FLAG_FRAME_TIME_OFF | GAME_FLAG_FROZEN_FRAME);
    EXPECT_TRUE(Game_CaptureRequested());
    Press(tracker, 0, BUTTON_L1);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PAUSE);

    Press(tracker, BUTTON_START);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    EXPECT_EQ(tracker->gameFlags, 0u);
    EXPECT_EQ(tracker->frozenFirst, nullptr);
    // The pads as they were at the pause, with Cross held so the closing press does not count.
    EXPECT_EQ(tracker->pads[0].held, BUTTON_START | BUTTON_CROSS);
}

TEST_F(GameDisplayTest, PauseWaitsForTheFadeAndTheNoPauseFlag)
{
    struct Case {
        int16_t fadeValue, fadeKind;
        uint32_t gameFlags;
        int16_t mode;
    };
    const Case cases[] = {
        {0, 10, 0, GAME_MODE_PAUSE},
        {-1, 10, 0, GAME_MODE_PAUSE},
        {-1, FADE_KIND_LETTERBOX, 0, GAME_MODE_PLAY},
        {5, 10, 0, GAME_MODE_PLAY},
        {0, 10, GAME_FLAG_NO_PAUSE, GAME_MODE_PLAY},
    };
    for (const Case& c : cases) {
        tracker->gameMode = GAME_MODE_PLAY;
        tracker->gameFlags = c.gameFlags;
        Game_SetScreenFade(c.fadeValue, 30, c.fadeKind);
        Press(tracker, BUTTON_START);
        Game_PadAndPause(tracker);
        EXPECT_EQ(tracker->gameMode, c.mode) << c.fadeValue << " " << c.fadeKind << " " << c.gameFlags;
        Game_ResetDisplay();
    }
}

TEST_F(GameDisplayTest, MenuKeyAndTheLeaveRequest)
{
    tracker->musicOn = 1;
    tracker->voiceOn = 1;
    Press(tracker, BUTTON_SQUARE | BUTTON_CIRCLE, BUTTON_UP); // a direction held: no menu
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    Press(tracker, BUTTON_SQUARE | BUTTON_CIRCLE);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_MENU);
    EXPECT_EQ(tracker->debugFlags, DEBUG_VOICE_ON);
    EXPECT_EQ(tracker->debugFlags2, DEBUG2_MUSIC_ON);
    Press(tracker, BUTTON_SQUARE | BUTTON_CIRCLE);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);

    tracker->debugFlags = DEBUG_KEYS_OFF;
    Press(tracker, BUTTON_SQUARE | BUTTON_CIRCLE);
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    tracker->portFlags = PORT_FLAG_DEBUG_MENU;
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_MENU);

    // A kept menu stays; the leave request takes effect once the keep flag is gone.
    Press(tracker, 0);
    tracker->gameFlags = GAME_FLAG_LEAVE_MENU | GAME_FLAG_KEEP_MENU;
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_MENU);
    tracker->gameFlags = GAME_FLAG_LEAVE_MENU;
    Game_PadAndPause(tracker);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    EXPECT_EQ(tracker->gameFlags, 0u);
}

TEST_F(GameDisplayTest, FrozenChainFollowsTheDrawBufferPage)
{
    uint32_t* table = tracker->orderingTable;
    uint32_t* triangle = Game_AllocPrims(1); // textured flat triangle, page word in word 5's high half
    triangle[0] = 7u << 24;
    triangle[1] = 0x24u << 24;
    triangle[5] = 0x0005u << 16;
    uint32_t* kept = Game_AllocPrims(1);
    kept[0] = 7u << 24;
    kept[1] = 0x24u << 24;
    kept[5] = 0x8005u << 16; // marked: left alone
    uint32_t* area = Game_AllocPrims(1);
    area[0] = 2u << 24;
    area[1] = 0xE3000000u;
    area[2] = 0xE4000000u | (239u << 10) | 511u;
    Gpu_AddPrimitive(&table[20], area);
    Gpu_AddPrimitive(&table[10], kept);
    Gpu_AddPrimitive(&table[30], triangle);
    Game_FindLastPrim(tracker);
    ASSERT_EQ(tracker->frozenFirst, triangle);

    Game_FlipOrderingTables(tracker); // draw buffer 1: the lower page
    Game_DrawFrozenFrame(tracker->orderingTable);
    EXPECT_EQ(triangle[5] >> 16, 0x0015u);
    EXPECT_EQ(kept[5] >> 16, 0x8005u);
    EXPECT_EQ(area[1], 0xE3000000u | 0x40000u);
    EXPECT_EQ(area[2] & 0x40000u, 0x40000u);
    EXPECT_EQ(PacketTag_Link(*tracker->frozenLast), ConsoleAddressOf(&tracker->orderingTable[LAST]) & 0xFFFFFF);

    Game_FlipOrderingTables(tracker); // back to the upper page
    Game_DrawFrozenFrame(tracker->orderingTable);
    EXPECT_EQ(triangle[5] >> 16, 0x0005u);
    EXPECT_EQ(area[1], 0xE3000000u);
}

} // namespace

namespace {

// A unit file built by the level writer, relocated in console memory and entered as a loaded row.
StreamUnit* LoadRow(int32_t index, const LevelDescription& description)
{
    const std::vector<uint8_t> drm = LevelWriter_Build(description);
    void* block = Mem_Alloc(uint32_t(drm.size()), MEM_TYPE_LEVEL);
    std::memcpy(block, drm.data(), drm.size());
    Mem_Shrink(block, Bigfile_Relocate(block, uint32_t(drm.size())));
    StreamUnit* row = &Stream_Units()[index];
    row->level = static_cast<Level*>(block);
    row->unitId = description.unitId;
    row->state = STREAM_LOADED;
    std::snprintf(row->name, sizeof(row->name), "%s", description.name.c_str());
    return row;
}

TEST_F(GameDisplayTest, FogEasesTowardItsTargetsAndSnaps)
{
    LevelDescription description;
    description.name = "fog1";
    description.unitId = 1;
    description.fogColour = 0x00648CC8; // r 200, g 140, b 100
    StreamUnit* row = LoadRow(0, description);
    Level* level = row->level;
    level->fogNear = 1000;
    level->fogFar = 6000;
    row->targetFogNear = 2200;
    row->targetFogFar = 5000;
    std::vector<int32_t> nears;
    for (int i = 0; i < 4; ++i) {
        Game_EaseFog(row, level);
        nears.push_back(level->fogNear);
    }
    EXPECT_EQ(nears, (std::vector<int32_t>{1500, 2000, 2200, 2200}));
    EXPECT_EQ(level->fogFar, 5000);

    // The row's colour moves an eighth of the way a frame and lands exactly on the target.
    row->fogColour = 0;
    tracker->timeOfDay = 1200;
    Game_DrawUnit(row, tracker->orderingTable);
    EXPECT_EQ(row->fogColour, uint32_t(25 | 18 << 8 | 13 << 16)); // 200 x 512 / 4096 = 25, 17.5 up, 12.5 up
    EXPECT_EQ(row->stamp, tracker->streamStamp);
    // Rising, a channel does not stall 7 short (193 for 200); falling, it arrives as well.
    for (int i = 0; i < 60; ++i)
        Game_DrawUnit(row, tracker->orderingTable);
    EXPECT_EQ(row->fogColour, 0x00648CC8u);
    row->fogColour = 0x00FFFFFF;
    for (int i = 0; i < 60; ++i)
        Game_DrawUnit(row, tracker->orderingTable);
    EXPECT_EQ(Game_DrawFog()->colour, 0x00648CC8u);
    EXPECT_EQ(Game_DrawFog()->start, level->fogNear);
    EXPECT_EQ(Game_FillPacket(1)[1], 0x02648CC8u);

    // Levels with the phase-fog flag keep at least 4 a channel outside dawn and dusk.
    level->flags |= 0x2;
    row->fogColour = 0x00010203;
    level->fogColour = 0x00010203;
    Game_DrawUnit(row, tracker->orderingTable);
    EXPECT_EQ(Game_DrawFog()->colour, 0x00040404u);
    EXPECT_EQ(Game_DrawFog()->start, 0xFFFF); // nearly black: no fog
    tracker->timeOfDay = 630;                 // dawn
    Game_DrawUnit(row, tracker->orderingTable);
    EXPECT_EQ(Game_DrawFog()->colour, 0x00010203u);
}

TEST_F(GameDisplayTest, PortalsToUnloadedUnitsAddNothing)
{
    LevelDescription near;
    near.name = "hall1";
    near.unitId = 1;
    near.portals = {{"hall2,1", 1, 2, {100, 0, 0}}, {"hall3,1", 1, 3, {0, 100, 0}}};
    StreamUnit* camera = LoadRow(0, near);
    LevelDescription far;
    far.name = "hall2";
    far.unitId = 2;
    StreamUnit* loaded = LoadRow(1, far);
    camera->level->terrain->portals->portals[0].attached = loaded;
    tracker->currentUnitId = 1;
    Game_SwapPrimBuffers(tracker);
    Game_Display(tracker);
    EXPECT_EQ(camera->stamp, tracker->streamStamp);
    EXPECT_EQ(loaded->stamp, tracker->streamStamp); // not in view, but kept and introduced
    for (int32_t i = 2; i < STREAM_UNIT_COUNT; ++i)
        EXPECT_NE(Stream_Units()[i].stamp, tracker->streamStamp) << i;
    EXPECT_EQ(Game_DrawingUnitId(), 1);
}

TEST_F(GameDisplayTest, EffectsAreDrawnOnceAFrameAfterTheUnitsNotOnceAUnit)
{
    static MathMatrix view = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 0}};
    CameraState* camera = Camera_GetState();
    const ConsolePtr<MathMatrix> savedMatrix = camera->matrix;
    camera->matrix = &view;
    LevelDescription near;
    near.name = "hall1";
    near.unitId = 1;
    StreamUnit* cameraRow = LoadRow(0, near);
    LevelDescription far;
    far.name = "hall2";
    far.unitId = 2;
    StreamUnit* neighbour = LoadRow(1, far);
    tracker->currentUnitId = 1;
    FxScreenTint* tint = Fx_AddScreenTint(0x404040, 0, 100, 200);
    ASSERT_NE(tint, nullptr);
    auto tints = [&] {
        int32_t n = 0;
        for (uint32_t* p : EntryPackets(5))
            n += p[1] >> 24 == 0xE1 && p[2] >> 24 == 0x2A;
        return n;
    };

    Game_SwapPrimBuffers(tracker);
    Game_Display(tracker);
    EXPECT_EQ(cameraRow->stamp, tracker->streamStamp);
    EXPECT_EQ(tints(), 1);
    // A neighbour seen through a portal adds its instances and terrain, not the effects again.
    Game_DrawNeighbourUnit(neighbour, neighbour->level, tracker->orderingTable, 0);
    EXPECT_EQ(tints(), 1);
    Game_DrawUnit(cameraRow, tracker->orderingTable);
    EXPECT_EQ(tints(), 1);

    Fx_FreeRecord(&tint->header);
    camera->matrix = savedMatrix;
}

// The health gauge is drawn in every frame of play, its additive mode word first at table entry
// 1, unless the letterbox is on or its bars are fading.
TEST_F(GameDisplayTest, TheHealthGaugeIsDrawnEveryFrameOfPlayButNotUnderTheLetterbox)
{
    Fx_ResetGauge();
    auto gauges = [&] {
        Game_SwapPrimBuffers(tracker);
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        Game_Display(tracker);
        int32_t n = 0;
        for (uint32_t* p : EntryPackets(1))
            n += p[1] == 0xE1000620;
        return n;
    };
    ASSERT_EQ(tracker->debugFlags2, 0u);
    EXPECT_EQ(gauges(), 1);
    EXPECT_EQ(gauges(), 1);
    Game_SetLetterbox(1);
    EXPECT_EQ(gauges(), 0);
    Game_SetLetterbox(0);
    Game_SetScreenFade(2, 2, FADE_KIND_LETTERBOX);
    EXPECT_EQ(gauges(), 0);
    Game_SetScreenFade(0, 0, 0);
    EXPECT_EQ(gauges(), 1);
    Fx_ForgetGauge();
}

} // namespace

namespace {

// The vertical-blank thread's part, run here in its order: the draw-done handler once the table
// was drawn, then the vertical-blank handler.
void VBlank()
{
    Game_DrawSyncCallback();
    Game_VsyncCallback();
}

TEST_F(GameDisplayTest, MenuFlipsAreShownThroughTheHandlersOnePictureAfterTheFrameLock)
{
    GameHandOff* handOff = Game_GetHandOff();
    tracker->frameLock = 2;
    Game_SetDisplayCallbacks(1);
    PrimPool* first = tracker->primPool;
    Game_Flip(tracker, tracker->orderingTable);
    EXPECT_NE(tracker->primPool, first);
    EXPECT_EQ(tracker->drawBuffer, 1);
    EXPECT_EQ(tracker->displayBuffer, 1);
    EXPECT_EQ(handOff->drawTimeTarget.load(), &handOff->drawTime);
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), nullptr);

    // Draw done: the draw time stored, the flipped display buffer's environment queued; it is put
    // at the first vertical blank past the frame lock.
    handOff->drawTime = 12345;
    VBlank();
    EXPECT_EQ(handOff->drawTime.load(), 0u); // no engine clock runs here
    EXPECT_EQ(handOff->drawTimeTarget.load(), nullptr);
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), &tracker->displayEnvs[1]);
    Game_VsyncCallback();
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), &tracker->displayEnvs[1]);
    Game_VsyncCallback();
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), nullptr);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 256);
    EXPECT_EQ(handOff->vblanksSinceSwitch.load(), 0u);
    EXPECT_EQ(handOff->vblankCounter.load(), 3u);

    // Both words clear: the next flip goes straight through and queues the upper buffer.
    Game_Flip(tracker, tracker->orderingTable);
    EXPECT_EQ(tracker->primPool, first);
    EXPECT_EQ(tracker->displayBuffer, 0);
    for (int n = 0; n < 3; ++n)
        VBlank();
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 0);
    Game_SetDisplayCallbacks(0);
}

TEST_F(GameDisplayTest, TheHandlersDoNothingWithoutAnArmedPicture)
{
    GameHandOff* handOff = Game_GetHandOff();
    for (int n = 0; n < 4; ++n)
        VBlank();
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), nullptr);
    EXPECT_EQ(handOff->vblankCounter.load(), 4u);
    EXPECT_EQ(handOff->vblanksSinceSwitch.load(), 4u);
}

TEST_F(GameDisplayTest, WithoutTheHandlersAFlipDoesTheirWorkItself)
{
    // Nobody answers (before start-up, or after a fatal error removed the handlers): the second
    // flip takes the draw done and puts the picture itself instead of waiting for ever.
    GameHandOff* handOff = Game_GetHandOff();
    Game_Flip(tracker, tracker->orderingTable);
    Game_Flip(tracker, tracker->orderingTable);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 256);
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), nullptr);
    EXPECT_EQ(tracker->displayBuffer, 0);
    EXPECT_EQ(handOff->drawTimeTarget.load(), &handOff->drawTime);
}

TEST_F(GameDisplayTest, AFlipWaitsForTheVerticalBlankThreadToAnswer)
{
    GameHandOff* handOff = Game_GetHandOff();
    tracker->frameLock = 1;
    Game_SetDisplayCallbacks(1);
    Game_Flip(tracker, tracker->orderingTable);
    std::atomic<bool> answered{false};
    // The platform's vertical-blank pass, late: the drawn table's handler, then the blank's.
    Display_CreateMutex();
    std::thread vblankThread([&] {
        SDL_Delay(50);
        answered = true;
        Pace_VBlankHandler();
        Pace_VBlankHandler();
    });
    Game_Flip(tracker, tracker->orderingTable);
    const bool answeredBeforeTheFlipEnded = answered;
    vblankThread.join();
    Game_SetDisplayCallbacks(0);
    EXPECT_TRUE(answeredBeforeTheFlipEnded);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 256);
    EXPECT_EQ(handOff->drawTimeTarget.load(), &handOff->drawTime);
}

TEST_F(GameDisplayTest, BlanksBetweenTheHandOffAndTheTableLeaveThePageShownUntilTheTableIsDrawn)
{
    // A VRAM write before the frame is armed (a texture animation's), then vertical blanks before
    // the armed table is drawn, as on a busy machine: none of them may take the earlier write for
    // the table's draw and show its page undrawn.
    GameHandOff* handOff = Game_GetHandOff();
    tracker->frameLock = 1;
    Game_SetDisplayCallbacks(1);
    Display_CreateMutex();
    const GpuRect offThePages{600, 0, 1, 1};
    const uint16_t pixel = 0;
    Gpu_PutDisplayEnv(&tracker->displayEnvs[tracker->displayBuffer]);
    Display_LoadVramRect(&offThePages, &pixel);
    const int16_t shown = Gpu_GetDisplayEnv()->display.y;
    Game_HandOffToDisplay(tracker);
    const DisplayEnv* armed = &tracker->displayEnvs[tracker->displayBuffer];
    ASSERT_NE(armed->display.y, shown);
    for (int n = 0; n < 3; ++n)
        Pace_VBlankHandler();
    EXPECT_EQ(handOff->drawTimeTarget.load(), &handOff->drawTime);
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), nullptr);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, shown);

    // The table drawn: its page is queued at once and shown past the frame lock.
    Display_DrawOrderingTable(ConsoleAddressOf(&tracker->orderingTable[LAST]));
    EXPECT_EQ(handOff->drawTimeTarget.load(), nullptr);
    EXPECT_EQ(handOff->pendingDisplayEnv.load(), armed);
    Pace_VBlankHandler();
    Pace_VBlankHandler();
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, armed->display.y);
    Game_SetDisplayCallbacks(0);
}

TEST_F(GameDisplayTest, DisplayInitShowsTheUpperBufferWithBothTablesCleared)
{
    tracker->orderingTable[5] = 0x12345678;
    tracker->otherOrderingTable[7] = 0x12345678;
    tracker->displayBuffer = 0;
    Game_DisplayInit();
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 0);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.w, 512);
    EXPECT_EQ(Gpu_GetDisplayEnv()->display.h, 240);
    EXPECT_EQ(PacketTag_Link(tracker->orderingTable[5]), ConsoleAddressOf(&tracker->orderingTable[4]) & 0xFFFFFF);
    EXPECT_EQ(PacketTag_Link(tracker->otherOrderingTable[7]),
              ConsoleAddressOf(&tracker->otherOrderingTable[6]) & 0xFFFFFF);
    for (int32_t buffer = 0; buffer < 2; ++buffer) {
        const DrawEnv* env = Game_DrawEnv(buffer);
        EXPECT_EQ(env->clip.y, buffer * 256);
        EXPECT_EQ(env->dither, 1);
        EXPECT_EQ(env->drawOnDisplay, 1);
        EXPECT_EQ(Game_FillPacket(buffer)[1], 0x02000000u);
        EXPECT_EQ(Game_FillPacket(buffer)[2], static_cast<uint32_t>(buffer * 256) << 16);
        EXPECT_EQ(Game_FillPacket(buffer)[3], 240u << 16 | 512u);
    }
}

} // namespace
