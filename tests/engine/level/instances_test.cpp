/*
 * Checks how instances are born, killed, put to sleep, linked to parents, sorted into categories,
 * sensed and sent messages, and how the linked list and the intro data lookup behave. A fixture
 * starts a world with one placed object and one first instance; its tests birth further instances
 * from these and call the engine's passes directly. Hooks are plain functions stored as words in
 * the instances, so what they record goes into file-level statics, which the tests clear before
 * measuring a pass. Several expected orders rest on births going to the head of the live list, so
 * that a pass meets the newest instance first.
 */
#include "engine/level/instances.h"

#include "engine/core/game_tracker.h"
#include "engine/core/lists.h"
#include "engine/core/memory_pool.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// The first child's creator: console words point at it, so it lives in static data, never on the heap.
Instance s_stand;

// The first instance stays alive beside whatever a test births, so it counts in liveCount and sits
// at the tail of the live list.
class Instances : public ::testing::Test {
protected:
    // The order matters: the world must be started before an object can be placed in it, and the
    // object must be there before the first birth. That birth still finds creator null and so
    // falls back on s_stand.
    void SetUp() override
    {
        // The static outlives each test, so it is blanked here to keep one test's state from
        // reaching the next.
        s_stand = Instance{};
        list = InstanceWorld_Start();
        ObjectDescription description;
        description.name = "barrel";
        description.flags2 = OBJECT2_NO_SELF_ANIMATION;
        // The activation test relies on this radius: it puts its instances at 5000 to have them
        // fall asleep and at 0 to have one wake.
        description.activationRadius[0] = 1000;
        object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
        creator = Birth();
    }

    // Births a child of the first instance, or of s_stand while there is none. A full pool gives
    // null, which callers that fill the pool must expect.
    Instance* Birth() { return Instance_BirthChild(creator ? creator : &s_stand, object, 0); }

public:
    // A child at the spot, its type and sensed point answered as SensedQuery does.
    Instance* BirthAt(MathVector at);

protected:
    // The world's live list, with the pool of free records behind it.
    InstanceList* list = nullptr;
    Object* object = nullptr;
    // Null until SetUp's own birth returns; the activation test sets it back to null after it has
    // reset the pool.
    Instance* creator = nullptr;
};

// Declared ahead because BirthAt stores its address, while its body needs the counters defined
// further down.
uint32_t CountedQuery(Instance* instance, uint32_t code);

Instance* Instances::BirthAt(MathVector at)
{
    Instance* instance = Birth();
    // A full pool passes its null on to the caller instead of being written through.
    if (instance) {
        instance->position = at;
        instance->queryHook = FunctionWordOf(CountedQuery);
    }
    return instance;
}

TEST_F(Instances, TheSixtyFirstBirthFailsAndAFreedRecordIsTakenNext)
{
    // Inserting into a set catches a record handed out twice. A single null would still go in as a
    // new element, so the live count below is what proves that all sixty births succeeded.
    std::set<Instance*> taken = {creator};
    for (int i = 1; i < INSTANCE_POOL_SIZE; ++i)
        ASSERT_TRUE(taken.insert(Birth()).second) << i;
    EXPECT_EQ(list->liveCount, 60);
    EXPECT_EQ(list->pool->freeCount, 0);
    EXPECT_EQ(Birth(), nullptr);

    Instance* victim = list->first->next; // not the creator, which others copy
    // Copied now because the record itself is reused: after the next birth, victim->serial reads
    // as the new instance's serial.
    const uint32_t serial = victim->serial;
    // Killing does not release the record; Instance_FreeDead does, so both calls are needed before
    // the pool has something to give again.
    Instance_Kill(victim);
    Instance_FreeDead(list, 0);
    EXPECT_EQ(list->liveCount, 59);
    Instance* again = Birth();
    EXPECT_EQ(again, victim);
    // Sixty births succeeded before this one, so it is number 61. The serial tells the new
    // instance from the dead one at the same address.
    EXPECT_EQ(again->serial, 61u);
    EXPECT_GT(again->serial, serial);
    EXPECT_EQ(list->first.get(), again); // births go to the head of the live list
}

TEST_F(Instances, ChildrenGetDynamicIdsNamesAndTheGenericHooks)
{
    Instance* second = Birth();
    EXPECT_EQ(second->id, creator->id + 1);
    EXPECT_STREQ(second->name, "barrel");
    EXPECT_EQ(second->creator.get(), creator);
    EXPECT_TRUE(second->flags & INSTANCE_NOT_INTRO_BOUND);
    EXPECT_TRUE(second->flags & INSTANCE_NO_SPLINE); // no intro, so no spline
    EXPECT_EQ(second->processHook, FunctionWordOf(Object_GenericProcess));
    EXPECT_EQ(second->queryHook, FunctionWordOf(Object_GenericQuery));
    EXPECT_EQ(second->messageHook, FunctionWordOf(Object_GenericMessage));
    EXPECT_EQ(second->collideHook, FunctionWordOf(Game_Nothing));
    EXPECT_EQ(second->postCollideHook, 0u);
    EXPECT_EQ(second->proximityRadius, INSTANCE_DEFAULT_PROXIMITY);
    EXPECT_TRUE(second->flags2 & INSTANCE2_NO_HIT_TABLE);
    EXPECT_EQ(second->hitTable.get(), nullptr);
    EXPECT_EQ(Instance_FindById(second->id), second);
    // The object's name is in lower case, so the match ignores case. The last argument is where
    // the search resumes: null starts at the head and finds the newest, and passing that one goes
    // on to the next match, the creator.
    EXPECT_EQ(Instance_FindByNameAndIntro(0, "BARREL", nullptr), second);
    EXPECT_EQ(Instance_FindByNameAndIntro(0, "BARREL", second), creator);
}

TEST_F(Instances, DeathIsDeferredOnlyWhileNobodyKillsTheInstance)
{
    Instance* deferred = Birth();
    // The flags are set by hand, without Instance_Kill, to get a death that may still be put off.
    // The pass then takes the dead flag away and keeps the instance.
    deferred->flags |= INSTANCE_DEAD | INSTANCE_DEATH_DEFERRED;
    Instance_FreeDead(list, 0);
    EXPECT_EQ(Instance_FindById(deferred->id), deferred);
    EXPECT_FALSE(deferred->flags & INSTANCE_DEAD);

    // Set again so that Instance_Kill meets a deferred instance whatever the first pass left of
    // the flag. An explicit kill wins over the deferral.
    deferred->flags |= INSTANCE_DEATH_DEFERRED;
    Instance_Kill(deferred);
    Instance_FreeDead(list, 0);
    EXPECT_EQ(Instance_FindById(deferred->id), nullptr);
    // The creator alone is left.
    EXPECT_EQ(list->liveCount, 1);
}

// Process hooks take no argument of the test's own, so the step reaches Rise through this static.
int16_t s_zStep;
// Moves the instance by the step with 16-bit wrapping, as the cast cuts the sum: -20000 + -20000
// is -40000, which is stored as 25536.
void Rise(Instance* instance, GameTracker*)
{
    instance->position.z = int16_t(instance->position.z + s_zStep);
}

TEST_F(Instances, AJumpOfMoreThan0x8000InZKills)
{
    const struct {
        int16_t startZ;
        int16_t step;
        bool killed;
    } cases[] = {
        {-20000, 20000, false},  // 20000
        {-20000, 32767, false},  // 0x7FFF
        {-32768, 32767, false},  // 0x7FFF up from the bottom
        {-32768, -32768, false}, // wraps to 0: a rise of 32768 is not more than 0x8000
        {-20000, -20000, true},  // -20000 + -20000 wraps to 25536: a rise of 45536
        {20000, 20000, true},    // 20000 + 20000 wraps to -25536: a fall of 45536
    };
    // The check compares the heights before and after the process hook as stored, so a small step
    // that wraps looks like a huge jump the other way.
    for (const auto& c : cases) {
        Instance* instance = Birth();
        instance->position.z = c.startZ;
        instance->processHook = FunctionWordOf(Rise);
        s_zStep = c.step;
        Instance_ProcessAll(list);
        EXPECT_EQ((instance->flags & INSTANCE_DEAD) != 0, c.killed) << c.startZ << " + " << c.step;
        // Ends the survivors too. Otherwise they would stay in the live list with Rise as their
        // hook and move again by the next case's step.
        Instance_Kill(instance);
        Instance_FreeDead(list, 0);
    }
}

// A pass looks at a share of the live instances and keeps a cursor for the next one. The live
// counts lie on both sides of multiples of eight: 7 gives 1 a frame, 9 gives 2, and both 16 and 17
// give 3.
TEST_F(Instances, ActivationLooksAtALiveCountOverEightPlusOneEachFrame)
{
    // Static for the same reason as s_stand: the instances hold its address as a console word.
    static uint32_t matrices[8];
    const auto asleep = [this] {
        int count = 0;
        for (Instance* instance = list->first; instance; instance = instance->next)
            count += (instance->flags2 & INSTANCE2_ASLEEP) ? 1 : 0;
        return count;
    };
    for (const int live : {7, 9, 16, 17}) {
        // Resetting the pool takes back the fixture's first instance as well. The creator pointer
        // must go with it, and the births below then use s_stand, so that exactly `live` instances
        // exist.
        Instance_InitPool(list, list->pool);
        creator = nullptr;
        for (int i = 0; i < live; ++i) {
            Instance* instance = Birth();
            instance->matrices = matrices;     // instances without matrices stay awake
            instance->position = {5000, 0, 0}; // outside the radius of 1000
        }
        const int perFrame = live / 8 + 1;
        Instance_Activate(Game_GetTracker());
        EXPECT_EQ(asleep(), perFrame) << live << " live";
        Instance_Activate(Game_GetTracker());
        EXPECT_EQ(asleep(), 2 * perFrame) << live << " live";
        // Two passes are done, so this runs until the looks cover the list. With 9 live and 2 a
        // frame it adds frames 2, 3 and 4: five passes with room for ten looks, the last of which
        // finds one instance left.
        for (int frame = 2; frame * perFrame < live; ++frame)
            Instance_Activate(Game_GetTracker());
        EXPECT_EQ(asleep(), live) << live << " live";
        // The cursor came back to the head: the next pass wakes the first ones it finds near.
        list->first->position = {0, 0, 0};
        // Had the last pass wrapped round instead of stopping at the tail, the cursor would now
        // stand past the head and the count would stay at `live`.
        Instance_Activate(Game_GetTracker());
        EXPECT_EQ(asleep(), live - 1) << live << " live";
    }
}

TEST_F(Instances, SleepingHidesAndWakingRestoresWhatWasHidden)
{
    Instance* shown = Birth();
    Instance_Sleep(shown);
    EXPECT_EQ(shown->flags2 & (INSTANCE2_ASLEEP | INSTANCE2_HIDDEN), INSTANCE2_ASLEEP | INSTANCE2_HIDDEN);
    Instance_Post(shown, 0x12345, 0); // a message wakes it
    EXPECT_EQ(shown->flags2 & (INSTANCE2_ASLEEP | INSTANCE2_HIDDEN), 0u);

    // Hidden before it slept: waking must not show it, so sleep has to remember which of the two
    // states it found.
    Instance* hidden = Birth();
    hidden->flags2 |= INSTANCE2_HIDDEN;
    Instance_Sleep(hidden);
    Instance_WakeIfAsleep(hidden);
    EXPECT_EQ(hidden->flags2 & (INSTANCE2_ASLEEP | INSTANCE2_HIDDEN), INSTANCE2_HIDDEN);
}

// Scales are fixed point with 4096 as one. Attaching divides the child's scale by the parent's,
// and leaving multiplies it back.
TEST_F(Instances, ParentsMakeScalesRelativeAndAbsoluteAgain)
{
    Instance* parent = Birth();
    Instance* child = Birth();
    parent->scale = {8192, 4096, 2048};
    child->scale = {4096, 4096, 4096};
    parent->currentUnit = 7;
    // The child also takes over the parent's unit. The 3 is the key under which Instance_FindChild
    // looks it up again.
    Instance_AttachToParent(child, parent, 3);
    // 4096 * 4096 / 8192 = 2048 on x, and 4096 * 4096 / 2048 = 8192 on z: the child keeps its size
    // in the world while its parent is twice or half as large.
    EXPECT_EQ(child->scale.x, 2048);
    EXPECT_EQ(child->scale.z, 8192);
    EXPECT_EQ(child->currentUnit, 7);
    EXPECT_TRUE(child->flags2 & INSTANCE2_ATTACHED);
    EXPECT_EQ(Instance_FindChild(parent, 3), child);
    EXPECT_TRUE(Instance_SameRoot(child, parent));

    // The parent goes first here: its child must survive without a link to the freed record.
    Instance_Kill(parent);
    Instance_FreeDead(list, 0);
    EXPECT_EQ(child->parent.get(), nullptr);
    EXPECT_FALSE(child->flags2 & INSTANCE2_ATTACHED);

    Instance* orphan = Birth();
    Instance_AttachToParent(orphan, child, 1);
    // Set after attaching, so the value counts as relative to the parent: 2048 * 8192 / 4096 =
    // 4096 once it is absolute.
    orphan->scale = {2048, 2048, 2048};
    child->scale = {8192, 8192, 8192};
    Instance_Kill(orphan);
    Instance_FreeDead(list, 0);
    // Read from a record already freed. No birth has come in between, so it still holds what the
    // release wrote.
    EXPECT_EQ(orphan->scale.x, 4096); // made absolute when it left its parent
    EXPECT_EQ(child->firstChild.get(), nullptr);
}

// The category depends on more than the object's flags: 0xF1 gives 31, but 29 when the instance
// has 0x2000, and 0xA0 gives 0 for a barrel but 3 for the name talvor.
TEST_F(Instances, CategoriesFollowTheObjectFlags)
{
    struct {
        uint32_t objectFlags;
        uint32_t instanceFlags;
        const char* name;
        int category;
    } cases[] = {
        {0x0, 0, "barrel", 0},   {0x1, 0, "barrel", 8},        {0x81, 0, "barrel", 9},
        {0xF1, 0, "barrel", 31}, {0xF1, 0x2000, "barrel", 29}, {0x90, 0, "barrel", 16},
        {0xA0, 0, "barrel", 0},  {0xA0, 0, "talvor", 3},       {0xE0, 0x8000, "talvor", 6},
    };
    for (const auto& c : cases) {
        ObjectDescription description;
        description.name = c.name;
        description.flags = c.objectFlags;
        description.flags2 = OBJECT2_NO_SELF_ANIMATION;
        Object* other = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
        // Taken from the pool and set up step by step instead of born, so that the case's instance
        // flags are in place before the category is chosen.
        Instance* instance = Instance_TakeFree(list);
        Instance_InitFromObject(instance, other, 0);
        instance->flags |= c.instanceFlags;
        Instance_InsertInCategory(list, instance);
        // Insertion is at the front, so the list head points straight at the node inside the
        // instance.
        EXPECT_EQ(list->categories[c.category].next.get(), &instance->category) << c.objectFlags << " " << c.name;
        List_Remove(&instance->category);
        EXPECT_NE(list->categories[c.category].next.get(), &instance->category);
    }
}

TEST_F(Instances, TheHitTableListsEveryShapeOfEveryModel)
{
    ObjectDescription description;
    description.name = "crate";
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    // Each triple gives a segment's number of shapes of kinds 2, 1 and 5, in that order. The first
    // model has 2 + 1 + 1 = 4 shapes over three segments, the second has 3 in its one segment.
    description.models = {{{{2, 1, 0}, {0, 0, 0}, {0, 0, 1}}}, {{{0, 3, 0}}}};
    Object* crate = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    Instance* instance = Instance_BirthChild(creator, crate, 0);
    ASSERT_NE(instance->hitTable.get(), nullptr);
    EXPECT_FALSE(instance->flags2 & INSTANCE2_NO_HIT_TABLE);
    // One block holds two model rows and seven shape entries of 8 bytes each: 72 bytes.
    EXPECT_EQ(Mem_BlockSize(instance->hitTable), (7u + 2u) * 8u);
    const HitTableModel* table = instance->hitTable;
    ASSERT_EQ(table[0].count, 4);
    ASSERT_EQ(table[1].count, 3);
    const HitPrim* prims = table[0].prims;
    const struct {
        uint16_t tag;
        uint8_t kind;
        uint8_t segment;
    } expected[] = {{0x244D, 2, 0}, {0x244D, 2, 0}, {0x762F, 1, 0}, {0x241D, 5, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(prims[i].tag, expected[i].tag) << i;
        EXPECT_EQ(prims[i].kind, expected[i].kind) << i;
        EXPECT_EQ(prims[i].segment, expected[i].segment) << i;
        // The entries point at the shapes in the object's own data and hold no copies.
        EXPECT_TRUE(Object_Contains(crate, prims[i].shape, 12)) << i;
    }
    // Shapes of one kind lie one after another, so the step is the shape's size: 12 bytes for kind
    // 2, and 20 for the kind 1 shapes of the second model below.
    EXPECT_EQ(prims[1].shape.address - prims[0].shape.address, 12u);
    // The models share one run of entries: the second model's begin right behind the first model's
    // four.
    EXPECT_EQ(table[1].prims.get(), prims + 4);
    EXPECT_EQ(table[1].prims.get()[2].shape.address - table[1].prims.get()[1].shape.address, 20u);

    Instance_Kill(instance);
    // Measured between the kill and the release, so the difference is what the release alone gives
    // back: 72 bytes of table and 8 of block header.
    const uint32_t freeBefore = Mem_FreeBytes();
    Instance_FreeDead(list, 0);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore + (7u + 2u) * 8u + 8u); // its table went back to the pool
}

MathMatrix s_sensorMatrix;
std::vector<ProximityRecord> s_sensed;
int s_proximityStarts;

// Query 13 asks the sensor for its matrix, which turns offsets in the world into the sensor's own
// axes. The other codes get 0, so a sensor has no type and is not sensed itself.
uint32_t SensorQuery(Instance*, uint32_t code)
{
    return code == 13 ? ConsoleAddressOf(&s_sensorMatrix) : 0;
}

uint32_t SensorMessage(Instance*, uint32_t id, uint32_t data)
{
    if (id == MSG_PROXIMITY_START)
        ++s_proximityStarts;
    // The record is copied out, since the message carries just the address of one that belongs to
    // the pass.
    if (id == MSG_PROXIMITY)
        s_sensed.push_back(*HostPointerOf<ProximityRecord>(data));
    return 0;
}

// Type bit 1 for instances at x 1000 or more, 2 otherwise; the sensed point is the position.
uint32_t SensedQuery(Instance* instance, uint32_t code)
{
    if (code == 1)
        return instance->position.x >= 1000 ? 1 : 2;
    return code == 14 ? ConsoleAddressOf(&instance->position) : 0;
}

// The sensor is told once that a pass starts and then gets a record for each match. Both the type
// mask and the radius must fit: two of the four places fail on type and one on distance.
TEST_F(Instances, SensorsHearOfEveryInstanceOfTheirMaskWithinTheirRadius)
{
    s_sensed.clear();
    s_proximityStarts = 0;
    Math_SetIdentity(&s_sensorMatrix);
    // The sensor faces +y: its local x axis is the world's y axis.
    s_sensorMatrix.m = {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
    s_sensorMatrix.t = {100, 0, 0};
    Instance* sensor = Birth();
    sensor->position = {100, 0, 0};
    sensor->flags2 |= INSTANCE2_PROXIMITY_SENSOR;
    sensor->proximityMask = 1;
    sensor->queryHook = FunctionWordOf(SensorQuery);
    sensor->messageHook = FunctionWordOf(SensorMessage);
    const MathVector places[] = {{1100, 0, 50}, {100, 3000, 0}, {20000, 0, 0}, {500, 0, 0}};
    Instance* near = nullptr;
    for (const MathVector& place : places) {
        Instance* other = Birth();
        other->position = place;
        other->queryHook = FunctionWordOf(SensedQuery);
        // Keeps the first place's instance, the one that is to be sensed.
        near = near ? near : other;
    }
    creator->queryHook = FunctionWordOf(SensedQuery); // at 0: type 2, not sensed
    Instance_ProximityAll(list);
    EXPECT_EQ(s_proximityStarts, 1);
    ASSERT_EQ(s_sensed.size(), 1u); // {100, 3000} is type 2 as well; 20000 is out of range
    EXPECT_EQ(s_sensed[0].other.get(), near);
    // The offset is (1000, 0, 50), whose length is 1001.2, cut to 1001.
    EXPECT_EQ(s_sensed[0].distance, 1001);
    EXPECT_EQ(s_sensed[0].local.x, 0);
    // The offset is turned by the transposed matrix: local y is -4096 * 1000 / 4096 = -1000, and
    // local x gets nothing from the world's x.
    EXPECT_EQ(s_sensed[0].local.y, -1000);
    EXPECT_EQ(s_sensed[0].height, 50);
    EXPECT_EQ(s_sensed[0].groundDistance, 962); // the engine's octagonal length of (1000, 0)

    // A sleeping sensor is passed over entirely, so the start count stays at 1.
    sensor->flags2 |= INSTANCE2_ASLEEP;
    Instance_ProximityAll(list);
    EXPECT_EQ(s_proximityStarts, 1);
}

// Counts queries by instance and code, to show that a pass asks once and keeps the answer for its
// other sensors.
std::map<std::pair<const Instance*, uint32_t>, int> s_asked;
struct {
    Instance* sensor = nullptr;                         // the sensor that collects the first instance it hears of
    Instance* dropped = nullptr;                        // which dies of it
    Instance* born = nullptr;                           // and leaves one in its place, near
    std::vector<std::pair<Instance*, Instance*>> heard; // {sensor, other}
} s_pass;
// The message hook has no way to reach the fixture but needs its BirthAt, which is public for that
// reason.
Instances* s_fixture;

uint32_t CountedQuery(Instance* instance, uint32_t code)
{
    ++s_asked[{instance, code}];
    return SensedQuery(instance, code);
}

uint32_t CollectingSensorMessage(Instance* sensor, uint32_t id, uint32_t data)
{
    if (id != MSG_PROXIMITY)
        return 0;
    Instance* other = HostPointerOf<ProximityRecord>(data)->other.get();
    s_pass.heard.push_back({sensor, other});
    // The `dropped` pointer makes this happen once. The kill and the birth both fall in the middle
    // of the running pass, which changes the live list while it is being walked.
    if (sensor == s_pass.sensor && !s_pass.dropped) {
        s_pass.dropped = other;
        Instance_Kill(other);
        s_pass.born = s_fixture->BirthAt({1200, 0, 0});
    }
    return 0;
}

TEST_F(Instances, AProximityPassAsksEachInstanceOnceAndSeesItsOwnKillsAndBirths)
{
    s_fixture = this;
    s_asked.clear();
    s_pass = {};
    s_sensorMatrix = {};
    Math_SetIdentity(&s_sensorMatrix);
    auto sensorAt = [&](int16_t x) {
        Instance* sensor = BirthAt({x, 0, 0});
        sensor->flags2 |= INSTANCE2_PROXIMITY_SENSOR;
        sensor->proximityMask = 1;
        sensor->queryHook = FunctionWordOf(SensorQuery);
        // Replaces the hooks BirthAt gave, so queries to the sensors are not counted.
        sensor->messageHook = FunctionWordOf(CollectingSensorMessage);
        return sensor;
    };
    // The live list runs from the last birth: far, near, the collector, the other sensor.
    Instance* other = sensorAt(1000);
    Instance* collector = sensorAt(1000);
    Instance* near = BirthAt({1100, 0, 0});
    Instance* far = BirthAt({1300, 0, 0});
    s_pass.sensor = collector;

    // The collector comes before the other sensor. It hears of far, kills it, and the newborn goes
    // to the head, behind its walk, so the collector goes on to near. The other sensor walks from
    // the new head.
    Instance_ProximityAll(list);
    ASSERT_EQ(s_pass.dropped, far);
    ASSERT_NE(s_pass.born, nullptr);
    using Heard = std::vector<std::pair<Instance*, Instance*>>;
    // The other sensor hears of the newborn, not of the dead one.
    EXPECT_EQ(s_pass.heard, (Heard{{collector, far}, {collector, near}, {other, s_pass.born}, {other, near}}));
    for (const Instance* asked : {near, far, s_pass.born}) {
        EXPECT_EQ((s_asked[{asked, 1}]), 1);
        EXPECT_EQ((s_asked[{asked, 14}]), 1);
    }

    // The next pass asks again: the near one's type has changed.
    s_asked.clear();
    s_pass.heard.clear();
    // Below 1000 SensedQuery answers type 2, which the mask of 1 leaves out.
    near->position.x = 900;
    Instance_ProximityAll(list);
    EXPECT_EQ(s_pass.heard, (Heard{{collector, s_pass.born}, {other, s_pass.born}}));
    EXPECT_EQ((s_asked[{near, 1}]), 1);
    EXPECT_EQ((s_asked[{near, 14}]), 0); // not of the mask: its point is not needed
}

TEST_F(Instances, PlaneBoundObjectsFadeWithTheirPlanesWeightWhileAShiftRuns)
{
    ObjectDescription description;
    description.name = "spirit";
    description.flags2 = OBJECT2_NO_SELF_ANIMATION | OBJECT2_PLANE_BOUND;
    Instance* spirit = Instance_BirthChild(creator, InstanceWorld_PlaceObject(ObjectWriter_Build(description)), 0);
    GameTracker* tracker = Game_GetTracker();
    spirit->fade = 1024;
    // The first weight belongs to the material plane, the second to the spectral one; the
    // instance's flag picks between them.
    tracker->blendWeights = {2048, 1000};
    EXPECT_EQ(Instance_GetPlaneFade(spirit), 1024); // no shift runs
    // A progress other than zero means that a shift runs. Until then the weights are ignored and
    // the plain fade comes back.
    tracker->shiftProgress = 500;
    // 3072 is 4096 less the fade of 1024. Half of it is taken off at a weight of 2048, which gives
    // 2560.
    EXPECT_EQ(Instance_GetPlaneFade(spirit), 4096 - 3072 * 2048 / 4096);
    spirit->flags2 |= INSTANCE2_SPECTRAL;
    EXPECT_EQ(Instance_GetPlaneFade(spirit), 4096 - 3072 * 1000 / 4096); // 3346.9 rounds toward zero
    EXPECT_EQ(Instance_GetPlaneFade(creator), creator->fade);            // not plane-bound
    EXPECT_TRUE(Instance_IsInCurrentPlane(spirit, 1));
    EXPECT_FALSE(Instance_IsInCurrentPlane(spirit, 0));
    EXPECT_TRUE(Instance_IsInCurrentPlane(creator, 0) && Instance_IsInCurrentPlane(creator, 1));
}

// Shared by the message and the post-collision hook, so it is cleared before each pass. It keeps
// the order of the calls too.
std::vector<Instance*> s_heard;
uint32_t Hear(Instance* instance, uint32_t, uint32_t)
{
    s_heard.push_back(instance);
    return 0;
}

uint32_t TypeOne(Instance*, uint32_t code)
{
    return code == 1 ? 1 : 0;
}

void CountPostCollide(Instance* instance, GameTracker*)
{
    s_heard.push_back(instance);
}

// The live list runs c, b, a, creator. The broadcast leaves out its sender and whoever does not
// answer with the type asked for; the post-collision pass leaves out hidden instances and those
// flagged against it.
TEST_F(Instances, BroadcastsAndPostCollisionPassesSkipWhatTheyMust)
{
    Instance* a = Birth();
    Instance* b = Birth();
    Instance* c = Birth();
    for (Instance* instance : {a, b, c, creator}) {
        instance->messageHook = FunctionWordOf(Hear);
        instance->queryHook = FunctionWordOf(TypeOne);
        instance->postCollideHook = FunctionWordOf(CountPostCollide);
    }
    c->queryHook = 0; // answers no type
    s_heard.clear();
    Instance_Broadcast(a, 1, 0x1234, 0);
    EXPECT_EQ(s_heard, (std::vector<Instance*>{b, creator}));

    b->flags2 |= INSTANCE2_HIDDEN;
    creator->flags2 |= INSTANCE2_NO_POST_COLLIDE;
    s_heard.clear();
    Instance_PostCollideAll(list);
    EXPECT_EQ(s_heard, (std::vector<Instance*>{c, a}));
    Game_GetTracker()->gameMode = GAME_MODE_PAUSE; // only objects processed while paused
    s_heard.clear();
    Instance_PostCollideAll(list);
    EXPECT_TRUE(s_heard.empty());
    // The mode is kept in the tracker and not in the fixture, so the test puts it back.
    Game_GetTracker()->gameMode = GAME_MODE_PLAY;
}

TEST(InstanceLists, PushRemoveAndPopKeepBothLinks)
{
    static ListNode head, a, b, c;
    // Statics keep their links when the test is repeated in one process, so they start blank.
    head = a = b = c = {};
    List_PushFront(&head, &a);
    List_PushFront(&head, &b);
    List_PushFront(&head, &c); // c b a
    EXPECT_EQ(a.previous.get(), &b);
    List_Remove(&b);
    EXPECT_EQ(c.next.get(), &a);
    EXPECT_EQ(a.previous.get(), &c);
    // Removal clears the node's own links as well; a second removal would otherwise relink its
    // former neighbours.
    EXPECT_EQ(b.previous.get(), nullptr);
    EXPECT_EQ(b.next.get(), nullptr);
    List_Remove(&b); // in no list: nothing happens
    EXPECT_EQ(List_PopFront(&head), &c);
    // The head is a node itself: the first element points back at it, so removing an element needs
    // no special case at the front.
    EXPECT_EQ(a.previous.get(), &head);
    EXPECT_EQ(List_PopFront(&head), &a);
    EXPECT_EQ(List_PopFront(&head), nullptr);
    EXPECT_EQ(head.previous.get(), nullptr);
}

// Entries are a tag, a length in 32-bit words and the data. In the first case, tag 3 with length 1
// fills half-words 0 to 3, so the entry for 18 starts at 4 and its data at 6.
TEST_F(Instances, IntroDataIsFoundOnlyInsideItsBlock)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // tag, length in words, data...
        uint16_t tag;
        uint32_t bytes; // what the reader takes from the data
        int32_t found;  // half-word index of the data, -1 none
    };
    const Case cases[] = {
        {"second entry", {3, 1, 0, 0, 18, 1, 7, 0, 0, 0}, 18, 2, 6},
        {"tag 0 ends the list", {0, 0, 18, 1, 7, 0}, 18, 2, -1},
        {"an entry longer than the block", {18, 40, 7, 0}, 18, 2, -1},
        {"the walk runs off the block's end", {3, 1, 0, 0}, 18, 2, -1},
        {"an entry shorter than what is read from it", {26, 0, 18, 1, 7, 0}, 26, 4, -1},
        {"a one-word entry holds a 32-bit id", {26, 1, 9, 0}, 26, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the pool at exactly the size of the case's words, so that the block ends
        // where they do.
        auto* block = static_cast<uint16_t*>(Mem_Alloc(uint32_t(c.words.size() * 2), MEM_TYPE_LEVEL));
        std::copy(c.words.begin(), c.words.end(), block);
        creator->introData = reinterpret_cast<uint8_t*>(block);
        const uint8_t* data = Instance_FindIntroData(creator, c.tag, c.bytes);
        EXPECT_EQ(data ? int32_t(reinterpret_cast<const uint16_t*>(data) - block) : -1, c.found);
        // Cleared before the block is freed, so the instance never points at freed memory.
        creator->introData = nullptr;
        Mem_Free(block);
    }
}

} // namespace
