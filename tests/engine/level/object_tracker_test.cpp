/*
 * These tests run the object tracker against small archives written in memory, from the request
 * for an object by name to the release of its row. Each test describes its objects, adds them to
 * the archive, opens the disc, then asks for objects and pumps the load queue until the tracker's
 * rows settle. The checks read the state left behind: row states, the live instance count,
 * lenders' dependant lists, pointers after the pool has moved blocks, and the lines printed on
 * refusal. Files must be added before the disc is opened, and a requested object is usable only
 * after pumping. Later tests damage object files on purpose to see what the loader drops and what
 * it refuses outright.
 */
#include "engine/level/object_tracker.h"

#include "common/archive_format.h"
#include "common/byte_order.h"
#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/model.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/overlay.h"
#include "engine/level/save_data.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// The name serves as both folder and file, so "knife" gives \vael2\object\knife\knife.drm. The
// tests that build files and the one that hashes paths share this, so both speak of the same path.
std::string PathOf(const std::string& name)
{
    return "\\vael2\\object\\" + name + "\\" + name + ".drm";
}

// The smallest description the tests start from; each test then adds the animations, module bytes
// or resident flag it is about.
ObjectDescription Plain(const std::string& name)
{
    ObjectDescription description;
    description.name = name;
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    return description;
}

// A test disc of object files, opened as start-up opens the game's disc.
class Tracker : public ::testing::Test {
protected:
    // Only the archive in memory changes here. Open copies it to the disc, so an object added
    // after Open is not on the disc that the session reads.
    void Add(const ObjectDescription& description)
    {
        archive.AddFile(PathOf(description.name), ObjectWriter_Build(description));
    }

    // The order matters: the disc must hold the archive before the session is opened on it, and
    // the instance world is started last.
    void Open()
    {
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        list = InstanceWorld_Start(true);
    }

    // The row pointer is taken before the pump and stays usable after it. Null means that the
    // tracker gave no row; a row whose file failed to load comes back with the state TRACKED_FREE,
    // so callers check the state and not just the pointer.
    TrackedObject* Load(const char* name)
    {
        TrackedObject* row = Tracker_GetObject(name);
        InstanceWorld_PumpLoads();
        return row;
    }

    Instance* Birth(Object* object)
    {
        // Static storage keeps the creator's address valid after the call returns, and the reset
        // on the next line stops one birth's values from reaching the next.
        static Instance creator;
        creator = {};
        creator.scale = {4096, 4096, 4096};
        return Instance_BirthChild(&creator, object, 0);
    }

    ArchiveWriter archive;
    DiscWriter disc;
    // Declared after the disc it is opened on, so it is destroyed first when the fixture goes.
    std::unique_ptr<ArchiveSession> session;
    // Null until Open has run.
    InstanceList* list = nullptr;
};

// The second request differs only in case. It must find the first one's row and queue no second
// read, which the pending count of 1 shows before anything is pumped.
TEST_F(Tracker, AnObjectLoadsOnceByItsNameInAnyCase)
{
    Add(Plain("knife"));
    Open();
    const int32_t row = Tracker_AddObject("knife", Game_GetTracker());
    EXPECT_EQ(Tracker_AddObject("KNIFE", Game_GetTracker()), row);
    EXPECT_EQ(Load_PendingCount(nullptr), 1);
    EXPECT_EQ(Tracker_Row(row)->state, TRACKED_LOADING);
    InstanceWorld_PumpLoads();
    const TrackedObject* tracked = Tracker_Row(row);
    ASSERT_EQ(tracked->state, TRACKED_LOADED);
    ASSERT_TRUE(Mem_IsValidBlock(tracked->object));
    // Names are padded with underscores to eight characters, so "knife" is stored as "knife___".
    // Eight bytes are compared because the padding leaves no room for a terminator within them,
    // and lookups by object name use the padded form too.
    EXPECT_EQ(std::memcmp(tracked->object->name.get(), "knife___", 8), 0);
    EXPECT_EQ(Tracker_FindObjectByName("knife___"), tracked->object.get());
    EXPECT_EQ(tracked->object->family, -1);
    // The registry row of the name has it.
    const auto& rows = Object_NamedRows();
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [&](const NamedObject& r) { return r.object == tracked->object; }));
}

// The refusals of this test come at the request itself, as -1, and not from a failed load: a file
// that is absent from the disc would still be given a row.
TEST_F(Tracker, BadNamesAndSkipListedMonstersAreNotLoaded)
{
    Add(Plain("knife"));
    Add(Plain("aluka"));
    Open();
    EXPECT_EQ(Tracker_AddObject("", Game_GetTracker()), -1);
    // Nine characters, one more than the eight that an object's name holds.
    EXPECT_EQ(Tracker_AddObject("ninechars", Game_GetTracker()), -1);
    Load("aluka");
    Game_GetTracker()->gameFlags2 |= GAME_FLAG2_SKIP_MORE;
    EXPECT_EQ(Tracker_AddObject("Hunter", Game_GetTracker()), -1);
    // The refusal outlasts the game's flag. With gameFlags2 back at 0 the loaded aluka is still
    // dropped and still refused, while knife, which is not on the list, gets its row. Only after
    // Tracker_ClearSkipFlag is aluka accepted again.
    Game_GetTracker()->gameFlags2 = 0;
    Tracker_DropSkipListed();
    EXPECT_EQ(Tracker_FindObjectByName("aluka___"), nullptr);
    EXPECT_EQ(Tracker_AddObject("ALUKA", Game_GetTracker()), -1);
    EXPECT_NE(Tracker_AddObject("knife", Game_GetTracker()), -1);
    Tracker_ClearSkipFlag();
    EXPECT_NE(Tracker_AddObject("aluka", Game_GetTracker()), -1);
    InstanceWorld_PumpLoads();
}

// The borrower is requested first, so that it finishes loading while its lender is still on the
// way. That is the state in which it must not be born.
TEST_F(Tracker, BorrowedAnimationsResolveOnceTheLenderLoadsAndBothAreFreedTogether)
{
    ObjectDescription lender = Plain("knife");
    lender.animations = {ObjectAnimationEntry{1, "", 0}, ObjectAnimationEntry{2, "", 0}};
    Add(lender);
    ObjectDescription borrower = Plain("wraith");
    // An entry that names another object borrows from it: the last number is the index in the
    // lender's list. Here entry 1 of wraith is to end up pointing at entry 1 of knife.
    borrower.animations = {ObjectAnimationEntry{1, "", 0}, ObjectAnimationEntry{1, "knife", 1}};
    Add(borrower);
    Open();

    static Intro intro;
    intro = {};
    std::strcpy(intro.name, "wraith");
    intro.id = 77;
    TrackedObject* wraith = Tracker_GetObject("wraith");
    // Pumps only until the borrower is in. InstanceWorld_PumpLoads would bring in the lender as
    // well, and the unresolved state could not be seen.
    while (wraith->state == TRACKED_LOADING)
        Load_Pump();
    // The lender was asked for in the borrower's callback and is still loading.
    TrackedObject* knife = Tracker_Row(Tracker_AddObject("knife", Game_GetTracker()));
    ASSERT_EQ(knife->state, TRACKED_LOADING);
    EXPECT_TRUE(wraith->object->flags2 & OBJECT2_UNRESOLVED);
    // A birth refused for want of the lender must leave INTRO_BORN clear, or the intro would count
    // as done and the later birth below would not happen.
    EXPECT_EQ(Instance_BirthFromIntro(&intro, 3), nullptr);
    EXPECT_FALSE(intro.flags & INTRO_BORN);

    InstanceWorld_PumpLoads();
    ASSERT_EQ(knife->state, TRACKED_LOADED);
    // The lender has recorded its borrower before any birth. Dependants are kept as row indices,
    // not as pointers.
    ASSERT_EQ(knife->dependentCount, 1);
    EXPECT_EQ(knife->dependents[0], Tracker_RowIndex(wraith));
    Instance* instance = Instance_BirthFromIntro(&intro, 3);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(intro.flags & INTRO_BORN);
    EXPECT_EQ(instance->id, 77);
    EXPECT_FALSE(wraith->object->flags2 & OBJECT2_UNRESOLVED);
    // The borrower holds the lender's own address and no copy, which is why the lender may not be
    // freed or moved without regard to it.
    EXPECT_EQ(wraith->object->animations.get()[1].address, knife->object->animations.get()[1].address);
    EXPECT_EQ(knife->dependentCount, 1); // added once

    // The lender stays while its borrower is used, and both go once it is not.
    Tracker_FreeUnused();
    EXPECT_EQ(wraith->state, TRACKED_LOADED);
    EXPECT_EQ(knife->state, TRACKED_LOADED);
    Instance_Kill(instance);
    Instance_FreeDead(list, 0);
    // Once the dead instance is freed, its intro no longer points at it.
    EXPECT_EQ(intro.instance.get(), nullptr);
    // One call must free both rows: wraith has no instance left, and knife loses its only
    // dependant as wraith goes.
    Tracker_FreeUnused();
    EXPECT_EQ(wraith->state, TRACKED_FREE);
    EXPECT_EQ(knife->state, TRACKED_FREE);
}

// A resident lender outlives every level; each level's borrower takes another row. The lender's
// list holds only the borrower of the level being played.
TEST_F(Tracker, AResidentLendersDependantsGoWithTheirRowsAcrossLevelChanges)
{
    ObjectDescription lender = Plain("knife");
    // The resident flag is what lets knife survive Tracker_UnloadAll below.
    lender.flags |= OBJECT_RESIDENT;
    lender.animations = {ObjectAnimationEntry{1, "", 0}};
    Add(lender);
    ObjectDescription borrower = Plain("wraith");
    borrower.animations = {ObjectAnimationEntry{1, "knife", 0}};
    Add(borrower);
    for (const char* filler : {"loose", "held", "late"})
        Add(Plain(filler));
    Open();
    const TrackedObject* knife = Load("knife");
    ASSERT_EQ(knife->state, TRACKED_LOADED);
    const char* fillers[] = {"loose", "held", "late"};
    // The knife keeps row 0. In level 0 wraith takes row 1; in level 1 loose takes row 1 and
    // wraith row 2; in level 2 loose and held come first and wraith takes row 3. A dependant left
    // over from an earlier level would therefore show as a second entry or a wrong index.
    for (int level = 0; level < 3; ++level) {
        // The objects before the borrower differ from level to level, so its row does too.
        for (int f = 0; f < level; ++f)
            Load(fillers[f]);
        const TrackedObject* wraith = Load("wraith");
        ASSERT_EQ(wraith->state, TRACKED_LOADED) << level;
        ASSERT_EQ(knife->dependentCount, 1) << level;
        EXPECT_EQ(knife->dependents[0], Tracker_RowIndex(wraith)) << level;
        EXPECT_EQ(Tracker_RowIndex(wraith), 1 + level) << level;
        // The borrower's row is freed while its lender stays, so the lender's list must be emptied
        // with it; otherwise its index would later name whatever object takes that row.
        Tracker_UnloadAll(Game_GetTracker());
        EXPECT_EQ(knife->state, TRACKED_LOADED) << level;
        EXPECT_EQ(knife->dependentCount, 0) << level;
    }
}

// The list of a lender has TRACKER_MAX_DEPENDENTS places, seven by the message expected here.
// thief0 to thief6 fill them and thief7 is the one turned away.
TEST_F(Tracker, AnEighthBorrowerIsRefusedWithALine)
{
    ObjectDescription lender = Plain("knife");
    lender.animations = {ObjectAnimationEntry{1, "", 0}};
    Add(lender);
    for (int i = 0; i < 8; ++i) {
        ObjectDescription borrower = Plain("thief" + std::to_string(i));
        borrower.animations = {ObjectAnimationEntry{1, "knife", 0}};
        Add(borrower);
    }
    Open();
    // The lender is loaded first, so each borrower can be settled during its own load and the
    // refusal line falls inside the captured output.
    const TrackedObject* knife = Load("knife");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i)
        Load(("thief" + std::to_string(i)).c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(knife->dependentCount, TRACKER_MAX_DEPENDENTS);
    EXPECT_NE(out.find("[brenmoriat] object knife has 7 dependants already: thief7 cannot borrow its animations"),
              std::string::npos)
        << out;
    // The seventh borrows; the eighth keeps its marker, so no pointer into the knife is unknown
    // to the knife's relocation and eviction.
    const Object* seventh = Tracker_FindObjectByName("thief6__");
    const Object* eighth = Tracker_FindObjectByName("thief7__");
    ASSERT_NE(seventh, nullptr);
    ASSERT_NE(eighth, nullptr);
    EXPECT_EQ(seventh->animations.get()[0].address, knife->object->animations.get()[0].address);
    EXPECT_NE(eighth->animations.get()[0].address, knife->object->animations.get()[0].address);
    // The refused borrower is loaded all the same; it merely stays marked as unresolved.
    EXPECT_TRUE(eighth->flags2 & OBJECT2_UNRESOLVED);
}

// Names whose paths hash apart from each other and from the test's other names.
std::vector<std::string> DistinctNames(size_t count)
{
    // Seeded with the names that the full-tracker test also uses, so that a generated name cannot
    // share a hash with them.
    std::set<uint32_t> hashes;
    for (const char* name : {"loose", "held", "late"})
        hashes.insert(Bigfile_HashPath(PathOf(name).c_str()));
    std::vector<std::string> names;
    for (int i = 0; names.size() < count; ++i) {
        const std::string name = "keep" + std::to_string(i);
        // The insertion reports false for a hash already in the set. Such a candidate is skipped
        // and the next number tried, so the list has exactly count names but their numbers may
        // have gaps.
        if (hashes.insert(Bigfile_HashPath(PathOf(name).c_str())).second)
            names.push_back(name);
    }
    return names;
}

// With MAX_OBJECTS at 48, 47 resident objects take rows 0 to 46 and leave only row 47 to fight
// over. The test first fills it with an object that can be evicted, then with one that cannot.
TEST_F(Tracker, AFullTrackerEvictsWhatNobodyHoldsThenFailsWithMaxObjects)
{
    const std::vector<std::string> keep = DistinctNames(MAX_OBJECTS - 1);
    for (int i = 0; i < MAX_OBJECTS - 1; ++i) {
        ObjectDescription description = Plain(keep[i]);
        // Resident objects are not evicted to make room, so the last row is the only candidate.
        description.flags = OBJECT_RESIDENT;
        Add(description);
    }
    for (const char* name : {"loose", "held", "late"})
        Add(Plain(name));
    Open();
    for (int i = 0; i < MAX_OBJECTS - 1; ++i)
        Load(keep[i].c_str());
    TrackedObject* loose = Load("loose");
    ASSERT_EQ(loose->state, TRACKED_LOADED);
    ASSERT_EQ(Tracker_RowIndex(loose), MAX_OBJECTS - 1);
    Birth(loose->object); // an instance does not keep it

    TrackedObject* held = Tracker_GetObject("held");
    EXPECT_EQ(held, loose); // its row was freed for it
    EXPECT_EQ(Tracker_FindObjectByName("loose___"), nullptr);
    // The instance of the evicted object went with it, so none is left pointing at a freed block.
    EXPECT_EQ(list->liveCount, 0);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(held->state, TRACKED_LOADED);
    // Only the address matters here; being static, the parent is all zeros.
    static Instance parent;
    Instance* attached = Birth(held->object);
    attached->parent = &parent; // an attached instance keeps an object that is not a monster

    testing::internal::CaptureStdout();
    // Row 47 is held by the attached instance and the other rows are resident, so nothing can be
    // evicted. The same failure reads as -1 from Tracker_AddObject and as null from
    // Tracker_GetObject.
    EXPECT_EQ(Tracker_AddObject("late", Game_GetTracker()), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] fatal error: The Object tracker is full MAX_OBJECTS=48.\n"), std::string::npos)
        << out;
    EXPECT_EQ(Tracker_GetObject("late"), nullptr);
    EXPECT_EQ(held->state, TRACKED_LOADED);
    // Detached again, so that the instance does not go on pointing at this test's parent.
    attached->parent = nullptr;
}

// The stone has an instance and the knife has none, so the knife is the one that must go first.
TEST_F(Tracker, ThePoolEvictsAnUnusedObjectWhenNothingFits)
{
    Add(Plain("knife"));
    Add(Plain("stone"));
    Open();
    TrackedObject* knife = Load("knife");
    TrackedObject* stone = Load("stone");
    Birth(stone->object);
    // Leave 64 bytes free: a block of the knife's size fits only once the knife is gone and
    // the stone has slid down into its place.
    const uint32_t knifeBytes = Mem_BlockSize(knife->object);
    // The new block takes its header as well as its payload, so the header size is subtracted
    // along with the 64 bytes that are to stay free.
    Mem_Alloc(Mem_FreeBytes() - MEM_HEADER_SIZE - 64, MEM_TYPE_GAME_LOOP);
    // More than 64 bytes are wanted, so this can succeed only by way of eviction. The checks after
    // it follow stone's row to the block's new place.
    EXPECT_NE(Mem_Alloc(knifeBytes, MEM_TYPE_LEVEL), nullptr);
    EXPECT_EQ(knife->state, TRACKED_FREE);
    ASSERT_EQ(stone->state, TRACKED_LOADED);
    EXPECT_EQ(std::memcmp(stone->object->name.get(), "stone___", 8), 0);
    // The pool asks again and again while it frees something; a used object's instances go too.
    EXPECT_EQ(Tracker_EvictForMemory(), Tracker_RowIndex(stone));
    EXPECT_EQ(list->liveCount, 0);
    // Both objects are gone, so nothing is left to evict. The -1 is what ends the pool's repeated
    // asking.
    EXPECT_EQ(Tracker_EvictForMemory(), -1);
}

// Pointers into a moved block are held in several places: the row, the instances, the borrowers'
// animation lists and the name lookup. The test moves both objects and then checks each of them.
TEST_F(Tracker, CompactionMovesRowsInstancesBorrowersAndModuleHeads)
{
    ObjectDescription lender = Plain("knife");
    lender.animations = {ObjectAnimationEntry{1, "", 0}, ObjectAnimationEntry{1, "", 0}};
    Add(lender);
    ObjectDescription borrower = Plain("aluka");
    borrower.animations = {ObjectAnimationEntry{1, "knife", 1}};
    borrower.moduleBytes = 32;
    Add(borrower);
    Open();
    // Allocated ahead of the two objects; freeing it later opens the hole into which they slide
    // down.
    void* spacer = Mem_Alloc(8192, MEM_TYPE_OBJECT);
    TrackedObject* knife = Load("knife");
    TrackedObject* aluka = Load("aluka");
    Object_ResolveDependencies(aluka);
    ASSERT_FALSE(aluka->object->flags2 & OBJECT2_UNRESOLVED);
    Instance* instance = Birth(knife->object);
    const uint32_t knifeBefore = knife->object.address;
    // Kept as an offset from the start of the knife, since that survives the move. If the block
    // went from 10000 to 1800 and the animation lay 200 bytes in, the borrower's pointer would
    // have to change from 10200 to 2000.
    const uint32_t borrowedAt = knife->object->animations.get()[1].address - knifeBefore;
    uint32_t head[8];
    std::memcpy(head, aluka->object->moduleHead.get(), sizeof(head));

    Mem_Free(spacer);
    Mem_Compact();
    // Makes sure that the block really moved; without a move the comparisons below would prove
    // nothing.
    ASSERT_LT(knife->object.address, knifeBefore);
    EXPECT_EQ(instance->object.get(), knife->object.get());
    EXPECT_EQ(aluka->object->animations.get()[0].address, knife->object.address + borrowedAt);
    // The head is read through the moved object's pointer, and its words must be what they were
    // before the move and what the overlay's table holds.
    EXPECT_EQ(std::memcmp(aluka->object->moduleHead.get(), head, sizeof(head)), 0);
    EXPECT_EQ(std::memcmp(head, Overlay_Rows()[0].table, sizeof(head)), 0);
    EXPECT_EQ(Tracker_FindObjectByName("aluka___"), aluka->object.get());
}

// Binding copies an overlay's table over the head of the object's module. The four objects cover a
// head that fits, one that is too small, a name with no table, and a module bound by hand after a
// synchronous load.
TEST_F(Tracker, ModuleHeadsAreBoundByName)
{
    ObjectDescription aluka = Plain("aluka");
    aluka.moduleBytes = 32;
    Add(aluka);
    ObjectDescription small = Plain("hunter");
    // Half of the 32 bytes that this overlay needs. Such a head is refused whole and not filled in
    // part, so its first word must still be the loaded one.
    small.moduleBytes = 16;
    Add(small);
    ObjectDescription unknown = Plain("zombie");
    unknown.moduleBytes = 32;
    Add(unknown);
    ObjectDescription menus = Plain("mcardx");
    menus.moduleBytes = 36;
    Add(menus);
    Open();

    testing::internal::CaptureStdout();
    const TrackedObject* bound = Load("aluka");
    const TrackedObject* cramped = Load("hunter");
    const TrackedObject* stranger = Load("zombie");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] overlay 'aluka' bound"), std::string::npos) << out;
    EXPECT_EQ(std::memcmp(bound->object->moduleHead.get(), Overlay_Rows()[0].table, 32), 0);
    EXPECT_NE(out.find("[brenmoriat] overlay 'hunter': its head holds 16 bytes of the 32 it needs: not bound"),
              std::string::npos)
        << out;
    EXPECT_EQ(cramped->object->moduleHead.get()[0], 0x83828180u); // as loaded
    EXPECT_NE(out.find("[brenmoriat] overlay 'zombie' not available on PC yet\n"), std::string::npos) << out;
    EXPECT_EQ(stranger->object->moduleHead.get()[0], 0x83828180u);
    // The name is used up by each attempt to bind, successful or not, so nothing is left recorded
    // after the loads.
    EXPECT_STREQ(Overlay_RecordedName(), "");

    uint32_t head[9] = {};
    testing::internal::CaptureStdout();
    Overlay_SetName("ALUKA");
    // Returns the bytes written: 32, although the head offers 36. The second call finds the name
    // spent, returns 0 and reports an overlay with an empty name.
    EXPECT_EQ(Overlay_Bind(head, sizeof(head)), 32);
    EXPECT_EQ(Overlay_Bind(head, sizeof(head)), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] overlay 'ALUKA' bound"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] overlay '' not available on PC yet\n"), std::string::npos) << out;
    EXPECT_EQ(std::memcmp(head, Overlay_Rows()[0].table, 32), 0);

    // The memory-card menus load synchronously into a buffer of their loader.
    void* buffer = Mem_Alloc(8192, MEM_TYPE_GAME_LOOP);
    // This path records the name but leaves the binding to the caller, which is why Overlay_Bind
    // is called by hand below.
    Overlay_LoadNamed("\\vael2\\object\\mcardx\\mcardx.drm", buffer, 1);
    EXPECT_STREQ(Overlay_RecordedName(), "mcardx");
    const auto* object = static_cast<Object*>(buffer);
    // Already a real pointer into the buffer, since the load has relocated the file's offsets.
    uint32_t* menuHead = object->moduleHead;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Overlay_Bind(menuHead, object->moduleSize), 36);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::memcmp(menuHead, Overlay_Rows()[5].table, 36), 0);
}

} // namespace

namespace {

// Each missing file still takes a row and a node of the load queue until it is pumped, so
// LOAD_QUEUE_NODES requests fill the queue while rows are still free.
TEST_F(Tracker, MissingFilesAndAFullLoadQueueLeaveNoRowWaiting)
{
    Add(Plain("knife"));
    Open();
    for (int i = 0; i < LOAD_QUEUE_NODES; ++i)
        ASSERT_EQ(Tracker_AddObject(("ghost" + std::to_string(i)).c_str(), Game_GetTracker()), i);
    testing::internal::CaptureStdout();
    // The queue and not the tracker is full here. The row that would have been next must stay
    // free, for a row marked as loading with no read behind it would wait for ever.
    EXPECT_EQ(Tracker_AddObject("knife", Game_GetTracker()), -1);
    EXPECT_EQ(Tracker_Row(LOAD_QUEUE_NODES)->state, TRACKED_FREE);
    InstanceWorld_PumpLoads();
    const std::string out = testing::internal::GetCapturedStdout();
    for (int i = 0; i < LOAD_QUEUE_NODES; ++i)
        EXPECT_EQ(Tracker_Row(i)->state, TRACKED_FREE) << i;
    EXPECT_NE(out.find("[brenmoriat] object ghost0 did not load"), std::string::npos) << out;
    // A refusal by a full queue is not remembered against the object: once the queue has drained,
    // the same request works.
    EXPECT_NE(Tracker_AddObject("knife", Game_GetTracker()), -1);
    InstanceWorld_PumpLoads();
}

// The synthetic disc's own objects with one field of their files changed: what lies outside
// its block is dropped at load with a line (the object loads without it), and a relocation
// table that would point outside refuses the whole file.
TEST_F(Tracker, HostileObjectFilesLoseWhatLiesOutsideTheirBlock)
{
    // A file's words before relocation are offsets into its payload, which starts after the
    // header.
    struct File {
        // A reference, so changes go straight into the bytes that are later put in the archive. It
        // must stay ahead of header, whose initialiser reads it.
        std::vector<uint8_t>& bytes;
        // The header's size, or 0 when the relocation table is not accepted.
        uint32_t header = Bigfile_CheckRelocations(bytes);
        // Also the first offset past the block, which makes it the value for placing something
        // just beyond the end.
        uint32_t Payload() const { return uint32_t(bytes.size()) - header; }
        uint32_t Word(uint32_t at) const { return ByteOrder_ReadLe32(bytes, header + at).value(); }
        void Put(uint32_t at, uint32_t value) { ByteOrder_WriteLe32(bytes, header + at, value); }
        // Two steps: the object's record at payload offset 0 holds the offset of the model list,
        // and the list's first word holds the offset of model 0. If the field held 0x40 and the
        // word at 0x40 held 0x60, the result would be 0x60.
        uint32_t Model0() const { return Word(Word(offsetof(Object, models))); }
    };
    struct Case {
        const char* what;
        // Must match the name of one of the synthetic disc's objects; the loop below stops the
        // test if it does not.
        std::string name;
        std::function<void(File&)> change;
        // A part of the expected output, not the whole line.
        const char* line;
        std::function<bool(const Object&)> kept; // null: the file is refused
    };
    // The changes use offsetof on the engine's own structures, so they rely on a file's records
    // having the same layout as those in memory. A bad list is dropped by setting its count to 0,
    // whereas a single bad keylist becomes a null entry and the count stays.
    const Case cases[] = {
        {"an animation count past the block", "talvor",
         [](File& f) { ByteOrder_WriteLe16(f.bytes, f.header + offsetof(Object, animationCount), 0x7FFF); },
         "object talvor__: its animation list of 32767 lies outside its object: refused",
         [](const Object& o) { return o.animationCount == 0; }},
        {"a keylist at the block's end", "block",
         [](File& f) { f.Put(f.Word(offsetof(Object, animations)), f.Payload()); },
         "object block___: keylist 0 refused: it lies outside its object",
         [](const Object& o) { return o.animationCount > 0 && !o.animations.get()[0]; }},
        {"an animation list laid over its object's record", "talvor",
         [](File& f) { f.Put(offsetof(Object, animations), offsetof(Object, animations)); },
         "object talvor__: its animation list overlaps its object's record: refused",
         [](const Object& o) { return o.animationCount == 0 && o.modelCount > 0; }},
        {"an animation list a byte off its words", "talvor",
         [](File& f) { f.Put(offsetof(Object, animations), f.Word(offsetof(Object, animations)) + 1); },
         "object talvor__: its animation list lies off the alignment of its words: refused",
         [](const Object& o) { return o.animationCount == 0 && o.modelCount > 0; }},
        {"a model list a byte off its words", "platform",
         [](File& f) { f.Put(offsetof(Object, models), f.Word(offsetof(Object, models)) + 1); },
         "object platform: its model list lies off the alignment of its words: refused",
         [](const Object& o) { return o.modelCount == 0; }},
        {"a keylist laid over its object's record", "block",
         [](File& f) { f.Put(f.Word(offsetof(Object, animations)), 0); },
         "object block___: keylist 0 refused: it overlaps its object's record or list",
         [](const Object& o) { return o.animationCount > 0 && !o.animations.get()[0]; }},
        // The verdict written into the header would land on model 0's segment pointer.
        {"a keylist laid over model 0's record", "talvor",
         [](File& f) { f.Put(f.Word(offsetof(Object, animations)), f.Model0() + offsetof(Model, segments) - 8); },
         "object talvor__: keylist 0 refused: it overlaps a model's record",
         [](const Object& o) {
             const Model* model = o.models.get()[0];
             // The segment pointer must still lead inside the object, which shows that refusing
             // the keylist wrote nothing over the model. The size is worked out in 64 bits so that
             // a damaged count cannot wrap it round to a small one.
             return o.modelCount > 0 && !o.animations.get()[0] &&
                    Object_Contains(&o, model->segments.get(), sizeof(ModelSegment) * uint64_t(model->segmentCount));
         }},
        {"a keylist a byte off its words", "block",
         [](File& f) {
             // The list's first word is the offset of keylist 0. Adding 1 to that word moves the
             // keylist off its alignment and leaves the list itself in place.
             const uint32_t list = f.Word(offsetof(Object, animations));
             f.Put(list, f.Word(list) + 1);
         },
         "object block___: keylist 0 refused: it lies off the alignment of its words",
         [](const Object& o) { return o.animationCount > 0 && !o.animations.get()[0]; }},
        {"a model record at the block's end", "platform",
         [](File& f) { f.Put(f.Word(offsetof(Object, models)), f.Payload()); },
         "object platform: model 0 refused: its record lies outside its object",
         [](const Object& o) { return o.modelCount == 0; }},
        {"a segment's parent past the model", "talvor",
         [](File& f) {
             // The write goes to segment 65 and makes its parent 255. The case depends on model 0
             // having a segment 65 but no segment 255.
             const uint32_t segments = f.Word(f.Model0() + offsetof(Model, segments));
             ByteOrder_WriteLe16(
                 f.bytes, f.header + segments + 65 * sizeof(ModelSegment) + offsetof(ModelSegment, parent), 0x00FF);
         },
         "object talvor__: model 0 refused: a segment's parent is not a segment of the model",
         [](const Object& o) { return o.modelCount == 0 && o.animationCount > 0; }},
        {"a relocation entry listed twice", "block",
         [](File& f) { ByteOrder_WriteLe32(f.bytes, 8, ByteOrder_ReadLe32(f.bytes, 4).value()); },
         "its relocation table does not fit the file or points outside it", nullptr},
        {"the animation list's pointer far outside", "block",
         [](File& f) { f.Put(offsetof(Object, animations), 0x00F00000); },
         "its relocation table does not fit the file or points outside it", nullptr},
    };
    std::vector<ObjectDescription> objects = GameDisc_AreaObjects();
    objects.push_back(GameDisc_PlayerObject());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found =
            std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.name == c.name; });
        ASSERT_NE(found, objects.end());
        // Built anew for each case, so that one case's damage does not carry over to the next.
        std::vector<uint8_t> bytes = ObjectWriter_Build(*found);
        File file{bytes};
        // The file must be sound before it is changed, or the refusal would not be due to the
        // change.
        ASSERT_NE(file.header, 0u);
        c.change(file);
        // The session goes before the disc it was opened on is replaced. The archive is replaced
        // too, because Open writes out all that it holds.
        session.reset();
        archive = ArchiveWriter{};
        disc = DiscWriter{};
        archive.AddFile(PathOf(c.name), bytes);
        Open();
        testing::internal::CaptureStdout();
        TrackedObject* row = Load(c.name.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // No predicate means that the whole file must be refused; the row is then free again and
        // there is no object to look at.
        if (!c.kept) {
            EXPECT_EQ(row->state, TRACKED_FREE);
            continue;
        }
        ASSERT_EQ(row->state, TRACKED_LOADED) << out;
        EXPECT_TRUE(c.kept(*row->object.get()));
        Tracker_UnloadObject(row);
    }
}

} // namespace

namespace {

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". An empty part matches at each position and at the end, and the loop still stops.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// An object whose file the load queue refuses is asked for again and again (as its intro's birth
// asks every few frames): it is queued once in the level, with one line from the queue and one
// from the tracker saying why, and asked for again in the next level.
TEST_F(Tracker, ARefusedObjectIsAskedForOnceInALevel)
{
    std::vector<ObjectDescription> objects = GameDisc_AreaObjects();
    const auto block = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o.name == "block"; });
    ASSERT_NE(block, objects.end());
    std::vector<uint8_t> bytes = ObjectWriter_Build(*block);
    // A relocation entry listed twice: the table no longer fits the file.
    ByteOrder_WriteLe32(bytes, 8, ByteOrder_ReadLe32(bytes, 4).value());
    archive.AddFile(PathOf("block"), bytes);
    Open();
    const std::string refused = "its relocation table does not fit the file or points outside it";
    const std::string said =
        "[brenmoriat] object block did not load (" + refused + "): not asked for again in this level\n";
    testing::internal::CaptureStdout();
    // Enough repeats to show that the refusal is remembered; without that, each round would queue
    // the file and print its lines again.
    for (int frame = 0; frame < 300; ++frame) {
        Tracker_GetObject("block");
        InstanceWorld_PumpLoads();
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, refused), 2u) << out; // the queue's line and the tracker's
    EXPECT_EQ(CountOf(out, said), 1u) << out;
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        EXPECT_EQ(Tracker_Row(i)->state, TRACKED_FREE) << i;
    // The refusal is remembered by name in any case, just as loaded objects are found.
    EXPECT_EQ(Tracker_GetObject("BLOCK"), nullptr);

    // Unloading the level also forgets its refusals. The file is as bad as before, so the new
    // request gets a row, fails again and prints its line once more.
    Tracker_UnloadAll(Game_GetTracker());
    testing::internal::CaptureStdout();
    TrackedObject* row = Load("block");
    out = testing::internal::GetCapturedStdout();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->state, TRACKED_FREE);
    EXPECT_EQ(CountOf(out, said), 1u) << out;
}

TEST_F(Tracker, ASavedInstanceIsBornAgainOnceItsObjectHasLoaded)
{
    Add(Plain("chest"));
    Open();
    static SaveInstanceState record;
    record = {};
    record.type = SAVE_INSTANCE_STATE;
    // The size is counted in four-byte words, not in bytes.
    record.size = sizeof(record) / 4;
    std::memcpy(record.name, "chest\0\0\0", 8);
    record.id = 500;
    record.currentUnit = 4;
    record.birthUnit = 3;
    record.plane = 1;
    record.rotation = {1, 2, 3};
    record.position = {10, -20, 30};
    // Chosen to show what a birth changes. Of these three flags only INSTANCE_SAVE_KILL comes
    // through, and INSTANCE_NO_SPLINE is added; in flags2 INSTANCE2_ASLEEP goes,
    // INSTANCE2_TRACKER_RADIUS stays and INSTANCE2_HIDDEN appears.
    record.flags = INSTANCE_HIDDEN_BEFORE_SLEEP | INSTANCE_SPLINE_PLAYING | INSTANCE_SAVE_KILL;
    record.flags2 = INSTANCE2_ASLEEP | INSTANCE2_TRACKER_RADIUS;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // Starts at a value that the successful birth must replace, so that the 0 checked below is
    // known to have been written.
    int32_t usedUp = -1;
    EXPECT_EQ(Instance_BirthFromSave(bytes, 4, &usedUp), nullptr); // its object is only queued
    InstanceWorld_PumpLoads();
    // The same record is offered again: the first call's failure only set the object's load going
    // and left the record usable.
    Instance* instance = Instance_BirthFromSave(bytes, 4, &usedUp);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(usedUp, 0);
    EXPECT_EQ(instance->id, 500);
    EXPECT_STREQ(instance->name, "chest");
    EXPECT_EQ(instance->currentUnit, 4);
    EXPECT_EQ(instance->birthUnit, 3);
    EXPECT_EQ(instance->position.y, -20);
    EXPECT_EQ(instance->rotation.z, 3);
    EXPECT_EQ(instance->plane, 1);
    EXPECT_EQ(instance->flags, INSTANCE_SAVE_KILL | INSTANCE_NO_SPLINE);
    EXPECT_EQ(instance->flags2, INSTANCE2_TRACKER_RADIUS | INSTANCE2_HIDDEN);
    EXPECT_EQ(Instance_BirthFromSave(bytes, 4, &usedUp), nullptr); // it lives already
}

} // namespace

namespace {

// Until units are built no unit is loaded and none lists an object.
TEST_F(Tracker, InstancesOfNoLoadedUnitAndTheirObjectsGo)
{
    Add(Plain("knife"));
    Open();
    TrackedObject* knife = Load("knife");
    Birth(knife->object);
    Birth(knife->object);
    // One call both removes the two instances and frees their object's row, with no separate call
    // to free unused objects.
    Tracker_KillUntracked();
    EXPECT_EQ(list->liveCount, 0);
    EXPECT_EQ(knife->state, TRACKED_FREE);
}

} // namespace
