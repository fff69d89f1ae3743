#include "characters/monsters/modules/spinning_boss.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/player/character_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "tests/characters/monsters/modules/boss_world_test.h"
#include "tests/support/boss_objects.h"
#include "world/character_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t TYPE5 = PLAN_MARKER_SKIPPED;
constexpr uint32_t PLAYER_TYPE = 0x1; // what the boss's senses take for the player

// The boss at the origin and the stand-in where the marker is, unless said.
class SpinningBoss : public BossWorldTest {
protected:
    void Open(const SpinBossTuningRecord& tuning = {},
              std::vector<LevelPlannerMarker> markers = {{0, -1200, 0, TYPE5 | 1}}, int16_t playerX = 0,
              int16_t playerY = -1200)
    {
        OpenBoss(SpinBossObject_Description(tuning), StandIn(PLAYER_TYPE), markers, playerX, playerY);
        ASSERT_NE(SpinBoss_State(boss), nullptr) << lines;
    }
};

TEST_F(SpinningBoss, ItsOverlayRowOverridesItsStatesAndRefusesTheReactions)
{
    Open();
    ExpectOverrides({
        {MONSTER_STATE_PURSUE, false, true},
        {MONSTER_STATE_CHOOSE_ATTACK, false, true},
        {MONSTER_STATE_WATCH, true, true},
        {MONSTER_STATE_SPLASH, true, true},
        {MONSTER_STATE_MISSILE, true, true},
        {MONSTER_STATE_ATTACK, true, true},
        {MONSTER_STATE_DEAD, true, true},
        {MONSTER_STATE_HIT, true, false},
        {MONSTER_STATE_LIFTED, true, false},
        {MONSTER_STATE_STUNNED, true, false},
    });
    const MonsterStateRow* generic = Monster_GenericStates();
    EXPECT_EQ(MonKind_FindState(boss, MONSTER_STATE_WANDER), &generic[MONSTER_STATE_WANDER]);
    EXPECT_EQ(Instance_Query(boss, QUERY_STATUS), 0u);
    EXPECT_EQ(State(), MONSTER_STATE_WATCH);

    // Knocked, lifted or stunned, it is back where it was at once; and back on its spot.
    for (int32_t state : {MONSTER_STATE_HIT, MONSTER_STATE_LIFTED, MONSTER_STATE_STUNNED}) {
        SCOPED_TRACE(state);
        Monster_SwitchStateNow(boss, state);
        EXPECT_EQ(State(), MONSTER_STATE_WATCH);
    }
    boss->position.x += 500;
    Steps(1);
    EXPECT_EQ(boss->position.x, 0);
}

// Wherever the marker lies, the spin sweeps a full turn before the limb may stop over it.
TEST_F(SpinningBoss, ALingerBesideAMarkerStartsASpinThatSweepsAFullTurnThenStrikes)
{
    struct Case {
        const char* name;
        int16_t x, y;
        SpinBossTuningRecord tuning;
    };
    SpinBossTuningRecord still;
    still.startSpeed = 0;
    still.acceleration = 0; // a spin of no speed would never end
    const Case cases[] = {
        {"ahead", 0, -1200, {}},
        {"behind", 0, 1200, {}},
        {"aside", 1200, 0, {}},
        {"no start speed or acceleration", -1200, 0, still},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.tuning, {{c.x, c.y, 0, TYPE5 | 1}}, c.x, c.y);
        const auto spin = Until(MONSTER_STATE_CHOOSE_ATTACK);
        ASSERT_TRUE(spin);
        EXPECT_GE(*spin, c.tuning.linger);
        ASSERT_TRUE(Until(MONSTER_STATE_ATTACK, 20000)) << "the spin never ended";
        EXPECT_GT(SpinBoss_State(boss)->turned, SPIN_BOSS_FULL_TURN);
        ASSERT_TRUE(Until(MONSTER_STATE_WATCH));
        EXPECT_EQ(SpinBoss_State(boss)->phase, SPIN_NONE);
        EXPECT_EQ(boss->position.x, 0);
        EXPECT_EQ(boss->position.y, 0);
        TearDown();
    }
}

TEST_F(SpinningBoss, APlayerHoppingBetweenMarkersOrWithoutMarkersIsNeverSpunAt)
{
    SpinBossTuningRecord tuning;
    tuning.facing = 30000; // no missile in the way
    Open(tuning, {{-600, -1200, 0, TYPE5 | 1}, {600, -1200, 0, TYPE5 | 2}}, -600, -1200);
    for (int32_t hop = 0; hop < 20; ++hop) {
        player->position.x = int16_t(hop % 2 ? 600 : -600);
        Steps(20); // less than the linger each time
        ASSERT_NE(State(), MONSTER_STATE_CHOOSE_ATTACK) << hop;
    }
    TearDown();
    Open(tuning, {}, 0, -1200); // no type-5 marker at all
    Steps(200);
    EXPECT_EQ(State(), MONSTER_STATE_WATCH);
}

TEST_F(SpinningBoss, FacingThePlayerLongEnoughThrowsItsMissileAndGoesBackToWatching)
{
    SpinBossTuningRecord tuning;
    tuning.linger = 30000;
    tuning.facingLimit = 2048;
    tuning.facing = 10;
    Open(tuning);
    ASSERT_TRUE(Until(MONSTER_STATE_MISSILE));
    EXPECT_TRUE(Until(MONSTER_STATE_WATCH));
}

// A player who keeps slipping in and out of its facing limit is shot at all the same: the facing
// time runs from the last missile or shift, not from the last frame it faced them. The player
// steps aside (the twist leads the yaw, untwisted no more), back past where they stood (the two
// meet again, but short of the player by more than the limit) and back to the spot (in the limit)
// for two frames, over and over.
TEST_F(SpinningBoss, APlayerWhoseFacingFlickersIsStillShotAt)
{
    SpinBossTuningRecord tuning;
    tuning.linger = 30000; // no spin in the way
    tuning.facingLimit = 20;
    tuning.facing = 30;
    Open(tuning);
    const MathVector start = player->position;
    const int32_t yaw = boss->rotation.z;
    // The point 1200 off whose twist goal lies off the boss's yaw by this much.
    const auto goalOff = [&](const MathVector& p) {
        return Math_AngleDiff(yaw, (Math_HeadingTo(&boss->position, &p) - 1024) & 0xFFF);
    };
    const auto at = [&](int32_t off) {
        for (double turn = -2048; turn < 2048; turn += 0.25) {
            const double a = turn * 2 * 3.14159265358979 / 4096, c = std::cos(a), s = std::sin(a);
            const MathVector p{int16_t(std::lround(start.x * c - start.y * s)),
                               int16_t(std::lround(start.x * s + start.y * c)), start.z};
            if (goalOff(p) == off)
                return p;
        }
        ADD_FAILURE() << "no point " << off << " off";
        return start;
    };
    const MathVector spot = at(0), aside = at(300), back = at(-50);
    const MathVector pattern[] = {aside, back, spot, spot};
    bool wasFacing = false, wasNot = false;
    std::optional<int32_t> shot;
    for (int32_t frame = 0; frame < 400 && !shot; ++frame) {
        player->position = pattern[frame % 4];
        Steps(1);
        const bool facing = Data().flags2 & SPIN_BOSS_FACING;
        wasFacing = wasFacing || facing;
        wasNot = wasNot || (!facing && frame % 4 == 1);
        if (State() == MONSTER_STATE_MISSILE)
            shot = frame;
    }
    EXPECT_TRUE(wasFacing && wasNot) << "the facing flickered";
    ASSERT_TRUE(shot) << "never shot at";
    EXPECT_GE(*shot, tuning.facing);
}

TEST_F(SpinningBoss, GlyphsOnlyMakeItGrowlOnceInTheCooldownAndOrderZeroDefeatsIt)
{
    Open();
    SpinBossState* spin = SpinBoss_State(boss);
    Instance_Post(boss, MsgGlyphCast(3), 0);
    const uint32_t cooldown = spin->growlEnd;
    EXPECT_NE(cooldown, 0u);
    EXPECT_EQ(State_QueuePeek(&Monster_Data(boss)->queue), nullptr); // not queued
    Steps(10);
    Instance_Post(boss, MsgGlyphCast(4), 0);
    EXPECT_EQ(spin->growlEnd, cooldown); // within 4950 ms: silent

    Instance_Post(boss, MSG_BOSS_ORDER, 0);
    EXPECT_EQ(State(), MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(Monster_Data(boss)->damageKind, 32);
    EXPECT_TRUE(Until(MONSTER_STATE_DEAD, 600));
}

} // namespace
