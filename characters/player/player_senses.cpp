#include "characters/player/player_senses.h"

#include "engine/core/not_built.h"

void Player_UpdateHints()
{
    NOT_BUILT_YET("Player_UpdateHints");
}

void Player_SensePass(Instance*, uint32_t)
{
    NOT_BUILT_YET("Player_SensePass");
}

void Player_TrackHeadToInstance(Instance*, Instance*)
{
    NOT_BUILT_YET("Player_TrackHeadToInstance");
}

void Player_TrackHeadToPoint(Instance*)
{
    NOT_BUILT_YET("Player_TrackHeadToPoint");
}

void Player_RecordPosition(Instance*)
{
    NOT_BUILT_YET("Player_RecordPosition");
}

void Player_LookOff(Instance*)
{
    NOT_BUILT_YET("Player_LookOff");
}

void Player_LookOn(Instance*)
{
    NOT_BUILT_YET("Player_LookOn");
}

void Player_TurnHead(Instance*, int16_t*, int16_t*, GameTracker*)
{
    NOT_BUILT_YET("Player_TurnHead");
}

uint32_t Player_CheckPickup(Instance*, uint32_t*)
{
    NOT_BUILT_YET("Player_CheckPickup");
    return 0;
}

void Player_StopFootControl(Instance*)
{
    NOT_BUILT_YET("Player_StopFootControl");
}
