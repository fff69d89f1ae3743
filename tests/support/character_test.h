// The gtest fixture of the characters' tests, over character_fixture.h: every character global
// reset before and after each test; the player born alone (Born, BornPlayer) or on the physics
// scene (StartScene) with the frame's pad record in place; props and recording instances whose
// query answers a test sets; sense slots filled by hand; messages put into the player's sections
// and its handlers run; frames of the player's own frame (Frame) or of the engine's order with a
// scripted pad (RunPads). A monster's test derives from it and drives its own state record with
// the CharacterFixture_ calls.
#pragma once

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "tests/support/character_fixture.h"
#include "tests/support/instance_world.h"
#include "tests/support/posted_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

class CharacterFixture : public testing::Test {
protected:
    void SetUp() override { CharacterFixture_Reset(); }
    void TearDown() override
    {
        CharacterFixture_Reset();
        s_otherAnswers.clear();
    }

    // The player born alone, with every animation unless the options ask for fewer.
    void Born(PlayerObjectOptions options = {})
    {
        if (options.animations < 2)
            options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
        BornPlayer(TRACKER_PLANE_MATERIAL, "city1", options);
        ASSERT_NE(player, nullptr);
    }
    // The player born alone as the options give it.
    Instance* BornPlayer(int16_t worldPlane = TRACKER_PLANE_MATERIAL, const char* area = "city1",
                         const PlayerObjectOptions& options = {})
    {
        s_otherAnswers.clear();
        otherObject = nullptr;
        player = CharacterFixture_BornPlayer(worldPlane, area, options);
        object = player ? player->object : nullptr;
        return player;
    }
    // The player born on the physics scene.
    void StartScene(const PlayerSceneOptions& options = {})
    {
        s_otherAnswers.clear();
        otherObject = nullptr;
        player = CharacterFixture_StartPlayerScene(options);
        object = player->object;
        g_playerStatics.pad = &pad;
    }
    void EndScene() { CharacterFixture_Reset(); }

    // An instance of a plain object whose messages are recorded (g_posted) and whose queries
    // answer as Answer set them.
    Instance* Other(int16_t x, int16_t y, int16_t z = 0)
    {
        if (!otherObject) {
            ObjectDescription plain = PlayerObject_Description();
            plain.name = "other";
            plain.familyKey = "";
            otherObject = InstanceWorld_PlaceObject(ObjectWriter_Build(plain));
        }
        Instance* other = InstanceWorld_Place(otherObject, x, y, z);
        other->messageHook = FunctionWordOf(Posted_Record);
        other->queryHook = FunctionWordOf(AnswerQuery);
        return other;
    }
    static Instance* PlaceProp(int16_t x, int16_t y, int16_t z) { return CharacterFixture_Prop(x, y, z); }
    static void Answer(Instance* instance, uint32_t code, uint32_t value) { s_otherAnswers[{instance, code}] = value; }
    static void Sense(int32_t slot, Instance* instance)
    {
        g_player.senseMask |= 1u << slot;
        g_playerStatics.senseEntries[size_t(slot)].instance = instance;
    }
    static std::vector<PostedMessage> MessagesTo(const Instance* instance, uint32_t id)
    {
        return Posted_To(instance, id);
    }

    // The player's sections (CharacterFixture_ over g_player.state).
    void Enter(StateHandler* handler, uint32_t argument = 0) { CharacterFixture_Enter(state, handler, argument); }
    void StandAgain() { Enter(Player_StateStand, State_MakeEntryArgs(0, 0, 3)); }
    void Post(int32_t section, uint32_t id, uint32_t data = 0) { CharacterFixture_Post(state, section, id, data); }
    void PostAll(uint32_t id, uint32_t data = 0) { CharacterFixture_PostAll(state, id, data); }
    void RunSections(int32_t mode = 1) { CharacterFixture_Run(state, mode); }
    bool Deferred(int32_t section, uint32_t id) const { return CharacterFixture_Deferred(state, section, id); }
    void NextFrame() { CharacterFixture_NextFrame(state); }
    // The message to every section, then each section's handler, as the frame delivers them.
    void Deliver(uint32_t id, uint32_t data = 0)
    {
        PostAll(id, data);
        RunSections();
    }
    void DeliverTo(int32_t section, uint32_t id, uint32_t data = 0)
    {
        Post(section, id, data);
        CharacterFixture_RunSection(state, section);
    }
    // A message put into these sections' queues and their handlers run once, as a switch runs
    // them.
    void Send(uint32_t id, uint32_t data = 0, std::vector<int32_t> sections = {0, 1, 2})
    {
        for (int32_t i : sections)
            Post(i, id, data);
        for (int32_t i : sections)
            CharacterFixture_RunSection(state, i, 0);
    }

    // One frame of the player's own frame at the frame time (4096 at 30 Hz, 2048 at 60 Hz).
    void Frame(int32_t multiplier = 4096)
    {
        Game_GetTracker()->frameTimeMultiplier = multiplier;
        Player_Frame(player, Game_GetTracker(), &pad);
        pad.pressed = 0;
        pad.released = 0;
    }
    // The script's frames in the engine's order at hz 30 or 60.
    std::vector<PlayerSample> RunPads(const PadScript& script, int32_t hz = 30)
    {
        return CharacterFixture_RunPlayer(player, script, hz);
    }
    StateHandler* Handler(int32_t section) const { return g_player.state.section[size_t(section)].handler; }
    int32_t Playing(int32_t section) const { return State_AnimCurrent(player, section); }

    Instance* player = nullptr;
    Object* object = nullptr; // the player's
    CharacterState* state = &g_player.state;
    GamePad pad{}; // the pad record of Frame, and the frame's pad record after StartScene

private:
    static uint32_t AnswerQuery(Instance* instance, uint32_t code)
    {
        const auto found = s_otherAnswers.find({instance, code});
        return found == s_otherAnswers.end() ? 0 : found->second;
    }
    static inline std::map<std::pair<Instance*, uint32_t>, uint32_t> s_otherAnswers;
    Object* otherObject = nullptr;
};
