// Terrain signals: the runner's order and skip rules, called lists, the unit's water list, the
// stream entry's pending warp, and the level check of their pointer arguments.
#include "engine/level/terrain_signals.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "platform/console_ptr.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t KIND_LIGHT = 0;
constexpr uint32_t KIND_CALL = 14;
constexpr uint32_t KIND_FLAGS_ON = 16;
constexpr uint32_t KIND_FLAGS_OFF = 17;
constexpr uint32_t KIND_STREAM = 18;
constexpr uint32_t KIND_FADE = 20;
constexpr uint32_t KIND_LETTERBOX = 22;
constexpr uint32_t KIND_SLIDE = 23;

// Shared by all tests in this fixture and emptied in SetUp, so the counts a test sees come from
// its own runs alone.
std::vector<std::pair<uint32_t, uint32_t>> s_messages;

// Ignores which instance received the message, so a test that needs to know the receiver must run
// the list for one instance at a time.
uint32_t RecordMessage(Instance*, uint32_t id, uint32_t data)
{
    s_messages.push_back({id, data});
    return 0;
}

class TerrainSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        s_messages.clear();
        tracker = Game_GetTracker();
        tracker->lastFrameTime = 0;
        tracker->lastWarpTime = 0;
        tracker->warpPending = 0;
        tracker->letterboxColour = 0;
        // Matches the level name and unit id 1 that PlaceLists uses. A stream entry for "under3,1"
        // therefore names the unit the player already stands in.
        std::strcpy(tracker->areaName, "under3");
        player = Instance_TakeFree(list);
        monster = Instance_TakeFree(list);
        // Both instances start in unit 1 with the same hook. A difference in how a list treats
        // them then comes only from tracker->player, set below.
        for (Instance* instance : {player, monster}) {
            instance->flags = 0;
            instance->lightGroup = 0;
            instance->currentUnit = 1;
            instance->parent = nullptr;
            instance->firstChild = nullptr;
            instance->messageHook = FunctionWordOf(&RecordMessage);
        }
        tracker->player = player;
    }

    // The tracker outlives the fixture, so the units and the player pointer are cleared here and
    // do not reach the next test.
    void TearDown() override
    {
        Stream_ClearUnits();
        tracker->player = nullptr;
    }

    static Level* Place(const LevelDescription& description, int32_t rowIndex = 0, int16_t flags = 0)
    {
        return InstanceWorld_PlaceUnit(description, rowIndex, flags)->level;
    }

    // Builds unit 1 in row 0. A test that needs a second unit beside it has to use Place with
    // another row.
    Level* PlaceLists(std::vector<LevelSignalList> lists)
    {
        LevelDescription description;
        description.name = "under3";
        description.unitId = 1;
        description.signalLists = std::move(lists);
        return Place(description);
    }

    // Signal_RunList wants the first entry, while Signal_FindList returns the list's header, so
    // the header is stepped over here. An unknown id stays null instead of becoming a small bogus
    // address.
    static const uint8_t* Entries(const Level* level, int16_t id)
    {
        const uint8_t* header = Signal_FindList(level, id);
        return header ? header + SIGNAL_LIST_HEADER : nullptr;
    }

    InstanceList* list = nullptr;
    GameTracker* tracker = nullptr;
    Instance* player = nullptr;
    Instance* monster = nullptr;
};

TEST_F(TerrainSignals, EntriesRunInOrderUntilTheEndEntry)
{
    // The operands carry more than is kept. 0x12345678 loses its top byte and gives 0x345678, and
    // 0x1FF keeps its low byte 0xFF. 0xFFE2000B splits into 0xFFE2, which is -30 as a signed half,
    // and 0x000B. Kind 15 is the end entry, so the 0x111111 after it must not reach the letterbox
    // colour.
    const Level* level = PlaceLists({{7,
                                      {{KIND_FLAGS_ON, {}},
                                       {KIND_LETTERBOX, {0x12345678}},
                                       {KIND_FADE, {0xFFE2000B}}, // speed -30, kind 11
                                       {KIND_LIGHT, {0x1FF}},
                                       {15, {}},
                                       {KIND_LETTERBOX, {0x111111}}}}});
    Signal_RunList(player, Entries(level, 7));
    EXPECT_EQ(tracker->gameFlags & 0x90u, 0x90u);
    EXPECT_EQ(tracker->letterboxColour, 0x345678u);
    EXPECT_EQ(tracker->fadeSpeed, -30);
    // The fade value starts at the magnitude of the speed, 30 for a speed of -30.
    EXPECT_EQ(tracker->fadeValue, 30);
    EXPECT_EQ(tracker->fadeKind, 11);
    EXPECT_EQ(player->lightGroup, 0xFF);

    // The second list runs on the flags the first one left set, so the zero below shows that both
    // bits were cleared.
    const Level* off = PlaceLists({{8, {{KIND_FLAGS_OFF, {}}}}});
    Signal_RunList(player, Entries(off, 8));
    EXPECT_EQ(tracker->gameFlags & 0x90u, 0u);
}

TEST_F(TerrainSignals, ListOfOnlyTheEndEntryDoesNothing)
{
    const Level* level = PlaceLists({{3, {}}});
    Signal_RunList(player, Entries(level, 3));
    EXPECT_EQ(tracker->gameFlags, 0u);
    EXPECT_EQ(tracker->letterboxColour, 0u);
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(TerrainSignals, PlayerOnlyEntriesAreSkippedForOthersAndTheListGoesOn)
{
    // The light entry stands last on purpose. The runner must step over the operand of the skipped
    // slide entry to reach it, and a wrong entry length would leave the light group at 0.
    const Level* level = PlaceLists({{1, {{KIND_FLAGS_ON, {}}, {KIND_SLIDE, {40}}, {KIND_LIGHT, {7}}}}});
    Signal_RunList(monster, Entries(level, 1));
    EXPECT_EQ(tracker->gameFlags, 0u);
    EXPECT_TRUE(s_messages.empty());
    EXPECT_EQ(monster->lightGroup, 7);

    Signal_RunList(player, Entries(level, 1));
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0], std::make_pair(MSG_SLIDE_ANGLE, 40u));
}

TEST_F(TerrainSignals, OptionalEntriesRunUnlessTheGameSkipsThem)
{
    // The optional mark is a bit in the kind word itself, so the kind has to be taken without it.
    // With 0x40 set in the game flags the marked entry is passed over and the plain light entry
    // after it still runs.
    const Level* level = PlaceLists({{1, {{KIND_LETTERBOX | SIGNAL_OPTIONAL, {0xABCDEF}}, {KIND_LIGHT, {3}}}}});
    tracker->gameFlags = 0x40;
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->letterboxColour, 0u);
    EXPECT_EQ(player->lightGroup, 3);
    tracker->gameFlags = 0;
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->letterboxColour, 0xABCDEFu);
}

TEST_F(TerrainSignals, CallListRunsTheListItPointsAtAndASelfCallEnds)
{
    // The number after a call's operand is the position of the target list, counted from 0, not
    // its id. List 1 calls position 1, which is id 2, and list 3 calls position 2, which is
    // itself.
    const Level* level = PlaceLists({{1, {{KIND_CALL, {0}, 1}, {KIND_LIGHT, {9}}}},
                                     {2, {{KIND_LETTERBOX, {0x0000FF}}}},
                                     {3, {{KIND_CALL, {0}, 2}, {KIND_FLAGS_ON, {}}}}});
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->letterboxColour, 0xFFu);
    EXPECT_EQ(player->lightGroup, 9);
    // The flags entry stands behind the self call, so the bits are set only if the run gets past
    // that call instead of looping in it.
    Signal_RunList(player, Entries(level, 3));
    EXPECT_EQ(tracker->gameFlags & 0x90u, 0x90u);
    EXPECT_EQ(Signal_FindList(level, 4), nullptr);
}

TEST_F(TerrainSignals, WaterEntryListOfTheInstancesUnitRuns)
{
    LevelDescription description;
    description.name = "under3";
    description.unitId = 1;
    description.signalLists = {{5, {{KIND_LIGHT, {4}}}}};
    // This is a position in signalLists, not an id: 0 picks the list whose id is 5.
    description.waterEntryList = 0;
    Place(description);
    Signal_RunUnitEnter(monster);
    EXPECT_EQ(monster->lightGroup, 4);
    // No unit 2 is placed, so there is no water list to find and the light group stays at 0.
    monster->currentUnit = 2;
    monster->lightGroup = 0;
    Signal_RunUnitEnter(monster);
    EXPECT_EQ(monster->lightGroup, 0);
}

TEST_F(TerrainSignals, StreamTargetIsFoundBeforeTheEnd)
{
    const Level* level = PlaceLists({{1, {{KIND_LIGHT, {0}}, {KIND_STREAM, {0, 2}, -1, "warpgate"}}},
                                     {2, {{KIND_STREAM, {0, 2}, -1, "under2,1"}}},
                                     {3, {{KIND_LIGHT, {0}}}}});
    // Starts at a value that is neither answer, so both the 1 for "warpgate" and the 0 for a named
    // area must have been written by the call.
    int32_t warp = -1;
    EXPECT_EQ(Signal_FindStreamTarget(Entries(level, 1), &warp), 1);
    EXPECT_EQ(warp, 1);
    EXPECT_EQ(Signal_FindStreamTarget(Entries(level, 2), &warp), 1);
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(Signal_FindStreamTarget(Entries(level, 3), &warp), 0);
}

TEST_F(TerrainSignals, StreamEntryFillsThePlayersPendingWarp)
{
    const Level* level =
        PlaceLists({{1, {{KIND_STREAM, {5, 2}, -1, "under2,3"}}}, {2, {{KIND_STREAM, {5, 1}, -1, "under3,1"}}}});
    Signal_RunList(player, Entries(level, 2)); // its own unit
    EXPECT_EQ(tracker->warpPending, 0);
    // The accepted warp copies this frame time into lastWarpTime, the value later gate requests
    // are measured against.
    tracker->lastFrameTime = 777;
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->warpPending, 1);
    EXPECT_STREQ(tracker->warpAreaName, "under2");
    // "under2,3" splits at the comma into the area name and the first start number. The entry's
    // operands 5 and 2 become the second start number and the unit.
    EXPECT_EQ(tracker->warpStart[0], 3);
    EXPECT_EQ(tracker->warpStart[1], 5);
    EXPECT_EQ(tracker->warpUnit, 2);
    EXPECT_EQ(tracker->warpRoom, -1);
    EXPECT_EQ(tracker->lastWarpTime, 777u);
}

TEST_F(TerrainSignals, WarpGateRequestsWithin100MsAreOne)
{
    LevelDescription here;
    here.name = "under3";
    here.unitId = 1;
    here.signalLists = {{1, {{KIND_STREAM, {0, 0}, -1, "warpgate"}}}};
    const Level* level = Place(here, 0, STREAM_FLAG_WARP_GATE | STREAM_FLAG_WARP_ACTIVE);
    LevelDescription room;
    room.name = "city6";
    room.unitId = 6;
    Place(room, 1, STREAM_FLAG_WARP_GATE | STREAM_FLAG_WARP_ACTIVE);
    // Room 4 is tied by hand to row 1, where city6 was just placed. The entry's own unit operand
    // is 0, so the 6 expected below can only come from the selected room.
    Stream_WarpRooms()[4].unit = &Stream_Units()[1];
    Stream_SelectedWarpRoom() = 4;

    // The limit is inclusive: 1100 - 1000 = 100 is still refused, and 1101 - 1000 = 101 is
    // accepted.
    tracker->lastWarpTime = 1000;
    tracker->lastFrameTime = 1100;
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->warpPending, 0);
    tracker->lastFrameTime = 1101;
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(tracker->warpPending, 1);
    EXPECT_STREQ(tracker->warpAreaName, "city6");
    EXPECT_EQ(tracker->warpUnit, 6);
    EXPECT_EQ(tracker->warpRoom, 0); // under3, the room left
}

TEST_F(TerrainSignals, StreamEntryMovesAnotherInstanceToALoadedUnit)
{
    const Level* level = PlaceLists({{1, {{KIND_STREAM, {0, 2}, -1, "under2"}}}});
    LevelDescription far;
    far.name = "under2";
    far.unitId = 2;
    Place(far, 1);
    // The cached floor belongs to the old unit's terrain. The move must reset it to -1 and 0, or
    // the instance would look up a face of another level.
    monster->cachedFloorFace = 12;
    monster->cachedFloorTree = 3;
    Signal_RunList(monster, Entries(level, 1));
    EXPECT_EQ(monster->currentUnit, 2);
    EXPECT_EQ(monster->cachedFloorFace, -1);
    EXPECT_EQ(monster->cachedFloorTree, 0);
    EXPECT_EQ(tracker->warpPending, 0);

    // With under2 unloaded the same entry has nowhere to put the monster. It is marked dead and
    // keeps its old unit.
    Stream_UnloadAllBut(1, 0);
    LevelDescription here;
    here.name = "under3";
    here.unitId = 1;
    Place(here, 0);
    monster->currentUnit = 1;
    Signal_RunList(monster, Entries(level, 1));
    EXPECT_EQ(monster->currentUnit, 1);
    EXPECT_NE(monster->flags & INSTANCE_DEAD, 0u);
}

// The angle is the negated degrees times 4096 / 360, rounded down and wrapped to 0..4095. For 1
// degree that is -11.38, so -12, so 4084. Negating INT32_MIN in 32 bits leaves it unchanged; it is
// -128 degrees after whole turns, which gives 2639.
TEST(SignalTilt, DegreesTurnIntoTwelveBitAngles)
{
    const struct {
        int32_t degrees;
        int32_t angle;
    } cases[] = {{90, 3072}, {-90, 1024}, {0, 0}, {360, 0}, {-450, 1024}, {1, 4084}, {INT32_MIN, 2639}};
    for (const auto& c : cases)
        EXPECT_EQ(Signal_TiltAngle(c.degrees), c.angle) << c.degrees;
}

TEST_F(TerrainSignals, LevelCheckRefusesACallIntoTheMiddleOfAList)
{
    Level* level = PlaceLists({{1, {{KIND_CALL, {0}, 1}}}, {2, {{KIND_LIGHT, {1}}}}});
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    // The list's first entry is the call. Its kind word takes 4 bytes and the target word follows.
    uint8_t* call = Signal_FindList(level, 1) + SIGNAL_LIST_HEADER + 4;
    uint32_t target;
    std::memcpy(&target, call, 4);
    // Four bytes on, the target is still inside the level but no longer the start of a list, so a
    // plain range check would not catch it.
    target += 4;
    std::memcpy(call, &target, 4);
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0);
}

TEST_F(TerrainSignals, FogEntriesSetThePlayersUnitsCurrentFog)
{
    Level* level = PlaceLists({{1, {{11, {1500}}, {12, {7000}}}}, {2, {{11, {900}}}}});
    Signal_RunList(player, Entries(level, 1));
    EXPECT_EQ(level->fogNear, 1500);
    EXPECT_EQ(level->fogFar, 7000);
    // The level of unit 1 must keep 1500 instead of taking 900, which shows that the fog goes to
    // the unit the player is in, not to the level that holds the list.
    player->currentUnit = 5; // a unit that is not loaded: nothing to set
    Signal_RunList(player, Entries(level, 2));
    EXPECT_EQ(level->fogNear, 1500);
}

} // namespace
