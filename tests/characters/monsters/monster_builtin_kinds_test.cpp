// The built-in kinds on born monsters: each kind's overridden states, the soul's rise, return and
// pull (a pull onto the point it stands on, a body that is gone), the glow's fade-down and return,
// the flyer's dive and climb, the people's feeding (a small spawn value, a stop before it runs
// dry), their queries, and the armed villager's knives.
#include "characters/monsters/kinds/builtin_kinds.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/monster_object.h"
#include "tests/support/monster_writer.h"
#include "tests/support/soul_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The type word picks the kind, and it is written last, over whatever the given attributes held.
ObjectDescription Kind(const std::string& name, uint32_t type, MonsterAttributesDescription attributes = {})
{
    MonsterObjectOptions options;
    options.name = name;
    attributes.typeWord = type;
    options.attributes = attributes;
    return MonsterObject_Description(options);
}

// Tests compare the addresses of rows: a state is overridden when its row is not this one.
const MonsterStateRow* Generic(int32_t state)
{
    return &Monster_GenericStates()[state];
}

// These tests mostly drive a single monster by hand, through Enter and Monster_RunProcess, so that
// one process call shows one decision. The brute serves as its target, leader, body or player.
class MonsterBuiltinKinds : public MonsterWorldTest {
protected:
    // Puts the object under test first and the brute last in the object list, with any extra
    // objects between them. Only those two have intros, so born[0] and born[1] are the monster and
    // the brute whatever the extras are; an extra is there to be spawned or carried.
    Instance* OpenOne(const ObjectDescription& object, std::vector<ObjectDescription> more = {})
    {
        more.insert(more.begin(), object);
        more.push_back(Kind("brute", 0x2));
        Open(more, {{object.name}, {"brute", {}, 0, -1000, 0}});
        other = born[1];
        Monster_Data(other)->spawnValue = 0;
        return born[0];
    }
    // The other monster as the one it senses (and as the player where a test says so).
    SenseRecord* Target(Instance* monster, int16_t distance)
    {
        // The distance is written into the record by hand and need not agree with where the brute
        // stands; a test that depends on real positions moves the brute as well.
        SenseRecord* record = Sense_Force(monster, other);
        record->distance = distance;
        Monster_Data(monster)->target = record;
        return record;
    }
    // Entry runs inside the switch. The entering flag is then cleared by hand, because the process
    // calls that follow are made outside a world step and should find a state already entered.
    void Enter(Instance* monster, int32_t state)
    {
        Monster_SwitchStateNow(monster, state);
        Monster_Data(monster)->flags &= ~MON_ENTERING;
    }
    Instance* other = nullptr;
};

TEST_F(MonsterBuiltinKinds, EachKindOverridesItsOwnStatesAndSharesThePairsItShares)
{
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<int32_t> states;
    };
    // The states listed are the whole set for each kind: a missing override fails the test, and so
    // does a surplus one.
    const Case cases[] = {
        {"soul", 4, {0, 2, 5, 10, 19, 23}},        {"glow", 0x802, {6, 10, 16}},
        {"flyer", 0x1002, {1, 6, 10, 13, 16, 27}}, {"armed", 0x2008, {9, 13, 23, 27}},
        {"people", 0x8008, {2, 9, 19, 23, 27}},
    };
    std::vector<ObjectDescription> objects;
    std::vector<MonsterIntro> intros;
    // Objects and intros are added in the order of the cases, so born[k] belongs to cases[k].
    for (const Case& c : cases) {
        objects.push_back(Kind(c.name, c.type));
        intros.push_back({c.name});
    }
    // The armed kind needs the knife object loaded; without it that monster stays waiting and its
    // states never start.
    objects.push_back(KnifeObject_Description());
    Open(objects, intros);
    for (size_t k = 0; k < std::size(cases); ++k) {
        for (int32_t state = 0; state < MONSTER_STATE_COUNT; ++state) {
            const bool overridden =
                std::find(cases[k].states.begin(), cases[k].states.end(), state) != cases[k].states.end();
            EXPECT_EQ(MonKind_FindState(born[k], state) != Generic(state), overridden)
                << cases[k].name << " state " << state;
        }
    }
    // The kind is the index into the cases: 0 soul, 1 glow, 2 flyer, 3 armed, 4 people.
    auto row = [&](size_t kind, int32_t state) { return MonKind_FindState(born[kind], state); };
    // The shared pairs.
    EXPECT_EQ(row(0, 10)->process, row(1, 10)->process);
    // With the line above, one process serves state 10 of the soul, the glow and the flyer.
    EXPECT_EQ(row(1, 10)->process, row(2, 10)->process);
    EXPECT_EQ(row(1, 6)->process, row(2, 6)->process);
    EXPECT_EQ(row(1, 16)->entry, row(2, 16)->entry);
    for (int32_t state : {9, 23, 27}) {
        EXPECT_EQ(row(3, state)->entry, row(4, state)->entry) << state;
        EXPECT_EQ(row(3, state)->process, row(4, state)->process) << state;
    }
    // A row may replace half of a state and keep the generic other half: the flyer's 13 and the
    // people's 19 keep the generic entry, the armed kind's 13 keeps the generic process.
    EXPECT_EQ(row(2, 13)->entry, Generic(13)->entry);
    EXPECT_EQ(row(4, 19)->entry, Generic(19)->entry);
    EXPECT_EQ(row(3, 13)->process, Generic(13)->process);
    // Queries: the glow kinds answer their own, the people the shared one.
    const MonsterKindTable* tables[5];
    for (size_t k = 0; k < 5; ++k)
        tables[k] = Monster_KindTable(born[k]->object);
    EXPECT_EQ(tables[1]->query, FunctionWordOf(MonKind_Key802Query));
    EXPECT_EQ(tables[2]->query, FunctionWordOf(MonKind_Key802Query));
    EXPECT_EQ(tables[3]->query, FunctionWordOf(MonKind_SharedQuery));
    EXPECT_EQ(tables[4]->query, FunctionWordOf(MonKind_SharedQuery));
    EXPECT_EQ(tables[2]->effect, FunctionWordOf(MonKind_Key802Effect));
}

TEST_F(MonsterBuiltinKinds, AFreshSoulTakesItsSpawnValueRisesAndHovers)
{
    // The main monster is named apart from the brute that OpenOne adds. The soul's object is
    // loaded without an intro, so the only soul is the one spawned below.
    Instance* brute = OpenOne(Kind("brute2", 0x2), {Kind("soul", 4)});
    MonsterData& data = *Monster_Data(brute);
    // Set before the spawn, since the soul takes its value from the body at that moment.
    data.spawnValue = 0x4000;
    Monster_SpawnLinked(brute, 1);
    Instance* soul = Instance_FindById(data.linkedId);
    ASSERT_NE(soul, nullptr);
    ASSERT_NE(Monster_Data(soul), nullptr);
    const MonsterData& own = *Monster_Data(soul);
    EXPECT_EQ(own.spawnValue, 0x4000);
    // The link runs both ways: the body holds the soul's id, and the soul holds the body's, which
    // it needs to find its way back.
    EXPECT_EQ(own.linkedId, brute->id);
    EXPECT_EQ(own.state, MONSTER_STATE_BORN);
    EXPECT_EQ(soul->position.z, brute->position.z + 120);
    // All three flags are compared at once, so one missing among them fails.
    EXPECT_EQ(own.flags & (MON_DYING | MON_OFF_GROUND_OK | MON_ANIMS_HELD),
              MON_DYING | MON_OFF_GROUND_OK | MON_ANIMS_HELD);
    // Unlike a soul placed by its intro, a fresh one is not spectral at birth.
    EXPECT_FALSE(soul->flags2 & INSTANCE2_SPECTRAL);
    // 45 frames of 33 ms make 1485, just short of the rise; the 46th brings 1518.
    Steps(46); // 1500 ms
    EXPECT_EQ(own.state, MONSTER_STATE_WATCH);
}

// A hovering soul of an intro bobs about one height whatever the frame rate: at 30 and at 60 frames a second
// its tenth bob spans the same heights as its first, within a little.
TEST_F(MonsterBuiltinKinds, AHoveringSoulBobsWithoutDriftingAtEitherFrameRate)
{
    // The multiplier halves with the frame time, and the frame counts keep a bob near one second
    // at both rates: 32 * 33 = 1056 ms and 64 * 16 = 1024 ms.
    for (const auto& [ms, multiplier, framesABob] : {std::tuple{33, 4096, 32}, std::tuple{16, 2048, 64}}) {
        // A soul of an intro: in the spectral plane, and processed in either.
        Instance* soul = OpenOne(SoulObject_Description());
        ASSERT_EQ(Monster_Data(soul)->state, MONSTER_STATE_WATCH);
        ASSERT_TRUE(soul->flags2 & INSTANCE2_SPECTRAL);
        // Steps the world through one bob and returns the lowest and highest point met. The bounds
        // start at the opposite extremes so that the first frame sets both.
        auto bob = [&] {
            int32_t low = INT32_MAX, high = INT32_MIN;
            for (int32_t frame = 0; frame < framesABob; ++frame) {
                world->Step(ms, multiplier);
                low = std::min<int32_t>(low, soul->position.z);
                high = std::max<int32_t>(high, soul->position.z);
            }
            return std::pair{low, high};
        };
        bob(); // the first rise starts from rest
        const auto [firstLow, firstHigh] = bob();
        // Eight bobs pass unmeasured, which gives a small drift per bob time to add up beyond the
        // margin of 20.
        for (int32_t n = 0; n < 8; ++n)
            bob();
        const auto [lastLow, lastHigh] = bob();
        // A soul that hung still would pass the drift checks below, so movement is required first.
        EXPECT_GT(firstHigh, firstLow) << multiplier << ": it bobs";
        EXPECT_NEAR(lastLow, firstLow, 20) << multiplier;
        EXPECT_NEAR(lastHigh, firstHigh, 20) << multiplier;
        Close();
    }
}

// The arena's soul, let go by a feeder that drew it in (the pull forces the feeder into its senses),
// flees only until its memory of the feeder runs out: it senses nobody, so it hovers again and
// wanders back near its intro instead of fleeing for good, where the feeder can come back for it.
TEST_F(MonsterBuiltinKinds, ASoulLetGoByItsFeederForgetsItAndHoversAgain)
{
    Instance* soul = OpenOne(SoulObject_Description());
    MonsterData& data = *Monster_Data(soul);
    // Stands in for the feeder's pull, which leaves the soul with a record of someone it can no
    // longer sense.
    Target(soul, 1000);
    Enter(soul, MONSTER_STATE_KEEP_AWAY);
    Steps(10);
    EXPECT_EQ(data.state, MONSTER_STATE_KEEP_AWAY) << "fleeing while it remembers";
    // The memory is in seconds and a frame is 33 ms, so this waits for it to run out, with 60
    // frames, about two seconds, to spare for the change of state.
    Steps(data.behaviour->memorySeconds * 1000 / 33 + 60);
    EXPECT_EQ(data.target.get(), nullptr) << "forgotten";
    // Either state will do: a hovering soul turns to wandering when its time is over, and the
    // spare frames may reach that.
    EXPECT_TRUE(data.state == MONSTER_STATE_WATCH || data.state == MONSTER_STATE_WANDER) << data.state;
}

// The soul's states one process each: what it turns to from each.
TEST_F(MonsterBuiltinKinds, TheSoulsStatesTurnAsTheirTimersTargetsAndMessagesSay)
{
    Instance* soul = OpenOne(Kind("soul", 4));
    MonsterData& data = *Monster_Data(soul);
    EXPECT_TRUE(soul->flags2 & INSTANCE2_SPECTRAL) << "placed by its intro: spectral at once";
    EXPECT_EQ(data.state, MONSTER_STATE_WATCH);
    struct Case {
        const char* what;
        int32_t from;
        std::function<void()> setup;
        int32_t to;
    };
    // Each setup runs after the state was entered and before its single process call, so it
    // supplies exactly the one condition that should turn the soul.
    const Case cases[] = {
        {"risen, its time over", MONSTER_STATE_BORN, [&] { MonsterWorld::SetClocks(0, 1500); }, MONSTER_STATE_WATCH},
        {"hovering, someone near", MONSTER_STATE_WATCH, [&] { Target(soul, 500); }, MONSTER_STATE_KEEP_AWAY},
        {"hovering, its time over", MONSTER_STATE_WATCH, [&] { MonsterWorld::SetClocks(0, 6000); },
         MONSTER_STATE_WANDER},
        {"hovering, told to rise", MONSTER_STATE_WATCH, [&] { Instance_Post(soul, MSG_RISE, 0); }, MONSTER_STATE_DEAD},
        {"wandering, at its goal", MONSTER_STATE_WANDER,
         [&] {
             // With the goal at its own position the distance left is zero, so it arrives on the
             // first process.
             data.goal = soul->position;
             data.flags |= MON_HAS_GOAL;
         },
         MONSTER_STATE_WATCH},
        {"fleeing, nobody left", MONSTER_STATE_KEEP_AWAY, [&] { data.target = nullptr; }, MONSTER_STATE_WATCH},
    };
    for (const Case& c : cases) {
        // The clocks go back before Enter so that the state's timer starts from zero. The target
        // is cleared because the second case leaves one behind, which would make the next hovering
        // soul flee instead of waiting its time out.
        MonsterWorld::SetClocks(0, 0);
        data.target = nullptr;
        Enter(soul, c.from);
        c.setup();
        Monster_RunProcess(soul);
        EXPECT_EQ(data.state, c.to) << c.what;
    }
}

// The people's watch and flight: cowering beside a leader, screaming at someone close.
TEST_F(MonsterBuiltinKinds, VillagersCowerBesideTheirLeaderAndScreamAtWhoComesClose)
{
    Instance* villager = OpenOne(Kind("people", 0x8008));
    MonsterData& data = *Monster_Data(villager);
    SenseRecord* leader = Sense_Force(villager, other);
    // The brute is marked in the sense record as one of the villager's own side, then made its
    // leader.
    leader->flags |= SENSE_FOURTH;
    data.leader = leader;
    data.target = nullptr; // the forced record made it the target too
    Enter(villager, MONSTER_STATE_WATCH);
    Monster_RunProcess(villager);
    EXPECT_TRUE(data.flags2 & KIND2_COWERING) << "its leader within 2000, nobody near";
    // Fakes the event that the animation would raise at its end; it moves the villager on from
    // cowering to kneeling.
    villager->flags2 |= INSTANCE2_ANIM_EVENT;
    Monster_RunProcess(villager);
    // Masking both flags shows that kneeling has replaced cowering, not joined it.
    EXPECT_EQ(data.flags2 & (KIND2_COWERING | KIND2_KNEELING), KIND2_KNEELING);
    // 2500 away is past the 2000 within which a leader keeps it down.
    other->position.y = -2500;
    Monster_RunProcess(villager);
    EXPECT_EQ(data.flags2 & (KIND2_KNEELING | KIND2_GETTING_UP), KIND2_GETTING_UP) << "its leader gone off";
    // The leader is dropped so that the flight below depends on the target alone.
    data.leader = nullptr;
    other->position.y = -300;
    Target(villager, 300);
    Enter(villager, MONSTER_STATE_KEEP_AWAY);
    Monster_RunProcess(villager);
    EXPECT_TRUE(data.flags2 & KIND2_SCREAMING);
    EXPECT_EQ(data.state, MONSTER_STATE_KEEP_AWAY);
    other->position.y = -1000;
    Monster_RunProcess(villager);
    // The state reads the same whether it was kept or entered again, so only the cleared flag
    // below tells the two apart.
    EXPECT_EQ(data.state, MONSTER_STATE_KEEP_AWAY);
    EXPECT_FALSE(data.flags2 & KIND2_SCREAMING) << "entered again: the next one near is screamed at";
}

// A soul whose body is gone when it turns home ends there, without a rise to send.
TEST_F(MonsterBuiltinKinds, ASoulReturningToABodyThatIsGoneEnds)
{
    Instance* soul = OpenOne(Kind("soul", 4));
    MonsterData& data = *Monster_Data(soul);
    data.linkedId = other->id;
    other->position = {100, 0, 0};
    Enter(soul, MONSTER_STATE_DEAD);
    // Entering the state sets the goal 160 above the body, which lies at z = 0.
    EXPECT_EQ(data.goal.z, 160);
    Monster_RunProcess(soul);
    EXPECT_TRUE(soul->flags & INSTANCE_DEAD) << "within reach: the body rises";
    // A queue whose head and tail differ holds a message: the rise was sent to the body.
    EXPECT_EQ(Monster_Data(other)->queue.head != Monster_Data(other)->queue.tail, true);
    // The same soul is used again, so its end is undone before the second try.
    soul->flags &= ~INSTANCE_DEAD;
    data.linkedId = 12345; // nobody
    Enter(soul, MONSTER_STATE_DEAD);
    Monster_RunProcess(soul);
    EXPECT_TRUE(soul->flags & INSTANCE_DEAD);
}

// A pull from the very point the soul floats at: no distance to divide by; it is taken in.
TEST_F(MonsterBuiltinKinds, ASoulPulledOntoItsOwnPointIsTakenIn)
{
    Instance* soul = OpenOne(Kind("soul", 4));
    MonsterData& data = *Monster_Data(soul);
    // Gives the soul something to hand over, so that the puller has a meal to receive.
    data.spawnValue = 0x2000;
    data.flags |= MON_OFF_GROUND_OK;
    Enter(soul, MONSTER_STATE_GRABBED);
    // The tail moves when a message is queued, so the old value shows later whether the puller was
    // sent one.
    const uint16_t before = Monster_Data(other)->queue.tail;
    // The point sent is the soul's own position, which makes the offset and the distance of the
    // pull zero. Without a case of its own, scaling the pull by that distance would divide by
    // zero.
    Instance_Post(soul, MSG_FEED, State_MakeInstancePoint(other, soul->position.x, soul->position.y, soul->position.z));
    Monster_RunProcess(soul);
    // No pull is left on the soul, and no stray acceleration from a zero offset either.
    EXPECT_EQ(soul->physics.acceleration.x, 0);
    EXPECT_EQ(soul->physics.acceleration.z, 0);
    EXPECT_TRUE(soul->flags & INSTANCE_DEAD);
    EXPECT_NE(Monster_Data(other)->queue.tail, before) << "the puller is fed";
}

TEST_F(MonsterBuiltinKinds, ABeatenGlowFadesToHalfKeepsAwayAndComesBackWithItsHealth)
{
    Instance* glow = OpenOne(Kind("glow", 0x802));
    MonsterData& data = *Monster_Data(glow);
    EXPECT_NE(data.effect, 0u);
    EXPECT_EQ(data.spawnValue, 8192);
    EXPECT_EQ(data.flags & (MON_FOLLOWER | MON_FRAGILE), MON_FOLLOWER | MON_FRAGILE);
    // Noted before the hit, because coming back must restore this behaviour in place of the 9 used
    // while faded.
    const uint8_t notice = data.noticeBehaviour;
    data.health = 0;
    // The hit does not kill the glow: its effect is dropped, it changes behaviour and it fades
    // toward 2048, half of 4096.
    Enter(glow, MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(data.effect, 0u);
    EXPECT_EQ(data.behaviourType, 9);
    EXPECT_TRUE(data.flags2 & KIND2_FADED_DOWN);
    EXPECT_TRUE(data.flags & MON_DYING);
    EXPECT_EQ(data.fadeTarget, 2048);
    EXPECT_EQ(MonKind_Key802Query(glow, 0), 0x4000000u);
    // While faded it answers with its type word plus 4, 0x806; once it is back, query 1 gives the
    // plain 0x802 again.
    EXPECT_EQ(MonKind_Key802Query(glow, 1), 0x802u + 4);
    // The effect call is what brings the glow back, and it waits for health above zero: nothing
    // changes here at 0, while the same call at 256 undoes the whole fade.
    MonKind_Key802Effect(glow, nullptr);
    EXPECT_TRUE(data.flags2 & KIND2_FADED_DOWN) << "no health yet";
    data.health = 256;
    MonKind_Key802Effect(glow, nullptr);
    EXPECT_FALSE(data.flags2 & KIND2_FADED_DOWN);
    EXPECT_FALSE(data.flags & MON_DYING);
    EXPECT_EQ(data.behaviourType, notice);
    EXPECT_EQ(data.fadeTarget, 0);
    EXPECT_EQ(MonKind_Key802Query(glow, 1), 0x802u);
}

// A glow pulling its prey: the player's pull draws it in; another creature's takes the prey away.
TEST_F(MonsterBuiltinKinds, APullingGlowIsDrawnInByThePlayerAndLetsGoForAnother)
{
    struct Case {
        const char* name;
        bool fromPlayer;
        int32_t state;
    };
    for (const Case c : {Case{"the player pulls", true, MONSTER_STATE_GRABBED},
                         Case{"another creature pulls", false, MONSTER_STATE_WATCH}}) {
        SCOPED_TRACE(c.name);
        Instance* glow = OpenOne(Kind("glow", 0x802));
        MonsterData& data = *Monster_Data(glow);
        Target(glow, 500);
        Enter(glow, MONSTER_STATE_ATTACK);
        // Set by hand, since the pull would otherwise need the attack to run its course. The feed
        // message means something different to a glow that is pulling.
        data.flags2 |= KIND2_PULLING;
        // The only difference between the two rounds is whether the brute is the player.
        if (c.fromPlayer)
            Game_GetTracker()->player = other;
        // The brute is moved to match the 500 in the sense record. The cast is needed because the
        // subtraction is done in int and the position holds 16 bits.
        other->position = {glow->position.x, int16_t(glow->position.y - 500), glow->position.z};
        // Handed straight to the monster's message handling; the process call after it then acts
        // on what was noted.
        Monster_Message(glow, MSG_FEED,
                        State_MakeInstancePoint(other, other->position.x, other->position.y, other->position.z));
        Monster_RunProcess(glow);
        EXPECT_EQ(data.state, c.state);
        Close();
    }
}

TEST_F(MonsterBuiltinKinds, AFlyerDivesFromAboveAndClimbsFromBelow)
{
    Instance* flyer = OpenOne(Kind("flyer", 0x1002, MonsterWriter_Flyer()));
    MonsterData& data = *Monster_Data(flyer);
    EXPECT_EQ(data.spawnValue, 0x3000);
    EXPECT_TRUE(data.flags & MON_FEEDS);
    // The tuning is stored as raw bytes, so it is copied into a zeroed record before its fields
    // are read. The checks below catch a field written at the wrong offset or width.
    FlyerTuning stored = {};
    std::memcpy(&stored, Monster_Attributes(flyer)->kindTuning.get(), FLYER_TUNING_SIZE);
    EXPECT_EQ(stored.diveHeight, 300);
    EXPECT_EQ(stored.attackStep, 10u);
    EXPECT_EQ(stored.diveDistance, 1500);
    EXPECT_EQ(stored.diveLoopSlot, 1);
    Game_GetTracker()->player = other; // the attackable one
    Target(flyer, 2000);
    // 400 above the target, more than the tuning's dive height of 300.
    flyer->position.z = 400;
    Enter(flyer, MONSTER_STATE_PURSUE);
    EXPECT_TRUE(data.flags2 & KIND2_DIVING);
    EXPECT_EQ(data.apiMode, 4);
    // Diving, it turns toward the target (straight ahead, -y) at its running rate.
    const int16_t rates[] = {data.behaviour->turnRates[0], data.behaviour->turnRates[1],
                             data.behaviour->turnRates[2], data.behaviour->turnRates[3]};
    // The turn below is recognised by its size alone, so the running rate must differ from the
    // other three, or using the wrong rate could pass.
    ASSERT_TRUE(rates[2] != rates[0] && rates[2] != rates[1] && rates[2] != rates[3]) << "the writer's rates differ";
    // A quarter turn away from the target: far enough that one frame's turn is limited by the rate
    // and does not simply arrive.
    flyer->rotation.z = 1024;
    Monster_RunProcess(flyer);
    EXPECT_TRUE(data.flags2 & KIND2_DIVING);
    EXPECT_EQ(flyer->rotation.z, 1024 - rates[2]);
    // Cleared so that the next entry has to decide afresh; a leftover flag would look like a dive.
    data.flags2 &= ~KIND2_DIVING;
    // Below the target: no dive, a climb of the pursuit's step.
    other->position.z = 1000;
    // Now 1000 below the target. Entry chooses no dive, and the process raises the flyer by 25 in
    // one call.
    flyer->position.z = 0;
    Enter(flyer, MONSTER_STATE_PURSUE);
    EXPECT_FALSE(data.flags2 & KIND2_DIVING);
    Monster_RunProcess(flyer);
    EXPECT_EQ(flyer->position.z, 25);
}

TEST_F(MonsterBuiltinKinds, TheFlyersHeightNeverOvershoots)
{
    Instance* flyer = OpenOne(Kind("flyer", 0x1002, MonsterWriter_Flyer()));
    struct Case {
        int16_t z;
        int32_t height, step, wanted;
    };
    // Each case moves by at most the step and stops at the height. From 90 a step of 30 would
    // reach 120 but ends at 100; from 5 down it would pass to -25 but ends at 0. At 50 already, it
    // stays.
    const Case cases[] = {{0, 100, 30, 30}, {90, 100, 30, 100}, {100, 0, 30, 70}, {5, 0, 30, 0}, {50, 50, 30, 50}};
    for (const Case& c : cases) {
        flyer->position.z = c.z;
        MonKind_FlyerHeight(flyer, c.height, c.step);
        EXPECT_EQ(flyer->position.z, c.wanted) << c.z << " to " << c.height;
    }
}

// Fed on with 0x4000 of blood and let go before it runs dry: stunned for a minute, then whole again.
TEST_F(MonsterBuiltinKinds, AVillagerFedOnAndLetGoLiesStunnedForAMinute)
{
    Instance* villager = OpenOne(Kind("people", 0x8008));
    MonsterData& data = *Monster_Data(villager);
    EXPECT_EQ(data.spawnValue, 0x4000);
    Game_GetTracker()->player = other;
    Enter(villager, MONSTER_STATE_FEED);
    // The timer holds the drain rate in units of 4096: 0x4000 / 4096 = 4.
    EXPECT_EQ(data.stateTimer, 4u);
    Monster_RunProcess(villager);
    // One frame takes 4 * 4096 * 33 / 5000 = 108, leaving 16276. At that rate the whole value
    // lasts about five seconds.
    EXPECT_EQ(data.spawnValue, 0x4000 - 4 * 4096 * 33 / 5000);
    // Letting go after a single frame leaves nearly all the blood, so the villager is stunned and
    // does not die.
    Instance_Post(villager, MSG_FEED_HOLD, 0);
    Monster_RunProcess(villager);
    EXPECT_EQ(data.state, MONSTER_STATE_STUNNED);
    EXPECT_TRUE(data.flags2 & KIND2_DRAINED);
    // The switch came from inside the process, so the entry of the stunned state is run here by
    // hand, and its flag cleared, before the clock moves.
    Monster_RunEntry(villager);
    data.flags &= ~MON_ENTERING;
    // One second short of the minute the villager is still drained; at 60000 it recovers and its
    // spawn value is filled up again.
    MonsterWorld::SetClocks(59000, 0);
    Monster_RunProcess(villager);
    EXPECT_TRUE(data.flags2 & KIND2_DRAINED);
    MonsterWorld::SetClocks(60000, 0);
    Monster_RunProcess(villager);
    EXPECT_FALSE(data.flags2 & KIND2_DRAINED);
    EXPECT_EQ(data.spawnValue, 0x4000);
}

// A spawn value below one unit still feeds a little and runs dry, with no division by nothing.
TEST_F(MonsterBuiltinKinds, AVillagerWithLittleBloodIsDrainedDry)
{
    Instance* villager = OpenOne(Kind("people", 0x8008));
    MonsterData& data = *Monster_Data(villager);
    Game_GetTracker()->player = other;
    data.spawnValue = 40;
    Enter(villager, MONSTER_STATE_FEED);
    // 40 / 4096 is 0 in whole numbers, so the rate is raised to 1; at 0 the feeding would take
    // nothing and go on without end.
    EXPECT_EQ(data.stateTimer, 1u);
    data.stateTimer = 0; // as a state restored from a save without its entry
    Monster_RunProcess(villager);
    // The process mends a zero rate as well: 4096 * 33 / 5000 = 27 is taken and 13 remain.
    EXPECT_EQ(data.spawnValue, 40 - 4096 * 33 / 5000);
    // The next 27 exceed the 13 left. The value must stop at 0 and not turn negative, and the
    // villager dies. The bound keeps a feeding that never ends from hanging the test.
    for (int32_t i = 0; i < 5 && data.state == MONSTER_STATE_FEED; ++i)
        Monster_RunProcess(villager);
    EXPECT_EQ(data.state, MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(data.spawnValue, 0);
}

TEST_F(MonsterBuiltinKinds, ThePeoplesQueryTellsDeadFrozenStunnedAndWeak)
{
    Instance* villager = OpenOne(Kind("people", 0x8008));
    MonsterData& data = *Monster_Data(villager);
    struct Case {
        const char* what;
        uint32_t flags, flags2;
        int32_t state;
        int16_t health;
        uint32_t answer;
    };
    // The answers are sums of bits: 0x28000000 is the stunned 0x20000000 with the weak 0x8000000,
    // and kneeling gives the weak bit even at full health. Death hides weakness: the dead villager
    // has the same 4096 of health as the stunned one, yet answers 0x40000000 alone.
    const Case cases[] = {
        {"dead", MON_DEAD, 0, MONSTER_STATE_WATCH, 4096, 0x40000000},
        {"frozen", 0, 0, MONSTER_STATE_FROZEN, 8192, 0x12000000},
        {"stunned and weak", MON_STUNNED, 0, MONSTER_STATE_WATCH, 4096, 0x28000000},
        {"kneeling", 0, KIND2_KNEELING, MONSTER_STATE_WATCH, 8192, 0x8000000},
        {"dying is never weak", MON_DYING, 0, MONSTER_STATE_WATCH, 100, 0},
        {"whole", 0, 0, MONSTER_STATE_WATCH, 8192, 0},
    };
    for (const Case& c : cases) {
        // The flags are replaced whole, not added to, so nothing is carried over from the case
        // before.
        data.flags = c.flags;
        data.flags2 = c.flags2;
        data.state = c.state;
        data.health = c.health;
        EXPECT_EQ(MonKind_SharedQuery(villager, 0), c.answer) << c.what;
    }
    // Query 37: never an enemy with the type word's 0x8000 (these people); else the enemy mask's player bit.
    EXPECT_EQ(MonKind_SharedQuery(villager, 37), 0u);
    // The type word is changed in the attributes themselves, so it is put back afterwards and the
    // villager is one of the people again when the world closes.
    Monster_Attributes(villager)->type = 0x2008;
    EXPECT_EQ(MonKind_SharedQuery(villager, 37), 1u) << "hostile while the alarm counter is 0";
    Monster_Attributes(villager)->type = 0x8008;
}

TEST_F(MonsterBuiltinKinds, TheArmedVillagerCarriesTwoKnivesAndReadiesTheSecondToThrow)
{
    Instance* villager = OpenOne(Kind("villager", 0x2008, MonsterWriter_ArmedVillager()), {KnifeObject_Description()});
    MonsterData& data = *Monster_Data(villager);
    const MonsterAttributes* a = Monster_Attributes(villager);
    // The effect segments are counted from 27, so 35 and 36 are entries 8 and 9: the throwing hand
    // and the place of the second knife.
    const int32_t throwing = a->effectSegments[35 - 27], second = a->effectSegments[36 - 27];
    EXPECT_EQ(data.spawnValue, 0x6000);
    EXPECT_NE(data.state, MONSTER_STATE_NONE) << "the people init ran";
    ASSERT_NE(Instance_FindChild(villager, throwing), nullptr);
    ASSERT_NE(Instance_FindChild(villager, second), nullptr);
    Steps(1);
    const MonsterMissile* row = a->missiles.get();
    Instance* thrown = Instance_FindChild(villager, throwing);
    // The launch must send off the very knife held at the throwing segment, not a new one.
    EXPECT_EQ(Monster_LaunchAtTarget(villager, row, other), thrown);
    Instance* left = villager->firstChild;
    ASSERT_NE(left, nullptr);
    // One child is left, so the second knife is the only one that can be readied.
    ASSERT_EQ(left->nextSibling.get(), nullptr);
    Target(villager, 100);
    // Cleared by hand to show that choosing an attack sets it again.
    data.flags &= ~MON_HAS_MISSILE;
    Enter(villager, MONSTER_STATE_CHOOSE_ATTACK);
    EXPECT_EQ(left->parent.get(), villager);
    // The knife stays with the villager and only changes segment, from the second place to the
    // throwing one.
    EXPECT_EQ(left->parentSegment, throwing);
    EXPECT_TRUE(data.flags & MON_HAS_MISSILE);
}

TEST_F(MonsterBuiltinKinds, AnArmedVillagerWithoutItsKnivesWaits)
{
    Instance* villager = OpenOne(Kind("villager", 0x2008, MonsterWriter_ArmedVillager()));
    // Without the knife object the kind's start is put off: the process hook waits for the object,
    // and the state stays at none because the people's init has not run.
    EXPECT_EQ(villager->processHook, FunctionWordOf(Monster_WaitObjectProcess));
    EXPECT_EQ(Monster_Data(villager)->state, MONSTER_STATE_NONE);
}

} // namespace
