// The quality-of-life changes over loaded units and objects: the chargers placed in under1 by
// its hint marker and shown or hidden by the game's progress, an under1 that brings its own, the
// slots shared by instance id; the progress condition from the unit's events or the saved
// records; the puzzle rooms' wall crawlers kept from revival; the warp-gate faces pushed back.
#include "extras/qol.h"

#include "game/events/event_format.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "common/settings_record.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace {

constexpr int32_t UNDER1 = 7;

std::string PathOf(const std::string& name)
{
    return "\\vael2\\object\\" + name + "\\" + name + ".drm";
}

std::vector<uint8_t> Plain(const std::string& name)
{
    ObjectDescription description;
    description.name = name;
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    return ObjectWriter_Build(description);
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Qol : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the archive goes onto the disc before the session opens it, and the
        // settings are saved before the two switches are changed.
        ArchiveWriter archive;
        for (const char* name : {"healthr", "eaggotr"})
            archive.AddFile(PathOf(name), Plain(name));
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        InstanceWorld_Start(true);
        Stream_ClearUnits();
        Qol_Reset();
        saved = g_PortSettings;
        g_PortSettings.underworldChargers = 1;
        g_PortSettings.noPuzzleRespawn = 1;
    }
    void TearDown() override
    {
        Qol_Reset();
        Stream_ClearUnits();
        g_PortSettings = saved;
    }
    // under1 in row 0 with its hint marker and these intros.
    Level* Under1(std::vector<std::string> intros = {}, std::vector<int32_t> ids = {})
    {
        // The intros and ids given follow the hint marker in pairs, so both lists need the same
        // length. The chargers are placed from the marker, eaggotr at (7, -929, -100) and healthr
        // at (7, -1729, -100) from it: (100, 200, 300) gives (107, -729, 200) and (107, -1529,
        // 200).
        LevelDescription description;
        description.name = "under1";
        description.unitId = UNDER1;
        description.intros = {"hint"};
        description.introIds = {60};
        description.introPositions = {{100, 200, 300}};
        description.intros.insert(description.intros.end(), intros.begin(), intros.end());
        description.introIds.insert(description.introIds.end(), ids.begin(), ids.end());
        return InstanceWorld_PlaceUnit(description, 0)->level;
    }
    // The progress unit in row 1; its event 3's third variable is the condition.
    int16_t* Progress(int16_t value)
    {
        LevelDescription description;
        description.name = "progress";
        description.unitId = QOL_PROGRESS_UNIT;
        description.events = "event 3\nvars 0 0 " + std::to_string(value) + " 0 0\n";
        Level* level = InstanceWorld_PlaceUnit(description, 1)->level;
        EXPECT_EQ(Event_LoadList(level, Mem_BlockSize(level)), 1); // as the unit's load does
        // Word 1 of the event table is the address of the first event's record. Its 16-bit
        // variables start at byte 6, so the third is at 6 + 2 x 2 = 10. The pointer goes into the
        // loaded unit: a test writes through it to change the progress without loading again.
        auto* record = HostPointerOf<uint8_t>(HostPointerOf<uint32_t>(level->eventTable.address)[1]);
        return reinterpret_cast<int16_t*>(record + 10);
    }
    // Frames of the charger update, pumping the object loads between them; the log.
    std::string Frames(int count)
    {
        testing::internal::CaptureStdout();
        // Loads are pumped after the update, so an object asked for in one frame can be used in
        // the next; callers give the placing three frames. The capture covers these frames alone,
        // so an empty result means the update reported nothing new.
        for (int n = 0; n < count; ++n) {
            Qol_UpdateChargers();
            InstanceWorld_PumpLoads();
        }
        return testing::internal::GetCapturedStdout();
    }
    std::vector<Instance*> Chargers()
    {
        std::vector<Instance*> found;
        for (Instance* i = Game_GetTracker()->instanceList->first; i; i = i->next)
            if (Qol_IsCharger(i->object->name.get()))
                found.push_back(i);
        return found;
    }

    // Declared before the session opened on it: members are destroyed in reverse order, so the
    // session goes first.
    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
    PortSettings saved{};
};

// Born hidden from their intro, or hidden by the update.
bool Hidden(const Instance* instance)
{
    return (instance->flags & QOL_INSTANCE_HIDDEN) && (instance->flags2 & QOL_HIDE_FLAGS2);
}

TEST_F(Qol, ThePlacedChargersStayHiddenUntilTheProgressAllowsThem)
{
    int16_t* progress = Progress(0);
    Under1();
    g_PortSettings.underworldChargers = 0;
    EXPECT_EQ(Frames(3), "");
    EXPECT_TRUE(Chargers().empty());

    g_PortSettings.underworldChargers = 1;
    const std::string placing = Frames(3);
    EXPECT_NE(placing.find("[brenmoriat] QoLs: eaggotr placed in under1 at (107, -729, 200)\n"), std::string::npos)
        << placing;
    EXPECT_NE(placing.find("[brenmoriat] QoLs: healthr placed in under1 at (107, -1529, 200)\n"), std::string::npos)
        << placing;
    EXPECT_EQ(CountOf(placing, "placed in under1"), 2) << "each placed once";
    EXPECT_NE(placing.find("[brenmoriat] QoLs: Underworld eaggotr_ hidden, at (107, -729, 200)\n"), std::string::npos)
        << placing;
    const std::vector<Instance*> chargers = Chargers();
    ASSERT_EQ(chargers.size(), 2u);
    for (const Instance* charger : chargers) {
        EXPECT_TRUE(Hidden(charger));
        EXPECT_GT(charger->id, 8191);
        EXPECT_EQ(charger->rotation.z, 1024);
        EXPECT_GE(ConsoleAddressOf(charger->intro.get()), 0x80400000u) << "the placed intros live in port data";
    }

    *progress = 1;
    // The write above goes straight into the loaded event. The second frame checks that a charger
    // already shown is not reported again.
    const std::string shown = Frames(2);
    EXPECT_EQ(CountOf(shown, " shown, at "), 2) << shown;
    EXPECT_EQ(CountOf(shown, "QoLs:"), 2) << "one line each, once";
    for (const Instance* charger : Chargers()) {
        EXPECT_EQ(charger->flags & QOL_HIDE_FLAGS, 0u);
        EXPECT_EQ(charger->flags2 & QOL_HIDE_FLAGS2, 0u);
    }
}

TEST_F(Qol, AnUnder1WithItsOwnChargerGetsNoMore)
{
    Progress(1);
    Under1({"healthr"}, {8191});
    // The setting is on and the progress is 1, so under1's own healthr intro is what holds the
    // placing back. The list stays empty because that intro gets no instance in these frames.
    const std::string log = Frames(3);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(Chargers().empty());
}

TEST_F(Qol, MoreThanEightChargersShareTheSlotsByIdModuloEight)
{
    Progress(0);
    Level* level = Under1({"healthr"}, {5}); // its own: nothing is placed
    InstanceWorld_PumpLoads();
    Tracker_GetObject("healthr");
    InstanceWorld_PumpLoads();
    Object* object = Tracker_GetObject("healthr")->object;
    ASSERT_NE(object, nullptr);
    // The ids run from 8200 to 8209. 8200 is 1025 x 8, so it has slot 0 and 8207 slot 7; 8208 and
    // 8209 fall on 0 and 1 again. x equals n, so the position in a log line tells which charger it
    // is about.
    for (int32_t n = 0; n < 10; ++n) {
        Instance* charger = InstanceWorld_Place(object, int16_t(n), 0, 0);
        charger->id = 8200 + n;
        charger->currentUnit = UNDER1;
    }
    (void)level;
    EXPECT_EQ(CountOf(Frames(1), " hidden, at "), 10);
    // Ids 8208 and 8209 took the slots of 8200 and 8201; each frame those four take them back.
    const std::string again = Frames(1);
    EXPECT_EQ(CountOf(again, " hidden, at "), 4) << again;
    for (const char* position : {"(0, 0, 0)", "(1, 0, 0)", "(8, 0, 0)", "(9, 0, 0)"})
        EXPECT_NE(again.find(position), std::string::npos) << position;
}

TEST_F(Qol, ProgressComesFromTheLoadedUnitElseTheSavedRecord)
{
    Save_Init(Game_GetTracker());
    EXPECT_EQ(Qol_ChargersAllowed(), 0) << "no unit, no record";
    struct Case {
        uint8_t type;
        int16_t value;
        int32_t allowed;
    };
    // A record of type 2 keeps the value as 16 bits at byte 10, one of type 9 as a single byte at
    // 7. There -1 becomes 0xFF and must not allow the chargers; read as unsigned it would be 255
    // and pass for progress.
    for (const Case& c : {Case{2, 0, 0}, Case{9, -1, 0}, Case{9, 1, 1}, Case{2, 1, 1}}) {
        Save_Reset();
        uint8_t* record = Save_NewRecord(c.type, 12);
        ASSERT_NE(record, nullptr);
        const int16_t unit = int16_t(QOL_PROGRESS_UNIT);
        std::memcpy(record + 2, &unit, 2);
        record[4] = QOL_PROGRESS_EVENT;
        if (c.type == 2)
            std::memcpy(record + 10, &c.value, 2);
        else
            record[7] = uint8_t(c.value);
        EXPECT_EQ(Qol_ChargersAllowed(), c.allowed) << int(c.type) << " " << c.value;
    }
    // The last case left a record that allows the chargers, so a 0 can come from the loaded unit's
    // event alone.
    Progress(0);
    EXPECT_EQ(Qol_ChargersAllowed(), 0) << "the loaded unit's event holds over the saved record";
    Save_Forget();
}

TEST_F(Qol, TheWallCrawlersOfThePuzzleRoomsAreNotRevived)
{
    struct Case {
        const char* room;
        const char* name;
        int32_t setting;
        bool flagged;
    };
    // Room and name match whatever their case, and a name may go on after wallcr. The third row
    // has the setting off, the fourth another room, the fifth another creature.
    const Case cases[] = {{"cathy59", "wallcr", 1, true},
                          {"CATHY13", "WallCr2", 1, true},
                          {"cathy60", "wallcr", 0, false},
                          {"cathy14", "wallcr", 1, false},
                          {"cathy59", "aluka", 1, false}};
    for (const Case& c : cases) {
        Stream_ClearUnits();
        g_PortSettings.noPuzzleRespawn = c.setting;
        LevelDescription description;
        description.name = c.room;
        description.unitId = 9;
        description.intros = {c.name};
        Level* level = InstanceWorld_PlaceUnit(description, 2)->level;
        // A bare instance on the stack, tied to the room by its intro pointer and unit id. The
        // mark goes on the level's intro, which the check below reads, not on the instance.
        Instance instance{};
        instance.intro = &level->intros.get()[0];
        instance.currentUnit = 9;
        std::snprintf(instance.name, sizeof(instance.name), "%s", c.name);
        Qol_OnPuzzleBlock(&instance);
        EXPECT_EQ((level->intros.get()[0].flags & QOL_INTRO_NOT_REVIVED) != 0, c.flagged) << c.room << " " << c.name;
    }
}

TEST_F(Qol, WarpGateFacesMoveAwayFromTheCameraForTheDisplayOnly)
{
    Object* face = InstanceWorld_PlaceObject(Plain("wrpface"));
    Camera_GetState()->position = {1000, 2000, 300};
    struct Case {
        MathVector at;
        uint32_t flags;
        std::array<int32_t, 3> held;
    };
    // The shift is 112 along the line from camera to face, worked out per axis. The first face is
    // 500 away: 112 x 300 / 500 = 67.2 and 112 x 400 / 500 = 89.6 add 67 and 89. The second is 5
    // away: -67.2 and 89.6 give -67 and 89, where rounding down would give -68. At distance 0
    // there is no direction to move in, and a hidden face stays where it is.
    const Case cases[] = {
        {{1300, 2400, 300}, 0, {1367, 2489, 300}}, // 300, 400, 0 away: 112 along it
        {{997, 2000, 304}, 0, {930, 2000, 393}},   // -3, 0, 4: truncated toward zero
        {{1000, 2000, 300}, 0, {1000, 2000, 300}}, // at the camera: not moved
        {{1300, 2400, 300}, QOL_INSTANCE_HIDDEN, {1300, 2400, 300}},
    };
    std::vector<Instance*> instances;
    for (const Case& c : cases) {
        Instance* instance = InstanceWorld_Place(face, c.at.x, c.at.y, c.at.z);
        instance->flags |= c.flags;
        instances.push_back(instance);
    }
    auto translation = [](const Instance* instance) { return static_cast<MathMatrix*>(instance->matrices.get())->t; };
    Qol_HoldInstances();
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(translation(instances[i]), cases[i].held) << i;
    // Restoring must give back the exact positions, also for the two faces that were not moved; a
    // remainder of the shift would add up frame by frame.
    Qol_RestoreInstances();
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(translation(instances[i]), (std::array<int32_t, 3>{cases[i].at.x, cases[i].at.y, cases[i].at.z}))
            << i;
}

} // namespace
