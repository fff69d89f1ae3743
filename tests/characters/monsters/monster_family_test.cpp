#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/behaviour/monster_damage.h"

#include "characters/monsters/core/monster_attributes.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/player/character_state.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "common/settings_record.h"
#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "game/main/game_frame.h"
#include "platform/api/engine_hooks.h"
#include "tests/support/character_fixture.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

Object* ObjectNamed(const std::string& name)
{
    return Tracker_FindObjectByName(ObjectWriter_StoredName(name).c_str());
}

ObjectDescription Brute(const MonsterAttributesDescription& attributes = {}, const std::string& name = "brute")
{
    MonsterObjectOptions options;
    options.name = name;
    options.attributes = attributes;
    return MonsterObject_Description(options);
}

// What the state functions a test table installs saw, in order.
std::vector<std::string> s_calls;

template <int State> void RecordEntry(Instance*)
{
    s_calls.push_back("entry " + std::to_string(State));
}
template <int State> void RecordProcess(Instance*)
{
    s_calls.push_back("process " + std::to_string(State));
}
// State 2's process switches to 13 from inside.
void WatchThenChoose(Instance* instance)
{
    s_calls.push_back("process 2");
    Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
}

// A kind of the tests: overrides of states 2 (named twice: the first row holds) and 13.
const MonsterStateOverride TEST_OVERRIDES[] = {
    {MONSTER_STATE_WATCH, FunctionWordOf(RecordEntry<2>), FunctionWordOf(WatchThenChoose)},
    {MONSTER_STATE_WATCH, FunctionWordOf(RecordEntry<99>), FunctionWordOf(RecordProcess<99>)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(RecordEntry<13>), FunctionWordOf(RecordProcess<13>)},
    {-1, 0, 0},
};
const MonsterKindTable TEST_KIND = [] {
    MonsterKindTable table = *MonKind_DefaultTable();
    table.overrides.address = ConsoleAddressOf(TEST_OVERRIDES);
    return table;
}();

class MonsterFamily : public testing::Test {
protected:
    void Open(const std::vector<ObjectDescription>& objects, const std::vector<MonsterIntro>& intros,
              const std::string& unit = "monsters")
    {
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(objects, intros, unit);
        loadLines = testing::internal::GetCapturedStdout();
    }
    Instance* Born(int32_t intro = 0)
    {
        testing::internal::CaptureStdout();
        Instance* instance = world->Birth(intro);
        testing::internal::GetCapturedStdout();
        return instance;
    }
    // The brute born from one intro with these tags.
    Instance* BornBrute(const std::vector<LevelIntroTag>& tags = {},
                        const MonsterAttributesDescription& attributes = {})
    {
        Open({Brute(attributes)}, {{"brute", tags}});
        return Born();
    }
    void TearDown() override
    {
        world.reset();
        s_calls.clear();
    }

    std::unique_ptr<MonsterWorld> world;
    std::string loadLines;
};

TEST_F(MonsterFamily, BornFromItsIntroWithItsAttributesAndTags)
{
    std::vector<uint32_t> markers(40, 7);           // longer than the record's list
    Instance* monster = BornBrute({{8, {3}},        // health 3 points
                                   {4, {1500}},     // wander radius
                                   {6, {5}},        // a behaviour it does not have
                                   {10, markers},   //
                                   {14, {4, 5, 6}}, // units
                                   {23, {90}}});    // yaw limit, degrees
    ASSERT_NE(monster, nullptr);
    const MonsterData* data = Monster_Data(monster);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->health, 3 * 256);
    EXPECT_EQ(data->maxHealth, 3 * 256);
    EXPECT_EQ(data->wanderRadius, 1500);
    EXPECT_EQ(data->leashRadius, 3000); // the behaviour's
    EXPECT_EQ(data->behaviourIndex, 0); // clamped into the one behaviour
    EXPECT_EQ(data->visionYaw, 1024);
    EXPECT_EQ(data->visionPitch, 1024);
    EXPECT_EQ(data->units[0], 4);
    EXPECT_EQ(data->units[3], 0);
    for (int32_t i = 0; i < MONSTER_LIST_CAPACITY - 1; ++i)
        EXPECT_EQ(data->markers[size_t(i)], 7);
    EXPECT_EQ(data->markers[MONSTER_LIST_CAPACITY - 1], 0); // always ended
    EXPECT_EQ(data->spawnValue, 4096);
    EXPECT_EQ(data->pathSlot, MONSTER_NO_PATH_SLOT);
    EXPECT_TRUE(data->flags2 & MON2_CALLS_ALLIES);
    EXPECT_TRUE(monster->flags & INSTANCE_REINIT_ON_FREE);
    EXPECT_TRUE(monster->flags & INSTANCE_MONSTER_UNTYPED); // type 0x2 lacks 0x10000
    // The default kind chose the first state: on the ground, it watches.
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
    EXPECT_TRUE(data->flags & MON_ON_GROUND);
    EXPECT_EQ(data->prevState, MONSTER_STATE_NONE);
    EXPECT_FALSE(data->flags & MON_ENTERING);
}

TEST_F(MonsterFamily, TagsThatOverflowTheRecordSaturate)
{
    // 200 points are 51200 health units: more than an s16 holds.
    Instance* monster = BornBrute({{8, {200}}, {9, {uint32_t(-5)}}, {17, {}}});
    const MonsterData* data = Monster_Data(monster);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->health, MONSTER_HEALTH_MAX);
    EXPECT_TRUE(data->flags & MON_REVIVES);
    EXPECT_EQ(data->revivalDelay, 0); // a negative delay brings nothing back
    EXPECT_FALSE(data->flags2 & MON2_CALLS_ALLIES);
}

TEST_F(MonsterFamily, AnswersItsQueries)
{
    Instance* monster = BornBrute();
    const MonsterData* data = Monster_Data(monster);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Instance_Query(monster, QUERY_TYPE), 0x2u);
    EXPECT_EQ(Instance_Query(monster, QUERY_MODE), 1u); // watching
    EXPECT_EQ(Instance_Query(monster, QUERY_WATER), 32u);
    EXPECT_EQ(Instance_Query(monster, QUERY_MUSIC_ENEMY), 1u);
    EXPECT_EQ(Instance_Query(monster, QUERY_ACTIVE), 0u); // not falling or held
    Monster_Data(monster)->state = MONSTER_STATE_FALL;
    EXPECT_EQ(Instance_Query(monster, QUERY_ACTIVE), 1u);
    Monster_Data(monster)->state = MONSTER_STATE_WATCH;
    EXPECT_EQ(Instance_Query(monster, QUERY_SPAWN_VALUE), 4096u);
    // No target: idle.
    EXPECT_EQ(Instance_Query(monster, QUERY_STATUS), 0x10000000u);
    // The head and the sensing segment are segment 1: its matrix, once it has matrices.
    EXPECT_EQ(Instance_Query(monster, QUERY_HEAD_MATRIX), 0u);
    static MathMatrix s_matrices[2];
    monster->matrices = s_matrices;
    const uint32_t matrix1 = monster->matrices.address + sizeof(MathMatrix);
    EXPECT_EQ(Instance_Query(monster, QUERY_HEAD_MATRIX), matrix1);
    EXPECT_EQ(Instance_Query(monster, QUERY_SENSOR_MATRIX), matrix1);
    // The save record: 16 bytes with the state in bits 3-8.
    const auto* reference = HostPointerOf<const uint32_t>(Instance_Query(monster, QUERY_SAVE_DATA));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference[0], 16u);
    const auto* record = HostPointerOf<const MonsterSaveRecord>(reference[1]);
    EXPECT_EQ((record->bits >> 3) & 63, uint32_t(MONSTER_STATE_WATCH));
    EXPECT_EQ((record->bits >> 14) & 63, uint32_t(MONSTER_ENTRY_STAND)); // the idle choice plays from birth
    // A queued message is shown without being taken.
    Instance_Post(monster, 0x1234, 5);
    const auto* next = HostPointerOf<const Message>(Instance_Query(monster, QUERY_KEEP_AWAKE));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 0x1234u);
    EXPECT_EQ(Instance_Query(monster, QUERY_KEEP_AWAKE), Instance_Query(monster, QUERY_KEEP_AWAKE));
}

TEST_F(MonsterFamily, ASegmentByteBeyondTheModelNamesNoMatrix)
{
    MonsterAttributesDescription attributes;
    attributes.segments[1] = 5; // the head, on a model of 2 segments
    Instance* monster = BornBrute({}, attributes);
    ASSERT_NE(Monster_Data(monster), nullptr);
    EXPECT_EQ(Instance_Query(monster, QUERY_HEAD_MATRIX), 0u);
}

TEST_F(MonsterFamily, AnimationEntriesAreMeasuredFromTheirKeylists)
{
    MonsterAttributesDescription attributes;
    attributes.entries[MONSTER_ENTRY_STAND].startFrame = 200;         // past its frames
    attributes.entries[MONSTER_ENTRY_REACT].animations = {9, -1, -1}; // an animation it does not have
    attributes.entries[MONSTER_ENTRY_REACT].startFrame = 3;
    Open({Brute(attributes)}, {});
    const Object* object = ObjectNamed("brute");
    ASSERT_NE(object, nullptr);
    const auto* a = reinterpret_cast<const MonsterAttributes*>(object->data.get());
    ASSERT_NE(a, nullptr);
    const MonsterAnimEntry* entries = a->animEntries.get();
    // The walk and the run carry the root forward, the run farther per key; the stand does not.
    EXPECT_GT(entries[MONSTER_ENTRY_WALK].rootDistance, 0);
    EXPECT_GT(entries[MONSTER_ENTRY_RUN].framesDistance, entries[MONSTER_ENTRY_WALK].framesDistance);
    EXPECT_EQ(entries[MONSTER_ENTRY_STAND].rootDistance, 0);
    EXPECT_EQ(entries[MONSTER_ENTRY_STAND].startFrame, MONSTER_OBJECT_KEYS[MONSTER_ENTRY_STAND] - 1);
    EXPECT_EQ(entries[MONSTER_ENTRY_REACT].framesDistance, 0);
    EXPECT_EQ(entries[MONSTER_ENTRY_REACT].startFrame, 0);
    // The group's range was 0: its one attack's plus 200.
    EXPECT_EQ(a->groups.get()[0]->range, 400 + 200);
}

// A root that moves far along all three axes: its squares pass 31 bits, and the entry still
// measures a length (about 52000, wrapped in its 16-bit word) and a distance per frame.
TEST_F(MonsterFamily, AFarRootMotionIsMeasuredWithoutOverflow)
{
    ObjectDescription brute = Brute();
    KeylistDescription& walk = *brute.animations[MONSTER_ENTRY_WALK].keylist;
    const std::vector<int16_t> step(size_t(walk.keyCount), 1875);
    walk.channels = {{0, KEYLIST_BIT_TRANSLATION_X, {0, step}},
                     {0, KEYLIST_BIT_TRANSLATION_Y, {0, step}},
                     {0, KEYLIST_BIT_TRANSLATION_Z, {0, step}}};
    Open({brute}, {});
    const Object* object = ObjectNamed("brute");
    ASSERT_NE(object, nullptr);
    const auto* a = reinterpret_cast<const MonsterAttributes*>(object->data.get());
    ASSERT_NE(a, nullptr);
    const MonsterAnimEntry& entry = a->animEntries.get()[MONSTER_ENTRY_WALK];
    EXPECT_GT(entry.framesDistance, 0);
    EXPECT_LT(entry.rootDistance, 0) << "a length past 32767 wraps as the word holds it";
}

TEST_F(MonsterFamily, MovedAttributeDataFixesEachRecordOnce)
{
    MonsterAttributesDescription attributes;
    attributes.behaviourList = {0, 0}; // one record listed twice
    attributes.behaviourCount = 2;
    Instance* monster = BornBrute({}, attributes);
    ASSERT_NE(Monster_Data(monster), nullptr);
    Object* object = ObjectNamed("brute");
    // The object's block copied elsewhere in the pool, as a move leaves it, and its data word
    // moved as the object's own fix-up moves it.
    const uint32_t size = Mem_BlockSize(object);
    auto* copy = static_cast<Object*>(Mem_Alloc(size, MEM_TYPE_OBJECT));
    ASSERT_NE(copy, nullptr);
    std::memcpy(copy, object, size);
    const int32_t distance = int32_t(ConsoleAddressOf(copy) - ConsoleAddressOf(object));
    copy->data.address += uint32_t(distance);
    Monster_RelocateData(copy, distance);
    const auto* before = reinterpret_cast<const MonsterAttributes*>(object->data.get());
    const auto* after = reinterpret_cast<const MonsterAttributes*>(copy->data.get());
    EXPECT_EQ(after->attacks.address, before->attacks.address + uint32_t(distance));
    EXPECT_EQ(after->groups.get()[0].address, before->groups.get()[0].address + uint32_t(distance));
    EXPECT_EQ(after->behaviours.get()[1].address, after->behaviours.get()[0].address);
    EXPECT_EQ(after->behaviours.get()[0]->slots.address,
              before->behaviours.get()[0]->slots.address + uint32_t(distance)); // once, though listed twice
    EXPECT_EQ(after->missiles.address, 0u);                                     // null stays null
    Mem_Free(copy);
    const uint32_t held = Monster_Data(monster)->behaviour.address;
    Monster_RelocateInstance(monster, 32);
    EXPECT_EQ(Monster_Data(monster)->behaviour.address, held + 32);
    EXPECT_EQ(Monster_Data(monster)->attack.address, 0u);
    Monster_RelocateInstance(monster, -32);
}

// A data word the file's relocation never turned into an address (a bare offset) names no place
// inside the object: the readers of a monster's data block refuse it (the state trace's sampler
// among them), and the kind install drops it with one line, so that its monsters are props.
TEST_F(MonsterFamily, ADataWordThatNamesNoPlaceInTheObjectIsRefused)
{
    Open({Brute()}, {{"brute"}, {"brute", {}, 500, 0, 0}});
    Instance* first = Born(0);
    ASSERT_NE(Monster_Data(first), nullptr);
    constexpr uint32_t FILE_OFFSET = 0x40;
    const uint32_t kept = first->objectData.address;
    first->objectData.address = FILE_OFFSET;
    EXPECT_EQ(Monster_Attributes(first), nullptr);
    EngineStateSample sample{};
    Game_SampleState(-1, &sample);
    EXPECT_EQ(sample.monsterCount, 0);
    first->objectData.address = kept;

    Object* object = ObjectNamed("brute");
    object->data.address = FILE_OFFSET;
    testing::internal::CaptureStdout();
    Monster_InstallKind(object);
    const std::string lines = testing::internal::GetCapturedStdout();
    const size_t line = lines.find("monster brute___: its data block lies outside the file: its instances are props");
    EXPECT_NE(line, std::string::npos) << lines;
    EXPECT_EQ(lines.find("monster brute___", line + 1), std::string::npos) << "one line:\n" << lines;
    EXPECT_EQ(object->data.address, 0u);
    Instance* second = Born(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Monster_Data(second), nullptr);
    EXPECT_EQ(Monster_Attributes(second), nullptr);
}

// An object bound to the monster family by its key alone (no monster flag) had no kind installed:
// each of its instances is refused with one line and stays a prop with no record of its own.
TEST_F(MonsterFamily, AnObjectOfTheMonsterKeyWithoutTheMonsterFlagIsRefused)
{
    ObjectDescription keyed = Brute({}, "keyed");
    keyed.flags2 = 0;
    keyed.familyKey = "monster_";
    Open({keyed}, {{"keyed"}});
    Object* object = ObjectNamed("keyed");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->family, OBJECT_FAMILY_MONSTER);
    EXPECT_EQ(Monster_KindTable(object), nullptr);
    testing::internal::CaptureStdout();
    Instance* instance = world->Birth(0);
    const std::string lines = testing::internal::GetCapturedStdout();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(lines.find("monster keyed___: its object has no monster flag and no kind: instance 1 is a prop"),
              std::string::npos)
        << lines;
    EXPECT_EQ(instance->familyRecord.address, 0u);
    EXPECT_EQ(Monster_Attributes(instance), nullptr);
    EXPECT_EQ(instance->flags & 0x10000u, 0u) << "nothing to clean up when it goes";
}

// Hostile attribute data: each is refused at load with one line, and the monster is a prop.
struct Refusal {
    const char* name;
    std::function<void(MonsterAttributesDescription&)> change;
    std::function<void(MonsterDataImage&)> patch = nullptr;
};

class RefusedAttributes : public MonsterFamily, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAttributes, AreRefusedWithOneLineAndNoBirth)
{
    MonsterAttributesDescription attributes;
    GetParam().change(attributes);
    ObjectDescription object = Brute();
    MonsterDataImage image = MonsterWriter_Build(attributes);
    if (GetParam().patch)
        GetParam().patch(image);
    MonsterWriter_Apply(object, image);
    Open({object}, {{"brute"}});
    size_t lines = 0;
    for (size_t at = loadLines.find("monster brute___:"); at != std::string::npos;
         at = loadLines.find("monster brute___:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << loadLines;
    EXPECT_EQ(ObjectNamed("brute")->data.address, 0u);
    Instance* monster = Born();
    ASSERT_NE(monster, nullptr);
    EXPECT_EQ(Monster_Data(monster), nullptr);
    EXPECT_EQ(Instance_Query(monster, QUERY_STATUS), 0u);
}

const Refusal REFUSALS[] = {
    {"NoBehaviour", [](auto& a) { a.behaviourCount = 0; }},
    {"NegativeGroups", [](auto& a) { a.combatCount = -1; }},
    {"NegativeAttacks", [](auto& a) { a.attackCount = -2; }},
    {"NegativeEntries", [](auto& a) { a.entryCount = -1; }},
    {"SpheresOffAtAStepItHasNot", [](auto& a) { a.attacks[0].offStep = 1; }},
    {"SixSteps",
     [](auto& a) {
         a.attacks[0].steps = 6;
         a.attacks[0].offStep = 5;
     }},
    {"AttackIndexPastTheRows", [](auto& a) { a.combats[0].attacks = {1}; }},
    {"NegativeAttackIndex", [](auto& a) { a.combats[0].attacks = {-3}; }},
    {"MissileWithoutRows", [](auto& a) { a.combats[0].missile = 0; }},
    {"MissileOfThreeSteps",
     [](auto& a) {
         a.combats[0].missile = 0;
         a.missiles = {MonsterMissileRow{}};
         a.missiles[0].steps = 3;
     }},
    {"FourSections", [](auto& a) { a.behaviours[0].sections = 4; }},
    {"NoSections", [](auto& a) { a.behaviours[0].sections = 0; }},
    {"SlotNamesAMissingEntry", [](auto& a) { a.behaviours[0].slots[10] = 9; }},
    {"NoSenseTuning", [](auto& a) { a.behaviours[0].senseTuning.reset(); }},
    {"IdleChoiceOfNoEntry", [](auto& a) { a.idleChoices[0].entry = 7; }},
    {"AttackRowsOutsideTheObject", [](auto&) {}, [](auto& image) { image.SetRaw(MONSTER_ATTR_ATTACKS, 0x00100000); }},
    {"BehaviourRunsPastTheBlock", [](auto&) {},
     [](auto& image) {
         image.SetPointer(image.layout.behaviourList, uint32_t(image.bytes.size() - MONSTER_BEHAVIOUR_BYTES / 2));
     }},
    // Inside the file but at an odd byte: its 16-bit fields are no words to read.
    {"AnimationEntriesOffTheirAlignment", [](auto&) {},
     [](auto& image) { image.SetPointer(MONSTER_ATTR_ANIM_ENTRIES, uint32_t(image.layout.entries + 1)); }},
};
INSTANTIATE_TEST_SUITE_P(Hostile, RefusedAttributes, testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// A behaviour whose pointer words lie off their alignment (no relocation table writes one: the
// file's own words were moved) is refused, though each word still points inside the file.
TEST_F(MonsterFamily, ABehaviourOffItsWordsIsRefused)
{
    Open({Brute()}, {{"brute"}});
    Object* object = ObjectNamed("brute");
    auto* a = reinterpret_cast<MonsterAttributes*>(object->data.get());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Monster_CheckAttributes(object, a), nullptr);
    uint8_t* behaviour = reinterpret_cast<uint8_t*>(a->behaviours.get()[0].get());
    std::memmove(behaviour + 2, behaviour, MONSTER_BEHAVIOUR_SIZE);
    a->behaviours.get()[0].address += 2;
    EXPECT_STREQ(Monster_CheckAttributes(object, a), "a record lies off the alignment of its words");
}

TEST_F(MonsterFamily, AModuleHeadMustBeAWholeKindTableOfThisBuild)
{
    ObjectDescription shortHead = Brute({}, "shorthd");
    shortHead.moduleBytes = 16;
    ObjectDescription foreign = Brute({}, "foreign"); // no overlay row binds it
    foreign.moduleBytes = 32;
    Open({shortHead, foreign}, {});
    EXPECT_NE(loadLines.find("monster shorthd_: its module head is shorter than a kind table"), std::string::npos);
    EXPECT_NE(loadLines.find("monster foreign_: its module is not one of this build"), std::string::npos);
    EXPECT_EQ(ObjectNamed("shorthd")->data.address, 0u);
    EXPECT_EQ(ObjectNamed("foreign")->data.address, 0u);
}

// Animation entries laid over records checked before them: the distances measured at load
// rewrite a behaviour's pointer words, or the attribute record's group list word that the group
// ranges are then filled through (once written through a null list), so the data is refused.
TEST_F(MonsterFamily, EntriesOverTheRecordsTheyFillInAreRefused)
{
    const struct {
        const char* over;
        uint32_t (*address)(const MonsterAttributes*);
    } cases[] = {
        {"a behaviour", [](const MonsterAttributes* a) { return a->behaviours.get()[0].address; }},
        {"the group list word",
         [](const MonsterAttributes* a) { return ConsoleAddressOf(a) + uint32_t(offsetof(MonsterAttributes, groups)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        Open({Brute()}, {{"brute"}});
        Object* object = ObjectNamed("brute");
        auto* a = reinterpret_cast<MonsterAttributes*>(object->data.get());
        ASSERT_NE(a, nullptr);
        ASSERT_GT(a->groupCount, 0);
        a->animEntries.address = c.address(a);
        ASSERT_EQ(Monster_CheckAttributes(object, a), nullptr);
        testing::internal::CaptureStdout();
        Monster_InstallKind(object);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("monster brute___: its records overlap the words its load fills in"), std::string::npos)
            << out;
        EXPECT_EQ(object->data.address, 0u);
        world.reset();
    }
}

// Animation entries laid over the words their measuring reads (a model's record or segment
// rows, the animation list, a keylist's header): a distance filled into one entry would rewrite
// a pointer or count the next entry's decoding trusts, so the data is refused before measuring.
TEST_F(MonsterFamily, EntriesOverTheWordsTheirMeasuringReadsAreRefused)
{
    const struct {
        const char* over;
        uint32_t (*address)(const Object*);
    } cases[] = {
        {"model 0's record", [](const Object* o) { return o->models.get()[0].address; }},
        {"model 0's segment rows", [](const Object* o) { return o->models.get()[0]->segments.address; }},
        {"the animation list", [](const Object* o) { return o->animations.address; }},
        {"the walk's keylist header", [](const Object* o) { return o->animations.get()[MONSTER_ENTRY_WALK].address; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        Open({Brute()}, {{"brute"}});
        Object* object = ObjectNamed("brute");
        auto* a = reinterpret_cast<MonsterAttributes*>(object->data.get());
        ASSERT_NE(a, nullptr);
        a->animEntries.address = c.address(object);
        testing::internal::CaptureStdout();
        Monster_InstallKind(object);
        const std::string out = testing::internal::GetCapturedStdout();
        const char* line =
            "monster brute___: the animation entries overlap the model or keylist words their measuring reads";
        const size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find("monster brute___", at + 1), std::string::npos) << "one line:\n" << out;
        EXPECT_EQ(object->data.address, 0u);
        EXPECT_EQ(object->models.get()[0]->checked, MODEL_CHECKED);
        world.reset();
    }
}

// A head two bytes off its words is no kind table to read, whatever its bytes say.
TEST_F(MonsterFamily, AModuleHeadOffItsWordsIsRefused)
{
    Open({Brute()}, {{"brute"}});
    Object* object = ObjectNamed("brute");
    ASSERT_NE(object->data.address, 0u);
    object->flags |= OBJECT_HAS_MODULE;
    object->moduleHead.address = object->data.address + 2;
    object->moduleSize = MONSTER_MODULE_HEAD_SIZE;
    testing::internal::CaptureStdout();
    Monster_InstallKind(object);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("monster brute___: its module head lies off the alignment of its words"), std::string::npos)
        << out;
    EXPECT_EQ(object->data.address, 0u);
}

// An object whose flags or radius keep it out of the fight is named at its load, once for each
// thing it can never do; a whole one says nothing.
TEST_F(MonsterFamily, AnObjectThatCanNeverFightSaysWhyAtItsLoad)
{
    const std::string NEVER_HITS = "it is never paired with the player, so its blows never land";
    const std::string NO_BLADE = "the player's blade never meets it";
    const std::string ASLEEP = "its activation radius is 0";
    const struct {
        const char* name;
        uint32_t flags;
        int16_t radius;
        std::vector<std::string> lines;
    } cases[] = {
        {"whole", MONSTER_OBJECT_FLAGS, MONSTER_OBJECT_AWAKE, {}},
        {"nopair", MONSTER_OBJECT_FLAGS & ~OBJECT_MEETS_PLAYER, MONSTER_OBJECT_AWAKE, {NEVER_HITS}},
        {"noblade", MONSTER_OBJECT_FLAGS & ~OBJECT_MEETS_BLADE, MONSTER_OBJECT_AWAKE, {NO_BLADE}},
        {"nocollid", MONSTER_OBJECT_FLAGS & ~OBJECT_COLLIDES, MONSTER_OBJECT_AWAKE, {NO_BLADE}},
        {"asleep", MONSTER_OBJECT_FLAGS, 0, {ASLEEP}},
        {"awake", MONSTER_OBJECT_FLAGS | OBJECT_ALWAYS_AWAKE, 0, {}},
        {"bare", 0, 0, {NEVER_HITS, NO_BLADE, ASLEEP}},
    };
    std::vector<ObjectDescription> objects;
    for (const auto& c : cases) {
        MonsterObjectOptions options;
        options.name = c.name;
        options.objectFlags = c.flags;
        options.activationRadius = c.radius;
        objects.push_back(MonsterObject_Description(options));
    }
    Open(objects, {});
    for (const auto& c : cases) {
        const std::string prefix = "monster " + ObjectWriter_StoredName(c.name) + ":";
        std::vector<std::string> said;
        for (size_t at = loadLines.find(prefix); at != std::string::npos; at = loadLines.find(prefix, at + 1)) {
            const std::string line = loadLines.substr(at, loadLines.find('\n', at) - at);
            for (const std::string& why : {NEVER_HITS, NO_BLADE, ASLEEP})
                if (line.find(why) != std::string::npos)
                    said.push_back(why);
        }
        EXPECT_EQ(said, c.lines) << c.name << "\n" << loadLines;
        EXPECT_NE(ObjectNamed(c.name)->data.address, 0u) << c.name << ": a monster all the same";
    }
}

TEST_F(MonsterFamily, KindsComeFromTheTypeWordOrTheModuleRow)
{
    MonsterAttributesDescription glow;
    glow.typeWord = 0x802;
    MonsterAttributesDescription near;
    near.typeWord = 0x803; // no built-in row: the defaults
    ObjectDescription hunter = Brute({}, "hunter");
    hunter.moduleBytes = 32;
    Open({Brute(glow, "glow"), Brute(near, "near"), hunter}, {});
    const MonsterKindTable* builtin = nullptr;
    for (const MonsterKindKey* row = MonKind_BuiltinKeys(); row->key; ++row)
        if (row->key == 0x802)
            builtin = row->table;
    EXPECT_EQ(Monster_KindTable(ObjectNamed("glow")), builtin);
    EXPECT_EQ(Monster_KindTable(ObjectNamed("near")), nullptr);
    const Object* module = ObjectNamed("hunter");
    ASSERT_NE(module->data.address, 0u);
    const MonsterKindTable* bound = Monster_KindTable(module);
    EXPECT_EQ(bound, reinterpret_cast<const MonsterKindTable*>(module->moduleHead.get()));
    EXPECT_EQ(bound->init, FunctionWordOf(Hunter_Init));
}

TEST_F(MonsterFamily, TheArmedVillagerTakesItsBuiltInKindAndItsThrowingBehaviour)
{
    Open({Brute(MonsterWriter_ArmedVillager(), "villager")}, {{"villager"}});
    const Object* object = ObjectNamed("villager");
    ASSERT_NE(object->data.address, 0u) << loadLines;
    const MonsterKindTable* kind = Monster_KindTable(object);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->init, FunctionWordOf(MonKind_Key2008Init));
    Instance* villager = Born();
    const MonsterData* data = Monster_Data(villager);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->behaviourIndex, 1);
    EXPECT_TRUE(data->flags & MON_HAS_MISSILE);
    EXPECT_EQ(data->health, 16 * 256);
}

TEST_F(MonsterFamily, StateEntriesRunAfterTheProcessThatSwitched)
{
    Instance* monster = BornBrute();
    MonsterData* data = Monster_Data(monster);
    ObjectNamed("brute")->moduleHead.address = ConsoleAddressOf(&TEST_KIND);
    // From outside: the next process runs the new state's process first, then its entry; the
    // switch made inside that process has its entry in the same frame.
    data->state = MONSTER_STATE_FALL;
    Monster_SwitchState(monster, MONSTER_STATE_WATCH);
    EXPECT_EQ(data->prevState, MONSTER_STATE_FALL);
    EXPECT_TRUE(data->flags & MON_ENTERING);
    EXPECT_TRUE(s_calls.empty());
    Monster_Process(monster, Game_GetTracker());
    EXPECT_EQ(s_calls, (std::vector<std::string>{"process 2", "entry 13"}));
    EXPECT_EQ(data->state, MONSTER_STATE_CHOOSE_ATTACK);
    EXPECT_EQ(data->prevState, MONSTER_STATE_FALL); // the state before the frame's chain
    EXPECT_FALSE(data->flags & MON_ENTERING);
    s_calls.clear();
    Monster_Process(monster, Game_GetTracker());
    EXPECT_EQ(s_calls, (std::vector<std::string>{"process 13"}));
    // At once: the entry inside the call.
    s_calls.clear();
    Monster_SwitchStateNow(monster, MONSTER_STATE_WATCH);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"entry 2"}));
    EXPECT_FALSE(data->flags & MON_ENTERING);
}

TEST_F(MonsterFamily, SwitchesKeepTheStateBeforeTheChainAndEmptyTheQueueWhereTheyShould)
{
    Instance* monster = BornBrute();
    MonsterData* data = Monster_Data(monster);
    data->flags &= ~MON_ENTERING;
    data->state = MONSTER_STATE_WATCH;
    for (int32_t state : {MONSTER_STATE_WATCH, MONSTER_STATE_CHOOSE_ATTACK, MONSTER_STATE_ATTACK})
        Monster_SwitchState(monster, state);
    EXPECT_EQ(data->prevState, MONSTER_STATE_WATCH);
    EXPECT_EQ(data->state, MONSTER_STATE_ATTACK);
    Instance_Post(monster, 0x1234, 0);
    Monster_SwitchState(monster, MONSTER_STATE_FALL);
    EXPECT_NE(State_QueuePeek(&data->queue), nullptr);
    Monster_SwitchState(monster, MONSTER_STATE_LIFTED);
    EXPECT_EQ(State_QueuePeek(&data->queue), nullptr);
    // A state the table does not have runs nothing, with a line.
    testing::internal::CaptureStdout();
    Monster_SwitchState(monster, 40);
    Monster_RunProcess(monster);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("state 40 does not exist"), std::string::npos);
}

TEST_F(MonsterFamily, MessagesActQueueOrSwitch)
{
    Instance* monster = BornBrute();
    MonsterData* data = Monster_Data(monster);
    ObjectNamed("brute")->moduleHead.address = ConsoleAddressOf(&TEST_KIND);
    Instance_Post(monster, 0x5555, 1);
    Instance_Post(monster, MSG_QUEUE_RESET, 0);
    // Emptied, then itself the only message.
    const Message* first = State_QueueTake(&data->queue);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, MSG_QUEUE_RESET);
    EXPECT_EQ(State_QueueTake(&data->queue), nullptr);
    // A cutscene's end in the pursuit watches at once, the entry inside the message.
    data->state = MONSTER_STATE_PURSUE;
    data->flags |= MON_SCRIPTED;
    Instance_Post(monster, MSG_CUTSCENE, 0);
    EXPECT_FALSE(data->flags & MON_SCRIPTED);
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"entry 2"}));
    // Held by a script: not processed.
    Instance_Post(monster, MSG_HIDDEN, 1);
    s_calls.clear();
    Monster_Process(monster, Game_GetTracker());
    EXPECT_TRUE(s_calls.empty());
    Instance_Post(monster, MSG_HIDDEN, 0);
    Monster_Process(monster, Game_GetTracker());
    EXPECT_FALSE(s_calls.empty());
    EXPECT_EQ(State_QueuePeek(&data->queue), nullptr);
}

// Fifteen messages fill the queue: the rest are dropped, said once for the monster. One that the
// realm shift holds still in the other plane runs no state to drain them: it keeps no touch or
// blow, said once, and still keeps what is meant for later; back in its plane it takes blows again.
TEST_F(MonsterFamily, AFullQueueIsSaidOnceAndAMonsterHeldInTheOtherPlaneTakesNothing)
{
    EngineLog_ForgetAll();
    Open({Brute()}, {{"brute", {}}, {"brute", {}}});
    Instance* monster = Born(0);
    Instance* other = Born(1);
    ASSERT_NE(other, nullptr);
    MonsterData* data = Monster_Data(monster);
    ASSERT_NE(data, nullptr);
    const auto CountOf = [](const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    };
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 20; ++i)
        Instance_Post(monster, 0x5555, i);
    Monster_QueueContact(monster, other, 1);
    std::string lines = testing::internal::GetCapturedStdout();
    const std::string full = "monster " + std::to_string(monster->id) + ": its message queue is full";
    EXPECT_EQ(CountOf(lines, full), 1u) << lines;
    EXPECT_EQ(lines.find("message queue full: message"), std::string::npos) << lines;
    for (uint32_t i = 0; i < 15; ++i) {
        const Message* message = State_QueueTake(&data->queue);
        ASSERT_NE(message, nullptr) << i;
        EXPECT_EQ(message->id, 0x5555u);
        EXPECT_EQ(message->data, i);
    }
    EXPECT_EQ(State_QueueTake(&data->queue), nullptr);

    Instance_Post(monster, MSG_IMPACT, 1);
    Instance_Post(monster, 0x5555, 2);
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = 1;
    monster->flags2 |= INSTANCE2_NOT_PROCESSED;
    testing::internal::CaptureStdout();
    for (int32_t i = 0; i < 20; ++i) {
        Instance_Post(monster, MSG_BLADE_IMPACT, 3);
        Instance_Post(monster, MSG_HIT, 4);
        Monster_QueueContact(monster, other, 1);
    }
    Instance_Post(monster, 0x5555, 5);
    lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(lines, "monster " + std::to_string(monster->id) + ": held still in the other plane"), 1u)
        << lines;
    EXPECT_EQ(lines.find("queue is full"), std::string::npos) << lines;
    // Only what is meant for later stays, the blow before the hold gone too.
    for (const uint32_t kept : {2u, 5u}) {
        const Message* message = State_QueueTake(&data->queue);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->id, 0x5555u);
        EXPECT_EQ(message->data, kept);
    }
    EXPECT_EQ(State_QueueTake(&data->queue), nullptr);
    // Its own plane again: blows are queued.
    tracker->plane = 0;
    Instance_Post(monster, MSG_BLADE_IMPACT, 6);
    const Message* message = State_QueueTake(&data->queue);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->data, 6u);
    monster->flags2 &= ~INSTANCE2_NOT_PROCESSED;
    EngineLog_ForgetAll();
}

TEST_F(MonsterFamily, TheFamilyHooksRunOverAFrame)
{
    Instance* monster = BornBrute();
    ASSERT_NE(Monster_Data(monster), nullptr);
    EXPECT_EQ(monster->processHook, FunctionWordOf(Monster_Process));
    EXPECT_EQ(monster->queryHook, FunctionWordOf(Monster_Query));
    EXPECT_EQ(monster->messageHook, FunctionWordOf(Monster_Message));
    ObjectNamed("brute")->moduleHead.address = ConsoleAddressOf(&TEST_KIND);
    Monster_SwitchState(monster, MONSTER_STATE_CHOOSE_ATTACK);
    testing::internal::CaptureStdout();
    world->Step(33);
    world->Step(33);
    testing::internal::GetCapturedStdout();
    // Each frame's process pass ran the state once, its entry after the first.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"process 13", "entry 13", "process 13"}));
    // The freeing pass runs the init hook again, which gives the record back.
    const uint32_t record = monster->familyRecord.address;
    ASSERT_NE(record, 0u);
    testing::internal::CaptureStdout();
    Instance_Kill(monster);
    Instance_FreeDead(Game_GetTracker()->instanceList, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Mem_IsValidBlock(HostPointerOf<void>(record)));
}

TEST_F(MonsterFamily, TheCharacterCallsAnswerFromTheMonster)
{
    Instance* monster = BornBrute();
    MonsterData* data = Monster_Data(monster);
    data->state = MONSTER_STATE_WATCH;
    EXPECT_EQ(Monster_ApiTestState(monster), 1);
    data->state = MONSTER_STATE_FALL;
    EXPECT_EQ(Monster_ApiTestState(monster), 0);
    testing::internal::CaptureStdout();
    Monster_ApiLookOn(monster);
    EXPECT_EQ(data->apiMode, 0x80000);
    Monster_ApiLookOff(monster);
    EXPECT_EQ(data->apiMode, 1);
    int16_t pitch = -2000, yaw = 1500;
    Monster_ApiTurnHead(monster, &pitch, &yaw, Game_GetTracker());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pitch, -768);
    EXPECT_EQ(yaw, 1024);
}

TEST_F(MonsterFamily, AngleToPointGivesTheHeadingAndTheTurnFromTheFacing)
{
    Open({Brute()}, {});
    Instance* a = CharacterFixture_Prop(0, 0, 0);
    Instance* b = CharacterFixture_Prop(500, 300, 0);
    const int32_t heading = Monster_AngleToPoint(a, b) >> 16 & 0xFFF;
    // Facing the point turns by nothing; a quarter turn either way and a half turn as they are.
    struct Case {
        int32_t facing, turn;
    };
    for (const Case& c : {Case{0, 0}, Case{1024, -1024}, Case{-1024, 1024}, Case{2048, 2048}}) {
        a->rotation.z = int16_t((heading + c.facing) & 0xFFF);
        const int32_t answer = Monster_AngleToPoint(a, b);
        EXPECT_EQ(answer >> 16 & 0xFFF, heading);
        EXPECT_EQ(std::abs(int16_t(answer & 0xFFFF)), std::abs(c.turn)) << c.facing;
        if (c.turn != 2048) {
            EXPECT_EQ(int16_t(answer & 0xFFFF), c.turn) << c.facing;
        }
    }
    // The point moved round the other: the heading follows.
    b->position = {-500, -300, 0};
    EXPECT_EQ(Monster_AngleToPoint(a, b) >> 16 & 0xFFF, (heading + 2048) & 0xFFF);
}

TEST_F(MonsterFamily, PuzzleRoomWallCrawlersAreMarkedNotToReturn)
{
    g_PortSettings.noPuzzleRespawn = 1;
    Open({Brute({}, "wallcr")}, {{"wallcr"}}, "cathy13");
    Instance* crawler = Born();
    ASSERT_NE(Monster_Data(crawler), nullptr);
    EXPECT_TRUE(world->IntroOf(0)->flags & INTRO_NOT_REVIVED);
    g_PortSettings.noPuzzleRespawn = 0;
}

} // namespace
