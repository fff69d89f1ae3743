#include "characters/monsters/modules/vael.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/character_state.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "render/effects/fx_records.h"
#include "tests/characters/monsters/modules/boss_world_test.h"
#include "tests/support/boss_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int16_t MARKER_X = 2000;

// The boss at the origin and the stand-in for the player in front of it, with the boss's markers.
class Vael : public BossWorldTest {
protected:
    void Open(const VaelObjectOptions& options = {}, std::vector<LevelPlannerMarker> markers = {{MARKER_X, 0, 0, 1}},
              int16_t playerY = -1200)
    {
        OpenBoss(VaelObject_Description(options), StandIn(), markers, 0, playerY);
        ASSERT_NE(Vael_State(boss), nullptr) << lines;
    }
    uint32_t Mode() const { return Monster_Data(boss)->flags2; }
    void Order(uint32_t order) { Instance_Post(boss, MSG_BOSS_ORDER, order); }
    void Blade() { Instance_Post(boss, MSG_BLADE_IMPACT, 0); }
    // The data of the last queued message of that id to the player, if any.
    std::optional<uint32_t> PlayerGot(uint32_t id)
    {
        std::optional<uint32_t> found;
        MessageQueue* queue = &Monster_Data(player)->queue;
        while (const Message* message = State_QueueTake(queue))
            if (message->id == id)
                found = message->data;
        return found;
    }
};

TEST_F(Vael, ItsOverlayRowOverridesItsSevenStatesAndLeavesTheOthersGeneric)
{
    Open();
    ExpectOverrides({
        {MONSTER_STATE_PURSUE, true, true},
        {MONSTER_STATE_CHOOSE_ATTACK, true, true},
        {MONSTER_STATE_WATCH, true, true},
        {MONSTER_STATE_ATTACK, true, true},
        {MONSTER_STATE_HIT, true, true},
        {MONSTER_STATE_CALL, true, false},
        {MONSTER_STATE_NOTICE_CLOSE, true, false},
    });
    const MonsterStateRow* generic = Monster_GenericStates();
    for (int32_t state : {MONSTER_STATE_FALL, MONSTER_STATE_WANDER, MONSTER_STATE_STUNNED, MONSTER_STATE_DEAD})
        EXPECT_EQ(MonKind_FindState(boss, state), &generic[state]);
    EXPECT_EQ(Instance_Query(boss, QUERY_STATUS), 0x1000000u);
}

TEST_F(Vael, ARoundVanishesReappearsAtTheFarthestMarkerChargesStrikesAndVanishesAgain)
{
    Open({}, {{MARKER_X, 0, 0, 1}, {-3000, 0, 0, 2}, {0, 9000, 0, 5}}); // code 5 is a later stage's
    ASSERT_TRUE(Until(MONSTER_STATE_PURSUE));
    Steps(4);
    EXPECT_GT(boss->fade, 0); // fading out
    ASSERT_TRUE(Until(MONSTER_STATE_CHOOSE_ATTACK));
    EXPECT_EQ(boss->position.x, -3000); // the farthest of codes 1-4 from the player
    EXPECT_EQ(boss->position.y, 0);
    EXPECT_EQ(boss->fade, 0);
    EXPECT_FALSE(boss->flags2 & 0x20000000u);
    // Charge time index n + hurts = 1: 30 frames.
    const auto charge = Until(MONSTER_STATE_ATTACK);
    ASSERT_TRUE(charge);
    EXPECT_GE(*charge, 28);
    EXPECT_FALSE(Mode() & VAEL_CLOSE); // the player stands beyond the close distance
}

TEST_F(Vael, BladeHitsCountOnlyWhileChargingOrStriking)
{
    VaelObjectOptions options;
    options.tuning.hurts = 2;
    Open(options);
    ASSERT_TRUE(Until(MONSTER_STATE_PURSUE));
    Blade();                            // outside 13 and 6: ignored
    Instance_Post(boss, MSG_STUN, 500); // not the boss's: queued for the drain
    EXPECT_NE(State_QueuePeek(&Monster_Data(boss)->queue), nullptr);
    Steps(1);
    EXPECT_EQ(State(), MONSTER_STATE_PURSUE);
    EXPECT_EQ(Vael_State(boss)->hurts, 0);

    ASSERT_TRUE(Until(MONSTER_STATE_CHOOSE_ATTACK));
    Blade();
    EXPECT_EQ(State(), MONSTER_STATE_HIT); // at once
    EXPECT_EQ(Vael_State(boss)->hurts, 1);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS), 2u); // hurt, waiting for order 1
    ASSERT_TRUE(Until(MONSTER_STATE_WATCH));
    Steps(20);
    EXPECT_EQ(State(), MONSTER_STATE_WATCH); // it waits hidden for the scripts

    Order(VAEL_ORDER_NEXT_STAGE);
    EXPECT_EQ(Vael_State(boss)->stage, 1);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS), 0u);
    Order(VAEL_ORDER_NEXT_STAGE); // no hurt pending: the stage stays
    EXPECT_EQ(Vael_State(boss)->stage, 1);
}

TEST_F(Vael, TheLastHurtDefeatsItAndOrderZeroFadesItOutAndRemovesIt)
{
    Open();
    ASSERT_TRUE(Until(MONSTER_STATE_CHOOSE_ATTACK));
    Blade();
    EXPECT_EQ(State(), MONSTER_STATE_HIT);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS), 1u); // defeated, not merely hurt
    ASSERT_TRUE(Until(MONSTER_STATE_WATCH));
    Steps(30);
    EXPECT_EQ(State(), MONSTER_STATE_WATCH);

    const int32_t id = boss->id;
    Order(VAEL_ORDER_LEAVE);
    for (int32_t i = 0; i < 60 && Instance_FindById(id); ++i)
        world->Step(33);
    EXPECT_EQ(Instance_FindById(id), nullptr);
}

// A far strike whose bolt connects resets the strike timer to strike - flight frames from now;
// with a flight longer than the strike that lies in the past, and the stun and the motor it
// gives stay 0 instead of wrapping to huge values.
TEST_F(Vael, AFarBoltConnectionWithAFlightLongerThanTheStrikeStunsForNoTime)
{
    VaelObjectOptions options;
    options.tuning.strike = 3;
    options.tuning.arcFlight = 10;
    options.tuning.closeDistance = 100;
    options.tuning.boltLength = 4000;
    options.tuning.charges = {2, 2, 2};
    Open(options, {{-600, -1200, 0, 1}}, -1200);
    ASSERT_TRUE(Until(MONSTER_STATE_ATTACK)) << State() << " phase " << Vael_State(boss)->teleportPhase;
    EXPECT_FALSE(Mode() & VAEL_CLOSE);
    std::optional<uint32_t> stun;
    for (int32_t i = 0; i < 40 && !stun; ++i) {
        Steps(1);
        stun = PlayerGot(MSG_STUN_OTHER);
    }
    ASSERT_TRUE(stun) << "the bolt never reached the player";
    EXPECT_EQ(*stun, 0u);
    EXPECT_TRUE(Mode() & VAEL_TARGET_MOVES); // the connection's mark
}

// Hostile tunings: no charge time and no flight time divide by nothing; charge rows that the
// record does not hold and attack indexes the combat record does not have are refused.
TEST_F(Vael, ZeroTimesAShortRecordAndMissingAttackIndexesAreBounded)
{
    struct Case {
        const char* name;
        std::vector<int16_t> charges;
        int16_t arcFlight;
        std::vector<int8_t> attacks;
    };
    const Case cases[] = {
        {"zero charge and flight", {0, 0, 0}, 0, {0, 1, 2, 3, 4}},
        {"no charge rows", {}, 5, {0, 1, 2, 3, 4}},
        {"one attack index", {10, 10, 10}, 5, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaelObjectOptions options;
        options.tuning.charges = c.charges;
        options.tuning.arcFlight = c.arcFlight;
        options.tuning.closeDistance = 0; // far mode even at no distance
        options.attacks = c.attacks;
        Open(options, {{0, 0, 0, 1}}, 0); // the player where the boss reappears: the aim is its own segment
        ASSERT_TRUE(Until(MONSTER_STATE_CHOOSE_ATTACK));
        if (!c.charges.empty() && c.charges[0] == 0) {
            // No charge time: the halo takes its end size at once.
            Steps(1);
            ASSERT_NE(Vael_State(boss)->halo, nullptr);
            EXPECT_EQ(Vael_State(boss)->halo->radius, 64);
        }
        ASSERT_TRUE(Until(MONSTER_STATE_ATTACK));
        EXPECT_TRUE(Until(MONSTER_STATE_PURSUE)) << "the strike ends by its timer";
        TearDown();
    }
}

TEST_F(Vael, TheOrdersOfTheScriptsWithoutAChildOrWithAGoneTargetDoNothing)
{
    Open();
    ASSERT_TRUE(Until(MONSTER_STATE_PURSUE));
    Order(VAEL_ORDER_GIVE_OBJECT); // nobody to give it to
    Instance_Post(boss, MSG_ATTACK_ORDER, uint32_t(player->id));
    EXPECT_EQ(State(), MONSTER_STATE_ATTACK);
    EXPECT_EQ(Vael_StrikeTarget(boss), player);
    // The target leaves and its slot is taken again: the boss no longer sees it.
    player->serial += 1000;
    EXPECT_EQ(Vael_StrikeTarget(boss), nullptr);
    Steps(10);
    Instance_Post(boss, MSG_ATTACK_ORDER, 0);
    EXPECT_TRUE(Until(MONSTER_STATE_WATCH));
}

} // namespace
