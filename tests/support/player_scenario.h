// Scripted runs of the player: the physics scene of the instance world, the player born on its
// floor, and frames in the engine's order (the instance process with the tracker's pad 0, the
// segment matrices with their root motion, the collision passes and the post-collision probes),
// the pad following a script. Each frame gives a sample of the state trace.
//
// Example:
//   Instance* player = PlayerScenario_Start();
//   const auto trace = PlayerScenario_Run(player, {{10, PAD_UP, 0, -128}, {20, 0}}, 60);
//   EXPECT_STREQ(trace[9].handler[0], "Player_StateLocomotion");
#pragma once

#include "characters/player/player.h"
#include "tests/support/player_object.h"

#include <array>
#include <cstdint>
#include <vector>

struct Instance;

// The pad's direction buttons (held word).
constexpr uint32_t PAD_UP = 0x1;
constexpr uint32_t PAD_DOWN = 0x2;
constexpr uint32_t PAD_RIGHT = 0x4;
constexpr uint32_t PAD_LEFT = 0x8;

// frames frames of this held word and stick (-128..127 each way; vertical -128 is ahead).
struct PadStep {
    int32_t frames;
    uint32_t buttons;
    int32_t stickX = 0;
    int32_t stickY = 0;
};
using PadScript = std::vector<PadStep>;

struct PlayerSample {
    std::array<const char*, PLAYER_SECTIONS> handler; // each section's handler by name
    uint32_t mode;
    int32_t x, y, z;
    int32_t heading; // the instance's z rotation, 12-bit
    int32_t speed;   // horizontal distance moved in this frame, rounded
};

struct PlayerScenarioOptions {
    int16_t x = 0, y = 0, z = 0;
    int16_t heading = 0;
    PlayerObjectOptions object = {PLAYER_OBJECT_FACES, PLAYER_OBJECT_ALL_ANIMATIONS};
};

// A fresh instance world with the physics scene and the player born at the spot; every player
// global reset first and the camera's yaw 0 (the stick's up asks for heading 2048). The player is
// the tracker's player.
Instance* PlayerScenario_Start(const PlayerScenarioOptions& options = {});
// hz 30 or 60 (the frame-time multiplier 4096 or 2048); the pad keeps its last word between runs.
std::vector<PlayerSample> PlayerScenario_Run(Instance* player, const PadScript& script, int32_t hz = 30);
// One frame of the same order with the pad as it is.
PlayerSample PlayerScenario_Frame(Instance* player);
// The player's globals cleared, for a test's end.
void PlayerScenario_End();
// The state's name, "null" for none, "other" for a handler that is not the player's.
const char* PlayerScenario_HandlerName(StateHandler* handler);
