// The calls every character test builds on: the characters' globals reset (before a test and
// after it), the birth of any object in the instance world, the player's birth as a level start
// births it, messages put into a character's section queues and its handlers run, and runs of
// a scripted pad through frames in the engine's order (the instance process with the tracker's
// pad 0, the segment matrices with their root motion, the collision passes and the
// post-collision probes). The calls over sections take the character's state record, so that a
// monster's test drives its own; CharacterFixture (character_test.h) puts them in a gtest
// fixture.
//
// Example:
//   Instance* player = CharacterFixture_StartPlayerScene();
//   const auto trace = CharacterFixture_RunPlayer(player, {{10, PAD_UP, 0, -128}, {20, 0}}, 60);
//   EXPECT_STREQ(trace[9].handler[0], "Player_StateLocomotion");
//   CharacterFixture_Post(&g_player.state, 0, MSG_GROUND_LANDED);
//   CharacterFixture_Run(&g_player.state);
#pragma once

#include "characters/player/character_state.h"
#include "characters/player/player.h"
#include "tests/support/object_writer.h"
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

// One frame of the player's state trace.
struct PlayerSample {
    std::array<const char*, PLAYER_SECTIONS> handler; // each section's handler by name
    uint32_t mode;
    int32_t x, y, z;
    int32_t heading; // the instance's z rotation, 12-bit
    int32_t speed;   // horizontal distance moved in this frame, rounded
};

struct PlayerSceneOptions {
    int16_t x = 0, y = 0, z = 0;
    int16_t heading = 0;
    PlayerObjectOptions object = {PLAYER_OBJECT_FACES, PLAYER_OBJECT_ALL_ANIMATIONS};
};

// Every character global as a test finds it: the state machine's curves and scratch records,
// the player's record, input, senses, statics and engine words, the start options, the recorded
// messages (posted_messages.h), the stream units, and the tracker's player, pad 0 and frame time
// (30 Hz).
void CharacterFixture_Reset();
// The two primitive pools the segment matrices are built in (made anew), and their swap, which
// a frame makes before it builds the matrices.
void CharacterFixture_StartPools();
void CharacterFixture_SwapPools();

// An instance of the object the description builds, placed in the instance world at the spot
// and born as a level's instances are; null when the birth refuses it.
Instance* CharacterFixture_Birth(const ObjectDescription& description, int16_t x, int16_t y, int16_t z);
// An instance of a one-model object, whose hooks a test sets to answer queries and take
// messages.
Instance* CharacterFixture_Prop(int16_t x, int16_t y, int16_t z);
// A fresh instance world with the physics scene (InstanceWorld_PlaceScene) and the two
// primitive pools a frame swaps; the camera's yaw 0 (the stick's up then asks for heading 2048).
void CharacterFixture_StartScene();
// One frame of the instance list in the engine's order, with the tracker's pad 0 as it is.
void CharacterFixture_Frame();
// The tracker's pad 0 for one frame of the step: held word, the presses and releases since
// the frame before, and the stick.
void CharacterFixture_SetPad(const PadStep& step);
// hz 30 or 60: the frame-time multiplier 4096 or 2048.
void CharacterFixture_SetRate(int32_t hz);

// State_SwitchAll of the character's sections to the handler.
void CharacterFixture_Enter(CharacterState* state, StateHandler* handler, uint32_t argument = 0);
void CharacterFixture_Post(CharacterState* state, int32_t section, uint32_t id, uint32_t data = 0);
void CharacterFixture_PostAll(CharacterState* state, uint32_t id, uint32_t data = 0);
// Each section's handler once in the frame's order (mode 1 as the frame runs them, 0 as a
// switch runs them); a section without a handler is passed over.
void CharacterFixture_Run(CharacterState* state, int32_t mode = 1);
void CharacterFixture_RunSection(CharacterState* state, int32_t section, int32_t mode = 1);
// Whether the section's deferred queue holds the message id.
bool CharacterFixture_Deferred(const CharacterState* state, int32_t section, uint32_t id);
// The deferred messages moved into the queues, as the next frame starts.
void CharacterFixture_NextFrame(CharacterState* state);

// The player born in the instance world (no scene) on the world's plane in the area, every
// global reset first; null when the birth refuses it.
Instance* CharacterFixture_BornPlayer(int16_t worldPlane = 0, const char* area = "city1",
                                      const PlayerObjectOptions& options = {});
// The scene started (CharacterFixture_StartScene), the player born at the spot with every
// global reset first, and made the tracker's player. Throws when the birth refuses it.
Instance* CharacterFixture_StartPlayerScene(const PlayerSceneOptions& options = {});
// One frame (CharacterFixture_Frame) and its sample of the player's trace.
PlayerSample CharacterFixture_PlayerFrame(Instance* player);
// The script's frames at hz 30 or 60; the pad keeps its last word between runs.
std::vector<PlayerSample> CharacterFixture_RunPlayer(Instance* player, const PadScript& script, int32_t hz = 30);
// The state's name, "null" for none, "other" for a handler that is not the player's.
const char* CharacterFixture_HandlerName(StateHandler* handler);
