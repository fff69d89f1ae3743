// The gtest fixture of the boss module tests: a monster world of one boss (intro 0) and a plain
// monster standing in for the player (intro 1), with the unit's markers, run frame by frame with
// the lines of the loads and frames kept out of the output.
#pragma once

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/character_state.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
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
    // A fresh world of the boss and the default stand-in, both where their intros say; the
    // stand-in is the tracker's player and acts as a monster.
    void OpenWorld(const ObjectDescription& bossObject, const MonsterIntro& bossIntro, const MonsterIntro& playerIntro,
                   const std::vector<LevelPlannerMarker>& markers)
    {
        TearDown();
        Open(bossObject, MonsterObject_Description(), bossIntro, playerIntro, markers);
        Game_GetTracker()->player = player;
    }
    // The boss at the origin and the stand-in at (playerX, playerY); the stand-in is inert and the
    // tracker's player.
    void OpenBoss(const ObjectDescription& bossObject, const ObjectDescription& standIn,
                  const std::vector<LevelPlannerMarker>& markers, int16_t playerX, int16_t playerY)
    {
        Open(bossObject, standIn, {bossObject.name, {}, 0, 0, 0}, {standIn.name, {}, playerX, playerY, 0}, markers);
        if (HasFatalFailure())
            return;
        Monster_SwitchState(player, MONSTER_STATE_INERT); // it only stands there
        Game_GetTracker()->player = player;
    }
    void TearDown() override
    {
        Game_GetTracker()->player = nullptr;
        Game_GetTracker()->plane = 0;
        Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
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
    void Enter(int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(boss, state);
        testing::internal::GetCapturedStdout();
    }
    void Post(uint32_t id, uint32_t data)
    {
        testing::internal::CaptureStdout();
        Instance_Post(boss, id, data);
        testing::internal::GetCapturedStdout();
    }
    MonsterData& Data() { return *Monster_Data(boss); }
    int32_t State() const { return Monster_Data(boss)->state; }
    static int32_t QueueCount(const MessageQueue& queue, uint32_t id)
    {
        int32_t count = 0;
        for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
            count += queue.entries[size_t(i)].id == id;
        return count;
    }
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

private:
    void Open(const ObjectDescription& bossObject, const ObjectDescription& standIn, const MonsterIntro& bossIntro,
              const MonsterIntro& playerIntro, const std::vector<LevelPlannerMarker>& markers)
    {
        testing::internal::CaptureStdout();
        LevelDescription unit;
        unit.plannerMarkers = markers;
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{bossObject, standIn},
                                               std::vector<MonsterIntro>{bossIntro, playerIntro}, "monsters", unit);
        boss = world->Birth(0);
        player = world->Birth(1);
        lines = testing::internal::GetCapturedStdout();
        ASSERT_NE(Monster_Data(boss), nullptr) << lines;
        ASSERT_NE(Monster_Data(player), nullptr) << lines;
    }
};
