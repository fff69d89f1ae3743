// The player's senses, hints, head tracking and position ring as the rest of the player calls
// them; not built yet: each entry point says so once.
#pragma once

#include <cstdint>

struct GameTracker;
struct Instance;

void Player_UpdateHints();
void Player_SensePass(Instance* instance, uint32_t data);
void Player_TrackHeadToInstance(Instance* instance, Instance* target);
void Player_TrackHeadToPoint(Instance* instance);
void Player_RecordPosition(Instance* instance);
void Player_LookOff(Instance* instance);
void Player_LookOn(Instance* instance);
void Player_TurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// The pick-up command of the nearest sensed object, 0 none.
uint32_t Player_CheckPickup(Instance* instance, uint32_t* data);
void Player_StopFootControl(Instance* instance);
