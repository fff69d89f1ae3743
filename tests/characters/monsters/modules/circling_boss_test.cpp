#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/circling_boss.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/player/character_state.h"
#include "characters/player/player.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/ronin_skinner_area.h"
#include "world/character_calls.h"

#include "engine/level/query_ids.h"
#include "tests/characters/monsters/modules/boss_world_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t MON2_NO_OBSTACLE_PROBE = 0x20000000;
constexpr int16_t RADIUS = 500;

class CirclingBoss : public BossWorldTest {
protected:
    // The boss at the origin and the player's stand-in beside it.
    void Open(const RoninTuningRecord& tuning = {}, std::vector<LevelPlannerMarker> markers = {},
              const std::function<void(ObjectDescription&)>& edit = nullptr)
    {
        ObjectDescription object = RoninBossObject_Description(tuning);
        if (edit)
            edit(object);
        OpenWorld(object, {"roninbss", {}, 0, 0, 0}, {"brute", {}, 600, 0, 0}, markers);
    }
    RoninBossState& State() { return *RoninBoss_State(boss); }
};

TEST_F(CirclingBoss, TheOverlayRowBindsItAndItsBirthLeavesItDormantInItsOwnUnit)
{
    Open();
    EXPECT_EQ(Monster_KindTable(boss->object.get())->init, FunctionWordOf(RoninBoss_Init));
    EXPECT_EQ(Data().state, MONSTER_STATE_WATCH);
    EXPECT_EQ(Data().units[0], boss->currentUnit);
    EXPECT_EQ(Data().units[1], 0);
    EXPECT_TRUE(Data().flags2 & MON2_NO_OBSTACLE_PROBE);
    EXPECT_TRUE(boss->flags2 & 0x4);
    EXPECT_TRUE(g_player.statusBits & (1u << 15)) << "the boss music is on while it exists";
    EXPECT_EQ(Data().fadeTarget, 0) << "born in the material plane";
    Steps(5);
    EXPECT_EQ(Data().state, MONSTER_STATE_WATCH) << "dormant until the scripts wake it";
}

// Entries that refuse or redirect, by what the boss is.
TEST_F(CirclingBoss, StatesAsATable)
{
    struct Row {
        const char* what;
        uint32_t modes;
        bool scripted;
        int32_t from, enter, expected;
    };
    const Row rows[] = {
        {"dormant: no hunt", 0, false, MONSTER_STATE_WATCH, MONSTER_STATE_PURSUE, MONSTER_STATE_WATCH},
        {"dormant: no patrol", 0, false, MONSTER_STATE_WATCH, MONSTER_STATE_WANDER, MONSTER_STATE_WATCH},
        {"dormant: no flinch", 0, false, MONSTER_STATE_WATCH, MONSTER_STATE_HIT, MONSTER_STATE_WATCH},
        {"dormant: no lift", 0, false, MONSTER_STATE_WATCH, MONSTER_STATE_LIFTED, MONSTER_STATE_WATCH},
        {"awake: hunts", RONIN_AWAKE, false, MONSTER_STATE_WATCH, MONSTER_STATE_PURSUE, MONSTER_STATE_PURSUE},
        {"awake: patrols", RONIN_AWAKE, false, MONSTER_STATE_WATCH, MONSTER_STATE_WANDER, MONSTER_STATE_WANDER},
        {"awake: flinches", RONIN_AWAKE, false, MONSTER_STATE_PURSUE, MONSTER_STATE_HIT, MONSTER_STATE_HIT},
        {"sent to the partner: the flinch goes on hunting", RONIN_AWAKE | RONIN_TO_PARTNER, false,
         MONSTER_STATE_WANDER, MONSTER_STATE_HIT, MONSTER_STATE_PURSUE},
        {"notice refused", RONIN_AWAKE, false, MONSTER_STATE_WANDER, MONSTER_STATE_NOTICE_CLOSE,
         MONSTER_STATE_WANDER},
        {"call refused", RONIN_AWAKE, false, MONSTER_STATE_WANDER, MONSTER_STATE_CALL, MONSTER_STATE_WANDER},
        {"stun refused", RONIN_AWAKE, false, MONSTER_STATE_PURSUE, MONSTER_STATE_STUNNED, MONSTER_STATE_PURSUE},
        {"scripted fall settles and watches", RONIN_AWAKE, true, MONSTER_STATE_PURSUE, MONSTER_STATE_FALL,
         MONSTER_STATE_WATCH},
        {"fall", RONIN_AWAKE, false, MONSTER_STATE_PURSUE, MONSTER_STATE_FALL, MONSTER_STATE_FALL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open();
        Data().flags2 = (Data().flags2 & ~0xFFFFu) | row.modes;
        Enter(row.from);
        if (row.scripted)
            Data().flags |= MON_SCRIPTED;
        Enter(row.enter);
        EXPECT_EQ(Data().state, row.expected);
        TearDown();
    }
}

TEST_F(CirclingBoss, TheScriptsOrdersAndTheAwakening)
{
    struct Row {
        uint32_t order;
        uint32_t modes;
        int32_t state;
    };
    const Row rows[] = {
        {1, RONIN_GESTURE, MONSTER_STATE_WATCH},
        {2, RONIN_AWAKENING, MONSTER_STATE_WATCH},
        {3, RONIN_TO_PARTNER, MONSTER_STATE_WATCH}, // not acting: the hunt's entry refuses
        {4, RONIN_AWAKE, MONSTER_STATE_WATCH},
        {5, RONIN_SPECTRAL, MONSTER_STATE_WATCH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.order);
        Open();
        Post(MSG_BOSS_ORDER, row.order);
        EXPECT_EQ(Data().flags2 & 0xFFFF, row.modes);
        EXPECT_EQ(Data().state, row.state);
        if (row.order == 4) {
            EXPECT_EQ(Data().units[0], 0) << "woken: it hunts anywhere";
        }
        TearDown();
    }

    // Order 2 plays kind slots 6 and 7 to their ends, then the boss is awake and patrols.
    Open();
    Post(MSG_BOSS_ORDER, 2);
    Steps(60);
    EXPECT_TRUE(Data().flags2 & RONIN_AWAKE);
    EXPECT_EQ(Data().units[0], 0);
    EXPECT_NE(Data().state, MONSTER_STATE_WATCH);

    // Order 0 is the defeat: the fatal hit with the sunlight's damage kind.
    Post(MSG_BOSS_ORDER, 0);
    EXPECT_EQ(Data().state, MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(Data().damageKind, 32);
}

TEST_F(CirclingBoss, QueriesAndTheSavedAwakeBit)
{
    Open();
    EXPECT_EQ(Instance_Query(boss, QUERY_STATUS), 0x40000000u);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS), 0u);
    Post(MSG_BOSS_ORDER, 4);
    EXPECT_EQ(Instance_Query(boss, QUERY_STATUS), 0x1000000u);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS), 1u);
    const auto* saved = HostPointerOf<const StateDataRef>(Instance_Query(boss, QUERY_SAVE_DATA));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size, 4);
    EXPECT_EQ(*static_cast<const uint32_t*>(saved->pointer.get()), RONIN_AWAKE);

    // A boss restored awake keeps only the awake and partner bits and hunts anywhere at once.
    Open();
    static uint32_t word = RONIN_AWAKE | RONIN_TO_PARTNER | RONIN_CIRCLING | RONIN_RIBBON;
    Post(MSG_RESTORE_DATA, State_MakeDataRef(sizeof(word), &word));
    EXPECT_EQ(Data().flags2 & 0xFFFF, RONIN_AWAKE | RONIN_TO_PARTNER);
    EXPECT_EQ(Data().units[0], 0);
    // A record shorter than the word is not read.
    Open();
    Post(MSG_RESTORE_DATA, State_MakeDataRef(2, &word));
    EXPECT_FALSE(Data().flags2 & RONIN_AWAKE);
}

TEST_F(CirclingBoss, BlowsCountOncePerCooldownAndOnlyAWholeBladeFinish)
{
    Open();
    MonsterWorld::SetClocks(10000, 0);
    const auto impact = [&] { return State_MakeImpact(player, boss, 0x1000, 0, 0); };
    Post(MSG_IMPACT, impact());
    Post(MSG_BLADE_IMPACT, impact());
    EXPECT_EQ(QueueCount(Data().queue, MSG_IMPACT) + QueueCount(Data().queue, MSG_BLADE_IMPACT), 1);
    MonsterWorld::SetClocks(10000 + 4951, 0);
    Post(MSG_THROWN_IMPACT, impact());
    EXPECT_EQ(QueueCount(Data().queue, MSG_THROWN_IMPACT), 1) << "the cooldown is over";
    MonsterWorld::SetClocks(30000, 0);
    Post(MSG_BLADE_FINISH, 100);
    EXPECT_EQ(QueueCount(Data().queue, MSG_BLADE_IMPACT), 0) << "only 4096 counts";
    Post(MSG_BLADE_FINISH, 4096);
    EXPECT_EQ(QueueCount(Data().queue, MSG_BLADE_IMPACT), 1);
}

// The boss set on a circle of RADIUS round the origin at angle a (radians).
void PlaceOnCircle(Instance* instance, double a)
{
    instance->position = {int16_t(std::lround(RADIUS * std::cos(a))), int16_t(std::lround(RADIUS * std::sin(a))), 0};
}

// The step along the circle (radians) that the circle counts as going the right way.
double RightWayStep(double step)
{
    const MathVector centre{0, 0, 0};
    const MathVector a{RADIUS, 0, 0};
    const MathVector b{int16_t(std::lround(RADIUS * std::cos(step))), int16_t(std::lround(RADIUS * std::sin(step))), 0};
    return Math_AngleDiff(Math_HeadingTo(&centre, &a), Math_HeadingTo(&centre, &b)) < 0 ? step : -step;
}

// The circle run frame by frame with the boss carried round it; the result of the frame it ended
// and that frame's number.
std::pair<int32_t, int32_t> RunCircle(Instance* boss, double step, int32_t frames)
{
    const MathVector centre{0, 0, 0};
    PlaceOnCircle(boss, 0);
    RoninBoss_StartCircle(boss, &centre);
    uint32_t clock = 1000;
    double angle = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        MonsterWorld::SetClocks(clock, 0);
        const int32_t result = RoninBoss_Circle(boss);
        if (result != RONIN_CIRCLE_RUNNING)
            return {result, frame};
        if (RoninBoss_State(boss)->step == 2) {
            angle += step;
            PlaceOnCircle(boss, angle);
        }
        clock += 33;
    }
    return {RONIN_CIRCLE_RUNNING, frames};
}

TEST_F(CirclingBoss, CirclingTheWrongWayEndsAtTheTimeLimitWithoutAWrappedImpact)
{
    RoninTuningRecord tuning;
    tuning.circleFrames = 400;
    tuning.circleTurnRate = 4096; // faces sideways at once
    Open(tuning);
    const double step = 2 * M_PI * 240 / 4096; // 240 of heading a frame
    // The wrong way gathers 240 x 400 = 96000: an s16 sum would wrap past 32767 and read as a full circle.
    const auto [wrong, wrongFrame] = RunCircle(boss, -RightWayStep(step), 1000);
    EXPECT_EQ(wrong, RONIN_CIRCLE_ENDED);
    EXPECT_GE(wrongFrame, 400) << "it ran to the time limit";
    EXPECT_LE(wrongFrame, 403);
    EXPECT_EQ(State().circleAngle, INT16_MAX) << "saturated";
}

TEST_F(CirclingBoss, AClosedCircleStrikesOnlyAPlayerInsideIt)
{
    for (const int16_t away : {int16_t(0), int16_t(300), int16_t(360), int16_t(450)}) {
        SCOPED_TRACE(away);
        RoninTuningRecord tuning;
        tuning.circleTurnRate = 4096;
        Open(tuning);
        Post(MSG_BOSS_ORDER, 4);
        Enter(MONSTER_STATE_CHOOSE_ATTACK);
        const MathVector centre{0, 0, 0};
        PlaceOnCircle(boss, 0);
        RoninBoss_StartCircle(boss, &centre);
        Data().flags2 |= RONIN_CIRCLING;
        player->position = {away, 0, 0};
        State_QueueClear(&Monster_Data(player)->queue);
        // Carried the right way round a little more than a full turn.
        const double step = RightWayStep(2 * M_PI / 40);
        bool closed = false;
        testing::internal::CaptureStdout();
        for (int32_t frame = 0; frame < 60 && !closed; ++frame) {
            Monster_RunProcess(boss);
            closed = State().step >= 3;
            if (State().step == 2)
                PlaceOnCircle(boss, step * frame);
        }
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(closed);
        EXPECT_EQ(QueueCount(Monster_Data(player)->queue, MSG_IMPACT), away < 340 ? 1 : 0) << "approximate distances";
        TearDown();
    }
}

// Sent to its partner, it circles it; the closed circle leaves the turn in the partner's spare
// word and clears the partner object's flag, and the frame after, the flag set again, the boss
// is done with the partner.
TEST_F(CirclingBoss, AClosedCircleAtThePartnerHandsItTheTurnAndEndsThePartnerRun)
{
    constexpr uint32_t PARTNER_FLAG = 0x4000000;
    RoninTuningRecord tuning;
    tuning.circleTurnRate = 4096;
    tuning.partnerDistance = RADIUS + 100;
    tuning.partner = "brute___"; // object names are padded to 8
    Open(tuning);
    Monster_SwitchState(player, MONSTER_STATE_INERT);
    player->position = {0, 0, 0};
    PlaceOnCircle(boss, 0);
    Post(MSG_BOSS_ORDER, 4);
    Post(MSG_BOSS_ORDER, 3);
    ASSERT_EQ(Data().state, MONSTER_STATE_PURSUE);
    const double step = RightWayStep(2 * M_PI / 40);
    bool closed = false;
    testing::internal::CaptureStdout();
    for (int32_t frame = 0; frame < 80 && !closed; ++frame) {
        Monster_RunProcess(boss);
        closed = Data().flags2 & RONIN_PARTNER_DONE;
        if (!closed && (Data().flags2 & RONIN_AT_PARTNER) && State().step == 2)
            PlaceOnCircle(boss, step * frame);
    }
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_LE(State().circleAngle, -4096);
    EXPECT_EQ(player->collision.address, uint32_t(int32_t(State().circleAngle)));
    EXPECT_FALSE(player->object->flags & PARTNER_FLAG);
    EXPECT_FALSE(Data().flags2 & (RONIN_AT_PARTNER | RONIN_PARTNER_GOAL));
    testing::internal::CaptureStdout();
    Monster_RunProcess(boss);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(player->object->flags & PARTNER_FLAG);
    EXPECT_FALSE(Data().flags2 & (RONIN_PARTNER_DONE | RONIN_TO_PARTNER)) << "back to the hunt";
}

// The hunt hands the target to the close attack by the target record's distance, the one the
// close attack reads: a player standing at the edge of the range, a little nearer by the
// positions than by the record, is closed in on instead of passed back and forth.
TEST_F(CirclingBoss, TheHuntHandsOverToTheCloseAttackByTheTargetRecordsDistance)
{
    struct Row {
        int16_t recorded;
        int32_t expected;
    };
    const Row rows[] = {{608, MONSTER_STATE_PURSUE}, {590, MONSTER_STATE_CHOOSE_ATTACK}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.recorded);
        Open();
        Monster_SwitchState(player, MONSTER_STATE_INERT);
        Post(MSG_BOSS_ORDER, 4);
        Enter(MONSTER_STATE_PURSUE);
        ASSERT_EQ(Boss_AttackRange(Data()), 600);
        boss->position = {0, 0, 0};
        player->position = {595, 0, 0};
        SenseRecord* record = Sense_Force(boss, player);
        ASSERT_NE(record, nullptr);
        record->distance = row.recorded;
        Data().target = record;
        testing::internal::CaptureStdout();
        Monster_RunProcess(boss);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Data().state, row.expected);
        TearDown();
    }
}

TEST_F(CirclingBoss, ATuningRecordRunningPastTheObjectIsNotRead)
{
    // The record's start at the data block's end: its 44 bytes run past the module head that ends
    // the object.
    Open({}, {}, [](ObjectDescription& object) {
        MonsterAttributesDescription attributes;
        attributes.kindTuning = RoninTuning_Bytes({});
        attributes.kindSlots = RoninBoss_KindSlots();
        MonsterDataImage image = MonsterWriter_Build(attributes);
        image.SetPointer(MONSTER_ATTR_KIND_TUNING, uint32_t(image.bytes.size() - 8));
        MonsterWriter_Apply(object, image);
    });
    EXPECT_EQ(Module_Tuning(boss, sizeof(RoninBossTuning)), nullptr);
    EXPECT_NE(Module_Tuning(boss, 8), nullptr) << "what lies inside is there";
    Post(MSG_BOSS_ORDER, 4);
    Steps(10);
    EXPECT_EQ(Data().state, MONSTER_STATE_WATCH) << "without tuning the dormant state does nothing";
}

} // namespace
