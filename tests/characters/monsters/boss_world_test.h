// The gtest fixture of the boss tests: a monster world of one boss (intro 0) and a plain monster
// standing in for the player (intro 1), with the lines of the loads and frames kept out of the
// output.
#pragma once

#include "characters/monsters/monster.h"
#include "characters/monsters/monster_states.h"
#include "characters/player/character_state.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Builds a two-monster world for each test and drives the boss through it by frames, forced state
// changes and posted messages. OpenWorld must succeed before the other world helpers are used; it
// registers the second monster as the tracker's player, and TearDown undoes that global state.
// Helpers that run engine code capture stdout, and gtest allows one capture at a time, so call
// them outside a test's own capture.
class BossWorldTest : public testing::Test {
protected:
    void OpenWorld(const ObjectDescription& bossObject, const MonsterIntro& bossIntro, const MonsterIntro& playerIntro,
                   const std::vector<LevelPlannerMarker>& markers)
    {
        // Lets one test open several worlds in turn, each starting from a reset tracker.
        TearDown();
        testing::internal::CaptureStdout();
        LevelDescription unit;
        unit.plannerMarkers = markers;
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{bossObject, MonsterObject_Description()},
                                               std::vector<MonsterIntro>{bossIntro, playerIntro}, "monsters", unit);
        boss = world->Birth(0);
        player = world->Birth(1);
        testing::internal::GetCapturedStdout();
        // A failed ASSERT leaves only this function, so the calling test runs on with the
        // tracker's player still null.
        ASSERT_NE(Monster_Data(boss), nullptr);
        ASSERT_NE(Monster_Data(player), nullptr);
        Game_GetTracker()->player = player;
    }
    void Steps(int32_t frames)
    {
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < frames; ++i)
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
    void TearDown() override
    {
        // The tracker outlives the world, so its pointer is dropped before the instances go.
        Game_GetTracker()->player = nullptr;
        Game_GetTracker()->plane = 0;
        Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
        world.reset();
    }
    static int32_t QueueCount(const MessageQueue& queue, uint32_t id)
    {
        int32_t count = 0;
        // Walks the ring from head up to tail, exclusive; equal indices mean empty. With a mask of
        // 7, head 6 and tail 1 visit 6, 7, 0.
        for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
            count += queue.entries[size_t(i)].id == id;
        return count;
    }

    std::unique_ptr<MonsterWorld> world;
    Instance* boss = nullptr;
    Instance* player = nullptr;
};
