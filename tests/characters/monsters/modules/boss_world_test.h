// The gtest fixture of the boss module tests: a monster world of the boss at the origin and a
// still monster that stands in for the player, with the unit's markers, run frame by frame with
// the standing entry points' lines kept out of the output.
#pragma once

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_states.h"
#include "engine/core/game_tracker.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BossWorldTest : public testing::Test {
protected:
    // The stand-in's object "brute" with this type word.
    static ObjectDescription StandIn(uint32_t typeWord = 0x2)
    {
        MonsterObjectOptions options;
        options.attributes.typeWord = typeWord;
        return MonsterObject_Description(options);
    }
    // Both born; the stand-in is inert and the tracker's player.
    void OpenBoss(const ObjectDescription& bossObject, const ObjectDescription& standIn,
                  const std::vector<LevelPlannerMarker>& markers, int16_t playerX, int16_t playerY)
    {
        testing::internal::CaptureStdout();
        LevelDescription unit;
        unit.plannerMarkers = markers;
        world = std::make_unique<MonsterWorld>(
            std::vector<ObjectDescription>{bossObject, standIn},
            std::vector<MonsterIntro>{{bossObject.name, {}, 0, 0, 0}, {standIn.name, {}, playerX, playerY, 0}},
            "monsters", unit);
        boss = world->Birth(0);
        player = world->Birth(1);
        lines = testing::internal::GetCapturedStdout();
        ASSERT_NE(Monster_Data(boss), nullptr) << lines;
        ASSERT_NE(Monster_Data(player), nullptr) << lines;
        Monster_SwitchState(player, MONSTER_STATE_INERT); // it only stands there
        Game_GetTracker()->player = player;
    }
    void TearDown() override
    {
        Game_GetTracker()->player = nullptr;
        world.reset();
    }
    // Frames of 33 ms, ending early once the boss is gone.
    void Steps(int32_t frames)
    {
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < frames && Monster_Data(boss); ++i)
            world->Step(33);
        testing::internal::GetCapturedStdout();
    }
    int32_t State() const { return Monster_Data(boss)->state; }
    // The boss's override rows: each state its own pair, with or without an entry and a process.
    struct OverrideRow {
        int32_t state;
        bool entry, process;
    };
    void ExpectOverrides(const std::vector<OverrideRow>& rows) const
    {
        const MonsterStateRow* generic = Monster_GenericStates();
        for (const OverrideRow& row : rows) {
            SCOPED_TRACE(row.state);
            const MonsterStateRow* found = MonKind_FindState(boss, row.state);
            EXPECT_NE(found, &generic[row.state]);
            EXPECT_EQ(found->entry != 0, row.entry);
            EXPECT_EQ(found->process != 0, row.process);
        }
    }
    // Frames until the boss is in the state, or nothing within the bound.
    std::optional<int32_t> Until(int32_t state, int32_t bound = 400)
    {
        for (int32_t i = 0; i < bound; ++i) {
            if (State() == state)
                return i;
            Steps(1);
        }
        return std::nullopt;
    }

    std::unique_ptr<MonsterWorld> world;
    Instance* boss = nullptr;
    Instance* player = nullptr;
    std::string lines;
};
