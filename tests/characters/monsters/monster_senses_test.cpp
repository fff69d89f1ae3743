#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_family.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/save_data.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/character_fixture.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"
#include "tests/support/object_writer.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Type words: a plain monster, and one whose type has the player's bit (its sight needs a clear
// line) without being the player.
constexpr uint32_t TYPE_BRUTE = 0x2, TYPE_LURKER = 0x1;
constexpr int32_t SCENE_UNIT = 1;

struct SenseSetup {
    uint32_t enemy = TYPE_BRUTE;
    uint32_t ally = 0;
    int16_t sightYaw = 2048;
    uint32_t typeWord = TYPE_BRUTE;
    int8_t health = 16;
    int16_t memorySeconds = 5;
};

ObjectDescription Sensing(const std::string& name, const SenseSetup& setup)
{
    MonsterObjectOptions options;
    options.name = name;
    MonsterAttributesDescription& a = options.attributes;
    a.typeWord = setup.typeWord;
    a.combats[0].health = setup.health;
    MonsterBehaviourRecord& b = a.behaviours[0];
    b.memorySeconds = setup.memorySeconds;
    b.senseTuning->sightYaw = setup.sightYaw;
    b.senseTuning->closeRange = 100; // only sight makes records here
    b.senseTuning->hearingRange = 0;
    b.senseMasks->enemy = setup.enemy;
    b.senseMasks->ally = setup.ally;
    return MonsterObject_Description(options);
}

class MonsterSenses : public MonsterWorldTest {
protected:
    // The monster stands in the physics scene, so that its probes meet the scene's walls.
    void InScene(Instance* instance) { instance->currentUnit = SCENE_UNIT; }
    SenseRecord* RecordOf(Instance* monster, Instance* other) { return Sense_FindRecord(Monster_Data(monster), other); }
};

TEST_F(MonsterSenses, SeenInTheConeAndWithAClearLineOnly)
{
    struct Case {
        const char* name;
        const char* other;
        int16_t x, y;
        bool seen;
    };
    // The watcher stands at (1000, -1000) facing -y with a cone of 67.5 degrees each way; the
    // wall of the scene runs along y -2000 over x 200..1800.
    const Case cases[] = {
        {"ahead", "brute", 1000, -1800, true},
        {"behind", "brute", 1000, 0, false},
        {"beside", "brute", 0, -1000, false},
        {"ahead, sight needs a clear line", "lurker", 1000, -1800, true},
        {"behind the wall", "lurker", 1000, -2600, false},
        {"past the wall's end", "lurker", 2600, -2400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Sensing("brute", {.enemy = TYPE_BRUTE | TYPE_LURKER, .sightYaw = 768}),
              Sensing("lurker", {.typeWord = TYPE_LURKER})},
             {{"brute", {}, 1000, -1000, 0}, {c.other, {}, c.x, c.y, 0}});
        InScene(born[0]);
        Steps(8);
        const SenseRecord* record = RecordOf(born[0], born[1]);
        if (c.seen) {
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->flags & SENSE_SEEN);
            EXPECT_TRUE(record->flags & SENSE_ENEMY);
            EXPECT_EQ(Monster_Data(born[0])->target.get(), record);
        } else {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(Monster_Data(born[0])->target.get(), nullptr);
        }
        Close();
    }
}

TEST_F(MonsterSenses, AnEnemyOutOfSightIsRememberedForItsTimeThenForgotten)
{
    Open({Sensing("brute", {})}, {{"brute", {}, 0, 0, 0}, {"brute", {}, 0, -1500, 0}});
    Steps(6, 100);
    SenseRecord* record = RecordOf(born[0], born[1]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Monster_Data(born[0])->target.get(), record);

    // Out of every range: no more reports, the record stays for the memory time (5 s).
    born[1]->position = {0, -20000, 0};
    Steps(40, 100);
    record = RecordOf(born[0], born[1]);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->flags & SENSE_SEEN);
    EXPECT_EQ(Monster_Data(born[0])->target.get(), record);
    Steps(20, 100);
    EXPECT_EQ(RecordOf(born[0], born[1]), nullptr);
    EXPECT_EQ(Monster_Data(born[0])->target.get(), nullptr);
}

TEST_F(MonsterSenses, TheNearestAllyLeadsAndTheEnemyIsTheTarget)
{
    Open({Sensing("brute", {.enemy = TYPE_LURKER, .ally = TYPE_BRUTE}),
          Sensing("lurker", {.typeWord = TYPE_LURKER})},
         {{"brute", {}, 0, 0, 0}, {"brute", {}, 0, -800, 0}, {"brute", {}, 0, -1600, 0}, {"lurker", {}, 0, -2400, 0}});
    Steps(8);
    const MonsterData* data = Monster_Data(born[0]);
    ASSERT_NE(data->leader.get(), nullptr);
    EXPECT_EQ(data->leader->instance.get(), born[1]);
    EXPECT_TRUE(data->leader->flags & SENSE_ALLY);
    ASSERT_NE(data->target.get(), nullptr);
    EXPECT_EQ(data->target->instance.get(), born[3]);

    // Once no ally remains the leader goes with it.
    born[1]->serial += 1000;
    born[2]->serial += 1000;
    Steps(1);
    EXPECT_EQ(data->leader.get(), nullptr);
}

TEST_F(MonsterSenses, ThePlayerIsPreferredOverANearerEnemyUnlessTheMonsterHasNoHealthLeft)
{
    struct Case {
        const char* name;
        int8_t healthByte;
        int16_t health;
        int32_t target; // index into born
    };
    const Case cases[] = {
        {"healthy", 16, 4096, 2},
        {"damageable, no health left", 16, 0, 1},
        {"cannot be damaged", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Sensing("brute", {.enemy = TYPE_BRUTE | TYPE_LURKER, .health = c.healthByte}),
              Sensing("lurker", {.typeWord = TYPE_LURKER})},
             {{"brute", {}, 0, 0, 0}, {"brute", {}, 0, -600, 0}, {"lurker", {}, 0, -1800, 0}});
        Game_GetTracker()->player = born[2];
        Monster_Data(born[0])->health = c.health;
        Steps(8);
        const MonsterData* data = Monster_Data(born[0]);
        ASSERT_NE(data->target.get(), nullptr);
        EXPECT_EQ(data->target->instance.get(), born[size_t(c.target)]);
        Close();
    }
}

TEST_F(MonsterSenses, AFullListRefusesTheFortyFirstWithOneLine)
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i <= SENSE_LIST_CAPACITY; ++i)
        intros.push_back({"brute", {}, int16_t(-1800 + 90 * i), 1500, 0});
    Open({Sensing("brute", {})}, intros);
    EXPECT_EQ(Sense_ListCount(), SENSE_LIST_CAPACITY);
    size_t said = 0;
    for (size_t at = lines.find("sense list is full"); at != std::string::npos;
         at = lines.find("sense list is full", at + 1))
        ++said;
    EXPECT_EQ(said, 1u);
    for (int32_t i = 0; i < SENSE_LIST_CAPACITY; ++i)
        EXPECT_EQ(Monster_Data(born[size_t(i)])->listIndex, i);
    MonsterData* refused = Monster_Data(born.back());
    EXPECT_EQ(refused->listIndex, SENSE_NOT_LISTED);
    // A whole round and more: the listed ones each get their turn, the refused one none.
    for (int32_t frame = 0; frame < 2 * SENSE_LIST_CAPACITY + 4; ++frame) {
        Steps(1);
        EXPECT_EQ(refused->senseTurn, 0);
    }
    // Forty others in sight: five records hold the first reported, the rest are ignored.
    int32_t records = 0;
    for (const SenseRecord* r = Monster_Data(born[0])->senses.get(); r; r = r->next.get())
        ++records;
    EXPECT_EQ(records, MONSTER_SENSE_RECORDS);

    // Leaving makes room: the later ones move down.
    Sense_Remove(born[0]);
    EXPECT_EQ(Sense_ListCount(), SENSE_LIST_CAPACITY - 1);
    EXPECT_EQ(Monster_Data(born[1])->listIndex, 0);
}

TEST_F(MonsterSenses, FreedAndRecycledRecordsLeaveNoPointerBehind)
{
    std::vector<MonsterIntro> intros;
    for (int16_t i = 0; i < 7; ++i)
        intros.push_back({"brute", {}, int16_t(-1500 + 400 * i), 1000, 0});
    Open({Sensing("brute", {.ally = TYPE_BRUTE})}, intros);
    Instance* monster = born[0];
    MonsterData* data = Monster_Data(monster);
    for (size_t i = 1; i <= 5; ++i)
        ASSERT_NE(Sense_NewRecord(monster, born[i]), nullptr);
    // Five in use: a new sighting finds no record.
    EXPECT_EQ(Sense_NewRecord(monster, born[6]), nullptr);

    // A forced target recycles the newest record, which was the leader and the one to flee.
    SenseRecord* newest = data->senses.get();
    data->leader = newest;
    data->fledFrom = newest;
    data->target = nullptr;
    SenseRecord* forced = Sense_Force(monster, born[6]);
    ASSERT_EQ(forced, newest); // the same store, now of another instance
    EXPECT_EQ(forced->instance.get(), born[6]);
    EXPECT_EQ(data->leader.get(), nullptr);
    EXPECT_EQ(data->fledFrom.get(), nullptr);
    EXPECT_EQ(data->target.get(), forced);
    EXPECT_TRUE(forced->flags & SENSE_ENEMY);

    // A record whose instance was born again is freed at the next pass, with its pointers.
    SenseRecord* stale = Sense_FindRecord(data, born[1]);
    ASSERT_NE(stale, nullptr);
    data->leader = stale;
    data->target = stale;
    born[1]->serial += 1000;
    data->senseTurn = 1;
    Sense_BeginPass(monster);
    EXPECT_EQ(Sense_FindRecord(data, born[1]), nullptr);
    EXPECT_EQ(data->leader.get(), nullptr);
    EXPECT_EQ(data->target.get(), nullptr);
}

TEST_F(MonsterSenses, TheOctantsMeasureTheWayToTheWall)
{
    // Near the ledge's wall (x -2000, facing +x).
    Open({Sensing("brute", {})}, {{"brute", {}, -1500, 0, 0}});
    InScene(born[0]);
    Steps(40);
    const MonsterData* data = Monster_Data(born[0]);
    EXPECT_NEAR(data->freeDistance[6], 500, 40); // toward -x
    EXPECT_EQ(data->freeDistance[2], 1280);      // open floor toward +x
    EXPECT_EQ(data->freeDistance[0], 1280);
}

TEST_F(MonsterSenses, AFreeDirectionTurnsToTheNearestOpenOctant)
{
    struct Case {
        const char* name;
        std::array<int16_t, 8> free;
        int32_t heading, needed, expected;
    };
    const Case cases[] = {
        {"open ahead", {1280, 0, 0, 0, 0, 0, 0, 0}, 100, 500, 100},
        {"blocked ahead, open behind", {0, 0, 0, 0, 1280, 0, 0, 0}, 0, 500, 2048},
        {"the next one way", {300, 1280, 0, 0, 0, 0, 0, 1280}, 0, 500, 512},
        {"the next the other way", {300, 0, 0, 0, 0, 0, 0, 1280}, 0, 500, 3584},
        {"two away", {300, 0, 0, 0, 0, 0, 1280, 0}, 0, 500, 3072},
        {"none: the last tried", {300, 0, 0, 0, 0, 0, 0, 0}, 0, 500, 2560},
    };
    Open({Sensing("brute", {})}, {{"brute", {}, 0, 0, 0}});
    MonsterData* data = Monster_Data(born[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data->freeDistance = c.free;
        EXPECT_EQ(Sense_FreeDirection(born[0], c.heading, c.needed), c.expected);
    }
}

// A heading below 0 or past a turn (a facing minus a quarter turn) reads the octant it points into.
TEST_F(MonsterSenses, EveryHeadingReadsTheOctantItPointsInto)
{
    Open({Sensing("brute", {})}, {{"brute", {}, 0, 0, 0}});
    MonsterData* data = Monster_Data(born[0]);
    data->freeDistance = {100, 101, 102, 103, 104, 105, 106, 107};
    struct Case {
        int32_t heading, octant;
    };
    const Case cases[] = {{0, 0},     {255, 0},    {256, 1},     {-1024, 6}, {-300, 7},
                          {-257, 7},  {-256, 0},   {-2048, 4},   {-3000, 2}, {5000, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Sense_FreeDistance(born[0], c.heading), 100 + c.octant) << c.heading;
    // Only straight right (octant 6) and straight ahead are open: a quarter turn right of a
    // facing of 0 keeps its heading rather than turning ahead.
    data->freeDistance = {1280, 0, 0, 0, 0, 0, 1280, 0};
    EXPECT_EQ(Sense_FreeDirection(born[0], -1024, 500), 3072);
}

TEST_F(MonsterSenses, ObstacleObjectsCloseTheOctantsTheirArcsCover)
{
    // A mechanism (type 3, property 0x40) whose model's radius is given, and one without the
    // property.
    const auto obstacle = [](const std::string& name, uint16_t properties, int16_t radius) {
        ObjectDescription object;
        object.name = name;
        object.models = {ObjectModelEntry{}};
        object.models[0].segments = {ObjectHitSegment{}};
        object.models[0].boundingRadius = radius;
        ObjectWriter_AddPhysObjData(object, {.type = PHYSOBJ_ATTACHABLE, .properties = properties});
        return object;
    };
    struct Case {
        const char* name;
        const char* object;
        int16_t x, y, z;
        std::array<bool, 8> closed;
    };
    // Forward (octant 0) is -y, octant 2 +x.
    const Case cases[] = {
        {"narrow, ahead", "post", 0, -800, 0, {true, false, false, false, false, false, false, false}},
        {"wide, ahead: 7 to 1", "pillar", 0, -600, 0, {true, true, false, false, false, false, false, true}},
        {"narrow, to the right", "post", 900, 0, 0, {false, false, true, false, false, false, false, false}},
        {"wide, to the right", "pillar", 600, 0, 0, {false, true, true, true, false, false, false, false}},
        {"beyond its reach", "post", 0, -1500, 0, {}},
        {"400 above", "pillar", 0, -600, 400, {}},
        {"not an obstacle", "crate", 0, -600, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonsterWorld cell({Sensing("brute", {}), obstacle("post", 0x40, 50), obstacle("pillar", 0x40, 400),
                           obstacle("crate", 0x2, 400)},
                          {{"brute", {}, 0, 0, 0}, {c.object, {}, c.x, c.y, c.z}});
        Instance* monster = cell.Birth(0);
        ASSERT_NE(cell.Birth(1), nullptr);
        MonsterData* data = Monster_Data(monster);
        data->freeDistance.fill(1280);
        Sense_MarkObstacles(monster);
        for (size_t octant = 0; octant < 8; ++octant)
            EXPECT_EQ(data->freeDistance[octant], c.closed[octant] ? 0 : 1280) << "octant " << octant;
    }
}

TEST_F(MonsterSenses, TheAlarmCounterOnAKillAndItsBounds)
{
    struct Case {
        int16_t before, after;
        bool hostile;
    };
    const Case cases[] = {{3, -40, true}, {0, -40, false}, {-40, -40, false}, {-50, -55, false}, {-32765, -32767, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Open({Sensing("guard", {.enemy = 0, .typeWord = 0xc002}), Sensing("lurker", {.typeWord = TYPE_LURKER})},
             {{"guard", {}, 0, 0, 0}, {"guard", {}, 500, 0, 0}, {"lurker", {}, 0, -3000, 0}});
        Game_GetTracker()->player = born[2];
        Sense_Force(born[0], born[2]);
        Save_GlobalRecord()->monsterCounter = c.before;
        Alarm_OnKill(born[0]);
        EXPECT_EQ(Save_GlobalRecord()->monsterCounter, c.after);
        const uint32_t enemy = Monster_Data(born[1])->behaviour->senseMasks.get()[0];
        EXPECT_EQ((enemy & 0x1) != 0, c.hostile);
        EXPECT_EQ(RecordOf(born[1], born[2]) != nullptr, c.hostile);
        Close();
    }
}

// A monster of the alarm kinds that goes (its cleanup) counts one up; others leave the counter.
TEST_F(MonsterSenses, AGoneMonsterOfTheAlarmKindsRaisesTheCounter)
{
    struct Case {
        uint32_t type;
        int16_t before, after;
    };
    const Case cases[] = {{0xc002, -40, -39}, {0x8008, 0, 1}, {0x4002, 5, 6}, {0x2, 0, 0}, {0x3002, 0, 0},
                          {0xc002, 32767, 32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " from " << c.before);
        Open({Sensing("guard", {.typeWord = c.type})}, {{"guard", {}, 0, 0, 0}});
        Save_GlobalRecord()->monsterCounter = c.before;
        Instance_Kill(born[0]);
        Instance_FreeDead(Game_GetTracker()->instanceList, 0);
        EXPECT_EQ(Save_GlobalRecord()->monsterCounter, c.after);
        Close();
    }
}

// Villagers born after one of them has gone (the counter above 0) are friendly to the player.
TEST_F(MonsterSenses, VillagersBornAfterOneHasGoneAreFriendly)
{
    testing::internal::CaptureStdout();
    world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{Sensing("people", {.typeWord = 0x8008})},
                                           std::vector<MonsterIntro>{{"people", {}, 0, 0, 0}, {"people", {}, 900, 0, 0}});
    Instance* first = world->Birth(0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(Monster_Data(first), nullptr);
    const uint32_t* masks = Monster_Data(first)->behaviour->senseMasks.get();
    EXPECT_TRUE(masks[0] & 0x1) << "hostile while the counter is 0";
    Instance_Kill(first);
    Instance_FreeDead(Game_GetTracker()->instanceList, 0);
    ASSERT_EQ(Save_GlobalRecord()->monsterCounter, 1);
    testing::internal::CaptureStdout();
    Instance* second = world->Birth(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(Monster_Data(second), nullptr);
    EXPECT_FALSE(masks[0] & 0x1);
    EXPECT_TRUE(masks[1] & 0x1);
}

// The kill of a villager who hunted the player while the counter stood at 3: everyone of the
// alarm kinds turns hostile and the counter becomes -40, then -39 once the killed one has gone.
TEST_F(MonsterSenses, AKillAndTheCleanupThatFollowsIt)
{
    Open({Sensing("guard", {.enemy = 0, .typeWord = 0xc002}), Sensing("lurker", {.typeWord = TYPE_LURKER})},
         {{"guard", {}, 0, 0, 0}, {"guard", {}, 500, 0, 0}, {"lurker", {}, 0, -3000, 0}});
    Game_GetTracker()->player = born[2];
    Sense_Force(born[0], born[2]);
    Save_GlobalRecord()->monsterCounter = 3;
    Alarm_OnKill(born[0]);
    Instance_Kill(born[0]);
    Instance_FreeDead(Game_GetTracker()->instanceList, 0);
    EXPECT_EQ(Save_GlobalRecord()->monsterCounter, -39);
    EXPECT_NE(RecordOf(born[1], born[2]), nullptr);
}

} // namespace
