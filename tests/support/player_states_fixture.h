// A fixture for tests of the player's state handlers: the player born from the test object with
// the tuning tables a test asks for, other instances whose messages are recorded and whose query
// answers a test sets, sense slots filled by hand, and frames run through the player's own frame
// with an injected frame time and pad.
#pragma once

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_input.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"
#include "tests/support/player_object.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <vector>

struct RecordedMessage {
    Instance* to;
    uint32_t id;
    uint32_t data;
};

class PlayerStatesTest : public testing::Test {
protected:
    // Messages to the other instances, and their answers by {instance, code}.
    static inline std::vector<RecordedMessage> s_messages;
    static inline std::map<std::pair<Instance*, uint32_t>, uint32_t> s_answers;

    // The message whose record's fourth word the other instances fill with a refusal.
    static inline uint32_t s_refused = 0;

    static uint32_t OtherMessage(Instance* instance, uint32_t id, uint32_t data)
    {
        s_messages.push_back({instance, id, data});
        if (id == s_refused && data)
            HostPointerOf<uint32_t>(data)[3] = 1;
        return 0;
    }
    static uint32_t OtherQuery(Instance* instance, uint32_t code)
    {
        const auto found = s_answers.find({instance, code});
        return found == s_answers.end() ? 0 : found->second;
    }

    void Born(PlayerObjectOptions options = {})
    {
        AnimInstance_StartWorld();
        State_ForgetCurves();
        State_ScratchReset();
        Player_ClearRecord();
        Player_ResetInput();
        g_playerStatics = PlayerStatics{};
        g_playerWords = PlayerEngineWords{};
        s_messages.clear();
        s_answers.clear();
        s_refused = 0;
        GameTracker* tracker = Game_GetTracker();
        tracker->plane = 0;
        tracker->frameTimeMultiplier = 4096;
        std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", "city1");
        if (options.animations < 2)
            options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
        object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
        player = InstanceWorld_Place(object, 0, 0, 0);
        ASSERT_NE(player, nullptr);
        ObjectDescription plain = PlayerObject_Description();
        plain.name = "other";
        plain.familyKey = "";
        otherObject = InstanceWorld_PlaceObject(ObjectWriter_Build(plain));
    }
    void TearDown() override
    {
        State_ForgetCurves();
        Player_ClearRecord();
        g_playerStatics = PlayerStatics{};
        s_messages.clear();
        s_answers.clear();
    }

    // An instance of a plain object whose messages are recorded.
    Instance* Other(int16_t x, int16_t y, int16_t z = 0)
    {
        Instance* other = InstanceWorld_Place(otherObject, x, y, z);
        other->messageHook = FunctionWordOf(OtherMessage);
        other->queryHook = FunctionWordOf(OtherQuery);
        return other;
    }
    static void Answer(Instance* instance, uint32_t code, uint32_t value) { s_answers[{instance, code}] = value; }
    static void Sense(int32_t slot, Instance* instance)
    {
        g_player.senseMask |= 1u << slot;
        g_playerStatics.senseEntries[size_t(slot)].instance = instance;
    }
    static std::vector<RecordedMessage> MessagesTo(Instance* instance, uint32_t id)
    {
        std::vector<RecordedMessage> found;
        for (const RecordedMessage& message : s_messages)
            if (message.to == instance && message.id == id)
                found.push_back(message);
        return found;
    }

    // A message put into the sections' queues and the handlers run once, as a switch runs them.
    void Send(uint32_t id, uint32_t data = 0, std::vector<int32_t> sections = {0, 1, 2})
    {
        for (int32_t i : sections)
            State_QueuePut(&g_player.state.section[i].queue, id, data);
        for (int32_t i : sections)
            if (StateHandler* handler = g_player.state.section[i].handler)
                handler(&g_player.state, i, 0);
    }
    // One frame of the player at the frame time (4096 at 30 Hz, 2048 at 60 Hz).
    void Frame(int32_t multiplier = 4096)
    {
        Game_GetTracker()->frameTimeMultiplier = multiplier;
        Player_Frame(player, Game_GetTracker(), &pad);
        pad.pressed = 0;
        pad.released = 0;
    }
    StateHandler* Handler(int32_t section) const { return g_player.state.section[section].handler; }
    int32_t Playing(int32_t section) { return State_AnimCurrent(player, section); }

    Object* object = nullptr;
    Object* otherObject = nullptr;
    Instance* player = nullptr;
    GamePad pad{};
};
