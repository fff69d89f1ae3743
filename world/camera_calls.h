// What the camera asks of the character it follows: declared here, below the characters'
// layer, and built by the player (characters/player). Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;
struct Instance;

void Player_ApiLookOn(Instance* instance);
void Player_ApiLookOff(Instance* instance);
int32_t Player_ApiTestState(Instance* instance); // non-zero: the look-around may start
void Player_ApiTurnHead(Instance* instance, int16_t* tiltLimit, int16_t* yawOffset, GameTracker* tracker);
// The instance the player senses in a slot (14: the warp gate it stands at), or null.
Instance* Player_SensedInstance(int32_t slot);
