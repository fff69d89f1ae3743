// Driving the player's state handlers directly, without a frame: messages put into a section's
// queue as the frame and the probes would put them, and one run of every section's handler in
// the frame's order. For the born player of PlayerScenario_Start.
//
// Example:
//   PlayerSections_Enter(Player_StateFall);
//   PlayerSections_Post(0, MSG_GROUND_LANDED, 0);
//   PlayerSections_Run();
#pragma once

#include "characters/player/character_state.h"

#include <cstdint>

// State_SwitchAll of the player's sections to the handler.
void PlayerSections_Enter(StateHandler* handler, uint32_t argument = 0);
void PlayerSections_Post(int32_t section, uint32_t id, uint32_t data = 0);
void PlayerSections_PostAll(uint32_t id, uint32_t data = 0);
// Each section's handler once (the frame's run, mode 1).
void PlayerSections_Run();
// Whether the section's deferred queue holds the message id.
bool PlayerSections_Deferred(int32_t section, uint32_t id);
// The deferred messages moved into the queues, as the next frame starts.
void PlayerSections_NextFrame();
