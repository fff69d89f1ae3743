// The player's state tests: the player born in the scenario world (PlayerScenario_Start), the
// frame's pad record in place, and messages delivered as the frame delivers them.
#pragma once

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/scratch_records.h"
#include "characters/player/player_states.h"
#include "tests/support/player_scenario.h"

#include <gtest/gtest.h>

class PlayerStates : public testing::Test {
protected:
    void Start(const PlayerScenarioOptions& options = {})
    {
        player = PlayerScenario_Start(options);
        state = &g_player.state;
        g_playerStatics.pad = &pad;
    }
    void TearDown() override { PlayerScenario_End(); }
    // The message to every section, then each section's handler, in the frame's order.
    void Deliver(uint32_t id, uint32_t data = 0)
    {
        for (StateSection& section : state->section)
            State_QueuePut(&section.queue, id, data);
        for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
            state->section[size_t(i)].handler(state, i, 1);
    }
    void DeliverTo(int32_t section, uint32_t id, uint32_t data = 0)
    {
        State_QueuePut(&state->section[size_t(section)].queue, id, data);
        state->section[size_t(section)].handler(state, section, 1);
    }
    void SwitchAll(StateHandler* handler, uint32_t argument) { State_SwitchAll(state, handler, argument); }
    void StandAgain() { SwitchAll(Player_StateStand, State_MakeEntryArgs(0, 0, 3)); }
    int32_t Animation(int32_t section) const { return State_AnimCurrent(player, section); }

    Instance* player = nullptr;
    CharacterState* state = nullptr;
    GamePad pad{};
};
