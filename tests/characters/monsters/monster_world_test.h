// The gtest fixture of the monster tests that open a monster world, birth every intro and run
// frames with the lines of the standing entry points kept out of the output.
#pragma once

#include "characters/monsters/core/monster_family.h"
#include "engine/core/game_tracker.h"
#include "tests/support/monster_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MonsterWorldTest : public testing::Test {
protected:
    // Every intro born; lines: what the loads and births said. unit: the intros' unit as the test
    // shapes it (MonsterWorld).
    void Open(const std::vector<ObjectDescription>& objects, const std::vector<MonsterIntro>& intros,
              const LevelDescription& unit = {})
    {
        born.clear();
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(objects, intros, "monsters", unit);
        for (size_t i = 0; i < intros.size(); ++i)
            born.push_back(world->Birth(int32_t(i)));
        lines = testing::internal::GetCapturedStdout();
        for (Instance* instance : born)
            ASSERT_NE(Monster_Data(instance), nullptr);
    }
    void Steps(int32_t frames, int32_t ms = 33)
    {
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < frames; ++i)
            world->Step(ms);
        testing::internal::GetCapturedStdout();
    }
    void Close()
    {
        Game_GetTracker()->player = nullptr;
        world.reset();
        born.clear();
    }
    void TearDown() override { Close(); }
    // The messages waiting in the monster's queue, oldest first.
    static std::vector<Message> Queued(Instance* instance)
    {
        const MessageQueue& queue = Monster_Data(instance)->queue;
        std::vector<Message> out;
        for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
            out.push_back(queue.entries[size_t(i)]);
        return out;
    }

    std::unique_ptr<MonsterWorld> world;
    std::vector<Instance*> born;
    std::string lines;
};
